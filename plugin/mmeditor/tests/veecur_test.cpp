// The current-clip panel: its drawing tools drawn with the mouse on its display key the track's
// variables at the current time, the tools offered follow the item, the calculator changes the strip's
// variable, and the display shows the frame fitted, over a checkerboard where it is transparent.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include "kernel/a_class.h"
#include "kernel/i_float.h"
#include "kernel/i_primitive.h"
#include "kernel/kitem.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/grafix/widgets/i_tabs.h"
#include "plugin/mmeditor/effects/signalgen/i_mmtext.h"
#include "plugin/mmeditor/panels/i_veecur.h"
#include "plugin/mmeditor/tests/veecur_fixture.h"

namespace {

using tltest::timeline_app;
using tptest::ev;
using tptest::kSecond;
using tptest::panel_app;

constexpr const char* kSuite = "mmeditor_veecur";
using vctest::clip_app;
using vctest::kH;
using vctest::kNow;
using vctest::kW;

// A picture item with the four crop variables and nothing else.
class t_crop_only : public tptest::t_picture {
 public:
  kresult DeclareTimeVariables() override {
    for (const char* n : {"qx7_SourceCropLeft", "qx7_SourceCropTop", "qx7_SourceCropRight", "qx7_SourceCropBottom"})
      GetOrCreateTimedProperty(n);
    return K_OK;
  }
};

// A picture item that takes the object dropped on it as a change, and records whether a render could
// begin while the change was made.
class t_drop_probe : public tptest::t_picture {
 public:
  kresult AcceptDrop(ticks t, object* dropped) override {
    return dropped && dropped == expected ? K_OK : t_picture::AcceptDrop(t, dropped);
  }
  kresult HandleTool(ticks t, object* tool) override {
    if (!tool || tool != expected) return t_picture::HandleTool(t, tool);
    std::thread render([this] {
      scopedlock hold(render_lock);
      taken = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    render_ran_during_change = taken.load();
    SetKeyframe(ToContentTime(t), "qx7_OutputSizeX", 3.0);
    changes++;
    // The thread ends once the change has let go of the lock: it is joined by then.
    detached = std::move(render);
    return K_OK;
  }
  object* expected = nullptr;
  mutex* render_lock = nullptr;
  std::atomic<bool> taken{false};
  bool render_ran_during_change = true;
  int changes = 0;
  std::thread detached;
};

TEST(CurrentClip, ADropChangesTheTrackUnderTheRenderLockAndTheEditorHearsOnceItIsLetGo) {
  panel_app a;  // the editor's classes and the picture class first
  static const bool registered =
      register_class("t_drop_probe", "t_picture", [] { return static_cast<object*>(new t_drop_probe()); }) != nullptr;
  ASSERT_TRUE(registered);
  auto* panel = dynamic_cast<veecur*>(a.editor()->GetCurrentClip());
  ASSERT_NE(panel, nullptr);
  editoritem* track = a.Add(a.top, 0, 5 * kSecond, "t_drop_probe");
  auto* probe = dynamic_cast<t_drop_probe*>(timeline_app::Item(track));
  ASSERT_NE(probe, nullptr);
  ASSERT_EQ(probe->SetMemberInt("Width", kW), K_OK);
  ASSERT_EQ(probe->SetMemberInt("Height", kH), K_OK);
  {
    scopedlock lock(&a.g->GuiLock());
    a.editor()->GetStripPages()->SelectView(a.g, panel);
  }
  a.MakeCurrent(track);
  a.SetTime(kNow);
  a.Refresh();
  ASSERT_FALSE(a.editor()->NeedsRender());
  a_ref dropped(A_REF_HERE);
  ASSERT_EQ(dropped.Construct("string", "dropped", 0, A_REF_HERE), K_OK);
  probe->expected = dropped.member;
  probe->render_lock = &a.editor()->RenderLock();
  {
    scopedlock lock(&a.g->GuiLock());
    panel->Input(dropped.member);
  }
  if (probe->detached.joinable()) probe->detached.join();
  EXPECT_EQ(probe->changes, 1);
  EXPECT_FALSE(probe->render_ran_during_change);
  EXPECT_TRUE(a.editor()->NeedsRender());
  // The pages that show the change: the key list and the strip's rectangles page.
  EXPECT_EQ(a.editor()->GetListPages()->GetCurrentView(), a.editor()->GetKeyVars());
  EXPECT_EQ(a.editor()->GetTrackPages()->GetCurrentView(), a.editor()->GetSrcEffDest());
}

TEST(CurrentClip, TheDrawingToolsKeyTheTrackAtTheCurrentTime) {
  clip_app a;
  ASSERT_TRUE(a.panel && a.item);
  veecur* p = a.panel;
  ASSERT_TRUE(p->tool_none && p->tool_centre && p->tool_crop && p->tool_crop_move && p->tool_destination &&
              p->tool_angle && p->tool_depth);
  a.g->WriteShownPng(kSuite, "panel.png");

  // The crop rectangle: the four distances to the frame's edges.
  a.Draw(p->tool_crop, {10, 5}, {50, 40});
  EXPECT_DOUBLE_EQ(a.Value("qx7_SourceCropLeft"), 10);
  EXPECT_DOUBLE_EQ(a.Value("qx7_SourceCropTop"), 5);
  EXPECT_DOUBLE_EQ(a.Value("qx7_SourceCropRight"), 14);
  EXPECT_DOUBLE_EQ(a.Value("qx7_SourceCropBottom"), 8);
  for (const char* n : {"qx7_SourceCropLeft", "qx7_SourceCropTop", "qx7_SourceCropRight", "qx7_SourceCropBottom"})
    EXPECT_TRUE(a.Keyed(n)) << n;

  // A click draws no rectangle: crop and destination stay.
  a.Draw(p->tool_crop, {30, 30}, {30, 30});
  a.Draw(p->tool_destination, {30, 30}, {30, 30});
  EXPECT_DOUBLE_EQ(a.Value("qx7_SourceCropLeft"), 10);
  EXPECT_DOUBLE_EQ(a.Value("qx7_SourceCropRight"), 14);
  EXPECT_FALSE(a.Keyed("qx7_OutputSizeX"));

  // The crop window moved far to the left stops at the edge and keeps its size; down by 2.
  a.Draw(p->tool_crop_move, {40, 20}, {0, 22});
  EXPECT_DOUBLE_EQ(a.Value("qx7_SourceCropLeft"), 0);
  EXPECT_DOUBLE_EQ(a.Value("qx7_SourceCropRight"), 24);
  EXPECT_DOUBLE_EQ(a.Value("qx7_SourceCropTop"), 7);
  EXPECT_DOUBLE_EQ(a.Value("qx7_SourceCropBottom"), 6);
  // ... and far down and right: never below 0.
  a.Draw(p->tool_crop_move, {0, 0}, {63, 47});
  EXPECT_DOUBLE_EQ(a.Value("qx7_SourceCropRight"), 0);
  EXPECT_DOUBLE_EQ(a.Value("qx7_SourceCropLeft"), 24);
  EXPECT_DOUBLE_EQ(a.Value("qx7_SourceCropBottom"), 0);
  EXPECT_DOUBLE_EQ(a.Value("qx7_SourceCropTop"), 13);

  // Half the frame at its centre covers a parent of the same size at size 2, unmoved.
  a.Draw(p->tool_destination, {16, 12}, {48, 36});
  EXPECT_DOUBLE_EQ(a.Value("qx7_OutputSizeX"), 2);
  EXPECT_DOUBLE_EQ(a.Value("qx7_OutputSizeY"), 2);
  EXPECT_DOUBLE_EQ(a.Value("qx7_OutputPositionX"), 0);
  EXPECT_DOUBLE_EQ(a.Value("qx7_OutputPositionY"), 0);

  struct line_case {
    const char* what;
    dragtool* tool;
    gfxpoint from, to;
    const char* name;
    double expected;
  } lines[] = {
      {"a horizontal line to the right", p->tool_angle, {10, 20}, {40, 20}, "qx7_RotationAngle", 0},
      {"a line straight down", p->tool_angle, {10, 10}, {10, 30}, "qx7_RotationAngle", -90},
      {"an angle line of no length changes nothing", p->tool_angle, {10, 10}, {10, 10}, "qx7_RotationAngle", -90},
      {"depth drawn up by 10", p->tool_depth, {30, 30}, {30, 20}, "qx7_OutputPositionZ", 160},
      {"depth drawn down by 10", p->tool_depth, {30, 20}, {30, 30}, "qx7_OutputPositionZ", -160},
      {"a depth click changes nothing", p->tool_depth, {30, 20}, {30, 20}, "qx7_OutputPositionZ", -160},
      {"a level depth line gives 0", p->tool_depth, {20, 20}, {40, 20}, "qx7_OutputPositionZ", 0},
      {"the centre between the ends", p->tool_centre, {40, 30}, {44, 34}, "qx7_SourceCenterX", 42 - kW / 2},
  };
  for (const line_case& c : lines) {
    a.Draw(c.tool, c.from, c.to);
    EXPECT_NEAR(a.Value(c.name), c.expected, 1e-9) << c.what;
    EXPECT_FALSE(std::signbit(a.Value(c.name)) && c.expected == 0) << c.what << ": a negative zero";
  }
  EXPECT_DOUBLE_EQ(a.Value("qx7_SourceCenterY"), 32 - kH / 2);
}

TEST(CurrentClip, AGestureOnAnItemWithoutAFrameChangesNothing) {
  clip_app a;
  ASSERT_TRUE(a.panel && a.item);
  a.Key("qx7_SourceCropLeft", 3);
  {
    scopedlock lock(&a.g->GuiLock());
    a.item->ReleaseFrameImages();  // as before the first render
  }
  ASSERT_EQ(a.item->GetRenderedFrame(), nullptr);
  ASSERT_EQ(a.Choose(a.panel->tool_crop), K_OK);
  // The gesture is handed over as the display would at a drag's end.
  dragtool* tool = a.panel->tool_crop;
  {
    scopedlock lock(&a.g->GuiLock());
    EXPECT_EQ(a.panel->ApplyPanelTool(tool), K_FAIL);
  }
  EXPECT_DOUBLE_EQ(a.Value("qx7_SourceCropLeft"), 3);
}

TEST(CurrentClip, ToolsFollowTheItemAndAreMadeOncePerKey) {
  clip_app a;
  ASSERT_TRUE(a.panel && a.item);
  veecur* p = a.panel;
  const int32_t made = p->GetToolButtons().GetCount();
  EXPECT_EQ(made, 7);
  EXPECT_EQ(a.ShownButtons(), 7);
  gadget* crop_button = p->GetToolTabs()->FindChild("veecur_dragtool_rect_dt_srcrop");
  ASSERT_NE(crop_button, nullptr);
  EXPECT_EQ(crop_button->GetMember("dragtool"), p->tool_crop);
  {
    // The same owner, tool class and name: the same tool and still one button; another owner that is
    // no time-line item gets none.
    scopedlock lock(&a.g->GuiLock());
    a_class* owner = find_class("viff_negrgb");
    dragtool* first = p->AddDragTool(owner, "dragtool_rect", "box");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(p->AddDragTool(owner, "dragtool_rect", "box"), first);
    EXPECT_EQ(p->GetToolButtons().GetCount(), made + 1);
    EXPECT_EQ(p->AddDragTool(find_class("button"), "dragtool", "x"), nullptr);
    EXPECT_EQ(p->AddDragTool(owner, "button", "x"), nullptr);
    EXPECT_EQ(p->AddDragTool(owner, "dragtool", ""), nullptr);
  }
  // A track with the crop alone: "dt_none" and the two crop tools, no centre.
  register_class("t_crop_only", "t_picture", [] { return static_cast<object*>(new t_crop_only()); });
  editoritem* crop_only = a.Add(a.top, 0, 5 * kSecond, "t_crop_only");
  ASSERT_NE(crop_only, nullptr);
  EXPECT_EQ(timeline_app::Item(crop_only)->FindTimedProperty("qx7_SourceCenterX"), nullptr);
  a.MakeCurrent(crop_only);
  a.Refresh();
  EXPECT_EQ(p->tool_centre, nullptr);
  ASSERT_NE(p->tool_none, nullptr);
  EXPECT_NE(p->tool_crop, nullptr);
  EXPECT_NE(p->tool_crop_move, nullptr);
  EXPECT_EQ(p->tool_destination, nullptr);
  EXPECT_EQ(a.ShownButtons(), 3);
  a.MakeCurrent(a.track);
  a.Refresh();

  // An effect under the track: none of the panel's own tools, the effect's own instead.
  editoritem* effect = nullptr;
  {
    scopedlock lock(&a.g->GuiLock());
    effect = a.track->AddEffect(a.g, find_class("viff_negrgb"));
  }
  ASSERT_NE(effect, nullptr);
  a.MakeCurrent(effect);
  a.Refresh();
  EXPECT_EQ(p->GetTrackItem(), timeline_app::Item(effect));
  EXPECT_EQ(p->tool_none, nullptr);
  EXPECT_EQ(p->tool_crop, nullptr);
  int32_t own_shown = 0, effect_shown = 0;
  for (gadget* b : kitems<gadget>(p->GetToolButtons())) {
    if (!b->IsShown()) continue;
    (std::string(b->GetName()).rfind("veecur_", 0) == 0 ? own_shown : effect_shown)++;
  }
  EXPECT_EQ(own_shown, 0);
  EXPECT_GT(effect_shown, 0);
  EXPECT_NE(p->GetToolTabs()->FindChild("QX7VideoEffect_dragtool_rect_effrect"), nullptr);
  // A tool the effect hands back through the panel becomes the display's.
  dragtool* effect_rect = nullptr;
  {
    scopedlock lock(&a.g->GuiLock());
    effect_rect = p->AddDragTool(find_class("QX7VideoEffect"), "dragtool_rect", "effrect");
    ASSERT_NE(effect_rect, nullptr);
    EXPECT_EQ(p->SelectDragTool(effect_rect), K_OK);
  }
  EXPECT_EQ(p->GetDisplay()->GetActiveDragTool(), effect_rect);
}

TEST(CurrentClip, TheCalculatorChangesTheStripsVariable) {
  clip_app a;
  ASSERT_TRUE(a.panel && a.item);
  viewedititem* strip = timeline_app::Strip(a.track);
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(strip->SelectVariable(a.g, "qx7_OutputSizeX", false), K_OK);
  }
  a.Key("qx7_OutputSizeX", 1.0);
  a.Refresh();
  ASSERT_TRUE(a.panel->GetOperatorButton('+')->IsShown());
  kstring shown;
  ASSERT_EQ(a.panel->GetValueBox()->GetText(&shown), K_OK);
  EXPECT_STREQ(shown.GetText(), "( 1.00000  )");
  struct step {
    char op;
    const char* text;
    double expected;
  } steps[] = {{'+', "0.5", 1.5}, {'/', "0", 1.5}, {'/', " ", 1.5}, {'*', "2", 3}, {'-', "1", 2}, {'=', "0.25", 0.25}};
  for (const step& s : steps) {
    {
      scopedlock lock(&a.g->GuiLock());
      ASSERT_EQ(a.panel->GetChangeBox()->SetBoxText(s.text), K_OK);
    }
    tptest::click(a.g, a.panel->GetOperatorButton(s.op));
    EXPECT_DOUBLE_EQ(a.Value("qx7_OutputSizeX"), s.expected) << s.op << " " << s.text;
    EXPECT_TRUE(std::isfinite(a.Value("qx7_OutputSizeX")));
  }
  EXPECT_TRUE(a.Keyed("qx7_OutputSizeX"));
}

// Beside the time line in the program's 960-pixel window, every shown button of the panel's rows lies
// inside the panel: none runs off its right edge.
TEST(CurrentClip, EveryButtonOfItsRowsFitsThePanelBesideTheTimeLine) {
  clip_app a;
  ASSERT_TRUE(a.panel && a.item);
  a.Refresh();
  const gfxrect panel = timeline_app::Screen(a.panel);
  ASSERT_LT(panel.Width(), 960 / 2 + 1);
  for (gadget* row : {a.panel->GetToolBar(), a.panel->GetPageBar(0), a.panel->GetPageBar(1), a.panel->GetCalculatorBar()}) {
    ASSERT_NE(row, nullptr);
    klist parts;
    row->ListChildGadgets(&parts);
    int32_t shown = 0;
    for (gadget* part : kitems<gadget>(parts)) {
      if (!part->IsShown()) continue;
      const gfxrect r = timeline_app::Screen(part);
      if (r.Width() <= 0) continue;
      shown++;
      EXPECT_LE(r.right, panel.right) << part->GetText();
      EXPECT_GE(r.left, panel.left) << part->GetText();
    }
    EXPECT_GT(shown, 0);
  }
}

TEST(CurrentClip, ASmallFrameFillsTheDisplayWithTheCheckerboardThroughItsTransparentHalf) {
  clip_app a;
  ASSERT_TRUE(a.panel && a.item);
  const gfxrect d = timeline_app::Screen(a.panel->GetDisplay());
  const intrect place = veecur::FramePlace(kW, kH, d.Width(), d.Height());
  // Enlarged until it meets the display's edges.
  EXPECT_TRUE(place.GetWidth() == d.Width() || place.GetHeight() == d.Height());
  EXPECT_GT(place.GetWidth(), kW);
  auto pixel = [&](int32_t x, int32_t y) { return a.g->Shown().Row(d.top + y)[d.left + x] | 0xFF000000u; };
  // The scaler may lose a step of 255.
  auto near = [](argb c, argb want) {
    for (int shift = 0; shift < 24; shift += 8)
      if (std::abs(static_cast<int>((c >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > 2) return false;
    return true;
  };
  // The opaque left half is red; with the checker off the transparent right half is no checkerboard.
  const int32_t mid_y = (place.y1 + place.y2) / 2;
  EXPECT_TRUE(near(pixel(place.x1 + place.GetWidth() / 4, mid_y), 0xFFFF0000u));
  tptest::click(a.g, a.panel->GetCheckerToggle());
  a.Refresh();
  ASSERT_TRUE(a.panel->GetCheckerToggle()->GetState());
  a.g->WriteShownPng(kSuite, "checker.png");
  EXPECT_TRUE(near(pixel(place.x1 + place.GetWidth() / 4, mid_y), 0xFFFF0000u));
  // The right half: black and white cells of 8 pixels.
  bool black = false, white = false;
  for (int32_t x = place.x1 + place.GetWidth() / 2 + 4; x < place.x2 - 4; x += 8) {
    const argb c = pixel(x, place.y1 + 3);
    black = black || near(c, 0xFF000000u);
    white = white || near(c, 0xFFFFFFFFu);
    EXPECT_TRUE(near(c, 0xFF000000u) || near(c, 0xFFFFFFFFu)) << std::hex << c;
  }
  EXPECT_TRUE(black && white);
}

}  // namespace

namespace {

TEST(CurrentClip, TheBrowseButtonPutsTheChosenPathIntoAFileVariableAndAnEffectDropAddsTheEffect) {
  clip_app a;
  ASSERT_TRUE(a.panel && a.item);
  mmtext_module_entry(nullptr);  // the text effects' module, as the program's module list loads it
  a_class* credits = find_class("viff_mmt_credits");
  ASSERT_NE(credits, nullptr);
  // An effect class dropped on the panel goes under the track, and is the current item then.
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(a.panel->QueryInput(credits), K_OK);
    a.panel->Input(credits);
  }
  a.Refresh();
  editoritem* effect = nullptr;
  {
    klist list;
    object** items = nullptr;
    int32_t n = 0;
    ASSERT_EQ(a.item->ListChildren(&list, &items, &n, nullptr), K_OK);
    ASSERT_EQ(n, 1);
    ASSERT_TRUE(items[0]->IsType("viff_mmt_credits"));
    effect = a.editor()->GetProjectView()->GetCurrentItem() ? dynamic_cast<editoritem*>(a.editor()->GetProjectView()->GetCurrentItem()) : nullptr;
  }
  ASSERT_NE(effect, nullptr);
  timevanda* text = timeline_app::Item(effect);
  EXPECT_EQ(text->GetTimeParent(), a.item);
  a.MakeCurrent(effect);
  viewedititem* strip = timeline_app::Strip(effect);
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(strip->SelectVariable(a.g, "qx7TextFile", false), K_OK);
  }
  a.Refresh();
  gadget* browse = a.panel->GetBrowseButton();
  ASSERT_TRUE(browse->IsShown());
  EXPECT_FALSE(a.panel->GetOperatorButton('+')->IsShown());  // no arithmetic on a text
  // The chosen path becomes the variable's text at the current time; the file is not read.
  const std::string chosen = "/nonexistent/folder/credits; rm -rf x.txt";
  a.g->file_answers.push_back(chosen);
  tptest::click(a.g, browse);
  kstring value;
  ASSERT_EQ(text->GetTextAt(text->ToContentTime(kNow), "qx7TextFile", &value), K_OK);
  EXPECT_EQ(std::string(value.GetText()), chosen);
  kstring box;
  ASSERT_EQ(a.panel->GetChangeBox()->GetText(&box), K_OK);
  EXPECT_EQ(std::string(box.GetText()), chosen);
  // A cancelled dialog changes nothing.
  a.g->file_answers.push_back("");
  tptest::click(a.g, browse);
  ASSERT_EQ(text->GetTextAt(text->ToContentTime(kNow), "qx7TextFile", &value), K_OK);
  EXPECT_EQ(std::string(value.GetText()), chosen);
}

// Brought up by its tab, the panel settles at its first layout: a second one moves nothing.
TEST(CurrentClip, ItsFirstLayoutIsItsLast) {
  panel_app a;
  auto* panel = dynamic_cast<veecur*>(a.editor()->GetCurrentClip());
  ASSERT_NE(panel, nullptr);
  editoritem* track = a.AddPicture(a.top, kW, kH);
  ASSERT_NE(track, nullptr);
  a.MakeCurrent(track);
  a.Refresh();
  struct seen {
    int32_t shown = 0, bar_height = 0;
  };
  auto look = [&] {
    seen s;
    for (gadget* b : kitems<gadget>(panel->GetToolButtons())) s.shown += b->IsShown() ? 1 : 0;
    gfxrect r;
    panel->GetTrackTime()->GetRect(&r);
    s.bar_height = r.Height();
    return s;
  };
  {
    scopedlock lock(&a.g->GuiLock());
    a.editor()->GetStripPages()->SelectView(a.g, panel);
  }
  a.Refresh();
  const seen first = look();
  ASSERT_GT(first.shown, 0);
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(panel->Layout(a.g), K_OK);
  }
  const seen second = look();
  EXPECT_EQ(first.shown, second.shown);
  EXPECT_EQ(first.bar_height, second.bar_height);
}

}  // namespace
