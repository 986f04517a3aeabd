// AVI files whose index lists the chunks out of their order, made from a well-formed AVI.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/testsupport.h"

namespace avitest {

// Rewrites the "idx1" index of the AVI file at path so that it lists the video chunks ("##dc", "##db")
// in reverse order, each in the place of another video entry; every other entry stays where it was.
// True when the file had such an index and was written back.
inline bool reverse_video_index(const std::string& path) {
  std::string bytes;
  if (!qx7test::read_file(path, &bytes) || bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 ||
      bytes.compare(8, 4, "AVI ") != 0)
    return false;
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return v;
  };
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = u32(at + 4);
    if (size > bytes.size() - at - 8) return false;
    if (bytes.compare(at, 4, "idx1") == 0) {
      std::vector<size_t> video;  // the offsets of the video entries, in the index's order
      for (size_t e = at + 8; e + 16 <= at + 8 + size; e += 16)
        if (bytes.compare(e + 2, 2, "dc") == 0 || bytes.compare(e + 2, 2, "db") == 0) video.push_back(e);
      if (video.size() < 2) return false;
      std::vector<std::string> entries;
      for (size_t e : video) entries.push_back(bytes.substr(e, 16));
      std::reverse(entries.begin(), entries.end());
      for (size_t i = 0; i < video.size(); ++i) bytes.replace(video[i], 16, entries[i]);
      return qx7test::write_file(path, bytes);
    }
    at += 8 + size + (size & 1);
  }
  return false;
}

}  // namespace avitest
