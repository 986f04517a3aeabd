// The sizes a part asks for, with the size to use when it cannot tell (the editor's panels carve their
// rows by them).
#pragma once
#include <cstdint>

#include "plugin/grafix/gadget/i_gadget.h"

// The size of a strip whose gadget cannot tell its own: the default text height.
constexpr int32_t kMmeditorDefaultStrip = 14;

inline int32_t needed_height_or(gadget* part, gui* g, int32_t fallback) {
  int32_t h = 0;
  return part && part->GetNeededHeight(g, &h) && h > 0 ? h : fallback;
}

inline int32_t needed_width_or(gadget* part, gui* g, int32_t fallback) {
  int32_t w = 0;
  return part && part->GetNeededWidth(g, &w) && w > 0 ? w : fallback;
}
