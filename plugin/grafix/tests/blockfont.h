// A font for tests whose glyphs are solid blocks: every character but the blank is a filled cell of
// the given width and height, so that where text lands can be written down by hand.
#pragma once
#include <cstring>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/tests/grafix_fixture.h"

namespace gtest_blockfont {

class t_blockfont : public font {
 public:
  int32_t cell = 2;
  int32_t height = 3;
  int32_t GetHeight() override { return height; }
  int32_t GetBaseline() override { return height > 0 ? height : 1; }
  int32_t TextWidth(const char* text) override {
    return text ? cell * static_cast<int32_t>(std::strlen(text)) : 0;
  }
  int32_t RenderText(bitmap* target, const char* text) override {
    if (!target || !text) return 0;
    const gfxrect all(0, 0, target->Width(), target->Height());
    for (int32_t i = 0; text[i]; i++) {
      if (text[i] == ' ') continue;
      const gfxrect c(i * cell, 0, i * cell + cell, height);
      surface_mode_saver mode(target, DRAWMODE_COPY);
      (void)target->FillRectWith(0xFFFFFFFFu, &c);
    }
    (void)all;
    return 0;
  }
};

inline void register_class_once() {
  static bool done = [] {
    gtest_grafix::setup();
    return register_class("t_blockfont", "font", [] { return static_cast<object*>(new t_blockfont()); }) != nullptr;
  }();
  EXPECT_TRUE(done);
}

// A block font of the cell size on its own reference.
struct made_font {
  a_ref ref{A_REF_HERE};
  made_font(int32_t cell, int32_t height) {
    register_class_once();
    EXPECT_EQ(ref.Construct("t_blockfont", "blockfont", 0, A_REF_HERE), 0);
    if (auto* f = get()) {
      f->cell = cell;
      f->height = height;
    }
  }
  t_blockfont* get() { return dynamic_cast<t_blockfont*>(ref.member); }
};

}  // namespace gtest_blockfont
