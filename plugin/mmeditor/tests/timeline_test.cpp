// The selection strip (the editor's time line) in the running editor: one strip per selected tree item
// placed at its time with an equal share of the height, the relation colours in the strips and the
// tree, the commands (mark, snap, trims) with their limits, zoom by buttons, keys and wheel with the
// modifier powers, the seconds box, the tenth steps, the selection bar, the slider's drag, and the
// empty time line and huge times, which compute as the empty time line and never overflow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kernel/i_float.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/widgets/i_slider.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/pages/i_timevandaprops.h"
#include "plugin/mmeditor/panels/i_mmtrackedit.h"
#include "plugin/mmeditor/panels/i_mmtracktime.h"
#include "plugin/mmeditor/tests/timeline_fixture.h"

namespace {

using gtest_testgui::ev;
using tltest::kSecond;
using tltest::timeline_app;
constexpr ticks kMax = std::numeric_limits<ticks>::max();

// The centre of a gadget on the screen.
gfxpoint centre(gadget* part) {
  const gfxrect r = timeline_app::Screen(part);
  return gfxpoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// The pointer over the gadget, then the event there.
void over(timeline_app& a, gadget* part, guievent_record e) {
  const gfxpoint p = centre(part);
  e.mouse = p;
  a.g->Play({ev(GE_MOUSE_MOVE, p.x, p.y), e});
}

void press(timeline_app& a, gadget* button) {
  const gfxpoint p = centre(button);
  a.g->Play({ev(GE_MOUSE_MOVE, p.x, p.y), ev(GE_MOUSE_DOWN, p.x, p.y), ev(GE_MOUSE_UP, p.x, p.y)});
}

// Two colours within the rounding of a blend.
bool close(argb a, argb b) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2) return false;
  return true;
}

// The share of a strip's visible pixels that have the colour (the strip's rows, the variable's curve
// and its grips cover the rest).
double share_of(timeline_app& a, viewedititem* strip, argb colour) {
  gfxrect r = timeline_app::Screen(strip);
  gfxrect screen;
  a.g->GetRect(&screen);
  r.Intersect(screen);
  const pixelimage& shown = a.g->Shown();
  int64_t same = 0, all = 0;
  for (int32_t y = r.top; y < r.bottom; y++)
    for (int32_t x = r.left; x < r.right; x++, all++) same += close(shown.Row(y)[x], colour);
  return all ? static_cast<double>(same) / static_cast<double>(all) : 0;
}

// What a full repaint of the tree through the dispatcher shows is what was presented before it. (A
// button keeps the highlight it was drawn with until something redraws it, so the steps end with the
// pointer where it rests for the repaint.)
void expect_no_stale_pixels(timeline_app& a) {
  const std::string before = image_bytes(&a.g->Shown());
  gfxrect r;
  a.g->GetRect(&r);
  a.g->WriteShownPng("mmeditor_timeline", "before_repaint.png");
  a.g->Play(ev(GE_UI_DIMS, r.Width(), r.Height()));
  const std::string after = image_bytes(&a.g->Shown());
  int64_t first = -1, count = 0;
  for (size_t i = 0; i < before.size() && i < after.size(); i += 4)
    if (before.compare(i, 4, after, i, 4) != 0) {
      if (first < 0) first = static_cast<int64_t>(i / 4);
      count++;
    }
  if (count) a.g->WriteShownPng("mmeditor_timeline", "after_repaint.png");
  EXPECT_EQ(count, 0) << "the presented image differs from a full repaint, first at " << first % r.Width() << ","
                      << first / r.Width();
}

TEST(Timeline, OneStripPerSelectedItemAtItsTimeWithAnEqualShareOfTheHeight) {
  timeline_app a;
  editoritem* first = a.Add(a.top, 0, 4 * kSecond);
  editoritem* second = a.Add(a.top, 2 * kSecond, 4 * kSecond);
  ASSERT_TRUE(first && second);
  a.Refresh();
  VEES* line = a.line;
  // The project item and both clips are selected; the project spans 0 to 6 s.
  ASSERT_EQ(line->GetStripCount(), 3);
  EXPECT_EQ(line->GetProjectStart(), 0);
  EXPECT_EQ(line->GetProjectEnd(), 6 * kSecond);
  EXPECT_EQ(line->GetViewStart(), 0);
  EXPECT_EQ(line->GetViewEnd(), 6 * kSecond);
  std::vector<viewedititem*> placed;
  for (viewedititem* s : kitems<viewedititem>(line->PlacedStrips())) placed.push_back(s);
  ASSERT_EQ(placed, (std::vector<viewedititem*>{timeline_app::Strip(a.top), timeline_app::Strip(first),
                                                timeline_app::Strip(second)}));
  gfxrect width;
  line->GetRect(&width);
  const gfxrect view = line->GetViewRect();
  const gfxpoint at = get_gui_position(line);
  const int32_t h = view.Height();
  // Strip j spans its item's time and the j-th third of the height (integer division).
  const ticks starts[] = {0, 0, 2 * kSecond}, ends[] = {6 * kSecond, 4 * kSecond, 6 * kSecond};
  for (int32_t j = 0; j < 3; j++) {
    SCOPED_TRACE(j);
    const gfxrect r = timeline_app::Screen(placed[j]);
    EXPECT_EQ(r.left - at.x, static_cast<int32_t>(starts[j] * width.Width() / (6 * kSecond)));
    EXPECT_EQ(r.right - at.x, static_cast<int32_t>(ends[j] * width.Width() / (6 * kSecond)));
    EXPECT_EQ(r.top, view.top + j * h / 3);
    EXPECT_EQ(r.bottom, view.top + (j + 1) * h / 3);
    EXPECT_TRUE(placed[j]->IsInView());
  }
  // Deselected, the first clip leaves the time line; the others share the height.
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(first->SetSelected(a.g, 2, 0), K_OK);
  }
  a.Refresh();
  ASSERT_EQ(line->GetStripCount(), 2);
  EXPECT_FALSE(timeline_app::Screen(timeline_app::Strip(first)).IsValid());
  EXPECT_EQ(timeline_app::Screen(timeline_app::Strip(second)).top, view.top + h / 2);
  expect_no_stale_pixels(a);
  a.g->WriteShownPng("mmeditor_timeline", "placement.png");
}

TEST(Timeline, TheCurrentItemItsParentAndItsChildrenShowTheirColoursInStripsAndTree) {
  timeline_app a;
  editoritem* mixer = a.Add(a.top, 0, 6 * kSecond, "MediaMixer");
  ASSERT_NE(mixer, nullptr);
  editoritem* child = a.Add(mixer, 0, 3 * kSecond);
  editoritem* other = a.Add(a.top, kSecond, 2 * kSecond);
  ASSERT_TRUE(child && other);
  a.MakeCurrent(mixer);
  a.Refresh();
  VEES* line = a.line;
  ASSERT_EQ(line->GetStripCount(), 4);
  struct expected {
    editoritem* item;
    int32_t relation;
    argb colour;
  } rows[] = {{a.top, STRIP_PARENT, line->ColorParent()},
              {mixer, STRIP_CURRENT, line->ColorCurrent()},
              {child, STRIP_CHILD, line->ColorChild()},
              {other, STRIP_UNRELATED, 0}};
  for (const expected& e : rows) {
    SCOPED_TRACE(e.relation);
    viewedititem* strip = timeline_app::Strip(e.item);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->GetRelation(), e.relation);
    if (e.relation != STRIP_UNRELATED) {
      // Most of the strip is its relation's colour, and so are the tree item's toggles.
      EXPECT_GT(share_of(a, strip, e.colour), 0.5);
      argb toggles = 0;
      e.item->GetPlusMinus()->GetBackgroundColor(&toggles);
      EXPECT_EQ(toggles, e.colour);
    }
  }
  // The default colours, which a style may change.
  EXPECT_EQ(line->ColorCurrent(), 0xff7f0000u);
  EXPECT_EQ(line->ColorParent(), 0xff00007fu);
  EXPECT_EQ(line->ColorChild(), 0xff007f00u);
  knamedlist style;
  ASSERT_EQ(style.Set("color-current", "ff8000ff"), K_OK);
  ASSERT_EQ(style.Set("color-child", "red"), K_OK);
  ASSERT_EQ(line->ApplyStyle("", &style, &style), K_OK);
  EXPECT_EQ(line->ColorCurrent(), 0xffff8000u);
  EXPECT_EQ(line->ColorChild(), 0xffff0000u);
  EXPECT_EQ(line->ColorParent(), 0xff00007fu);
  kstring help;
  ASSERT_EQ(line->AppendStyleHelp(&help), K_OK);
  EXPECT_NE(std::string(help.GetText()).find("color-parent"), std::string::npos);
  a.g->WriteShownPng("mmeditor_timeline", "relations.png");
}

// The commands on the current strip's item: a table of mark, snap and the three trims at given times,
// each with what the item's offset, length, mix point and mark become (or that nothing changes).
TEST(Timeline, TheMarkSnapAndTrimCommandsKeepTheirLimits) {
  timeline_app a;
  editoritem* anchor = a.Add(a.top, 0, 20 * kSecond);  // keeps the project starting at 0
  editoritem* clip = a.Add(a.top, 4 * kSecond, 10 * kSecond);
  ASSERT_TRUE(anchor && clip);
  a.MakeCurrent(clip);
  a.Refresh();
  timevanda* item = timeline_app::Item(clip);
  struct state {
    ticks offset, length, mix, mark;
  };
  struct command_case {
    const char* what;
    kresult (VEES::*command)(gui*);
    state before;
    ticks now;  // the current time on the root time line
    kresult result;
    state after;
  } cases[] = {
      {"m: the mark at the current content time", &VEES::MarkPoint, {kSecond, 10 * kSecond, 4 * kSecond, 0}, 7 * kSecond,
       K_OK, {kSecond, 10 * kSecond, 4 * kSecond, 4 * kSecond}},
      {"p: mark at 2 s, current at 5 s of content: 3 s later", &VEES::SnapMarkToCurrent,
       {0, 10 * kSecond, 4 * kSecond, 2 * kSecond}, 9 * kSecond, K_OK, {0, 10 * kSecond, 7 * kSecond, 2 * kSecond}},
      {"k: the part before the current time goes, the rest stays in place", &VEES::TrimStartToCurrent,
       {kSecond, 10 * kSecond, 4 * kSecond, 0}, 7 * kSecond, K_OK, {4 * kSecond, 7 * kSecond, 7 * kSecond, 0}},
      {"k at the item's very first instant keeps everything", &VEES::TrimStartToCurrent,
       {kSecond, 10 * kSecond, 4 * kSecond, 0}, 4 * kSecond, K_OK, {kSecond, 10 * kSecond, 4 * kSecond, 0}},
      {"k before the item's media start cuts at its start", &VEES::TrimStartToCurrent,
       {kSecond, 10 * kSecond, 4 * kSecond, 0}, 2 * kSecond, K_OK, {0, 11 * kSecond, 3 * kSecond, 0}},
      {"k at the end would leave nothing: refused", &VEES::TrimStartToCurrent, {0, 10 * kSecond, 4 * kSecond, 0},
       14 * kSecond, K_FAIL, {0, 10 * kSecond, 4 * kSecond, 0}},
      {"c: trimmed up to the mark", &VEES::TrimStartToMark, {0, 10 * kSecond, 4 * kSecond, 3 * kSecond}, 0, K_OK,
       {3 * kSecond, 7 * kSecond, 7 * kSecond, 3 * kSecond}},
      {"c with the mark past the end: refused", &VEES::TrimStartToMark, {0, 10 * kSecond, 4 * kSecond, 12 * kSecond},
       0, K_FAIL, {0, 10 * kSecond, 4 * kSecond, 12 * kSecond}},
      {"n: the part after the current time goes", &VEES::TrimEndToCurrent, {kSecond, 10 * kSecond, 4 * kSecond, 0},
       9 * kSecond, K_OK, {kSecond, 5 * kSecond, 4 * kSecond, 0}},
      {"n keeps at least a second: less than one into the content does nothing", &VEES::TrimEndToCurrent,
       {kSecond, 10 * kSecond, 4 * kSecond, 0}, 4 * kSecond + 999999, K_FAIL, {kSecond, 10 * kSecond, 4 * kSecond, 0}},
      {"n exactly one second in", &VEES::TrimEndToCurrent, {kSecond, 10 * kSecond, 4 * kSecond, 0}, 5 * kSecond, K_OK,
       {kSecond, kSecond, 4 * kSecond, 0}},
      {"n past the end does nothing", &VEES::TrimEndToCurrent, {kSecond, 10 * kSecond, 4 * kSecond, 0}, 15 * kSecond,
       K_FAIL, {kSecond, 10 * kSecond, 4 * kSecond, 0}},
  };
  for (const command_case& c : cases) {
    SCOPED_TRACE(c.what);
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(item->SetMemberLong("ContentOffset", c.before.offset), K_OK);
    ASSERT_EQ(item->SetMemberLong("ContentLength", c.before.length), K_OK);
    ASSERT_EQ(item->SetMemberLong("MixPoint", c.before.mix), K_OK);
    ASSERT_EQ(item->SetMemberLong("SnapPoint", c.before.mark), K_OK);
    a.line->SetCurrentTime(nullptr, c.now);
    EXPECT_EQ((a.line->*c.command)(a.g), c.result);
    EXPECT_EQ(item->GetMemberLong("ContentOffset", -1), c.after.offset);
    EXPECT_EQ(item->GetMemberLong("ContentLength", -1), c.after.length);
    EXPECT_EQ(item->GetMemberLong("MixPoint", -1), c.after.mix);
    EXPECT_EQ(item->GetMemberLong("SnapPoint", -1), c.after.mark);
  }
  // "t" goes to the mark on the root time line: 5 s of content from 1 s, the item at 4 s.
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(item->SetMemberLong("SnapPoint", 5 * kSecond), K_OK);
    EXPECT_EQ(a.line->GoToMark(a.g), K_OK);
    EXPECT_EQ(a.line->GetCurrentTime(), 8 * kSecond);
  }
  // The keys reach the same commands over the time line: "k" at 1 s into the content.
  a.Refresh();
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(item->SetMemberLong("ContentOffset", 0), K_OK);
    ASSERT_EQ(item->SetMemberLong("ContentLength", 10 * kSecond), K_OK);
    ASSERT_EQ(item->SetMemberLong("MixPoint", 4 * kSecond), K_OK);
    a.line->SetCurrentTime(nullptr, 5 * kSecond);
  }
  over(a, a.line->GetSelectionBar(), ev(GE_ASCII_CHAR, 0, 0, 'K'));
  EXPECT_EQ(item->GetMemberLong("ContentOffset", -1), kSecond);
  EXPECT_EQ(item->GetMemberLong("ContentLength", -1), 9 * kSecond);
  // "n" has a button and no key.
  over(a, a.line->GetSelectionBar(), ev(GE_ASCII_CHAR, 0, 0, 'n'));
  EXPECT_EQ(item->GetMemberLong("ContentLength", -1), 9 * kSecond);
  {
    scopedlock lock(&a.g->GuiLock());
    a.line->SetCurrentTime(nullptr, 8 * kSecond);
  }
  press(a, a.line->GetButton("n"));
  EXPECT_EQ(item->GetMemberLong("ContentLength", -1), 3 * kSecond);
  // Without a current strip the commands do nothing.
  a.MakeCurrent(nullptr);
  {
    scopedlock lock(&a.g->GuiLock());
    a.editor()->GetProjectView()->SetCurrentItem(nullptr);
    ASSERT_EQ(timeline_app::Item(a.top)->SetMemberLong("SnapPoint", 123), K_OK);
  }
}

TEST(Timeline, ZoomByButtonsKeysAndWheelWithTheModifierPowers) {
  timeline_app a;
  ASSERT_NE(a.Add(a.top, 0, 100 * kSecond), nullptr);
  a.Refresh();
  VEES* line = a.line;
  gadget* bar = line->GetSelectionBar();
  ASSERT_EQ(line->GetViewEnd(), 100 * kSecond);
  // x4 with the current time at the start shows the first quarter.
  press(a, line->GetButton("i"));
  EXPECT_DOUBLE_EQ(line->GetZoomFactor(), 0.25);
  EXPECT_EQ(line->GetViewStart(), 0);
  EXPECT_EQ(line->GetViewEnd(), 25 * kSecond);
  // Near the end the view ends at the project's end.
  {
    scopedlock lock(&a.g->GuiLock());
    line->SetCurrentTime(a.g, 95 * kSecond);
  }
  a.Refresh();
  EXPECT_EQ(line->GetViewStart(), 75 * kSecond);
  EXPECT_EQ(line->GetViewEnd(), 100 * kSecond);
  // Zooming out never shows more than the whole project.
  for (int i = 0; i < 3; i++) over(a, bar, ev(GE_ASCII_CHAR, 0, 0, 'o'));
  EXPECT_DOUBLE_EQ(line->GetZoomFactor(), 1.0);
  EXPECT_EQ(line->GetViewEnd(), 100 * kSecond);

  struct wheel_case {
    const char* what;
    int32_t value;
    std::vector<int32_t> held;
    double zoom;  // from 1.0, before the view holds it
  } cases[] = {
      {"below 120 nothing", 119, {}, 1.0},
      {"-119 nothing", -119, {}, 1.0},
      {"120 one step in", 120, {}, 1 / 1.09},
      {"240 two steps in", 240, {}, 1 / (1.09 * 1.09)},
      {"out stops at the whole", -240, {}, 1.0},
      {"Shift: the 10th power", 120, {GE_KB_SHIFT}, std::pow(1.09, -10)},
      {"Ctrl: the 10th power", 120, {GE_KB_CONTROL}, std::pow(1.09, -10)},
      {"Alt: the 10th power", 120, {GE_KB_MENU}, std::pow(1.09, -10)},
      {"Shift and Ctrl: the 100th power", 120, {GE_KB_SHIFT, GE_KB_CONTROL}, std::pow(1.09, -100)},
  };
  for (const wheel_case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      scopedlock lock(&a.g->GuiLock());
      line->SetZoomFactor(1.0);
    }
    for (int32_t k : c.held) a.Hold(k, true);
    // The wheel turns while the pointer rests on the time line; the zoom is read before a layout holds
    // it to the project.
    const gfxpoint p = centre(bar);
    a.g->Play(ev(GE_MOUSE_MOVE, p.x, p.y));
    {
      scopedlock lock(&a.g->GuiLock());
      guievent_record wheel(GE_MOUSEWHEEL, p.x, p.y, c.value);
      EXPECT_EQ(line->OnEvent(a.g, &wheel), K_OK);
    }
    EXPECT_NEAR(line->GetZoomFactor(), c.zoom, 1e-12);
    for (int32_t k : c.held) a.Hold(k, false);
  }
  // Shift with the zoom button: 4 to the 10th power, held at the view's limit (a tenth of a
  // millionth of the project) at the next layout.
  a.Hold(GE_KB_SHIFT, true);
  press(a, line->GetButton("i"));
  a.Hold(GE_KB_SHIFT, false);
  EXPECT_NEAR(line->GetZoomFactor(), 1.0 / 10000000.0, 1e-18);
  EXPECT_EQ(line->GetViewEnd() - line->GetViewStart(), 10);
  // "a" shows all again.
  over(a, bar, ev(GE_ASCII_CHAR, 0, 0, 'a'));
  EXPECT_DOUBLE_EQ(line->GetZoomFactor(), 1.0);
  EXPECT_EQ(line->GetViewEnd() - line->GetViewStart(), 100 * kSecond);
  expect_no_stale_pixels(a);
}

TEST(Timeline, TheSecondsBoxAndTheTenthStepsMoveTheCurrentTime) {
  timeline_app a;
  ASSERT_NE(a.Add(a.top, 0, 10 * kSecond), nullptr);
  a.Refresh();
  VEES* line = a.line;
  stringbox* seconds = line->GetSecondsBox();
  ASSERT_NE(seconds, nullptr);
  auto enter = [&](const char* text) {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(seconds->SetBoxText(text), K_OK);
  };
  auto set_now = [&](ticks t) {
    scopedlock lock(&a.g->GuiLock());
    line->SetCurrentTime(nullptr, t);
  };
  struct seconds_case {
    const char* text;
    const char* button;
    ticks from, to;
  } cases[] = {
      {"1", "mmts_fore", 0, kSecond},          {"", "mmts_fore", 2 * kSecond, 3 * kSecond},
      {"   ", "mmts_back", 2 * kSecond, kSecond}, {"2.5", "mmts_set", 7 * kSecond, 2500000},
      {"0.25", "mmts_back", kSecond, 750000},  {"1.5", "mmts_fore", 0, 1500000},
  };
  for (const seconds_case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " '" + c.text + "'");
    enter(c.text);
    set_now(c.from);
    press(a, line->GetButton(c.button));
    EXPECT_EQ(line->GetCurrentTime(), c.to);
  }
  // The tenth steps of the time bar, held to the project's bounds.
  struct tenth_case {
    const char* button;
    ticks from, to;
  } tenths[] = {{"tedit_next_frame", 0, 100000},          {"tedit_next_frame", 50000, 200000},
                {"tedit_next_frame", 149999, 200000},     {"tedit_prev_frame", 150000, 100000},
                {"tedit_prev_frame", 149999, 0},          {"tedit_next_frame", 9950000, 10 * kSecond},
                {"tedit_prev_frame", 30000, 0},           {"tedit_to_end", 3 * kSecond, 10 * kSecond},
                {"tedit_to_start", 3 * kSecond, 0}};
  for (const tenth_case& c : tenths) {
    SCOPED_TRACE(std::string(c.button) + " from " + std::to_string(c.from));
    set_now(c.from);
    press(a, line->GetButton(c.button));
    EXPECT_EQ(line->GetCurrentTime(), c.to);
  }
  // Home and End over the time line go to the project's ends.
  over(a, line->GetSelectionBar(), ev(GE_KEYBOARD, 0, 0, GE_KB_END));
  EXPECT_EQ(line->GetCurrentTime(), 10 * kSecond);
  over(a, line->GetSelectionBar(), ev(GE_ASCII_CHAR, 0, 0, '{'));
  EXPECT_EQ(line->GetCurrentTime(), 0);
  EXPECT_EQ(line->GetCurrentTimeBox()->GetTime(), 0);
  expect_no_stale_pixels(a);
}

TEST(Timeline, TheSelectionComesFromTheBarTheKeysAndOtherPanels) {
  timeline_app a;
  ASSERT_NE(a.Add(a.top, 0, 10 * kSecond), nullptr);
  a.Refresh();
  VEES* line = a.line;
  gadget* bar = line->GetSelectionBar();
  EXPECT_EQ(line->GetRawSelectionStart(), -1);
  EXPECT_EQ(line->GetRawSelectionEnd(), -1);
  // A missing selection reads as the project's start.
  EXPECT_EQ(line->GetSelectionStart(), 0);
  EXPECT_EQ(line->GetSelectionEnd(), 0);
  ticks s = 1, e = 1;
  EXPECT_EQ(line->GetValidSelection(&s, &e), K_FAIL);
  EXPECT_EQ(s, 0);
  // A rectangle dragged in the bar selects its time range.
  const gfxrect r = timeline_app::Screen(bar);
  const int32_t x1 = r.left + r.Width() / 5, x2 = r.left + r.Width() / 2, y = (r.top + r.bottom) / 2;
  a.g->Play({ev(GE_MOUSE_MOVE, x1, y), ev(GE_MOUSE_DOWN, x1, y), ev(GE_MOUSE_MOVE, x2, y + 3), ev(GE_MOUSE_UP, x2, y + 3)});
  const int32_t left = get_gui_position(line).x;
  EXPECT_EQ(line->GetRawSelectionStart(), line->XToTime(x1 - left));
  EXPECT_EQ(line->GetRawSelectionEnd(), line->XToTime(x2 - left));
  EXPECT_EQ(line->GetCurrentTime(), line->GetRawSelectionStart());
  EXPECT_EQ(line->GetValidSelection(&s, &e), K_OK);
  EXPECT_TRUE(line->GetSelectionHighlight().IsValid());
  expect_no_stale_pixels(a);
  // A click in the bar sets the current time.
  a.g->Play({ev(GE_MOUSE_MOVE, x2, y), ev(GE_MOUSE_DOWN, x2, y), ev(GE_MOUSE_UP, x2, y)});
  EXPECT_EQ(line->GetCurrentTime(), line->XToTime(x2 - left));
  // "s" after the end moves the end too; "e" before the start moves the start too.
  {
    scopedlock lock(&a.g->GuiLock());
    line->SetSelection(a.g, 2 * kSecond, 4 * kSecond);
    line->SetCurrentTime(nullptr, 6 * kSecond);
  }
  over(a, bar, ev(GE_ASCII_CHAR, 0, 0, 's'));
  EXPECT_EQ(line->GetRawSelectionStart(), 6 * kSecond);
  EXPECT_EQ(line->GetRawSelectionEnd(), 6 * kSecond);
  {
    scopedlock lock(&a.g->GuiLock());
    line->SetSelection(a.g, 2 * kSecond, 4 * kSecond);
    line->SetCurrentTime(nullptr, kSecond);
  }
  over(a, bar, ev(GE_ASCII_CHAR, 0, 0, ']'));
  EXPECT_EQ(line->GetRawSelectionStart(), kSecond);
  EXPECT_EQ(line->GetRawSelectionEnd(), kSecond);
  // "z" zooms into the selection, Escape removes it.
  {
    scopedlock lock(&a.g->GuiLock());
    line->SetSelection(a.g, 2 * kSecond, 4 * kSecond);
  }
  over(a, bar, ev(GE_ASCII_CHAR, 0, 0, 'z'));
  EXPECT_EQ(line->GetCurrentTime(), 3 * kSecond);
  EXPECT_DOUBLE_EQ(line->GetZoomFactor(), 1.1 * 2000 / 10000);
  over(a, bar, ev(GE_KEYBOARD, 0, 0, GE_KB_ESC));
  EXPECT_EQ(line->GetRawSelectionStart(), -1);
  EXPECT_EQ(line->GetRawSelectionEnd(), -1);
  // A reversed selection zooms nothing.
  {
    scopedlock lock(&a.g->GuiLock());
    line->SetSelection(a.g, 4 * kSecond, 2 * kSecond);
    line->SetZoomFactor(1.0);
    EXPECT_EQ(line->ZoomToSelection(a.g), K_FAIL);
    EXPECT_DOUBLE_EQ(line->GetZoomFactor(), 1.0);
  }
}

TEST(Timeline, DraggingTheSliderMovesOnlyTheCursorUntilItIsLetGo) {
  timeline_app a;
  ASSERT_NE(a.Add(a.top, 0, 10 * kSecond), nullptr);
  a.Refresh();
  VEES* line = a.line;
  gadget* knob = line->GetSliderKnob();
  ASSERT_NE(knob, nullptr);
  const int64_t renders = a.editor()->GetRenderCount();
  const gfxpoint p = centre(knob);
  const gfxrect track = timeline_app::Screen(line->GetTimelineSlider());
  a.g->Play({ev(GE_MOUSE_MOVE, p.x, p.y), ev(GE_MOUSE_DOWN, p.x, p.y), ev(GE_MOUSE_MOVE, track.right - 2, p.y)});
  a.g->Play(ev(GE_TICK, track.right - 2, p.y));
  // The knob at the end: the time follows at the tick, shown in the box and by the cursor, with no
  // render of the preview yet.
  EXPECT_EQ(line->GetCurrentTime(), 10 * kSecond);
  EXPECT_EQ(line->GetCurrentTimeBox()->GetTime(), 10 * kSecond);
  sprite* cursor = line->GetPositionSprite();
  ASSERT_NE(cursor, nullptr);
  EXPECT_TRUE(cursor->active);
  EXPECT_EQ(cursor->draw_point.x, line->GetViewRect().left + line->TimeToX(10 * kSecond));
  EXPECT_EQ(a.editor()->GetRenderCount(), renders);
  // Let go: one refresh renders the preview at the new time.
  a.g->Play({ev(GE_MOUSE_UP, track.right - 2, p.y), ev(GE_TICK, track.right - 2, p.y)});
  EXPECT_EQ(a.editor()->GetRenderCount(), renders + 1);
}

TEST(Timeline, TheEmptyTimeLineAndHugeTimesComputeSafely) {
  timeline_app a;
  a.Refresh();
  VEES* line = a.line;
  // Nothing selected: no strip, the span keeps its reset values, the rest sees 0 to 1 s.
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(a.top->SetSelected(a.g, 2, 99), K_OK);
    line->SetCurrentTime(nullptr, 123456);
  }
  a.Refresh();
  EXPECT_EQ(line->GetStripCount(), 0);
  EXPECT_EQ(line->GetProjectStart(), timeline::kResetStart);
  EXPECT_EQ(line->GetProjectEnd(), timeline::kResetEnd);
  EXPECT_EQ(line->GetProjectLength(), kSecond);
  EXPECT_EQ(line->GetViewStart(), 0);
  EXPECT_EQ(line->GetViewEnd(), kSecond);
  EXPECT_EQ(line->GetCurrentTime(), 123456);  // left where it was
  gfxrect r;
  line->GetRect(&r);
  EXPECT_EQ(line->TimeToX(kSecond / 2), r.Width() / 2);
  EXPECT_EQ(line->GetStartTimeBox()->GetTime(), 0);
  EXPECT_EQ(line->GetEndTimeBox()->GetTime(), kSecond);
  EXPECT_EQ(line->GetTimelineSlider()->GetHorizontalPosition(), 123456LL * 9375 / kSecond);
  EXPECT_TRUE(line->GetCommandRow()->IsVisible());
  {
    scopedlock lock(&a.g->GuiLock());
    line->SetSelection(a.g, 100, 200);
    EXPECT_EQ(line->ZoomToSelection(a.g), K_FAIL);  // no strip placed
    EXPECT_EQ(line->SetTimeFromMouse(a.g), K_OK);
  }
  EXPECT_GE(line->GetCurrentTime(), 0);
  EXPECT_LE(line->GetCurrentTime(), kSecond);
  a.Settle();
  expect_no_stale_pixels(a);

  // A project of 500 ticks: a zoom into its selection keeps the zoom instead of dividing by zero.
  editoritem* tiny = a.Add(a.top, 0, 500);
  ASSERT_NE(tiny, nullptr);
  a.Refresh();
  ASSERT_EQ(line->GetProjectEnd(), 500);
  {
    scopedlock lock(&a.g->GuiLock());
    line->SetZoomFactor(0.5);
    line->SetSelection(a.g, 100, 400);
    EXPECT_EQ(line->ZoomToSelection(a.g), K_OK);
    EXPECT_DOUBLE_EQ(line->GetZoomFactor(), 0.5);
    EXPECT_EQ(line->GetCurrentTime(), 250);
  }
  // Items at the far ends of the range: everything is laid out and drawn, nothing overflows.
  editoritem* far = a.Add(a.top, kMax - kSecond, kMax);
  ASSERT_NE(far, nullptr);
  a.Refresh();
  EXPECT_EQ(line->GetProjectStart(), 0);
  EXPECT_EQ(line->GetProjectEnd(), kMax);
  {
    scopedlock lock(&a.g->GuiLock());
    line->SetCurrentTime(a.g, kMax);
    line->SetZoomFactor(1e-30);
  }
  a.Refresh();
  EXPECT_LT(line->GetViewStart(), line->GetViewEnd());
  EXPECT_EQ(line->GetViewEnd(), kMax);
  for (const char* b : {"tedit_next_frame", "mmts_fore", "tedit_prev_frame"}) press(a, line->GetButton(b));
  over(a, line->GetSelectionBar(), ev(GE_KEYBOARD, 0, 0, GE_KB_END));
  EXPECT_EQ(line->GetCurrentTime(), kMax);
  expect_no_stale_pixels(a);
}

TEST(Timeline, RemovingATreeItemTakesItsStripOffTheTimeLine) {
  timeline_app a;
  editoritem* clip = a.Add(a.top, 0, 5 * kSecond);
  ASSERT_NE(clip, nullptr);
  a.MakeCurrent(clip);
  a.Refresh();
  viewedititem* strip = timeline_app::Strip(clip);
  ASSERT_NE(strip, nullptr);
  ASSERT_EQ(a.line->GetStripCount(), 2);
  EXPECT_EQ(strip->GetParentGadget(), a.line);
  EXPECT_EQ(strip->GetEditorItem(), clip);
  EXPECT_EQ(a.editor()->GetCurrentStrip(), strip);
  a_ref keep(A_REF_HERE);
  ASSERT_EQ(keep.Attach(strip, "kept"), K_OK);
  // Delete over the item's text removes it; its strip leaves the time line and lets go of the item.
  over(a, clip->GetInfo(), ev(GE_KEYBOARD, 0, 0, GE_KB_DEL));
  EXPECT_EQ(strip->GetParentGadget(), nullptr);
  EXPECT_EQ(strip->GetItem(), nullptr);
  EXPECT_EQ(a.editor()->GetCurrentItem(), a.top);
  a.Refresh();
  EXPECT_EQ(a.line->GetStripCount(), 1);
  // The project item cannot be removed.
  over(a, a.top->GetInfo(), ev(GE_KEYBOARD, 0, 0, GE_KB_DEL));
  EXPECT_NE(timeline_app::Strip(a.top), nullptr);
  // A click on the project item while no strip is placed selects it alone.
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(a.top->SetSelected(a.g, 2, 0), K_OK);
  }
  a.Refresh();
  ASSERT_EQ(a.line->GetStripCount(), 0);
  press(a, a.top->GetInfo());
  EXPECT_TRUE(a.top->IsSelected());
  EXPECT_EQ(a.line->GetStripCount(), 1);
}

TEST(Timeline, TheSelectionBarShowsTheClipboardEnvelopeOfTheCurrentValue) {
  timeline_app a;
  editoritem* clip = a.Add(a.top, 0, 10 * kSecond);
  ASSERT_NE(clip, nullptr);
  a.MakeCurrent(clip);
  VEES* line = a.line;
  // The track editor and the variable pages copy envelopes into the clipboard; here two keys.
  auto* envelope = dynamic_cast<i_float*>(line->GetMember("EnvelopeClipBoard"));
  ASSERT_NE(envelope, nullptr);
  ASSERT_EQ(envelope->SetKeyframe(2 * kSecond, 0.25), K_OK);
  ASSERT_EQ(envelope->SetKeyframe(7 * kSecond, 0.75), K_OK);
  a.Refresh();
  ASSERT_NE(a.editor()->GetCurrentValue(), nullptr);  // the clip's opacity, a ranged float
  const gfxrect bar = timeline_app::Screen(line->GetSelectionBar());
  const pixelimage& shown = a.g->Shown();
  // The keys are yellow columns at their times.
  auto yellow_at = [&](ticks t) {
    const int32_t x = bar.left + static_cast<int32_t>(t * bar.Width() / (10 * kSecond));
    for (int32_t dx = -1; dx <= 1; dx++)
      if (close(shown.Row(bar.top + 1)[x + dx], 0xFFFFFF00u)) return true;
    return false;
  };
  EXPECT_TRUE(yellow_at(2 * kSecond));
  EXPECT_TRUE(yellow_at(7 * kSecond));
  EXPECT_FALSE(yellow_at(5 * kSecond));
  // Without a current value the bar shows no envelope.
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(timeline_app::Strip(clip)->BindVariable(nullptr), K_FAIL);
    EXPECT_EQ(line->DrawSelectionBar(a.g), K_FAIL);
  }
}

}  // namespace

// The info row's times stand in order with room between them. Sized for a hundred hours, the five
// boxes were squeezed at the editor's usual width and two times ran into one another. Now each box is as
// wide as the times shown where five of those fit, the room left over lying between them; where they do
// not, the view's ends step aside and the three others keep their widths.
TEST(Timeline, TheTimeBoxesStandApartInOrder) {
  for (const int32_t width : {960, 1280}) {
    SCOPED_TRACE(width);
    timeline_app a(width, 768);
    a.Refresh();
    VEES* line = a.line;
    tickstring* boxes[] = {line->GetStartTimeBox(), line->GetViewStartBox(), line->GetCurrentTimeBox(),
                           line->GetViewEndBox(), line->GetEndTimeBox()};
    int32_t text_width = 0;
    for (tickstring* b : boxes) {
      kstring text;
      ASSERT_EQ(b->FormatShown(&text), K_OK);
      text_width = std::max(text_width, b->GetFont()->TextWidth(text.GetText()));
    }
    const gfxrect row = timeline_app::Screen(line->GetInfoRow());
    const bool five = 5 * (text_width + kTimeBoxRoom) <= row.Width();
    // Each box centres its time: the times' spans, left to right, must not touch.
    int32_t last_text_end = row.left - 1;
    for (int i = 0; i < 5; i++) {
      gfxrect r;
      boxes[i]->GetScreenRect(&r);
      if (i == 1 || i == 3) {
        EXPECT_EQ(r.IsValid(), five) << i;
        if (!five) continue;
      }
      EXPECT_GE(r.left, row.left) << i;
      EXPECT_LE(r.right, row.right) << i;
      EXPECT_GE(r.Width(), text_width) << i;
      const int32_t text_start = r.left + (r.Width() - text_width) / 2;
      EXPECT_GT(text_start, last_text_end + 1) << i;
      last_text_end = text_start + text_width;
    }
    // With the test screen's wide font, five fit only in the wider window.
    EXPECT_EQ(five, width == 1280);
  }
}

// Every time box keeps every digit of a long time. An item 23,860 hours long (a film whose header claims
// 2^31 - 1 frames at 25 a second) showed "3860:55:45:88" at its end: the time line's boxes were as wide
// as "000:00:00:000" and centred the longer text in it. Now the info row's boxes and the strip's start
// and end are as wide as their times, as the properties page's and the track editor's are; lengths up
// to 999 hours (288 hours, the 10^12 us a project keeps) show as before.
TEST(Timeline, ATimeOfThousandsOfHoursShowsEveryDigitInEveryTimeBox) {
  timeline_app a;
  editoritem* item = a.Add(a.top, 0, kSecond);
  ASSERT_NE(item, nullptr);
  a.MakeCurrent(item);
  const struct {
    ticks length;
    const char* end;
  } rows[] = {
      {INT64_C(1036800000000), "288:00:00:000"},
      {INT64_C(2147483647) * 40000, "23860:55:45:880"},
      {INT64_C(1000000000000), "277:46:40:000"},
  };
  struct shown_box {
    std::string name;
    tickstring* box;
    const char* text;  // null: any
  };
  // The box shows the text, whole.
  auto check = [](const shown_box& b) {
    SCOPED_TRACE(b.name);
    ASSERT_NE(b.box, nullptr);
    kstring shown;
    ASSERT_EQ(b.box->FormatShown(&shown), K_OK);
    if (b.text) {
      EXPECT_STREQ(shown.GetText(), b.text);
    }
    gfxrect rect;
    b.box->GetScreenRect(&rect);
    if (!rect.IsValid()) return;  // the view's ends step aside in a narrow time line
    EXPECT_GE(rect.Width(), b.box->GetFont()->TextWidth(shown.GetText()));
  };
  // A track page in front.
  auto show_page = [&](gadget* page) {
    {
      scopedlock lock(&a.g->GuiLock());
      a.editor()->GetMainPages()->SelectView(a.g, a.editor()->GetTrackPages());
      a.editor()->GetTrackPages()->SelectView(a.g, page);
    }
    a.Refresh();
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.end);
    {
      scopedlock lock(&a.g->GuiLock());
      ASSERT_EQ(timeline_app::Item(item)->SetMemberLong("ContentLength", r.length), K_OK);
      a.line->SetCurrentTime(a.g, r.length);  // the current time at the end
    }
    a.Refresh();
    viewedititem* strip = timeline_app::Strip(item);
    ASSERT_NE(strip, nullptr);
    VEES* line = a.line;
    for (const shown_box& b : {shown_box{"start", line->GetStartTimeBox(), "0:00:00:000"},
                               shown_box{"view start", line->GetViewStartBox(), nullptr},
                               shown_box{"current", line->GetCurrentTimeBox(), r.end},
                               shown_box{"view end", line->GetViewEndBox(), nullptr},
                               shown_box{"end", line->GetEndTimeBox(), r.end},
                               shown_box{"strip start", strip->GetStartBox(), "0:00:00:000"},
                               shown_box{"strip end", strip->GetEndBox(), r.end}})
      check(b);
    auto* props = dynamic_cast<TimevandaProps*>(a.editor()->GetTrackProps());
    ASSERT_NE(props, nullptr);
    show_page(props);
    check({"properties' start", dynamic_cast<tickstring*>(props->Part("tstrackpos")), "0:00:00:000"});
    check({"properties' length", dynamic_cast<tickstring*>(props->Part("tstracklen")), r.end});
    auto* panel = dynamic_cast<mmtrackedit*>(a.editor()->GetTrackEdit());
    ASSERT_NE(panel, nullptr);
    show_page(panel);
    auto* bar = dynamic_cast<mmtracktime*>(panel->GetTrackTimeBar());
    ASSERT_NE(bar, nullptr);
    const char* readouts[5] = {"0:00:00:000", "0:00:00:000", r.end, nullptr, r.end};
    for (int i = 0; i < 5; i++) check({"read-out " + std::to_string(i), bar->GetReadout(i), readouts[i]});
  }
}
