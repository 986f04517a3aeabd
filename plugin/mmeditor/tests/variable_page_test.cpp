// The variable page: the arithmetic on a value and on an envelope, the envelope clipboard between items
// at different places on the time line, text variables and their file choice, all through clicks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "kernel/i_float.h"
#include "kernel/i_primitive.h"
#include "kernel/i_timevanda.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/module/mmeditor_module.h"
#include "plugin/mmeditor/pages/i_mmtrackvars.h"
#include "plugin/mmeditor/panels/variable_math.h"
#include "plugin/mmeditor/tests/trackpanel_fixture.h"

namespace {

using tptest::click;
using tptest::kSecond;
using tptest::panel_app;

// A ranged float of 0.001..1000 (default 1), and one of 0..1 (default 1).
constexpr const char* kWide = "qx7_OutputSizeX";
constexpr const char* kUnit = "qx7_SourceVolume";

// Both tables run row by row. A refused row is checked by its return value alone, so what the
// functions leave in their output on refusal is not fixed here.
TEST(VariableMath, ChangeTextsAndResults) {
  const struct {
    const char* text;
    bool ok;
    double v;
  } texts[] = {{"2", true, 2}, {"  -0.5 \t", true, -0.5}, {"1e3", true, 1000}, {"", false, 0}, {"   ", false, 0},
               {"abc", false, 0}, {"nan", false, 0}, {"inf", false, 0}, {"-infinity", false, 0}, {"1e400", false, 0}};
  for (const auto& c : texts) {
    double v = 0;
    EXPECT_EQ(varmath::read_change(c.text, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.v) << c.text;
    }
  }
  using varmath::op;
  // The largest double makes the last two rows overflow: big * 10 and big + big are both infinite,
  // and apply must refuse them as it refuses a division by zero.
  const double big = std::numeric_limits<double>::max();
  const struct {
    op o;
    double current, v;
    bool ok;
    double out;
  } ops[] = {{op::plus, 0.5, 2, true, 2.5}, {op::minus, 0.5, 2, true, -1.5}, {op::mul, 0.5, 2, true, 1.0},
             {op::div, 0.5, 2, true, 0.25}, {op::equal, 0.5, 2, true, 2},     {op::div, 0.5, 0, false, 0},
             {op::mul, big, 10, false, 0},  {op::plus, big, big, false, 0}};
  for (const auto& c : ops) {
    double out = 0;
    EXPECT_EQ(varmath::apply(c.o, c.current, c.v, &out), c.ok);
    if (c.ok) {
      EXPECT_DOUBLE_EQ(out, c.out);
    }
  }
  // A division of an envelope is turned into one factor for its keys, so 4 gives 1 / 4 = 0.25. A
  // divisor can be non-zero and still fail: 1 / 1e-320 would be 1e320, past the largest double of
  // about 1.8e308.
  double f = 0;
  EXPECT_FALSE(varmath::envelope_factor(op::div, 0, &f));
  EXPECT_FALSE(varmath::envelope_factor(op::div, 1e-320, &f));  // 1 / v is infinite
  ASSERT_TRUE(varmath::envelope_factor(op::div, 4, &f));
  EXPECT_DOUBLE_EQ(f, 0.25);
}

// Keeps the page together with the entry and item under test. Use must run before Select, Float or
// Type mean anything, and a second Use points entry and item at the new item.
struct page_app : panel_app {
  mmtrackvars* page = nullptr;
  editoritem* entry = nullptr;
  timevanda* item = nullptr;
  // Wide enough for the whole change row (its two labels and every button after them) in the test
  // back-end's stroke font, which is wider than the program's.
  page_app() : panel_app(1280, 768) {
    page = dynamic_cast<mmtrackvars*>(editor()->GetTrackVars());
    // A constructor cannot hold a fatal gtest assertion, so a missing page is reported here
    // without stopping the test.
    EXPECT_NE(page, nullptr);
    Show(page);
  }
  // An item from `start` for 5 s, current, with the variable selected on its strip.
  void Use(ticks start, const char* variable) {
    entry = Add(top, start, 5 * kSecond);
    item = Item(entry);
    ASSERT_NE(item, nullptr);
    // Creates the property if the item lacks it, so that Float, which just looks it up, finds it
    // afterwards. A failed assertion leaves Use but not the test that called it.
    ASSERT_NE(item->GetOrCreateTimedProperty(variable), nullptr);
    MakeCurrent(entry);
    Select(variable);
  }
  void Select(const char* variable) {
    {
      // The inner block releases the lock before Show is called.
      scopedlock lock(&g->GuiLock());
      ASSERT_EQ(Strip(entry)->SelectVariable(g, variable, false), K_OK);
    }
    Show(page);
  }
  // Looks in the current item, and gives null when the name is absent or is not a float, as for a
  // text variable.
  i_float* Float(const char* name) { return dynamic_cast<i_float*>(item->FindTimedProperty(name)); }
  // Puts the text straight into the box instead of playing key strokes. It stays there for later
  // presses until Type runs again.
  void Type(const char* text) {
    {
      scopedlock lock(&g->GuiLock());
      auto* box = dynamic_cast<stringbox*>(page->Part("var_change"));
      ASSERT_NE(box, nullptr);
      ASSERT_EQ(box->SetBoxText(text), K_OK);
    }
    Refresh();
  }
  void Press(const char* part) {
    gadget* p = page->Part(part);
    // Checking for an enabled button first keeps a dead one from passing in the cases where a
    // press is expected to change nothing.
    ASSERT_NE(p, nullptr) << part;
    ASSERT_TRUE(p->IsEnabled()) << part;
    click(g, p);
  }
};

TEST(VariablePage, ValueButtonsKeyTheValueNowAndStoreTheResultCutAndHeldToTheRange) {
  page_app a;
  a.Use(0, kWide);
  a.SetTime(2 * kSecond);
  i_float* v = a.Float(kWide);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(a.page->GetFloatVariable(), static_cast<object*>(v));
  const struct {
    const char* button;
    double before;
    const char* text;
    double after;
  } cases[] = {
      {"plus", 0.5, "2", 2.5},      {"minus", 5, "2", 3},        {"mul", 0.5, "2", 1.0},
      {"div", 0.5, "2", 0.25},      {"div", 0.5, "3", 0.166},    // cut to thousandths, not rounded
      {"div", 0.5, "0", 0.5},       {"equal", 0.5, "5000", 1000},  // held to the maximum
      {"minus", 0.5, "1", 0.001},   {"equal", 0.5, "nan", 0.5},  {"mul", 0.5, "inf", 0.5},
      {"plus", 0.5, "two", 0.5},
  };
  // Each row first keys its own starting value, so no row depends on the one before. For example
  // 0.5 / 3 = 0.1666... is cut to 0.166, 0.5 - 1 = -0.5 is raised to the minimum 0.001, and a
  // refused text leaves 0.5.
  for (const auto& c : cases) {
    ASSERT_EQ(v->SetKeyframe(2 * kSecond, c.before), K_OK);
    a.Type(c.text);
    a.Press(c.button);
    EXPECT_NEAR(v->GetValueAt(2 * kSecond), c.after, 1e-9) << c.button << " " << c.before << " " << c.text;
  }
  // Without a key now the value between keys is keyed first, then changed.
  dynamic_cast<primitive*>(v)->RemoveKeys(nullptr, nullptr);
  // Keys of 1 at 0 s and 3 at 4 s give 2 halfway, at 2 s. Adding 1 makes 3.
  ASSERT_EQ(v->SetKeyframe(0, 1), K_OK);
  ASSERT_EQ(v->SetKeyframe(4 * kSecond, 3), K_OK);
  a.Type("1");
  a.Press("plus");
  EXPECT_TRUE(dynamic_cast<primitive*>(v)->HasKeyAt(2 * kSecond));
  EXPECT_NEAR(v->GetValueAt(2 * kSecond), 3, 1e-9);
  // The range and the limits.
  a.Press("var_setmin");
  EXPECT_NEAR(v->GetValueAt(2 * kSecond), 0.001, 1e-9);
  a.Press("var_setmax");
  EXPECT_NEAR(v->GetValueAt(2 * kSecond), 1000, 1e-9);
  a.Press("var_setdft");
  EXPECT_NEAR(v->GetValueAt(2 * kSecond), 1, 1e-9);
  // The value clipboard: copy here, paste at another time.
  a.Press("var_copy");
  EXPECT_DOUBLE_EQ(a.page->GetValueClipboard(), 1);
  // Before the paste, 3 s lies between the key of 1 at 2 s and the key of 3 at 4 s, so reading 1
  // there shows that the paste set it.
  a.SetTime(3 * kSecond);
  a.Press("var_paste");
  EXPECT_TRUE(dynamic_cast<primitive*>(v)->HasKeyAt(3 * kSecond));
  EXPECT_NEAR(v->GetValueAt(3 * kSecond), 1, 1e-9);
  a.Refresh();
  EXPECT_FALSE(a.g->WriteShownPng("mmeditor_variable_page", "float_variable.png").empty());
}

TEST(VariablePage, EnvelopeArithmeticActsOnTheSelectionOrOnAllKeys) {
  page_app a;
  a.Use(0, kUnit);
  i_float* v = a.Float(kUnit);
  auto* p = dynamic_cast<primitive*>(v);
  // Clears the envelope before keying it, since the previous operation has changed both values.
  auto keys = [&](double k1, double k3) {
    p->RemoveKeys(nullptr, nullptr);
    ASSERT_EQ(v->SetKeyframe(1 * kSecond, k1), K_OK);
    ASSERT_EQ(v->SetKeyframe(3 * kSecond, k3), K_OK);
    a.Refresh();
  };
  auto expect = [&](double k1, double k3, const char* what) {
    EXPECT_NEAR(v->GetValueAt(1 * kSecond), k1, 1e-9) << what;
    EXPECT_NEAR(v->GetValueAt(3 * kSecond), k3, 1e-9) << what;
  };
  // No selection: every key.
  const struct {
    const char* button;
    const char* text;
    double k1, k3;
  } cases[] = {{"envdiv", "0", 0.2, 0.6},      {"envequal", "1", 1, 1},        {"envplus", "0.1", 0.3, 0.7},
               {"envminus", "0.1", 0.1, 0.5},  {"envmul", "0.5", 0.1, 0.3},    {"envdiv", "2", 0.1, 0.3},
               {"envequal", "nan", 0.2, 0.6},  {"align_topmax", "", 0.6, 1.0}, {"align_botmin", "", 0, 0.4},
               {"env_invert", "", 1, 0},       {"esc_minmax", "", 0, 1},       {"align_botdft", "", 1, 1.4}};
  // Starting from 0.2 and 0.6, align_topmax moves both up by 0.4 so the higher meets 1,
  // align_botmin moves both down by 0.2, and esc_minmax stretches them over 0..1. align_botdft
  // lifts both by 0.8 and the upper key is expected at 1.4, past the maximum of 1: unlike the
  // value buttons, it does not hold the result to the range.
  for (const auto& c : cases) {
    keys(0.2, 0.6);
    a.Type(c.text);
    a.Press(c.button);
    expect(c.k1, c.k3, c.button);
  }
  // A selection around the first key only.
  keys(0.2, 0.6);
  {
    scopedlock lock(&a.g->GuiLock());
    // The selection runs from 0.5 s to 2 s. The item starts at 0, so it takes in the key at 1 s
    // and leaves out the one at 3 s.
    a.line->SetSelection(a.g, kSecond / 2, 2 * kSecond);
  }
  a.Type("1");
  a.Press("envequal");
  expect(1, 0.6, "selection");
}

TEST(VariablePage, EnvelopesTravelInTimeLineTimeBetweenItems) {
  page_app a;
  // Another item keeps the project's start at 0.
  ASSERT_NE(a.Add(a.top, 0, kSecond), nullptr);
  a.Use(kSecond, kUnit);
  i_float* v = a.Float(kUnit);
  // Key times count from the item's start, here 1 s, so a key at 1 s in the item stands at 2 s on
  // the time line.
  ASSERT_EQ(v->SetKeyframe(1 * kSecond, 0.25), K_OK);  // 2 s on the time line
  ASSERT_EQ(v->SetKeyframe(2 * kSecond, 0.75), K_OK);  // 3 s
  a.Refresh();
  a.Press("env_copy");
  EXPECT_EQ(dynamic_cast<primitive*>(v)->CountKeys(nullptr, nullptr), 2);
  a.Press("env_cut");
  // The copy left both keys in place, while the cut empties the envelope. The last paste therefore
  // has to bring them back.
  EXPECT_EQ(dynamic_cast<primitive*>(v)->CountKeys(nullptr, nullptr), 0);
  // Another item, from 0.5 s: the envelope lands at the same time-line times.
  editoritem* first = a.entry;
  // Use overwrites entry and item, so the first pair is saved for the return below.
  timevanda* first_item = a.item;
  a.Use(kSecond / 2, kUnit);
  i_float* w = a.Float(kUnit);
  a.Press("env_paste");
  // 2 s on the time line less this item's start of 0.5 s is 1.5 s in the item. Likewise 3 s
  // becomes 2.5 s.
  EXPECT_TRUE(dynamic_cast<primitive*>(w)->HasKeyAt(kSecond + kSecond / 2));
  EXPECT_TRUE(dynamic_cast<primitive*>(w)->HasKeyAt(2 * kSecond + kSecond / 2));
  EXPECT_NEAR(w->GetValueAt(kSecond + kSecond / 2), 0.25, 1e-9);
  // Back on the first, the envelope returns where it was.
  a.entry = first;
  // Both must go back together: Select works through entry, while Float looks in item.
  a.item = first_item;
  a.MakeCurrent(first);
  a.Select(kUnit);
  // The clipboard outlives the first paste and the change of item, so the same envelope can be
  // pasted again.
  a.Press("env_paste");
  EXPECT_TRUE(dynamic_cast<primitive*>(v)->HasKeyAt(kSecond));
  EXPECT_NEAR(v->GetValueAt(2 * kSecond), 0.75, 1e-9);
}

TEST(VariablePage, TextVariablesTakeTheChangeTextAndOnlyFilesOfferBrowse) {
  page_app a;
  a.Use(0, "qx7TextString");
  a.SetTime(kSecond);
  // For a text variable the float getter is null and the string getter is not, and the arithmetic
  // buttons are hidden.
  EXPECT_EQ(a.page->GetFloatVariable(), nullptr);
  EXPECT_NE(a.page->GetStringVariable(), nullptr);
  EXPECT_FALSE(a.page->Part("browse")->IsShown());
  EXPECT_FALSE(a.page->Part("plus")->IsShown());
  a.Type("  hello there ");
  a.Press("equal");
  kstring text;
  ASSERT_EQ(a.item->GetTextAt(kSecond, "qx7TextString", &text), K_OK);
  // The outer spaces are trimmed, the one between the words is kept.
  EXPECT_STREQ(text.GetText(), "hello there");

  ASSERT_NE(a.item->GetOrCreateTimedProperty("qx7TextFile"), nullptr);
  a.Select("qx7TextFile");
  gadget* browse = a.page->Part("browse");
  ASSERT_TRUE(browse->IsShown());
  // A cancelled choice changes nothing; a chosen path becomes the text and nothing more.
  a.g->file_answers.push_back("");
  a.Press("browse");
  ASSERT_EQ(a.item->GetTextAt(kSecond, "qx7TextFile", &text), K_OK);
  EXPECT_STREQ(text.GetText(), "");
  // The answer is queued before the press that uses it. The semicolon and spaces must come back
  // unaltered, as the path is kept as plain text.
  a.g->file_answers.push_back("/no/such/folder/notes; rm -rf x.txt");
  a.Press("browse");
  ASSERT_EQ(a.item->GetTextAt(kSecond, "qx7TextFile", &text), K_OK);
  EXPECT_STREQ(text.GetText(), "/no/such/folder/notes; rm -rf x.txt");
  a.Refresh();
  EXPECT_FALSE(a.g->WriteShownPng("mmeditor_variable_page", "file_variable.png").empty());
}

TEST(VariablePage, WhileAJobRunsAPressChangesNothing) {
  page_app a;
  a.Use(0, kWide);
  i_float* v = a.Float(kWide);
  ASSERT_EQ(v->SetKeyframe(0, 0.5), K_OK);
  a.Type("2");
  a.editor()->BeginJob();
  // Clicks directly, since Press would insist on an enabled button, which is not assumed while a
  // job runs. Had plus acted on the key at 0, it would read 0.5 + 2 = 2.5.
  click(a.g, a.page->Part("plus"));
  a.editor()->EndJob();
  EXPECT_NEAR(v->GetValueAt(0), 0.5, 1e-9);
}

}  // namespace

namespace {

TEST(VariablePageClass, RegistersInItsSlotFromTheTrackPanel) {
  edtest::editor_app a;
  const auto list = mmeditor_registrations();
  // The size and the slot 14 are fixed positions, so adding or reordering registrations means
  // changing them here. The size is asserted first because the next lines index the list.
  ASSERT_EQ(list.size(), 40u);
  EXPECT_NE(std::string(list[14].classes).find("mmtrackvars"), std::string::npos);
  EXPECT_NE(list[14].registration, nullptr);
  a_class* c = find_class("mmtrackvars");
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->GetParent(), nullptr);
  EXPECT_STREQ(c->GetParent()->GetName(), "trackpanel");
}

}  // namespace
