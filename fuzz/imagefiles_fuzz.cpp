// Fuzz target: the library-backed readers over memory (PNG, JPEG, TIFF), the FLTK formats with our
// own header checks, XPM colour parsing and PNM decoding, and the animated-GIF module (which reads a
// file: the bytes go to an in-memory one). The first byte picks the reader.
// Pictures are held to 4096 x 4096 here, as a viewer holds them to its budget: a valid file may claim the
// largest picture (1 GiB) in a few hundred bytes (a flat picture in an arithmetic-coded JPEG, or in a
// TIFF of JPEG, WebP, LERC or JBIG strips), more than a run's 512 MB. Below the budget the readers'
// own checks (a size the rest of the data could not hold is refused) are what bound a run.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "sos/vekpix/backends/imagio_fltk.h"
#include "sos/vekpix/media/gifvideo.h"
#include "sos/vekpix/imagio/imagio_jpeg.h"
#include "sos/vekpix/imagio/imagio_png.h"
#include "sos/vekpix/imagio/imagio_tiff.h"
#include "sos/vekpix/imagesize.h"
#include "sos/vekpix/memstream.h"
#include "sos/vekpix/pixelimage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const file_image_budget_scope budget(int64_t{4096} * 4096);
  const uint8_t pick = data[0] % 8;
  ++data;
  --size;
  pixelimage img;
  std::vector<uint8_t> copy(data, data + size);
  copy.push_back(0);
  memstream in;
  if (in.SetBuffer(copy.data(), copy.size(), size) != VX_OK) return 0;
  switch (pick) {
    case 0: {
      imagio_png png;
      (void)png.Load(&img, &in);
      break;
    }
    case 1: {
      imagio_jpeg jpeg;
      (void)jpeg.Load(&img, &in);
      break;
    }
    case 2: (void)tiff_decode_memory(&img, data, size); break;
    case 3: (void)fltk_decode_memory(&img, data, size, "f.xpm"); break;
    case 4: (void)fltk_decode_memory(&img, data, size, "f.gif"); break;
    case 5: (void)fltk_decode_memory(&img, data, size, "f.pnm"); break;
    case 6: (void)fltk_decode_memory(&img, data, size, "f.xbm"); break;
    case 7: {
      const int fd = memfd_create("qx7-fuzz-gif", MFD_CLOEXEC);
      if (fd < 0) break;
      if (write(fd, data, size) == ssize_t(size)) {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
        gifvideo video;
        (void)video.OpenVideo(path);
      }
      close(fd);
      break;
    }
    default: break;
  }
  return 0;
}
