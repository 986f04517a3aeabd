// Fuzz target: image-sequence descriptions (INI text) over a fixed folder of two small images, and the
// same bytes as an animated GIF through giflib and through the still-image module.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "sos/vekpix/media/gifvideo.h"
#include "sos/vekpix/media/vidimagio.h"
#include "sos/vekpix/media/vidimgseq.h"

namespace {

// True only when the whole block reached the file. fclose comes first in the final test, so the
// file is closed even after a short write, and its result counts because buffered bytes may fail
// to be written there.
bool write_bytes(const std::string& path, const void* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = size == 0 || fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}

// A folder of its own with two 2 × 2 BMP images and a sub-folder.
std::string fixture_folder() {
  // A non-empty name marks the folder as built, so the images are written once per process. The
  // process id in the name keeps parallel runs from overwriting each other's files.
  static std::string folder;
  if (!folder.empty()) return folder;
  const char* tmp = getenv("TMPDIR");
  folder = std::string(tmp != nullptr && tmp[0] != 0 ? tmp : "/tmp") + "/imagesequence_fuzz." + std::to_string(getpid());
  (void)mkdir(folder.c_str(), 0700);
  (void)mkdir((folder + "/sub").c_str(), 0700);
  static const uint8_t bmp[] = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0,
                                24, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0};
  (void)write_bytes(folder + "/f1.bmp", bmp, sizeof bmp);
  (void)write_bytes(folder + "/sub/f2.bmp", bmp, sizeof bmp);
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = fixture_folder();
  const std::string ini = folder + "/clip.ini";
  if (!write_bytes(ini, data, size)) return 0;
  vidimgseq seq;
  if (seq.OpenVideo(ini.c_str()) == VX_OK) {
    // Written as a negated range so that NaN traps as well: both comparisons are false for it,
    // whereas testing for < 0.01 or > 100 would let it through.
    if (!(seq.FramesPerSecond() >= 0.01 && seq.FramesPerSecond() <= 100.0)) __builtin_trap();
    dynstring digest;
    // Once a sequence has opened, each time must give a picture: one before the start, the start
    // itself, 700000, and one far out at 2^50.
    for (int64_t t : {int64_t{-1}, int64_t{0}, int64_t{700000}, int64_t{1} << 50})
      if (seq.GetVideoFrame(t, &digest) == nullptr) __builtin_trap();
  }
  const std::string gif = folder + "/anim.gif";
  if (!write_bytes(gif, data, size)) return 0;
  gifvideo g;
  (void)g.OpenVideo(gif.c_str());
  if (g.HasVideo()) __builtin_trap();
  vidimagio still;
  // Refusing the file is fine, but a file that opened must yield a picture at time 0, here without
  // a digest.
  if (still.OpenVideo(gif.c_str()) == VX_OK && still.GetVideoFrame(0, nullptr) == nullptr) __builtin_trap();
  return 0;
}
