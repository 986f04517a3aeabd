// argb: the 32-bit colour word 0xAARRGGBB (bytes blue, green, red, alpha in memory), its builders,
// the packed ayuv word, and the argbvalue value class.
#pragma once

#include <cstdint>

#include "sos/vekpix/rootobject.h"

using argb = uint32_t;
// Alpha in bits 24-31, Y 16-23, V (Cr) 8-15, U (Cb) 0-7: the byte places of argb.
using ayuv = uint32_t;

constexpr uint32_t argb_alpha(argb c) { return c >> 24; }
constexpr uint32_t argb_red(argb c) { return (c >> 16) & 0xFF; }
constexpr uint32_t argb_green(argb c) { return (c >> 8) & 0xFF; }
constexpr uint32_t argb_blue(argb c) { return c & 0xFF; }

// Each argument is taken as its low byte.
constexpr argb make_argb(int r, int g, int b, int a) {
  return static_cast<argb>(a & 0xFF) << 24 | static_cast<argb>(r & 0xFF) << 16 | static_cast<argb>(g & 0xFF) << 8 |
         static_cast<argb>(b & 0xFF);
}

constexpr argb alpha_word(int a) { return static_cast<argb>(a & 0xFF) << 24; }

// Black with alpha a: black_alpha(0) is fully transparent, black_alpha(255) opaque black.
constexpr argb black_alpha(int a) { return alpha_word(a); }
constexpr argb white_alpha(int a) { return alpha_word(a) | 0xFFFFFF; }
constexpr argb silver_alpha(int a) { return alpha_word(a) | 0xC0C0C0; }
constexpr argb dark_grey_alpha(int a) { return alpha_word(a) | 0x606060; }
constexpr argb dark_red_alpha(int a) { return alpha_word(a) | 0x7F0000; }
constexpr argb dark_green_alpha(int a) { return alpha_word(a) | 0x007F00; }
constexpr argb dark_blue_alpha(int a) { return alpha_word(a) | 0x00007F; }
constexpr argb yellow_alpha(int a) { return alpha_word(a) | 0xFFFF00; }

// A value object holding one argb word.
class argbvalue : public rootobject {
public:
  argb value = 0;

  argbvalue() = default;
  explicit argbvalue(argb v) : value(v) {}
  argbvalue(const argbvalue&) = default;
  argbvalue& operator=(const argbvalue&) = default;
  ~argbvalue() override = default;

  virtual void Assign(const argbvalue* other);
  virtual void AssignPlain(const argb* v);
  virtual bool Equals(const argbvalue* other) const;
  virtual bool EqualsPlain(const argb* v) const;
};
