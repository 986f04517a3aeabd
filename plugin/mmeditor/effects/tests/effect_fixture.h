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
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/mmeditor/effects/base/effect_panels.h"
#include "plugin/mmeditor/effects/i_viffect.h"
#include "kernel/kitem.h"
#include "kernel/knamedvalue.h"
#include "plugin/mmeditor/effects/effect_class.h"
#include "plugin/mmeditor/effects/tests/plain_fixture.h"
#include "plugin/mmeditor/pages/i_mmdrawtool.h"
#include "plugin/mmeditor/panels/effect_tools.h"
#include "sos/ktext/kresult.h"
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
    install_effect_tool_handlers();  // as the real panel's registration does
    return panel && fxharness::start() == K_OK;
  }();
  ASSERT_TRUE(done);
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

// The names on an effect's variable list, in order.
inline std::vector<std::string> listed_variables(QX7VideoEffect* effect) {
  std::vector<std::string> names;
  for (int32_t i = 0; knamedvalue* v = effect->VariableNames().At(i); i++) names.emplace_back(v->GetName()->GetText());
  return names;
}

// An effect class's table against what the kernel makes of it: each number row's variable is a timed
// property of the value class of its name with the row's range and default, each colour row's four
// parts range from 0 to 1 (default 0), each text row's variable is a string; and the effect's variable
// list is the base's (the crop, for an effect whose base variables come first; a generator's item
// variables) followed by the listed rows, in the table's order.
inline void expect_table_agrees(const char* class_name) {
  setup();
  SCOPED_TRACE(class_name);
  a_ref made(A_REF_HERE);
  ASSERT_EQ(made.Construct(class_name, class_name, 0, A_REF_HERE), K_OK);
  auto* effect = dynamic_cast<QX7VideoEffect*>(made.member);
  auto* view = dynamic_cast<const fx::table_view*>(made.member);
  ASSERT_NE(effect, nullptr);
  ASSERT_NE(view, nullptr) << "not made from a table";
  ASSERT_EQ(effect->DeclareTimeVariables(), K_OK);
  std::vector<std::string> want;
  if (view->BaseVariablesFirst() && !effect->IsType("viff_signalgen"))
    want = {"qx7_SourceCropLeft", "qx7_SourceCropTop", "qx7_SourceCropRight", "qx7_SourceCropBottom"};
  auto expect_float = [&](const std::string& name, double minimum, double maximum, double dflt) {
    object* p = effect->FindTimedProperty(name.c_str());
    auto* f = dynamic_cast<floatmmd*>(p);
    ASSERT_NE(f, nullptr) << name;
    EXPECT_STREQ(p->GetClass()->GetName(), name.c_str());
    EXPECT_EQ(f->GetMinimum(), minimum) << name;
    EXPECT_EQ(f->GetMaximum(), maximum) << name;
    EXPECT_EQ(f->GetDefault(), dflt) << name;
  };
  for (size_t i = 0; i < view->RowCount(); i++) {
    const fx::row& r = view->RowAt(i);
    switch (r.what) {
      case fx::kind::number:
        expect_float(r.name, r.minimum, r.maximum, r.dflt);
        if (r.listed) want.emplace_back(r.name);
        break;
      case fx::kind::colour:
        for (const char* part : fx::kColourParts) {
          const std::string name = std::string("RGBA_") + r.name + "_" + part;
          expect_float(name, 0, 1, 0);
          want.push_back(name);
        }
        break;
      case fx::kind::text: {
        object* p = effect->FindTimedProperty(r.name);
        EXPECT_TRUE(p && p->GetClass() && p->IsType("string")) << r.name;
        break;
      }
      default:  // the parent's variables and the points are no variables of the effect
        EXPECT_EQ(effect->FindTimedProperty(r.name), nullptr) << r.name;
        break;
    }
  }
  std::vector<std::string> listed = listed_variables(effect);
  // A generator's item variables (the base's) come first; the table's rows follow them.
  if (view->BaseVariablesFirst() && effect->IsType("viff_signalgen") && listed.size() >= want.size())
    listed.erase(listed.begin(), listed.end() - static_cast<std::ptrdiff_t>(want.size()));
  EXPECT_EQ(listed, want);
}

// expect_table_agrees for every class below the group that can be made by name.
inline void expect_tables_agree_below(const char* group) {
  setup();
  a_class* root = find_class(group);
  ASSERT_NE(root, nullptr) << group;
  std::vector<a_class*> todo{root};
  int checked = 0;
  while (!todo.empty()) {
    a_class* c = todo.back();
    todo.pop_back();
    for (a_class* sub : kitems<a_class>(c->SubclassRecords())) todo.push_back(sub);
    if (c->is_abstract || !c->GetFactory()) continue;
    expect_table_agrees(c->GetName());
    checked++;
  }
  EXPECT_GT(checked, 0) << group;
}

}  // namespace fxtest
