// color: the colour value class.
#include "plugin/grafix/core/i_color.h"

#include <new>

#include "kernel/a_class.h"
#include "sos/ktext/kresult.h"

// Converts between 0xAARRGGBB words and the stored integer, whose low byte is red: 0xFF112233 is
// stored as 0xFF332211, and GetBGRA splits that into the bytes 33, 22, 11, FF.
void color::SetARGB(argb value) {
  const uint32_t swapped = (value & 0xFF00FF00u) | (value & 0xFFu) << 16 | (value >> 16 & 0xFFu);
  SetInt(static_cast<int32_t>(swapped));
}

void color::GetBGRA(uint8_t out[4]) {
  const uint32_t v = static_cast<uint32_t>(GetInt());  // 0xAABBGGRR
  out[0] = static_cast<uint8_t>(v >> 16);
  out[1] = static_cast<uint8_t>(v >> 8);
  out[2] = static_cast<uint8_t>(v);
  out[3] = static_cast<uint8_t>(v >> 24);
}

object* color_factory() { return new (std::nothrow) color(); }

kresult register_color_class() { return register_class("color", "gfxint", color_factory) ? K_OK : K_FAIL; }
