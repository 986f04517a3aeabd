// Fuzz target: the platform player module's glue over FFmpeg (msplayer and dsreader): any bytes, handed
// over as a file in memory, opened for video and for audio, frames asked at times before, inside and
// past the stream, samples read in order and by position. Every frame answered has the size opened.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "sos/vekpix/backends/backends.h"
#include "sos/vekpix/backends/msplayer.h"

namespace {

bool setup() {
  static const bool done = [] {
    (void)install_vekpix_backends();
    init_media_modules();  // the player module silences FFmpeg's own messages
    return true;
  }();
  return done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  if (size > (1u << 20)) return 0;
  const int fd = memfd_create("msplayer_fuzz", MFD_CLOEXEC);
  if (fd < 0) return 0;
  for (size_t done = 0; done < size;) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) {
      close(fd);
      return 0;
    }
    done += static_cast<size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  {
    msplayer m;
    if (m.OpenVideo(path.c_str()) == VX_OK) {
      const int w = m.VideoWidth(), h = m.VideoHeight();
      const int64_t d = m.Duration();
      for (int64_t t : {int64_t(0), d / 2, d - 1, d + 1000000, int64_t(-40000), int64_t(33367), d / 3, INT64_MAX / 2}) {
        pixelimage* f = m.GetVideoFrame(t, nullptr);
        if (f && (f->width != w || f->height != h)) __builtin_trap();
      }
    }
    if (m.OpenAudio(path.c_str()) == VX_OK) {
      for (int i = 0; i < 4096; i++)
        if (!m.NextSampleFrame()) break;
      const int64_t d = m.Duration();
      for (int64_t t : {d / 2, int64_t(0), d - 1, d + 5000000, int64_t(-5)}) (void)m.GetSampleFrameAt(t);
      m.Rewind();
      (void)m.NextSampleFrame();
    }
  }
  close(fd);
  return 0;
}
