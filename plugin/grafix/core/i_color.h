// color: an int value holding one colour with red in the low byte (0xAABBGGRR).
#pragma once
#include <cstdint>

#include "kernel/i_int.h"
#include "sos/vekpix/argb.h"

class color : public i_int {
 public:
  using base = i_int;
  color() = default;

  // Stores an argb word (0xAARRGGBB) with red and blue exchanged.
  void SetARGB(argb value);
  // Writes blue, green, red, alpha in this order.
  void GetBGRA(uint8_t out[4]);
};

object* color_factory();
// "color" from "gfxint"; 0, or 1 when it cannot be registered.
[[nodiscard]] int32_t register_color_class();
