// Fuzz target: inifile reading arbitrary bytes; what it then writes must read back to the same file.
#include <cstdint>
#include <cstring>

#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/inifile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dynstring in;
  if (size && in.Write(data, size, nullptr) != VX_OK) return 0;
  (void)in.Rewind();
  inifile ini;
  if (ini.Read(&in) != VX_OK) return 0;
  dynstring first;
  if (ini.Write(&first) != VX_OK) return 0;  // refused texts are fine
  (void)first.Rewind();
  inifile back;
  if (back.Read(&first) != VX_OK) __builtin_trap();
  dynstring second;
  if (back.Write(&second) != VX_OK) __builtin_trap();
  if (first.GetLength() != second.GetLength() ||
      std::memcmp(first.GetText(), second.GetText(), first.GetLength()) != 0)
    __builtin_trap();
  return 0;
}
