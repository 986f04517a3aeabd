// The track strips: their class from the strip class table and their style names, their rows, buttons
// and selected variable, the nudge and set-value rules, the keys, the mouse hint and release, F1, the
// visible range and the thumbnail, and drops.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/i_float.h"
#include "kernel/i_primitive.h"
#include "kernel/knamedlist.h"
#include "plugin/grafix/views/i_guiapp.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/module/mmeditor_module.h"
#include "plugin/mmeditor/project/mmeditor_texts.h"
#include "plugin/mmeditor/project/project_session.h"
#include "plugin/mmeditor/tests/timeline_fixture.h"
#include "sos/ktext/kpoll.h"

namespace {

using gtest_testgui::ev;
using tltest::kSecond;
using tltest::timeline_app;
// Names the output folder for the thumbnail test's clip and for the picture it saves.
constexpr const char* kSuite = "mmeditor_timeline";

// An item that declares no variables.
class t_bare : public timevanda {
 public:
  // Does not call the base declaration, so the item ends up with no variable at all and its strip
  // has nothing to select.
  kresult DeclareTimeVariables() override { return K_OK; }
};

// Every test calls this first. The static initializer runs the registrations once per process, and
// later calls just check the stored result. The ASSERT leaves this function alone, so a calling
// test goes on even when registration failed.
void register_test_classes() {
  static const bool done = [] {
    edtest::setup();
    // Makes a plain viewedititem under another class name. The tests can tell it apart by class
    // name alone, as its behaviour is the same.
    auto strip = [] { return static_cast<object*>(new viewedititem()); };
    auto item = [] { return static_cast<object*>(new timevanda()); };
    bool ok = register_class("t_strip", "viewedititem", strip) != nullptr;
    // The call stands before "&& ok", so each class is still registered when an earlier one
    // failed.
    ok = register_class("t_item", "timevanda", item) != nullptr && ok;
    // Derives from t_item and gets no table entry of its own, which shows that the lookup does not
    // fall back to the base class.
    ok = register_class("t_item_sub", "t_item", item) != nullptr && ok;
    ok = register_class("t_item_odd", "timevanda", item) != nullptr && ok;
    ok = register_class("t_bare", "timevanda", [] { return static_cast<object*>(new t_bare()); }) != nullptr && ok;
    return ok;
  }();
  ASSERT_TRUE(done);
}

// A point on the strip's move grip away from its rows: a third down, a quarter in.
gfxpoint bare_point(viewedititem* strip) {
  // Integer arithmetic in screen pixels: a grip at 100, 50 that is 200 wide and 60 high gives the
  // point 150, 70.
  const gfxrect r = timeline_app::Screen(strip->GetMoveGrip());
  return gfxpoint(r.left + r.Width() / 4, r.top + r.Height() / 3);
}

// Moves the pointer onto the strip before the key and writes the same point into the key event.
// Callers can therefore pass 0, 0 as the position; it is overwritten here.
void key_on(timeline_app& a, viewedititem* strip, guievent_record e) {
  const gfxpoint p = bare_point(strip);
  e.mouse = p;
  a.g->Play({ev(GE_MOUSE_MOVE, p.x, p.y), e});
}

std::string shown_status(mmeditor* e) {
  kstring text;
  return e->GetStatusText() && e->GetStatusText()->GetText(&text) == K_OK ? text.GetText() : "<none>";
}

// The length is compared first because the subtraction is unsigned: a tail longer than the text
// would wrap around to a huge offset.
bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(Strip, TheStripClassComesFromTheTableByExactNameAndTheStyleFromTheItem) {
  register_test_classes();
  // The entries have to be in the table before the items are added, since the class of a strip is
  // chosen when the strip is made.
  ASSERT_EQ(strip_class_table().Set("t_item", "t_strip"), K_OK);
  ASSERT_EQ(strip_class_table().Set("t_item_odd", "button"), K_OK);  // no strip class: ignored
  timeline_app a;
  editoritem* exact = a.Add(a.top, 0, 3 * kSecond, "t_item");
  editoritem* sub = a.Add(a.top, 0, 3 * kSecond, "t_item_sub");
  editoritem* odd = a.Add(a.top, 0, 3 * kSecond, "t_item_odd");
  editoritem* effect = nullptr;
  {
    // Direct calls into the editor are made under the GUI lock, in a block of their own so that it
    // is released before the test goes on.
    scopedlock lock(&a.g->GuiLock());
    effect = exact->AddEffect(a.g, find_class("viff_negrgb"));
  }
  // The table outlives this test, so the entries go away before the ASSERT below can leave the
  // function. The strips already made keep their class, as the loop checks.
  strip_class_table().RemoveName("t_item");
  strip_class_table().RemoveName("t_item_odd");
  ASSERT_TRUE(exact && sub && odd && effect);
  struct expected {
    editoritem* item;
    const char* strip_class;
    // Compared with the tail of the style name; the part in front is not checked. The effect's row
    // ends in "_viffect", not in its own class name viff_negrgb.
    const char* style_end;
  } rows[] = {{exact, "t_strip", "_t_item"},
              {sub, "viewedititem", "_t_item_sub"},
              {odd, "viewedititem", "_t_item_odd"},
              {effect, "viewedititem", "_viffect"},
              {a.top, "vee_mixer", "_MediaMixer"}};
  for (const expected& e : rows) {
    viewedititem* strip = timeline_app::Strip(e.item);
    ASSERT_NE(strip, nullptr) << e.strip_class;
    EXPECT_STREQ(strip->GetClass()->GetName(), e.strip_class);
    EXPECT_TRUE(ends_with(strip->GetStyleName(), e.style_end)) << strip->GetStyleName();
    EXPECT_EQ(strip->GetItem(), e.item->GetItemObject());
    EXPECT_EQ(strip->GetEditorItem(), e.item);
    EXPECT_EQ(strip->GetTimeline(), a.line);
    EXPECT_EQ(strip->GetEditor(), a.editor());
    // The grips know their strip and editor; the side grips and the time boxes redraw the time line.
    for (VEEI* grip : {strip->GetLeftGrip(), strip->GetMoveGrip(), strip->GetRightGrip()}) {
      ASSERT_NE(grip, nullptr);
      EXPECT_EQ(grip->GetStrip(), strip);
      EXPECT_EQ(grip->GetEditor(), a.editor());
      EXPECT_TRUE(grip->IsDraggable());
    }
    // Dragging the end grip or editing the start time affects more than the strip itself, so the
    // redraw has to begin at the time line and not at the widget.
    EXPECT_EQ(strip->GetRightGrip()->GetRedrawRoot(a.g), a.line);
    EXPECT_EQ(strip->GetStartBox()->GetRedrawRoot(a.g), a.line);
    EXPECT_EQ(strip->GetRedrawRoot(a.g), a.line);
  }
  EXPECT_STREQ(timeline_app::Strip(exact)->GetLeftGrip()->GetStyleName(), "track_left_sizegrip");
  EXPECT_STREQ(timeline_app::Strip(exact)->GetShowRow()->GetStyleName(), "vee_sho_row");
  EXPECT_STREQ(timeline_app::Strip(exact)->GetNameBox()->GetStyleName(), "vee_track_name");
  // The eight colour keys of a strip.
  viewedititem* strip = timeline_app::Strip(exact);
  knamedlist style;
  // The text is not read as a plain hex number, which would give 0x00ff00ff. Its last byte becomes
  // the top one, so the result is 0xff00ff00: full alpha and green.
  ASSERT_EQ(style.Set("wave-fg", "00ff00ff"), K_OK);
  ASSERT_EQ(strip->ApplyStyle("", &style, &style), K_OK);
  EXPECT_EQ(strip->WaveFg(), 0xff00ff00u);
  kstring help;
  ASSERT_EQ(strip->AppendStyleHelp(&help), K_OK);
  for (const char* key : {"wave-fg", "wave-bg", "wave-fg-selected", "wave-bg-selected", "color-frame",
                          "variable-plot-color", "key-variable-color", "source-rect-color"})
    EXPECT_NE(std::string(help.GetText()).find(key), std::string::npos) << key;
}

TEST(Strip, TheRowsShowTheTimesTheNameAndTheButtonsOfTheSelectedVariable) {
  register_test_classes();
  timeline_app a;
  editoritem* item = a.Add(a.top, 2 * kSecond, 3 * kSecond);
  editoritem* bare = a.Add(a.top, 0, 4 * kSecond, "t_bare");
  ASSERT_TRUE(item && bare);
  // Set straight on the item and not through the name box, so the Refresh has to come before the
  // box is read.
  ASSERT_EQ(timeline_app::Item(item)->SetMemberString("tracklabel", "Intro"), K_OK);
  a.Refresh();
  viewedititem* strip = timeline_app::Strip(item);
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->GetStartBox()->GetTime(), 2 * kSecond);
  // The end box shows a position on the time line and not a length: start 2 s plus length 3 s is 5
  // s.
  EXPECT_EQ(strip->GetEndBox()->GetTime(), 5 * kSecond);
  kstring name;
  ASSERT_EQ(strip->GetNameBox()->GetText(&name), K_OK);
  EXPECT_STREQ(name.GetText(), "Intro");
  // The opacity is the variable chosen first; its button names it.
  ASSERT_NE(strip->GetVariable(), nullptr);
  EXPECT_STREQ(strip->GetVariableName(), "qx7_OutputOpacity");
  EXPECT_STREQ(strip->GetShowButton("sho_vars")->GetCaption(), "qx7_OutputOpacity");
  // Pages that are not made yet keep plain captions, the property page shows its own; without a frame
  // there are no rectangles.
  EXPECT_STREQ(strip->GetShowButton("sho_props")->GetCaption(), "properties");
  EXPECT_STREQ(strip->GetShowButton("sho_view")->GetCaption(), "view");
  EXPECT_STREQ(strip->GetShowButton("sho_expo")->GetCaption(), "export");
  EXPECT_STREQ(strip->GetShowButton("sho_preview")->GetCaption(), "Preview");
  EXPECT_FALSE(strip->GetShowButton("sho_rect")->IsShown());
  EXPECT_TRUE(timeline_app::Screen(strip->GetShowRow()).IsValid());
  {
    scopedlock lock(&a.g->GuiLock());
    EXPECT_EQ(strip->ShowPropertiesPage(a.g), K_OK);
    EXPECT_EQ(a.editor()->GetTrackPages()->GetCurrentView(), a.editor()->GetTrackProps());
    EXPECT_EQ(strip->ShowVariablesPage(a.g), K_OK);
    EXPECT_EQ(a.editor()->GetTrackPages()->GetCurrentView(), a.editor()->GetTrackVars());
    // A variable chosen by name stays chosen across layouts.
    EXPECT_EQ(strip->SelectVariable(a.g, "qx7_OutputSizeX", false), K_OK);
    // A failed selection must leave the earlier one in place, which the next line checks.
    EXPECT_EQ(strip->SelectVariable(a.g, "no_such_variable", false), K_FAIL);
    EXPECT_STREQ(strip->GetVariableName(), "qx7_OutputSizeX");
  }
  a.Refresh();
  EXPECT_STREQ(strip->GetVariableName(), "qx7_OutputSizeX");
  // MakeCurrent is not called in this test: the item is current as a result of the calls above.
  // The current value is compared by pointer, so it has to be the strip's own variable object and
  // not an equal one.
  EXPECT_EQ(a.editor()->GetCurrentItem(), item);
  EXPECT_EQ(a.editor()->GetCurrentValue(), strip->GetVariable());
  // An item without any variable shows no button row.
  viewedititem* plain = timeline_app::Strip(bare);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->GetVariable(), nullptr);
  // A hidden row is recognised by its screen rectangle having no valid area. The position row
  // below is still valid, so it is the button row that is gone and not the whole strip.
  EXPECT_FALSE(timeline_app::Screen(plain->GetShowRow()).IsValid());
  EXPECT_FALSE(timeline_app::Screen(plain->GetShowButton("sho_props")).IsValid());
  EXPECT_TRUE(timeline_app::Screen(plain->GetPositionRow()).IsValid());
}

// A variable of the strip's item and its value at the current content time.
struct variable_case {
  // Shown by SCOPED_TRACE, so that a failure names its case.
  const char* what;
  const char* variable;
  // Whether a key is set at the content time before the change. Without one, both nudging and
  // setting must refuse.
  bool key_first;
  std::vector<int32_t> held;  // modifiers held during the change
  bool nudge;                 // else set
  double amount;              // nudge amount or value set
  // The value of that first key. When key_first is false the code does not use it, and it merely
  // documents the variable's value.
  double before;
  kresult result;
  // Checked for refused changes too, so a K_FAIL case also proves that the value was left alone.
  double after;
};

TEST(Strip, NudgedAndEnteredValuesFollowTheirStepsCutsAndRanges) {
  register_test_classes();
  timeline_app a;
  editoritem* item = a.Add(a.top, 0, 10 * kSecond);
  ASSERT_NE(item, nullptr);
  a.MakeCurrent(item);
  a.Refresh();
  viewedititem* strip = timeline_app::Strip(item);
  timevanda* obj = timeline_app::Item(item);
  {
    scopedlock lock(&a.g->GuiLock());
    a.line->SetCurrentTime(nullptr, 3 * kSecond);
  }
  // Content time counts from the item's start. The item starts at 0 here, so it equals the time
  // line's 3 s; all keys below are set at this instant.
  const ticks t = strip->GetContentTimeNow();
  ASSERT_EQ(t, 3 * kSecond);
  // The plain nudge step is a thousandth of the range's width: 0..1 gives 0.001, so 1 becomes
  // 0.999, and -1..1 gives 0.002. Crops and sizes have steps of their own, and the modifiers
  // enlarge the crop's. Entered values are cut and not rounded: -1.23456 gives -1.234, where
  // rounding down would give -1.235. Limits apply to both ways of changing.
  const variable_case cases[] = {
      {"no key at the current time refuses", "qx7_SourceVolume", false, {}, true, 1, 1, K_FAIL, 1},
      {"a range of 0..1 nudged by 1", "qx7_SourceVolume", true, {}, true, -1, 1, K_OK, 0.999},
      {"the step of -1..1 is 0.002", "qx7_OutputOpacity", true, {}, true, 1, 0, K_OK, 0.002},
      {"a crop by 1 with Shift and Ctrl: 100", "qx7_SourceCropLeft", true, {GE_KB_SHIFT, GE_KB_CONTROL}, true, 1, 0,
       K_OK, 100},
      {"a crop with Alt: 10", "qx7_SourceCropTop", true, {GE_KB_MENU}, true, 1, 0, K_OK, 10},
      {"the output size by 1: 0.001", "qx7_OutputSizeX", true, {}, true, 1, 1, K_OK, 1.001},
      {"nudged below the range stops at it", "qx7_SourceCropRight", true, {}, true, -5, 0, K_OK, 0},
      {"set: cut to thousandths toward zero", "qx7_OutputPositionX", true, {}, false, 1.23456, 0, K_OK, 1.234},
      {"set: negative values too", "qx7_OutputPositionX", true, {}, false, -1.23456, 0, K_OK, -1.234},
      {"set: above the range is the maximum", "qx7_OutputPositionY", true, {}, false, 1e12, 0, K_OK, 32000},
      {"set: below it the minimum", "qx7_OutputSizeY", true, {}, false, -7, 1, K_OK, 0.001},
      {"set without a key refuses", "qx7_RotationAngle", false, {}, false, 12, 0, K_FAIL, 0},
  };
  for (const variable_case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* v = dynamic_cast<i_float*>(obj->FindTimedProperty(c.variable));
    ASSERT_NE(v, nullptr);
    {
      scopedlock lock(&a.g->GuiLock());
      // Clears keys left by an earlier case, as qx7_OutputPositionX is used twice, and makes sure
      // that the cases without a key really have none.
      if (auto* p = dynamic_cast<primitive*>(v)) p->RemoveKeys(nullptr, nullptr);
      if (c.key_first) {
        ASSERT_EQ(v->SetKeyframe(t, c.before), K_OK);
        // Keying a time that already has a key must succeed and keep the value. The opacity keyed
        // at 0 would otherwise not arrive at 0.002 after one nudge.
        EXPECT_EQ(strip->KeyCurrentValue(a.g, v), K_OK);
      }
    }
    // The modifiers are pressed outside the lock and let go after the change, so that the next
    // case starts without them.
    for (int32_t k : c.held) a.Hold(k, true);
    {
      scopedlock lock(&a.g->GuiLock());
      const kresult r = c.nudge ? strip->NudgeVariable(a.g, c.amount, v) : strip->SetVariableValue(a.g, c.amount, v);
      EXPECT_EQ(r, c.result);
      EXPECT_NEAR(v->GetValueAt(t), c.after, 1e-9);
    }
    for (int32_t k : c.held) a.Hold(k, false);
  }
  // Held to the end of the test. From here on the strip and its item are called directly, with no
  // played events or refreshes.
  scopedlock lock(&a.g->GuiLock());
  // By name: an unknown name refuses, an empty one is the selected variable.
  EXPECT_EQ(strip->SetVariableValueNamed(a.g, 0.5, "no_such_variable"), K_FAIL);
  // The empty names below stand for the selected variable, so this makes sure which one that is.
  ASSERT_STREQ(strip->GetVariableName(), "qx7_OutputOpacity");
  EXPECT_EQ(strip->KeyCurrentValueNamed(a.g, ""), K_OK);
  EXPECT_EQ(strip->SetVariableValueNamed(a.g, 0.25, ""), K_OK);
  EXPECT_NEAR(obj->GetValueAt(t, "qx7_OutputOpacity"), 0.25, 1e-12);
  EXPECT_EQ(strip->NudgeVariableNamed(a.g, 1, "qx7_OutputOpacity"), K_OK);
  // One step of 0.002 on top of the 0.25 just entered.
  EXPECT_NEAR(obj->GetValueAt(t, "qx7_OutputOpacity"), 0.252, 1e-12);
  // A text variable is keyed through its item.
  object* text = obj->GetOrCreateTimedProperty("qx7TextString");
  // The text variable is created on demand here, whereas the numeric ones above are found already
  // declared.
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(strip->SetVariableText(a.g, "hello", text), K_FAIL);  // no key yet
  EXPECT_EQ(strip->KeyCurrentValue(a.g, text), K_OK);
  EXPECT_EQ(strip->SetVariableTextNamed(a.g, "hello", "qx7TextString"), K_OK);
  kstring got;
  ASSERT_EQ(obj->GetTextAt(t, "qx7TextString", &got), K_OK);
  EXPECT_STREQ(got.GetText(), "hello");
  EXPECT_EQ(strip->SetVariableValue(a.g, 1, text), K_FAIL);  // not a number
  EXPECT_EQ(strip->KeyCurrentValue(a.g, nullptr), K_FAIL);
  // Before the item's start the content time is 0: a key goes to the item's first instant.
  a.line->SetCurrentTime(nullptr, -5 * kSecond);
  EXPECT_EQ(strip->GetContentTimeNow(), 0);
  EXPECT_EQ(strip->KeyCurrentValueNamed(a.g, "qx7_SourceCenterX"), K_OK);
  EXPECT_TRUE(dynamic_cast<primitive*>(obj->FindTimedProperty("qx7_SourceCenterX"))->HasKeyAt(0));
  EXPECT_EQ(strip->DeleteKeyAtCurrentTime(a.g), K_OK);  // no opacity key at 0: no error
}

TEST(Strip, KeysMoveTheTimeToTheBoundsAndKeysSetTheMarkAndReorder) {
  register_test_classes();
  timeline_app a;
  // Gives the item a sibling to change places with at the end of the test.
  editoritem* anchor = a.Add(a.top, 0, 10 * kSecond);
  editoritem* item = a.Add(a.top, 2 * kSecond, 4 * kSecond);
  ASSERT_TRUE(anchor && item);
  a.Refresh();
  viewedititem* strip = timeline_app::Strip(item);
  timevanda* obj = timeline_app::Item(item);
  VEES* line = a.line;
  // Sets the time directly under the lock, so each step starts from a known time and does not
  // depend on the key before it.
  auto set_now = [&](ticks t) {
    scopedlock lock(&a.g->GuiLock());
    line->SetCurrentTime(nullptr, t);
  };
  // End goes to the item's end on the time line, 2 s + 4 s = 6 s, and "{" goes back to its start
  // at 2 s.
  key_on(a, strip, ev(GE_KEYBOARD, 0, 0, GE_KB_END));
  EXPECT_EQ(line->GetCurrentTime(), 6 * kSecond);
  key_on(a, strip, ev(GE_ASCII_CHAR, 0, 0, '{'));
  EXPECT_EQ(line->GetCurrentTime(), 2 * kSecond);
  EXPECT_EQ(line->GetCurrentTimeBox()->GetTime(), 2 * kSecond);
  // Without keys: Left goes to the start, Right to the end.
  set_now(4 * kSecond);
  key_on(a, strip, ev(GE_KEYBOARD, 0, 0, GE_KB_LEFT));
  EXPECT_EQ(line->GetCurrentTime(), 2 * kSecond);
  key_on(a, strip, ev(GE_KEYBOARD, 0, 0, GE_KB_RIGHT));
  EXPECT_EQ(line->GetCurrentTime(), 6 * kSecond);
  // With keys of the selected variable at 1 s and 3 s of content, from 2 s of content.
  auto* opacity = dynamic_cast<i_float*>(obj->FindTimedProperty("qx7_OutputOpacity"));
  ASSERT_NE(opacity, nullptr);
  // Keys are stored in content time. With the item starting at 2 s, keys at 1 s and 3 s lie at 3 s
  // and 5 s on the time line.
  ASSERT_EQ(opacity->SetKeyframe(kSecond, 0.5), K_OK);
  ASSERT_EQ(opacity->SetKeyframe(3 * kSecond, 0.75), K_OK);
  set_now(4 * kSecond);
  key_on(a, strip, ev(GE_KEYBOARD, 0, 0, GE_KB_RIGHT));
  EXPECT_EQ(line->GetCurrentTime(), 5 * kSecond);
  key_on(a, strip, ev(GE_KEYBOARD, 0, 0, GE_KB_LEFT));
  EXPECT_EQ(line->GetCurrentTime(), 3 * kSecond);
  // No key lies before the one at 3 s, so Left falls back to the item's start as it does without
  // keys.
  key_on(a, strip, ev(GE_KEYBOARD, 0, 0, GE_KB_LEFT));
  EXPECT_EQ(line->GetCurrentTime(), 2 * kSecond);
  // "m" marks the content time; Enter makes the strip's item current.
  set_now(3500000);
  key_on(a, strip, ev(GE_ASCII_CHAR, 0, 0, 'M'));
  // The mark is kept relative to the item: 3500000 less the start of 2000000 is 1500000. The
  // default of -1 would show that no mark was stored.
  EXPECT_EQ(obj->GetMemberLong("SnapPoint", -1), 1500000);
  // Proves that none of the keys so far made the item current, so the change below is due to
  // Enter.
  EXPECT_NE(a.editor()->GetCurrentItem(), item);
  key_on(a, strip, ev(GE_KEYBOARD, 0, 0, GE_KB_RETURN));
  EXPECT_EQ(a.editor()->GetCurrentItem(), item);
  // Up moves the item before its sibling in the tree and in the project's order.
  auto order = [&] {
    std::vector<timevanda*> out;
    klist list;
    object** items = nullptr;
    int32_t n = 0;
    if (timeline_app::Item(a.top)->ListChildren(&list, &items, &n, nullptr) == K_OK)
      for (int32_t i = 0; i < n; i++) out.push_back(dynamic_cast<timevanda*>(items[i]));
    return out;
  };
  EXPECT_EQ(order(), (std::vector<timevanda*>{timeline_app::Item(anchor), obj}));
  key_on(a, strip, ev(GE_KEYBOARD, 0, 0, GE_KB_UP));
  EXPECT_EQ(order(), (std::vector<timevanda*>{obj, timeline_app::Item(anchor)}));
  // Down is tried with Shift held, and still has to undo the Up above.
  a.Hold(GE_KB_SHIFT, true);
  key_on(a, strip, ev(GE_KEYBOARD, 0, 0, GE_KB_DOWN));
  a.Hold(GE_KB_SHIFT, false);
  EXPECT_EQ(order(), (std::vector<timevanda*>{timeline_app::Item(anchor), obj}));
}

TEST(Strip, APressWithoutShiftShowsTheHintAndAReleaseMovesTheTimeToThePointer) {
  register_test_classes();
  timeline_app a;
  editoritem* item = a.Add(a.top, 0, 10 * kSecond);
  ASSERT_NE(item, nullptr);
  a.Refresh();
  viewedititem* strip = timeline_app::Strip(item);
  const gfxpoint p = bare_point(strip);
  a.g->Play({ev(GE_MOUSE_MOVE, p.x, p.y), ev(GE_MOUSE_DOWN, p.x, p.y)});
  EXPECT_EQ(shown_status(a.editor()), "Use Shift Key for Dragging");
  // Released 30 pixels to the right of the press, so a time taken from the press point would not
  // pass.
  a.g->Play(ev(GE_MOUSE_UP, p.x + 30, p.y));
  // XToTime takes a position relative to the time line's left edge, so the line's screen position
  // is subtracted from the pointer's.
  const int32_t x = p.x + 30 - get_gui_position(a.line).x;
  EXPECT_EQ(a.line->GetCurrentTime(), a.line->XToTime(x));
  EXPECT_EQ(timeline_app::Item(item)->GetMemberLong("ContentLength", 0), 10 * kSecond);  // nothing moved
  // With Ctrl held the press gives no hint.
  {
    scopedlock lock(&a.g->GuiLock());
    // Clears the hint left by the first press; otherwise the check below could not tell an old
    // hint from a new one.
    a.editor()->SetStatus("");
  }
  a.Hold(GE_KB_CONTROL, true);
  a.g->Play({ev(GE_MOUSE_DOWN, p.x, p.y), ev(GE_MOUSE_UP, p.x, p.y)});
  a.Hold(GE_KB_CONTROL, false);
  EXPECT_EQ(shown_status(a.editor()), mmeditor_text("done"));
}

TEST(Strip, F1SearchesTheOnlineHelpForTheItemsClassPercentEncoded) {
  register_test_classes();
  // Records what F1 opens, so the test can read the address back. Declared before the app, it is
  // destroyed after it.
  edtest::recorded_opener opener("strip_f1");
  timeline_app a;
  editoritem* item = a.Add(a.top, 0, 10 * kSecond, "t_item_odd");
  ASSERT_NE(item, nullptr);
  a.Refresh();
  key_on(a, timeline_app::Strip(item), ev(GE_KEYBOARD, 0, 0, GE_KB_F1));
  kstring encoded;
  url_encode_query("t_item_odd", &encoded);
  const std::vector<std::string> lines = opener.Lines(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], std::string(kStripHelpSearchUrl) + encoded.GetText());
  EXPECT_EQ(lines[0].rfind("https://", 0), 0u);
  EXPECT_EQ(lines[0].find_first_of(" &", 8), std::string::npos);
}

TEST(Strip, TheVisibleRangeAndTheThumbnailFitTheStrip) {
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  register_test_classes();
  const std::string dir = tltest::fresh_folder(kSuite, "thumbnail");
  const std::string red = tltest::media_clip(dir + "/red.avi", "red", 4, false);
  timeline_app a;
  editoritem* clip = a.AddClip(a.top, "dig_video", red, 0, 4 * kSecond);
  ASSERT_NE(clip, nullptr);
  a.MakeCurrent(clip);
  a.Refresh();
  viewedititem* strip = timeline_app::Strip(clip);
  // The 64 × 48 frame is smaller than the strip: drawn at its own size in the middle.
  const gfxrect r = timeline_app::Screen(strip);
  // A precondition for the checks below: in a strip lower than the frame, the picture could not
  // appear at its full 48 rows.
  ASSERT_GT(r.Height(), 48);
  const pixelimage& shown = a.g->Shown();
  // The bounds start inside out, each at the opposite edge, and close in on the red pixels found.
  // If there are none, the width stays negative and the size checks fail.
  int32_t left = r.right, right = r.left, top = r.bottom, bottom = r.top;
  for (int32_t y = r.top; y < r.bottom; y++)
    for (int32_t x = r.left; x < r.right; x++) {
      const argb p = shown.Row(y)[x];
      // Accepts a span of strong reds instead of one exact value, as the colour has been through a
      // video file and the drawing.
      if (((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 40 && (p & 0xFF) < 40) {
        left = std::min(left, x);
        // Right and bottom are exclusive: red columns 10 to 73 give 74 - 10 = 64. Without the
        // added 1 the size would come out one short.
        right = std::max(right, x + 1);
        top = std::min(top, y);
        bottom = std::max(bottom, y + 1);
      }
    }
  EXPECT_EQ(right - left, 64);
  EXPECT_EQ(bottom - top, 48);
  // Both middles are halved as integers, so they may differ by a pixel.
  EXPECT_NEAR((left + right) / 2, (r.left + r.right) / 2, 1);
  EXPECT_NEAR((top + bottom) / 2, (r.top + r.bottom) / 2, 1);
  // The project's 720 × 576 frame is larger: shrunk to the strip's height, its shape kept.
  // The visible range: zoomed in to the clip's second half, the strip maps [2 s, 4 s] of content.
  {
    scopedlock lock(&a.g->GuiLock());
    a.line->SetCurrentTime(a.g, 3 * kSecond);
    // Half of the 4 s is shown, 2 s around the current time of 3 s, so the view runs from 2 s to 4
    // s.
    a.line->SetZoomFactor(0.5);
  }
  a.Refresh();
  ASSERT_EQ(a.line->GetViewStart(), 2 * kSecond);
  ticks from = 0, to = 0;
  pixelimage visible;
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(strip->MapVisibleRange(a.g, &visible, &from, &to), K_OK);
    gfxrect shape;
    strip->GetRect(&shape);
    const gfxrect place = timeline_app::Screen(strip);
    gfxrect line_rect = timeline_app::Screen(a.line);
    // The pixels of the strip hidden left of the time line, turned into content time. With a strip
    // 1600 wide and 800 pixels hidden, 800 * 4000000 / 1600 = 2000000, or 2 s. Multiplying before
    // dividing keeps the fraction.
    EXPECT_EQ(from, static_cast<ticks>(line_rect.left - place.left) * 4 * kSecond / shape.Width());
    // Whole pixels seldom fall exactly on a second, so 20000 ticks, 0.02 s, are allowed either
    // way.
    EXPECT_NEAR(static_cast<double>(from), 2.0 * kSecond, 20000.0);
    EXPECT_NEAR(static_cast<double>(to), 4.0 * kSecond, 20000.0);
    // The image covers the part in view and not the whole strip: it begins at whichever left edge
    // lies further right.
    EXPECT_EQ(visible.width, line_rect.right - std::max(line_rect.left, place.left));
    // A strip of no width shows nothing.
    const gfxrect none(place.left, place.top, place.left, place.bottom);
    ASSERT_EQ(strip->SetRect(&none), K_OK);
    EXPECT_EQ(strip->MapVisibleRange(a.g, &visible, &from, &to), K_FAIL);
  }
  // The strip was just given no width, so the screen is refreshed before its picture is saved.
  a.Refresh();
  a.g->WriteShownPng(kSuite, "thumbnail.png");
}

TEST(Strip, AStripTakesEffectClassesTheImportButtonAndWhatItsItemAccepts) {
  register_test_classes();
  timeline_app a;
  editoritem* item = a.Add(a.top, 0, 10 * kSecond);
  ASSERT_NE(item, nullptr);
  a.Refresh();
  viewedititem* strip = timeline_app::Strip(item);
  a_class* effect = find_class("viff_negrgb");
  ASSERT_NE(effect, nullptr);
  // QueryInput just answers whether a drop would be taken. The child count of 1 further down also
  // shows that these questions added nothing.
  EXPECT_EQ(strip->QueryInput(effect), K_OK);
  EXPECT_EQ(strip->QueryInput(a.editor()->GetImportButton()), K_OK);
  EXPECT_EQ(strip->QueryInput(a.line), K_FAIL);
  EXPECT_EQ(strip->QueryInput(nullptr), K_FAIL);
  EXPECT_EQ(a.line->QueryInput(a.editor()->GetImportButton()), K_FAIL);  // the project item has items below
  // An effect class dropped on the strip becomes an effect under its item.
  {
    scopedlock lock(&a.g->GuiLock());
    // Returns the dropped object itself, here the class, and not the effect item made from it;
    // that one is found through the child items.
    EXPECT_EQ(strip->Input(effect), effect);
  }
  std::vector<editoritem*> items;
  ASSERT_EQ(item->GetChildItems(&items), K_OK);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_TRUE(items[0]->GetItemObject()->IsType("viff_negrgb"));
  // The new effect has to have a strip of its own at once, without a Refresh by the test.
  EXPECT_NE(timeline_app::Strip(items[0]), nullptr);
}

}  // namespace
