// Fuzz target: colour texts from style, skin and preference files through parse_colour.
#include <cstdint>
#include <string>

#include "sos/vekpix/colours.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);  // stops at the first zero byte below
  const argb c = parse_colour(text.c_str());
  bool hex = !text.empty() && text[0] != 0;
  for (const char* p = text.c_str(); *p; ++p) {
    const char ch = *p;
    if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F'))) hex = false;
  }
  // Text that is not hex is a name lookup with alpha 255, whose result is opaque.
  if (text.c_str()[0] != 0 && !hex && (c >> 24) != 0xFF) __builtin_trap();
  if (text.c_str()[0] != 0 && !hex && c != colour_by_name(text.c_str(), 255)) __builtin_trap();
  return 0;
}
