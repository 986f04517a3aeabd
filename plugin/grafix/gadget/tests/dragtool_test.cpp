// Drag tools: the points and rectangle a tool reports, the four inverting previews on small bitmaps
// (drawn twice they restore it; they stay inside a screen that shrank), and drags scripted through the
// test back-end.
#include <algorithm>
#include <string>
#include <vector>

#include "kernel/i_array.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/tests/testgui_fixture.h"

namespace {

using gtest_testgui::ev;
using gtest_testgui::pt;

// A gadget that keeps what the tool reports when the drag ends.
class t_toolsink : public gadget {
 public:
  object* Input(object* input) override {
    auto* tool = dynamic_cast<dragtool*>(input);
    if (tool) {
      ended++;
      active_at_end = tool->IsActive();
      (void)tool->GetRect(&screen_rect, false);
      (void)tool->GetRect(&own_rect, true);
      (void)tool->GetEndPoint(&end, false);
    }
    return input;
  }
  int ended = 0;
  bool active_at_end = false;
  gfxrect screen_rect, own_rect;
  gfxpoint end;
};

void setup() {
  static bool done = [] {
    gtest_testgui::register_classes();
    return register_class("t_toolsink", "gadget", [] { return static_cast<object*>(new t_toolsink()); }) != nullptr;
  }();
  ASSERT_TRUE(done);
}

// A tool of the kind in a drag on a gadget from `from` to `to` (screen pixels), as the gui sets it.
struct tool_in_drag {
  a_ref ref{A_REF_HERE};
  gtest_grafix::made g{"gadget"};
  tool_in_drag(const char* kind, gfxpoint from, gfxpoint to) {
    setup();
    EXPECT_EQ(ref.Construct(kind, kind, 0, A_REF_HERE), K_OK);
    EXPECT_EQ(get()->gadget_ref.Attach(g.ref.member, "gadget"), K_OK);
    get()->drag_gadget = g.as<gadget>();
    get()->start = from;
    get()->current = to;
  }
  dragtool* get() { return dynamic_cast<dragtool*>(ref.member); }
};

// A small bitmap with a pattern whose alpha varies, so that a preview touching alpha would show.
struct pattern_bitmap : gtest_grafix::made_bitmap {
  pattern_bitmap(int32_t w, int32_t h) : made_bitmap(w, h) {
    for (int32_t y = 0; y < h; y++)
      for (int32_t x = 0; x < w; x++)
        get()->GetImage()->Row(y)[x] = static_cast<argb>((x * 40 + y * 3) & 0xFF) << 24 | static_cast<argb>(x * 31) << 16 |
                                       static_cast<argb>(y * 17) << 8 | static_cast<argb>((x ^ y) * 9);
  }
  std::string bytes() { return image_bytes(get()->GetImage()); }
  // The pixels that differ from before, as "x,y" texts; false when an alpha byte changed.
  std::vector<std::string> changed(const std::string& before, bool* alpha_kept) {
    std::vector<std::string> out;
    *alpha_kept = true;
    const pixelimage* img = get()->GetImage();
    const auto* old = reinterpret_cast<const argb*>(before.data());
    for (int32_t y = 0; y < img->height; y++)
      for (int32_t x = 0; x < img->width; x++) {
        const argb was = old[y * img->width + x], now = img->Row(y)[x];
        if (was != now) out.push_back(std::to_string(x) + "," + std::to_string(y));
        if ((was >> 24) != (now >> 24)) *alpha_kept = false;
      }
    return out;
  }
};

TEST(DragTool, PointsAndRectangle) {
  setup();
  gtest_grafix::made idle_ref("dragtool_rect");
  auto* idle = idle_ref.as<dragtool>();
  ASSERT_NE(idle, nullptr);
  gfxpoint p(7, 7);
  gfxrect r(1, 2, 3, 4);
  EXPECT_EQ(idle->GetStartPoint(&p, false), K_BADARG);  // no drag: out untouched
  EXPECT_EQ(idle->GetEndPoint(&p, true), K_BADARG);
  EXPECT_EQ(idle->GetRect(&r, false), K_BADARG);
  EXPECT_EQ(pt(p), "7,7");
  EXPECT_EQ(r, gfxrect(1, 2, 3, 4));

  tool_in_drag back("dragtool_rect", gfxpoint(50, 40), gfxpoint(30, 20));
  tool_in_drag forth("dragtool_rect", gfxpoint(30, 20), gfxpoint(50, 40));
  tool_in_drag click("dragtool_rect", gfxpoint(10, 10), gfxpoint(10, 10));
  tool_in_drag wide("dragtool_rect", gfxpoint(10, 10), gfxpoint(20, 15));
  EXPECT_EQ(back.get()->GetRect(nullptr, false), K_BADARG);
  struct row {
    dragtool* tool;
    gfxrect want;
  } rows[] = {{back.get(), gfxrect(30, 20, 50, 40)},
              {forth.get(), gfxrect(30, 20, 50, 40)},
              {click.get(), gfxrect(10, 10, 10, 10)},
              {wide.get(), gfxrect(10, 10, 20, 15)}};
  for (const row& x : rows) {
    ASSERT_EQ(x.tool->GetRect(&r, false), K_OK);
    EXPECT_EQ(r, x.want);
  }
  EXPECT_FALSE(rows[2].want.IsValid());  // a click spans nothing
  ASSERT_EQ(back.get()->GetStartPoint(&p, false), K_OK);
  EXPECT_EQ(pt(p), "50,40");
  ASSERT_EQ(back.get()->GetEndPoint(&p, false), K_OK);
  EXPECT_EQ(pt(p), "30,20");
  // The kinds, one of each, in the gadget class's DragTools; a class that is no tool never enters.
  auto* tools = dynamic_cast<array*>(gadget_class_record()->GetMember("DragTools"));
  ASSERT_NE(tools, nullptr);
  std::vector<std::string> kinds;
  for (a_ref* t : kitems<a_ref>(tools->Elements())) kinds.emplace_back(t->member->GetClass()->GetName());
  EXPECT_EQ(kinds, (std::vector<std::string>{"dragtool_rect", "dragtool_oval", "dragtool_line", "dragtool_circle"}));
  EXPECT_EQ(add_dragtool_kind("bitmap"), K_BADARG);
  EXPECT_EQ(add_dragtool_kind("no_such_class"), K_BADARG);
  EXPECT_EQ(tools->Elements().GetCount(), 4);
}

// Every kind: drawn twice the bitmap is as before; drawn once alpha is kept and (where the shape has
// pixels) something changed.
TEST(DragTool, PreviewsInvertAndRestore) {
  setup();
  struct row {
    const char* kind;
    gfxpoint from, to;
    int32_t answer;
    std::vector<std::string> changed;  // empty: only "something changed" is checked, or nothing at all
    bool changes;
  } rows[] = {
      {"dragtool_rect", {1, 1}, {5, 4}, 1, {"1,1", "2,1", "3,1", "4,1", "1,2", "4,2", "1,3", "2,3", "3,3", "4,3"}, true},
      // One pixel wide: its only column is inverted twice.
      {"dragtool_rect", {3, 1}, {4, 5}, 1, {}, false},
      // One pixel high: only its two end pixels change.
      {"dragtool_rect", {1, 2}, {6, 3}, 1, {"1,2", "5,2"}, true},
      // Equal extents: y runs, one pixel per row.
      {"dragtool_line", {0, 0}, {4, 4}, 1, {"0,0", "1,1", "2,2", "3,3", "4,4"}, true},
      // x runs; y moves by a step rounded down in 16.16, so it may stop short of the end row.
      {"dragtool_line", {0, 0}, {6, 2}, 1, {"0,0", "1,0", "2,0", "3,0", "4,1", "5,1", "6,1"}, true},
      {"dragtool_line", {6, 4}, {0, 0}, 1, {"6,4", "5,3", "4,2", "3,2", "2,1", "1,0", "0,0"}, true},
      {"dragtool_line", {2, 2}, {2, 2}, 9, {}, false},
      {"dragtool_circle", {3, 3}, {3, 3}, 1, {}, false},  // no movement: nothing drawn
      {"dragtool_circle", {3, 3}, {5, 3}, 1, {}, true},
      {"dragtool_oval", {1, 1}, {7, 6}, 0, {}, true},
      {"dragtool_oval", {1, 1}, {1, 6}, 1, {}, false},  // spans nothing
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.kind) + " " + gtest_testgui::pt(r.from) + " " + gtest_testgui::pt(r.to));
    pattern_bitmap b(8, 6);
    const std::string before = b.bytes();
    tool_in_drag t(r.kind, r.from, r.to);
    EXPECT_EQ(t.get()->DrawPreview(b.get()), r.answer);
    bool alpha_kept = false;
    const std::vector<std::string> changed = b.changed(before, &alpha_kept);
    EXPECT_TRUE(alpha_kept);
    if (!r.changed.empty()) {
      std::vector<std::string> want = r.changed, got = changed;
      std::sort(want.begin(), want.end());
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, want);
    }
    EXPECT_EQ(!changed.empty(), r.changes);
    EXPECT_EQ(t.get()->DrawPreview(b.get()), r.answer);
    EXPECT_TRUE(b.bytes() == before);
  }
  // Without pixels or a drag nothing is drawn.
  tool_in_drag t("dragtool_rect", {0, 0}, {3, 3});
  EXPECT_EQ(t.get()->DrawPreview(nullptr), K_BADARG);
  gtest_grafix::made idle("dragtool_line");
  pattern_bitmap b(4, 4);
  EXPECT_EQ(idle.as<dragtool>()->DrawPreview(b.get()), K_BADARG);
}

// Points set while the screen was larger: every preview stays inside the smaller screen (run under
// AddressSanitizer this shows any write outside) and drawing twice still restores it.
TEST(DragTool, PreviewsAfterTheScreenShrankStayInside) {
  setup();
  for (const char* kind : {"dragtool_rect", "dragtool_oval", "dragtool_line", "dragtool_circle"}) {
    for (auto [from, to] : {std::pair{gfxpoint(2, 3), gfxpoint(38, 27)}, std::pair{gfxpoint(30, 20), gfxpoint(39, 29)},
                            std::pair{gfxpoint(-5, -5), gfxpoint(3, 2)}}) {
      SCOPED_TRACE(std::string(kind) + " " + gtest_testgui::pt(from) + " " + gtest_testgui::pt(to));
      pattern_bitmap b(10, 8);
      const std::string before = b.bytes();
      tool_in_drag t(kind, from, to);
      (void)t.get()->DrawPreview(b.get());
      (void)t.get()->DrawPreview(b.get());
      EXPECT_TRUE(b.bytes() == before);
    }
  }
}

// A screen with one gadget that offers the tool kind; the gadget at (x, y).
struct tool_screen : gtest_testgui::tscreen {
  t_toolsink* sink = nullptr;
  tool_screen(int32_t w, int32_t h, int32_t x, int32_t y, const char* kind) : tscreen(w, h) {
    setup();
    sink = dynamic_cast<t_toolsink*>(root->CreateChild(g, "t_toolsink", "sink"));
    EXPECT_NE(sink, nullptr);
    if (!sink) return;
    (void)sink->SetSize(100, 60);
    (void)sink->MoveTo(x, y);
    EXPECT_EQ(sink->UseDragTool(kind), K_OK);
    g->ShowMousePointer(false);  // the screen then holds the pattern and the outline alone
  }
};

TEST(DragTool, ScriptedDrags) {
  struct row {
    const char* what;
    std::vector<guievent_record> script;
    gfxrect screen, own;
    gfxpoint end;
  } rows[] = {
      {"back and up",
       {ev(GE_MOUSE_MOVE, 70, 50), ev(GE_MOUSE_DOWN, 70, 50, 1), ev(GE_MOUSE_MOVE, 40, 30), ev(GE_MOUSE_MOVE, 30, 20),
        ev(GE_MOUSE_UP, 30, 20, 1)},
       gfxrect(30, 20, 70, 50), gfxrect(10, 10, 50, 40), gfxpoint(30, 20)},
      {"forth and down",
       {ev(GE_MOUSE_MOVE, 30, 20), ev(GE_MOUSE_DOWN, 30, 20, 1), ev(GE_MOUSE_MOVE, 50, 35), ev(GE_MOUSE_MOVE, 70, 50),
        ev(GE_MOUSE_UP, 70, 50, 1)},
       gfxrect(30, 20, 70, 50), gfxrect(10, 10, 50, 40), gfxpoint(70, 50)},
      {"leaving the bounds",
       {ev(GE_MOUSE_MOVE, 30, 20), ev(GE_MOUSE_DOWN, 30, 20, 1), ev(GE_MOUSE_MOVE, 500, 400), ev(GE_MOUSE_UP, 500, 400, 1)},
       gfxrect(30, 20, 199, 99), gfxrect(10, 10, 179, 89), gfxpoint(199, 99)},
      {"leaving the bounds up and left",
       {ev(GE_MOUSE_MOVE, 30, 20), ev(GE_MOUSE_DOWN, 30, 20, 1), ev(GE_MOUSE_MOVE, -50, -9), ev(GE_MOUSE_UP, -50, -9, 1)},
       gfxrect(0, 0, 30, 20), gfxrect(-20, -10, 10, 10), gfxpoint(0, 0)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    tool_screen s(200, 100, 20, 10, "dragtool_rect");
    ASSERT_NE(s.sink, nullptr);
    const std::string before = s.bytes();
    s.g->Play(r.script);
    ASSERT_EQ(s.sink->ended, 1);
    EXPECT_TRUE(s.sink->active_at_end);
    EXPECT_EQ(s.sink->screen_rect, r.screen);
    EXPECT_EQ(s.sink->own_rect, r.own);
    EXPECT_EQ(gtest_testgui::pt(s.sink->end), gtest_testgui::pt(r.end));
    // After the drag the tool is idle again and the outline is gone from the screen and the window.
    dragtool* tool = s.sink->GetActiveDragTool();
    ASSERT_NE(tool, nullptr);
    EXPECT_FALSE(tool->IsActive());
    EXPECT_EQ(gtest_testgui::pt(tool->start), "-1,-1");
    EXPECT_TRUE(s.bytes() == before);
    EXPECT_TRUE(s.g->ShownEqualsScreen());
  }
}

// While the button is held the outline is on the screen; "relative" is in the gadget's own pixels.
TEST(DragTool, OutlineDuringTheDragAndRelativeToTheGadget) {
  tool_screen s(400, 300, 100, 200, "dragtool_rect");
  ASSERT_NE(s.sink, nullptr);
  const std::string before = s.bytes();
  s.g->Play({ev(GE_MOUSE_MOVE, 110, 210), ev(GE_MOUSE_DOWN, 110, 210, 1), ev(GE_MOUSE_MOVE, 150, 260)});
  EXPECT_FALSE(s.bytes() == before);
  EXPECT_TRUE(s.g->ShownEqualsScreen());
  const argb inside = s.g->GetImage()->Row(230)[130], corner = s.g->GetImage()->Row(210)[110];
  s.g->Play(ev(GE_MOUSE_UP, 150, 260, 1));
  EXPECT_EQ(s.g->GetImage()->Row(230)[130], inside);  // the inside was never touched
  EXPECT_EQ(s.g->GetImage()->Row(210)[110], corner ^ 0x00FFFFFFu);
  EXPECT_EQ(s.sink->screen_rect, gfxrect(110, 210, 150, 260));
  EXPECT_EQ(s.sink->own_rect, gfxrect(10, 10, 50, 60));
  EXPECT_TRUE(s.bytes() == before);
}

}  // namespace
