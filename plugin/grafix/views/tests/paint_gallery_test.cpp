// The paint path's promise over every widget family: an application that shows one of each (buttons,
// toggles, knobs, sliders, string and text boxes, choices, tabs, panes and dividers, frames, holes,
// status bars, the clock, progress and status strings, prompts, images, canvases, tree views) in a grid
// is driven through a session that touches each of them; after every step what the window was given
// equals a full repaint of the tree, pixel for pixel, and nothing painted outside the redraw pass.
#include <string>
#include <vector>

#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/grafix/views/i_guiapp.h"
#include "plugin/grafix/widgets/i_choice.h"
#include "plugin/grafix/widgets/i_slider.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/grafix/widgets/i_textbox.h"

namespace {

constexpr int32_t kColumns = 4;

// One gadget of each family, laid out in a grid of equal cells.
class t_gallery : public guiapp {
 public:
  int32_t OnAttach(gui* g) override {
    const int32_t r = guiapp::OnAttach(g);
    if (r != K_OK) return r;
    auto add = [&](const char* cls, const char* name) {
      gadget* c = CreateChild(g, cls, name);
      if (c) cells.push_back(c);
      return c;
    };
    if (gadget* b = add("button", "button")) (void)b->SetCaption("Press me");
    if (gadget* t = add("toggle", "toggle")) (void)t->SetCaption("Toggle me");
    (void)add("knob", "knob");
    if (auto* s = dynamic_cast<slider*>(add("slider", "hslider"))) {
      s->SetHorizontal(true);
      (void)s->SetHorizontalRange(1000, 100, 300);
    }
    if (auto* s = dynamic_cast<slider*>(add("slider", "vslider"))) {
      s->SetVertical(true);
      (void)s->SetVerticalRange(1000, 250, 0);
    }
    if (gadget* c = add("gadget", "boxes")) {
      (void)c->AddStringBox(g, "string", "editable", "edit this text", false);
      (void)c->AddStringBox(g, "string", "readonly", "read only", true);
    }
    if (auto* t = dynamic_cast<textbox*>(add("textbox", "textbox"))) {
      (void)t->Edit().edit_text.SetText("first line\nsecond line of the text box\nthird");
    }
    if (auto* c = dynamic_cast<choice*>(add("choice", "choice"))) {
      for (const char* e : {"one", "two", "three"}) (void)c->AddString(e);
    }
    if (gadget* t = add("tabs", "tabs")) {
      for (const char* page : {"first", "second", "third", "fourth", "fifth"}) (void)t->CreateChild(g, "toggle", page);
    }
    if (gadget* p = add("pane", "pane")) {
      for (int i = 0; i < 12; i++) (void)p->AddStringBox(g, "string", ("row" + std::to_string(i)).c_str(), "a row in a pane", true);
    }
    (void)add("panes", "panes");
    if (gadget* f = add("frame", "frame")) (void)f->AddStringBox(g, "string", "framed", "in a frame", true);
    (void)add("hole", "hole");
    if (gadget* s = add("statusbar", "statusbar")) {
      for (const char* part : {"left", "middle", "right"}) (void)s->AddStringBox(g, "string", part, part, true);
    }
    (void)add("systime", "systime");
    if (auto* p = dynamic_cast<progbar*>(add("progbar", "progbar"))) (void)p->SetProgress(0.4);
    (void)add("statstring", "statstring");
    if (gadget* p = add("prompt", "prompt")) (void)p->AddStringBox(g, "string", "message", "a prompt's message", true);
    (void)add("image", "image");
    (void)add("canvas", "canvas");
    if (gadget* t = add("treeview", "treeview")) {
      for (const char* item : {"alpha", "beta", "gamma"}) (void)t->AddTreeItem(g, "treeitem", item);
    }
    return K_OK;
  }
  int32_t Layout(gui* g) override {
    gfxrect r;
    (void)GetRect(&r);
    const int32_t rows = (static_cast<int32_t>(cells.size()) + kColumns - 1) / kColumns;
    if (rows == 0) return K_OK;
    const int32_t w = r.Width() / kColumns, h = r.Height() / rows;
    for (size_t i = 0; i < cells.size(); i++) {
      const int32_t x = static_cast<int32_t>(i) % kColumns * w, y = static_cast<int32_t>(i) / kColumns * h;
      const gfxrect cell(x + 2, y + 2, x + w - 2, y + h - 2);
      (void)cells[i]->SetRect(&cell);
      (void)cells[i]->Layout(g);
    }
    return K_OK;
  }
  std::vector<gadget*> cells;
};

struct gallery_run : gtest_testgui::running_app<t_gallery> {
  gallery_run() {
    static const bool registered = [] {
      gtest_testgui::register_classes();
      return register_class("t_gallery", "guiapp", [] { return static_cast<object*>(new t_gallery()); }) != nullptr;
    }();
    EXPECT_TRUE(registered);
    Start("t_gallery", 800, 600);
  }
};

TEST(PaintGallery, EveryWidgetFamilyShowsAFullRepaintAfterEveryStep) {
  gallery_run r;
  ASSERT_TRUE(r.app && r.g);
  EXPECT_GE(r.app->cells.size(), 20u);
  std::string detail;
  EXPECT_TRUE(r.g->ShownEqualsFullRepaint(&detail, "paint_gallery", "start")) << detail;
  size_t steps = 0;
  EXPECT_EQ(r.g->PlaySessions(r.app, {}, 2, "paint_gallery", "gallery", &steps), "");
  EXPECT_GT(steps, 100u);
  (void)r.g->WriteShownPng("paint_gallery", "gallery.png");
}

}  // namespace
