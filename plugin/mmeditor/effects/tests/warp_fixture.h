// Set-up of the warp tests through the kernel: a coordinate picture under an effect of a project, a
// screen the size of the frame for scripted drags, and effects added without their variables.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kernel/i_array.h"
#include "plugin/mmeditor/effects/tests/coord_fixture.h"
#include "plugin/mmeditor/effects/tests/effect_fixture.h"

namespace warptest {

// A project over a coordinate picture of w × h with one effect and its values keyed at 0.
struct coord_project {
  pixelimage picture;
  std::unique_ptr<fxtest::picture_project> pp;
  coord_project(int w, int h, const char* effect, std::initializer_list<std::pair<const char*, double>> values = {}) {
    coord_picture(&picture, w, h);
    pp = std::make_unique<fxtest::picture_project>(picture, std::initializer_list<const char*>{effect});
    for (const auto& [name, v] : values) pp->set(name, v);
  }
  pixelimage* render(double quality = 0) { return pp->render(0, quality); }
  QX7VideoEffect* effect() { return pp->p.LastEffect(); }
};

// A screen exactly the frame's size with one display gadget over all of it: a screen point is the
// frame's pixel of the same coordinates.
struct frame_screen {
  gtest_testgui::tscreen screen;
  gadget* display = nullptr;
  frame_screen(int w, int h) : screen(w, h) { display = screen.add(screen.root, "display", 0, 0, w, h); }
  void drag(dragtool* tool, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    ASSERT_NE(tool, nullptr);
    ASSERT_EQ(tool->gadget_ref.Attach(display, "gadget"), K_OK);
    tool->drag_gadget = display;
    tool->start = gfxpoint(x0, y0);
    tool->current = gfxpoint(x1, y1);
  }
};

// An effect under the project's clip as the tree adds one, but without its variables: every value it
// reads is missing (0).
inline timevanda* add_bare_effect(fxharness::project* p, const char* name, a_ref* keep) {
  EXPECT_EQ(keep->Construct(name, name, 0, A_REF_HERE), K_OK);
  auto* item = dynamic_cast<timevanda*>(keep->member);
  timevanda* clip = p->Clip();
  if (!item || !clip || clip->AddChild(item) != K_OK) return nullptr;
  item->SetContentLength(clip->GetContentLength() + 10);
  if (array* siblings = dynamic_cast<array*>(clip->GetMember("TimeChildren"))) siblings->MoveToFront(item);
  return item;
}

}  // namespace warptest
