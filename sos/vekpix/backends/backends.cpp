// backends: hands the back-ends that need FFmpeg and FLTK to the support library's registries.
#include "sos/vekpix/backends/backends.h"

#include "sos/ktext/kresult.h"
#include "sos/vekpix/backends/imagio_fltk.h"
#include "sos/vekpix/backends/msplayer.h"
#include "sos/vekpix/imagio/imagio.h"
#include "sos/vekpix/media/mmstreamio.h"

kresult install_vekpix_backends() {
  static imagio_fltk fltk_prototype;
  const int player = set_platform_player_registration(register_msplayer_module);
  const int toolkit = set_toolkit_image_handler(&fltk_prototype);
  return player != 0 || toolkit != 0 ? VX_FAIL : VX_OK;
}
