// The generators' test set-up: a clip with one generator of its own size, and the text drawn the way
// the text generators are to draw it.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/mmeditor/effects/signalgen/i_viff_signalgen.h"
#include "plugin/mmeditor/effects/tests/effect_fixture.h"

namespace fxtest {

// A clip with one generator of w × h, its text and font keyed.
struct generator {
  picture_project pp;
  viff_signalgen* g = nullptr;
  generator(const char* name, int w, int h) : pp(32, 24, {name}) {
    g = dynamic_cast<viff_signalgen*>(pp.p.LastEffect());
    EXPECT_NE(g, nullptr);
    if (!g) return;
    EXPECT_EQ(g->SetMemberInt("Width", w), K_OK);
    EXPECT_EQ(g->SetMemberInt("Height", h), K_OK);
  }
  void text(const char* name, const std::string& value, ticks t = 0) {
    std::string error;
    EXPECT_EQ(pp.p.SetText(name, value, t, &error), K_OK) << error;
  }
  // The generator's own frame after a render of the clip at t.
  pixelimage* render(ticks t = 0) {
    pp.render(t);
    return g ? g->GetRenderedFrame() : nullptr;
  }
};

// The text the way the generators are to draw it: through a bitmap viewing a cleared image of the
// frame's size, opaque white blended by the glyphs' coverage, the pen at (x, y), then every alpha from
// the drawn brightness with red and blue 0.
inline void reference_text(pixelimage* img, int w, int h, font* f, const char* text, int x, int y, int flags) {
  ASSERT_EQ(img->Allocate(w, h), VX_OK);
  const argb clear = black_alpha(0);
  img->Fill(&clear);
  bitmap b;
  ASSERT_EQ(b.SetImage(img), K_OK);
  ASSERT_EQ(b.SetFont(f), K_OK);
  b.SetColor(white_alpha(255));
  ASSERT_EQ(b.MovePen(x, y), K_OK);
  ASSERT_EQ(b.DrawText(text, flags, false), K_OK);
  for (int r = 0; r < h; r++)
    for (int c = 0; c < w; c++) {
      const argb p = img->Row(r)[c];
      const uint32_t g = p >> 8 & 0xFF;
      img->Row(r)[c] = (((p >> 16 & 0xFF) + 2 * g + (p & 0xFF)) >> 2) << 24 | g << 8;
    }
}

inline bool transparent(const pixelimage* img) {
  for (int r = 0; r < img->height; r++)
    for (int c = 0; c < img->width; c++)
      if (img->Row(r)[c] != 0) return false;
  return true;
}

}  // namespace fxtest
