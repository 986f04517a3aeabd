// Fuzz target for text read from outside: line and token reading, trimming and literal unquoting over
// a dynstring, and the same bytes through a fixed memory stream.
#include <cstdint>
#include <cstring>
#include <vector>

#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/memstream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dynstring in;
  if (in.Write(data, size, nullptr) != VX_OK && size > 0) __builtin_trap();
  if (in.GetLength() != size || in.GetText()[size] != 0) __builtin_trap();
  (void)in.Rewind();
  dynstring line, work;
  char found = 0;
  while (in.ReadUntil(&line, "\n;=", &found) == VX_OK) {
    (void)work.SetTrimmed(line.GetText());
    (void)work.Unquote();
    (void)work.AppendCharUnlessLast('\\');
    (void)work.AppendHexText(line.GetText());
    if (work.SetUnquoted(line.GetText()) != VX_OK && work.HasText()) __builtin_trap();
  }
  // A small fixed block: writes must stop short of its end and keep the zero.
  std::vector<uint8_t> block(size % 64 + 1, 0xcc);
  memstream m;
  if (m.SetBuffer(block.data(), block.size(), 0) == VX_OK) {
    (void)m.ParseLiteral(in.GetText());
    (void)m.Seek(static_cast<int64_t>(size) - 32, static_cast<int32_t>(size % 3));
    (void)m.Write(data, size, nullptr);
    if (m.GetLength() >= block.size() || (m.GetLength() > 0 && block[m.GetLength()] != 0)) __builtin_trap();
  }
  return 0;
}
