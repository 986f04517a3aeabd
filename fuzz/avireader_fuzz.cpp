// Fuzz target: the AVI reader over arbitrary bytes: parse, every frame by time, audio by index and in order.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "sos/vekpix/media/aviio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The reader opens files by path: the bytes live in an anonymous memory file.
  const int fd = memfd_create("avireader_fuzz", 0);
  if (fd < 0) return 0;
  if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  char path[64];
  snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  aviio reader;
  if (reader.OpenVideo(path) == VX_OK) {
    if (!reader.HasVideo()) __builtin_trap();
    const int64_t end = reader.Duration();
    for (int64_t t : {int64_t{-1}, int64_t{0}, end / 2, end, end + 1000000}) (void)reader.GetVideoFrame(t, nullptr);
    dynstring dump;
    (void)reader.DumpAviStructure(&dump);
  } else if (reader.state != 0) {
    __builtin_trap();
  }
  if (reader.OpenAudio(path) == VX_OK) {
    const int channels = reader.AudioChannels();
    if (channels < 1 || channels > SAMPLE_FRAME_CHANNELS) __builtin_trap();
    for (int i = 0; i < 2000 && reader.NextSampleFrame() != nullptr; ++i) {
    }
    for (int64_t t : {int64_t{-5}, int64_t{0}, int64_t{123456}, int64_t{1} << 40}) (void)reader.GetSampleFrameAt(t);
    reader.Rewind();
    (void)reader.NextSampleFrame();
  }
  (void)reader.Close();
  close(fd);
  return 0;
}
