// Fuzz target: the BMP decoder (file and stream paths) and the ICO/CUR decoder.
#include <cstdint>
#include <cstring>
#include <vector>

#include "sos/vekpix/imagio/dibcodec.h"
#include "sos/vekpix/imagio/imagio_bmp.h"
#include "sos/vekpix/imagio/imagio_dximg.h"
#include "sos/vekpix/memstream.h"
#include "sos/vekpix/pixelimage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    pixelimage img;
    (void)decode_windows_image(&img, data, size, true);
  }
  {
    pixelimage img;
    (void)decode_windows_image(&img, data, size, false);
  }
  {
    pixelimage img;
    (void)decode_dib(&img, data, size);
  }
  {
    // The stream reader, which trusts nothing of the size field.
    std::vector<uint8_t> copy(data, data + size);
    copy.push_back(0);
    memstream in;
    if (in.SetBuffer(copy.data(), copy.size(), size) == VX_OK) {
      pixelimage img;
      imagio_bmp bmp;
      (void)bmp.Load(&img, &in);
    }
  }
  return 0;
}
