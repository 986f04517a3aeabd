// Shared set-up of the gadget tests: a real gui screen with pixels and a root gadget as its
// application, and small helpers to build trees.
#pragma once
#include <gtest/gtest.h>

#include "kernel/a_class.h"
#include "kernel/kitem.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/tests/grafix_fixture.h"

namespace gtest_gadget {

// A screen of w × h cleared pixels with a root gadget of the same size at (0, 0) as its application.
struct screen {
  gtest_grafix::made screen_ref{"gui"};
  gtest_grafix::made root_ref{"gadget"};
  gui* g = nullptr;
  gadget* root = nullptr;

  screen(int32_t w = 200, int32_t h = 100) {
    g = screen_ref.as<gui>();
    root = root_ref.as<gadget>();
    EXPECT_NE(g, nullptr);
    EXPECT_NE(root, nullptr);
    EXPECT_EQ(g->AllocatePixels(w, h), K_OK);
    (void)g->ResetDirty();
    EXPECT_EQ(g->SetApplication(root), K_OK);
    (void)root->SetText("root");
    (void)root->Resize(w, h);
  }
  ~screen() {
    (void)root->RemoveAllChildren();
    g->ClearHoverList();
    g->ClearRedrawList();
  }
  argb at(int32_t x, int32_t y) { return g->GetImage()->Row(y)[x]; }
  // A child gadget of the class placed at (x, y) with the size.
  gadget* add(gadget* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h,
              const char* cls = "gadget") {
    gadget* c = parent->CreateChild(g, cls, name);
    EXPECT_NE(c, nullptr) << name;
    if (!c) return nullptr;
    (void)c->SetSize(w, h);
    (void)c->MoveTo(x, y);
    return c;
  }
  // Every queued update rectangle, taken off the queue.
  std::vector<gfxrect> pop_all() {
    std::vector<gfxrect> out;
    gfxrect r;
    while (g->PopUpdateRect(&r) == K_OK) out.push_back(r);
    return out;
  }
};

// Names of the gadgets in a pointer list, joined by ",".
inline std::string names(const klist& list) {
  std::string s;
  for (gadget* x : kitems<gadget>(list)) {
    if (!s.empty()) s += ",";
    s += x->GetText();
  }
  return s;
}

}  // namespace gtest_gadget
