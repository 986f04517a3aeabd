// The strip grips under the test back-end: Shift-drags of the side grips trim the item (keeping a
// second, moving the mark to the new edge, extending backwards to the left), the move grip moves it at
// the strip's own scale, Shift released before the button drops the drag, Ctrl+Shift and Alt+Shift are
// no drags, and the pointer shapes and drag bounds follow the Part's rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/mmeditor/tests/timeline_fixture.h"

namespace {

using gtest_testgui::ev;
using tltest::kSecond;
using tltest::timeline_app;

struct item_state {
  ticks offset, length, mix, mark;
};

item_state state_of(timevanda* item) {
  return item_state{item->GetMemberLong("ContentOffset", -1), item->GetMemberLong("ContentLength", -1),
                    item->GetMemberLong("MixPoint", -1), item->GetMemberLong("SnapPoint", -1)};
}

void set_state(timeline_app& a, timevanda* item, const item_state& s) {
  scopedlock lock(&a.g->GuiLock());
  ASSERT_EQ(item->SetMemberLong("ContentOffset", s.offset), K_OK);
  ASSERT_EQ(item->SetMemberLong("ContentLength", s.length), K_OK);
  ASSERT_EQ(item->SetMemberLong("MixPoint", s.mix), K_OK);
  ASSERT_EQ(item->SetMemberLong("SnapPoint", s.mark), K_OK);
}

// A point on the grip away from the rows on the move grip.
gfxpoint grip_point(VEEI* grip) {
  const gfxrect r = timeline_app::Screen(grip);
  return gfxpoint((r.left + r.right) / 2, r.top + r.Height() / 3);
}

// A drag of dx pixels with the keys held; Shift let go before the button when asked.
void drag(timeline_app& a, VEEI* grip, int32_t dx, const std::vector<int32_t>& held, bool shift_up_first = false) {
  const gfxpoint p = grip_point(grip);
  for (int32_t k : held) a.Hold(k, true);
  a.g->Play({ev(GE_MOUSE_MOVE, p.x, p.y), ev(GE_MOUSE_DOWN, p.x, p.y), ev(GE_MOUSE_MOVE, p.x + dx / 2, p.y),
             ev(GE_MOUSE_MOVE, p.x + dx, p.y)});
  if (shift_up_first) a.Hold(GE_KB_SHIFT, false);
  a.g->Play(ev(GE_MOUSE_UP, p.x + dx, p.y));
  for (int32_t k : held)
    if (!(shift_up_first && k == GE_KB_SHIFT)) a.Hold(k, false);
}

// The clip alone on the time line, from 4 s; the anchor keeps the project starting at 0.
struct grip_fixture {
  timeline_app a;
  editoritem* anchor = nullptr;
  editoritem* clip = nullptr;
  viewedititem* strip = nullptr;
  timevanda* item = nullptr;
  grip_fixture() {
    anchor = a.Add(a.top, 0, 40 * kSecond);
    clip = a.Add(a.top, 4 * kSecond, 10 * kSecond);
    strip = timeline_app::Strip(clip);
    item = timeline_app::Item(clip);
    scopedlock lock(&a.g->GuiLock());
    a.top->SetSelected(a.g, 2, 0);
    anchor->SetSelected(a.g, 2, 0);
    a.editor()->GetProjectView()->SetCurrentItem(clip);
  }
  // The travel in time of dx pixels on the time line as it is now.
  ticks travel(VEEI* grip, int32_t dx) {
    const int32_t left = get_gui_position(a.line).x, x = grip_point(grip).x - left;
    return a.line->XToTime(x + dx) - a.line->XToTime(x);
  }
};

TEST(Grips, ShiftDragsOfTheSideGripsTrimTheItem) {
  grip_fixture f;
  ASSERT_TRUE(f.strip && f.item);
  f.a.Refresh();
  const int32_t w = timeline_app::Screen(f.strip).Width();
  ASSERT_GT(w, 200);
  struct trim_case {
    const char* what;
    bool left;
    item_state before;
    int32_t dx;
    // What the travel d does (computed per case): the expected state from the state before and d.
    item_state (*after)(const item_state& s, ticks d);
  } cases[] = {
      {"right grip: the end follows the pointer", false, {0, 10 * kSecond, 4 * kSecond, 0}, -w / 4,
       [](const item_state& s, ticks d) { return item_state{s.offset, s.length + d, s.mix, s.mark}; }},
      {"right grip below one second leaves one second", false, {0, 10 * kSecond, 4 * kSecond, 0}, -w,
       [](const item_state& s, ticks) { return item_state{s.offset, kSecond, s.mix, s.mark}; }},
      {"right grip: a mark past the new end moves to it", false, {kSecond, 10 * kSecond, 4 * kSecond, 9 * kSecond},
       -w / 2, [](const item_state& s, ticks d) { return item_state{s.offset, s.length + d, s.mix, s.offset + s.length + d}; }},
      {"left grip: the start follows, the rest stays in place", true, {0, 10 * kSecond, 4 * kSecond, 0}, w / 4,
       [](const item_state& s, ticks d) { return item_state{s.offset + d, s.length - d, s.mix + d, s.offset + d}; }},
      {"left grip past the end keeps one second", true, {0, 10 * kSecond, 4 * kSecond, 5 * kSecond}, w,
       [](const item_state& s, ticks) {
         return item_state{s.offset + 9 * kSecond, kSecond, s.mix + 9 * kSecond, s.offset + 9 * kSecond};
       }},
      {"left grip to the left extends backwards past the media's start", true, {0, 10 * kSecond, 4 * kSecond, 0},
       -w / 8, [](const item_state& s, ticks d) { return item_state{s.offset + d, s.length - d, s.mix + d, s.mark}; }},
  };
  for (const trim_case& c : cases) {
    SCOPED_TRACE(c.what);
    set_state(f.a, f.item, c.before);
    f.a.Refresh();
    VEEI* grip = c.left ? f.strip->GetLeftGrip() : f.strip->GetRightGrip();
    const ticks d = f.travel(grip, c.dx);
    drag(f.a, grip, c.dx, {GE_KB_SHIFT});
    const item_state want = c.after(c.before, d), got = state_of(f.item);
    EXPECT_EQ(got.offset, want.offset);
    EXPECT_EQ(got.length, want.length);
    EXPECT_EQ(got.mix, want.mix);
    EXPECT_EQ(got.mark, want.mark);
  }
}

TEST(Grips, AnItemShorterThanASecondGrowsToOne) {
  grip_fixture f;
  ASSERT_TRUE(f.strip && f.item);
  const item_state half{2 * kSecond, kSecond / 2, 4 * kSecond, 0};
  struct short_case {
    const char* what;
    bool left;
    int32_t dx_per_mille;  // of the strip's width
    ticks offset, length;  // after, relative to the state before
  } cases[] = {
      {"left grip to the right: the start moves earlier, one second remains", true, 100, -kSecond / 2, kSecond},
      {"left grip left by less than the missing half: the same", true, -200, -kSecond / 2, kSecond},
      {"right grip to the left: one second", false, -300, 0, kSecond},
      {"right grip to the right by less than the missing half: one second", false, 600, 0, kSecond},
      {"right grip to the right by more: longer still", false, 1400, 0, -1},
  };
  for (const short_case& c : cases) {
    SCOPED_TRACE(c.what);
    set_state(f.a, f.item, half);
    f.a.Refresh();
    VEEI* grip = c.left ? f.strip->GetLeftGrip() : f.strip->GetRightGrip();
    const int32_t dx = timeline_app::Screen(f.strip).Width() * c.dx_per_mille / 1000;
    const ticks d = f.travel(grip, dx);
    drag(f.a, grip, dx, {GE_KB_SHIFT});
    const item_state got = state_of(f.item);
    EXPECT_EQ(got.offset, half.offset + c.offset);
    if (c.length > 0) EXPECT_EQ(got.length, c.length);
    else EXPECT_EQ(got.length, half.length + d);
    EXPECT_GE(got.length, kSecond);
    // The remaining content stays in place on the time line.
    EXPECT_EQ(got.mix - got.offset, half.mix - half.offset);
  }
}

TEST(Grips, TheMoveGripMovesTheItemAtTheStripsOwnScale) {
  grip_fixture f;
  ASSERT_TRUE(f.strip && f.item);
  set_state(f.a, f.item, {0, 10 * kSecond, 4 * kSecond, 0});
  f.a.Refresh();
  const int32_t w = timeline_app::Screen(f.strip).Width();
  const int32_t dx = 37;
  drag(f.a, f.strip->GetMoveGrip(), dx, {GE_KB_SHIFT});
  EXPECT_EQ(f.item->GetMemberLong("MixPoint", 0), 4 * kSecond + 10 * kSecond * dx / w);
  EXPECT_EQ(f.item->GetMemberLong("ContentLength", 0), 10 * kSecond);
  // At the same zoom the side grips' scale agrees up to rounding.
  EXPECT_NEAR(static_cast<double>(f.travel(f.strip->GetMoveGrip(), dx)), 10.0 * kSecond * dx / w, 10.0 * kSecond / w);
}

TEST(Grips, WithoutAPlainShiftThereIsNoDrag) {
  grip_fixture f;
  ASSERT_TRUE(f.strip && f.item);
  const item_state start{0, 10 * kSecond, 4 * kSecond, 0};
  struct no_drag {
    const char* what;
    std::vector<int32_t> held;
    bool shift_up_first;
    bool time_at_pointer;
  } cases[] = {
      {"Shift let go before the button", {GE_KB_SHIFT}, true, true},
      {"Ctrl and Shift", {GE_KB_SHIFT, GE_KB_CONTROL}, false, false},
      {"Alt and Shift", {GE_KB_SHIFT, GE_KB_MENU}, false, false},
      {"no Shift", {}, false, true},
  };
  for (const no_drag& c : cases) {
    SCOPED_TRACE(c.what);
    set_state(f.a, f.item, start);
    f.a.Refresh();
    {
      scopedlock lock(&f.a.g->GuiLock());
      f.a.line->SetCurrentTime(nullptr, 6 * kSecond);
    }
    VEEI* grip = f.strip->GetRightGrip();
    const int32_t dx = -timeline_app::Screen(f.strip).Width() / 3;
    const int32_t x = grip_point(grip).x + dx - get_gui_position(f.a.line).x;
    const ticks at_pointer = f.a.line->XToTime(x);
    drag(f.a, grip, dx, c.held, c.shift_up_first);
    const item_state got = state_of(f.item);
    EXPECT_EQ(got.length, start.length);
    EXPECT_EQ(got.offset, start.offset);
    EXPECT_EQ(got.mix, start.mix);
    EXPECT_FALSE(grip->IsArmed());
    EXPECT_EQ(f.a.line->GetCurrentTime(), c.time_at_pointer ? at_pointer : 6 * kSecond);
  }
}

TEST(Grips, PointerShapesAndDragBoundsFollowTheKeysAndTheOppositeGrip) {
  grip_fixture f;
  ASSERT_TRUE(f.strip && f.item);
  f.a.Refresh();
  VEEI* left = f.strip->GetLeftGrip();
  VEEI* move = f.strip->GetMoveGrip();
  VEEI* right = f.strip->GetRightGrip();
  auto pointer_over = [&](VEEI* grip) {
    const gfxpoint p = grip_point(grip);
    f.a.g->Play(ev(GE_MOUSE_MOVE, p.x, p.y));
    return grip->GetMousePointer();
  };
  sprite* normal = left->GetSpriteMember("MousePointerNormal");
  sprite* sideways = left->GetSpriteMember("MousePointerEastWest");
  sprite* all_ways = left->GetSpriteMember("MousePointerNorthSouthEastWest");
  ASSERT_TRUE(normal && sideways && all_ways);
  EXPECT_EQ(pointer_over(left), normal);
  f.a.Hold(GE_KB_SHIFT, true);
  EXPECT_EQ(pointer_over(left), sideways);
  EXPECT_EQ(pointer_over(right), sideways);
  EXPECT_EQ(pointer_over(move), all_ways);
  f.a.Hold(GE_KB_CONTROL, true);
  EXPECT_EQ(pointer_over(move), normal);
  f.a.Hold(GE_KB_CONTROL, false);

  // At the press: the bounds the pointer is held in (for the grip's left edge, in screen pixels).
  const int32_t screen_width = f.a.g->Width();
  gfxrect bounds;
  auto bounds_of = [&](VEEI* grip) {
    const gfxpoint p = grip_point(grip);
    f.a.g->Play(ev(GE_MOUSE_MOVE, p.x, p.y));
    scopedlock lock(&f.a.g->GuiLock());
    gfxrect b;
    EXPECT_EQ(grip->GetDragBounds(&b), K_OK);
    EXPECT_TRUE(grip->IsArmed());
    EXPECT_EQ(grip->DragStart().x, p.x);
    return b;
  };
  const gfxrect left_screen = timeline_app::Screen(left), right_screen = timeline_app::Screen(right);
  bounds = bounds_of(left);
  EXPECT_EQ(bounds.left, -screen_width);
  EXPECT_EQ(bounds.right, right_screen.right);
  bounds = bounds_of(right);
  EXPECT_EQ(bounds.left, left_screen.left);
  EXPECT_EQ(bounds.right, 2 * screen_width);
  bounds = bounds_of(move);
  EXPECT_EQ(bounds.left, -screen_width);
  EXPECT_EQ(bounds.right, 2 * screen_width);
  EXPECT_EQ(bounds.top, timeline_app::Screen(move).top);
  f.a.Hold(GE_KB_SHIFT, false);
  // Without Shift no grip arms.
  {
    const gfxpoint p = grip_point(left);
    f.a.g->Play(ev(GE_MOUSE_MOVE, p.x, p.y));
    scopedlock lock(&f.a.g->GuiLock());
    gfxrect b;
    EXPECT_EQ(left->GetDragBounds(&b), K_FAIL);
    EXPECT_FALSE(left->IsArmed());
  }
}

}  // namespace
