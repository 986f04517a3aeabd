// The editor with the current-clip panel shown over a picture track, and a hand that draws on the
// panel's display in the frame's own pixels.
#pragma once
#include <gtest/gtest.h>

#include <cmath>

#include "kernel/i_float.h"
#include "kernel/i_primitive.h"
#include "kernel/kitem.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/mmeditor/panels/i_veecur.h"
#include "plugin/mmeditor/tests/trackpanel_fixture.h"

namespace vctest {

using tptest::ev;
using tptest::kSecond;

constexpr ticks kNow = 2 * kSecond;
constexpr int32_t kW = 64, kH = 48;

// The editor with the current-clip panel shown, bound to a 64 × 48 picture track under a root of the
// same size, at 2 s.
struct clip_app : tptest::panel_app {
  veecur* panel = nullptr;
  editoritem* track = nullptr;
  timevanda* item = nullptr;
  clip_app() {
    panel = dynamic_cast<veecur*>(editor()->GetCurrentClip());
    EXPECT_NE(panel, nullptr);
    if (!panel) return;
    timevanda* root = Item(top);
    EXPECT_EQ(root->SetMemberInt("Width", kW), K_OK);
    EXPECT_EQ(root->SetMemberInt("Height", kH), K_OK);
    track = AddPicture(top, kW, kH);
    item = Item(track);
    {
      scopedlock lock(&g->GuiLock());
      editor()->GetStripPages()->SelectView(g, panel);
    }
    MakeCurrent(track);
    SetTime(kNow);
    Render();
    Repaint();
  }
  double Value(const char* name) { return ValueOf(item, name); }
  // An item's value at the content time of now.
  static double ValueOf(timevanda* of, const char* name) {
    auto* f = of ? dynamic_cast<i_float*>(of->FindTimedProperty(name)) : nullptr;
    return f ? f->GetValueAt(of->ToContentTime(kNow)) : NAN;
  }
  bool Keyed(const char* name) {
    auto* p = dynamic_cast<primitive*>(item->FindTimedProperty(name));
    return p && p->HasKeyAt(item->ToContentTime(kNow));
  }
  void Key(const char* name, double v) {
    scopedlock lock(&g->GuiLock());
    ASSERT_EQ(item->SetKeyframe(item->ToContentTime(kNow), name, v), K_OK);
  }
  // The screen point of the frame's pixel edge (x, y): the display maps it back to exactly (x, y).
  gfxpoint At(int32_t x, int32_t y) {
    const gfxrect d = tltest::timeline_app::Screen(panel->GetDisplay());
    const intrect p = veecur::FramePlace(kW, kH, d.Width(), d.Height());
    auto up = [](int64_t a, int64_t b) { return static_cast<int32_t>((a + b - 1) / b); };
    return gfxpoint(d.left + p.x1 + up(int64_t{x} * p.GetWidth(), kW), d.top + p.y1 + up(int64_t{y} * p.GetHeight(), kH));
  }
  // The tool chosen with its button, then a drag from frame point a to b with the mouse.
  void Draw(dragtool* tool, gfxpoint a, gfxpoint b) {
    ASSERT_NE(tool, nullptr);
    ASSERT_EQ(Choose(tool), K_OK);
    const gfxpoint s = At(a.x, a.y), e = At(b.x, b.y);
    g->Play({ev(GE_MOUSE_MOVE, s.x, s.y), ev(GE_MOUSE_DOWN, s.x, s.y), ev(GE_MOUSE_MOVE, (s.x + e.x) / 2, (s.y + e.y) / 2),
             ev(GE_MOUSE_MOVE, e.x, e.y), ev(GE_MOUSE_UP, e.x, e.y)});
    Refresh();
  }
  // The tool's button pressed.
  kresult Choose(dragtool* tool) {
    scopedlock lock(&g->GuiLock());
    for (gadget* b : kitems<gadget>(panel->GetToolButtons()))
      if (b->GetMember("dragtool") == tool) {
        panel->Input(b);
        return panel->GetDisplay()->GetActiveDragTool() == tool ? K_OK : K_FAIL;
      }
    return K_FAIL;
  }
  int32_t ShownButtons() {
    int32_t n = 0;
    for (gadget* b : kitems<gadget>(panel->GetToolButtons())) n += b->IsShown() ? 1 : 0;
    return n;
  }
};

}  // namespace vctest
