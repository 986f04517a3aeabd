// Shared set-up of the effect tests: the kernel with the graphics plug-in and the effect classes, small
// pictures, a stand-in for the current-clip panel (class "veecur") and drags scripted on a test screen.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_floatmmd.h"
#include "kernel/kresult.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/mmeditor/effects/base/effect_panels.h"
#include "plugin/mmeditor/effects/i_viffect.h"
#include "plugin/mmeditor/pages/i_mmdrawtool.h"
#include "sos/vekpix/mutex.h"
#include "tests/fxharness/fxharness.h"

namespace fxtest {

// The panel the effects talk to: it makes each tool once per key (owner, tool class, name), as the
// real panel does, and records what the effects ask of it.
class t_panel : public gadget, public effect_tool_panel, public effect_variable_page {
 public:
  dragtool* AddDragTool(a_class* owner, const char* tool_class, const char* tool_name) override {
    if (!owner || !tool_class || !tool_name) return nullptr;
    const std::string key = std::string(owner->GetName()) + "_" + tool_class + "_" + tool_name;
    auto found = tools.find(key);
    if (found == tools.end()) {
      auto ref = std::make_unique<a_ref>(A_REF_HERE);
      if (ref->Construct(tool_class, key.c_str(), 0, A_REF_HERE) != K_OK) return nullptr;
      found = tools.emplace(key, std::move(ref)).first;
    }
    asked.push_back(key);
    return dynamic_cast<dragtool*>(found->second->member);
  }
  kresult SelectDragTool(dragtool* tool) override {
    selected = tool;
    return K_OK;
  }
  void Refresh() override { refreshes++; }
  mutex* GetRenderLock() override { return &render_lock; }
  bool HasStrip() override { return has_strip; }
  argb KeyVariableColour() override { return 0xFFFFFF00u; }
  kresult ShowVariable(const char* name) override {
    shown.emplace_back(name);
    return K_OK;
  }
  dragtool* Tool(const std::string& key) {
    auto found = tools.find(key);
    return found == tools.end() ? nullptr : dynamic_cast<dragtool*>(found->second->member);
  }

  std::map<std::string, std::unique_ptr<a_ref>> tools;
  std::vector<std::string> asked, shown;
  dragtool* selected = nullptr;
  int refreshes = 0;
  bool has_strip = true;
  mutex render_lock;
};

inline void setup() {
  static const bool done = [] {
    gtest_testgui::register_classes();  // the tests' kernel, the graphics plug-in, the test screen
    const bool panel = register_class("veecur", "gadget", [] { return static_cast<object*>(new t_panel()); });
    return panel && fxharness::start() == K_OK;
  }();
  ASSERT_TRUE(done);
}

// A w × h picture whose pixels all differ in their neighbourhood, alpha included.
inline void fill_pattern(pixelimage* img, uint32_t seed = 1) {
  uint32_t x = seed * 2654435761u + 12345u;
  for (int r = 0; r < img->height; r++)
    for (int c = 0; c < img->width; c++) {
      x = x * 1664525u + 1013904223u;
      img->Row(r)[c] = x;
    }
}

inline std::string bytes_of(const pixelimage* img) {
  std::string s;
  if (!img) return s;
  for (int r = 0; r < img->height; r++)
    s.append(reinterpret_cast<const char*>(img->Row(r)), static_cast<size_t>(img->width) * sizeof(argb));
  return s;
}

// A project over a pattern picture of w × h, with the given effects added in order.
struct picture_project {
  fxharness::project p;
  pixelimage picture;
  std::string error;
  explicit picture_project(int w = 64, int h = 48, std::initializer_list<const char*> effects = {}, uint32_t seed = 1) {
    setup();
    EXPECT_EQ(picture.Allocate(w, h), VX_OK);
    fill_pattern(&picture, seed);
    EXPECT_EQ(p.OpenPicture(picture, &error), K_OK) << error;
    for (const char* e : effects) EXPECT_EQ(p.AddEffect(e, &error), K_OK) << error;
  }
  // A project over the given picture.
  picture_project(const pixelimage& given, std::initializer_list<const char*> effects) {
    setup();
    EXPECT_EQ(given.CopyTo(&picture), VX_OK);
    EXPECT_EQ(p.OpenPicture(picture, &error), K_OK) << error;
    for (const char* e : effects) EXPECT_EQ(p.AddEffect(e, &error), K_OK) << error;
  }
  pixelimage* render(ticks t = 0, double quality = 0) { return p.Render(t, quality); }
  void set(const char* name, double v, ticks t = 0) { EXPECT_EQ(p.Set(name, v, t, &error), K_OK) << error; }
};

// The range and default of a ranged float class, from an object of it.
inline void expect_range(const char* name, double minimum, double maximum, double dflt) {
  a_ref v(A_REF_HERE);
  ASSERT_EQ(v.Construct(name, "v", 0, A_REF_HERE), K_OK) << name;
  auto* f = dynamic_cast<floatmmd*>(v.member);
  ASSERT_NE(f, nullptr) << name;
  EXPECT_EQ(f->GetMinimum(), minimum) << name;
  EXPECT_EQ(f->GetMaximum(), maximum) << name;
  EXPECT_EQ(f->GetDefault(), dflt) << name;
}

// A w × h picture of one colour.
inline void solid(pixelimage* img, int w, int h, argb c) {
  EXPECT_EQ(img->Allocate(w, h), VX_OK);
  img->Fill(&c);
}

// A screen with a display gadget of 128 × 96 at (40, 20): a 64 × 48 frame fills it exactly, so a
// screen point (40 + 2x, 20 + 2y) is the frame's pixel (x, y).
struct drag_screen {
  gtest_testgui::tscreen screen{240, 160};
  gadget* display = nullptr;
  drag_screen() { display = screen.add(screen.root, "display", 40, 20, 128, 96); }
  // Puts tool in a drag from frame pixel (x0, y0) to (x1, y1).
  void drag(dragtool* tool, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    ASSERT_NE(tool, nullptr);
    ASSERT_EQ(tool->gadget_ref.Attach(display, "gadget"), K_OK);
    tool->drag_gadget = display;
    tool->start = gfxpoint(40 + 2 * x0, 20 + 2 * y0);
    tool->current = gfxpoint(40 + 2 * x1, 20 + 2 * y1);
  }
};

// A panel object of its own (class "veecur").
struct made_panel {
  a_ref ref{A_REF_HERE};
  t_panel* panel = nullptr;
  made_panel() {
    setup();
    EXPECT_EQ(ref.Construct("veecur", "panel", 0, A_REF_HERE), K_OK);
    panel = dynamic_cast<t_panel*>(ref.member);
  }
};

// The panel on a test screen that has a colour chooser, and a drawing-tool button to press its tools.
struct chooser_setup {
  gtest_testgui::tscreen screen{240, 160};
  t_panel* panel = nullptr;
  a_ref button_ref{A_REF_HERE};
  chooser_setup() {
    setup();
    EXPECT_EQ(register_mmdrawtool_class(), K_OK);
    panel = dynamic_cast<t_panel*>(screen.root->CreateChild(screen.g, "veecur", "panel"));
    EXPECT_NE(panel, nullptr);
    EXPECT_EQ(button_ref.Construct("mmdrawtool", "button", 0, A_REF_HERE), K_OK);
  }
  // The button carrying tool.
  object* button(dragtool* tool) {
    EXPECT_NE(tool, nullptr);
    if (tool) {
      EXPECT_EQ(button_ref.member->SetMember("dragtool", tool), K_OK);
    }
    return button_ref.member;
  }
};

}  // namespace fxtest
