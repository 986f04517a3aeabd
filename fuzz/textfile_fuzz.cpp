// Fuzz target for the text files of the scrolling text effects: any bytes decoded as UTF-8 into the
// fonts' text and split into trimmed lines, each ended by a 0 byte inside the text.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/mmeditor/effects/signalgen/text_file.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxTextFileBytes) return 0;
  std::string text;
  decode_text_file(std::string_view(reinterpret_cast<const char*>(data), size), &text);
  // One character for at least one byte, and never a 0 inside.
  if (text.size() > size || std::memchr(text.data(), 0, text.size())) __builtin_trap();
  std::vector<text_line> lines;
  split_text_lines(&text, &lines);
  uint64_t previous_end = 0;
  for (size_t i = 0; i < lines.size(); i++) {
    const text_line& l = lines[i];
    const uint64_t end = uint64_t{l.offset} + l.length;
    if (end > text.size() || l.offset < previous_end || text[end] != 0) __builtin_trap();
    if (std::strlen(text.c_str() + l.offset) != l.length) __builtin_trap();
    if (l.length && (blank(text[l.offset]) || blank(text[end - 1]))) __builtin_trap();
    // Only the outer lines are never empty: the text itself is trimmed first.
    if ((i == 0 || i + 1 == lines.size()) && l.length == 0) __builtin_trap();
    previous_end = end + 1;
  }
  return 0;
}
