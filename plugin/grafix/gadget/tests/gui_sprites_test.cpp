// gui sprites: save-under placement and removal leave the screen's bytes as they were, in the order that
// overlapping sprites need; the tool tip's placement near the screen's edges; what the test back-end
// presents is what the screen holds.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "plugin/grafix/tests/testgui_fixture.h"

namespace {

using gtest_testgui::ev;
using gtest_testgui::pt;
using gtest_testgui::tscreen;

sprite* pointer_of(gui* g) { return dynamic_cast<sprite*>(g->GetMember("MousePointer")); }

TEST(GuiSprites, PointerPlacedAndRemovedLeavesTheScreenBytesUnchanged) {
  tscreen s;
  ASSERT_EQ(set_pointer_by_name(s.g, "MousePointerNormal"), K_OK);
  sprite* pointer = pointer_of(s.g);
  ASSERT_TRUE(pointer && pointer->HasPixels());
  const std::string clean = s.bytes();
  // Still, moved, half off every edge.
  const gfxpoint at[] = {{50, 40}, {50, 40}, {120, 60}, {195, 95}, {-5, -5}, {199, 0}, {0, 99}};
  for (const gfxpoint& p : at) {
    s.g->Play(ev(GE_MOUSE_MOVE, p.x, p.y));
    EXPECT_TRUE(pointer->drawn) << p.x << "," << p.y;
    EXPECT_TRUE(s.g->ShownEqualsScreen()) << p.x << "," << p.y;
    if (p.x == 120) {
      EXPECT_NE(s.bytes(), clean);  // the pointer is on the screen
      EXPECT_NE(s.g->WriteShownPng("grafix", "gui_sprites_pointer.png"), "");
    }
    s.g->RemoveSprites();
    EXPECT_EQ(s.bytes(), clean) << "after removal at " << p.x << "," << p.y;
    EXPECT_FALSE(pointer->drawn);
    s.g->PlaceSprites();
  }
  // A pointer that is not on the screen gives nothing back, however stale its save-under.
  s.g->RemoveSprites();
  s.g->RemoveSprites();
  EXPECT_EQ(s.bytes(), clean);
}

TEST(GuiSprites, OverlappingListedSpritesComeOffInReverseOrder) {
  tscreen s;
  s.g->ShowMousePointer(false);
  gtest_grafix::made a("sprite"), b("sprite");
  sprite* sa = a.as<sprite>();
  sprite* sb = b.as<sprite>();
  ASSERT_TRUE(sa && sb);
  for (auto [sp, colour] : {std::pair{sa, argb{0x80FF0000u}}, std::pair{sb, argb{0xFF00FF00u}}}) {
    ASSERT_EQ(sp->AllocatePixels(20, 12), K_OK);
    ASSERT_EQ(sp->FillRectWith(colour, nullptr), K_OK);
    ASSERT_EQ(s.g->CollectSprites(sp), K_OK);
    EXPECT_FALSE(sp->active);
  }
  ASSERT_EQ(sa->SetHotSpot(10, 6), K_OK);
  sa->draw_point = gfxpoint(30, 30);
  sb->draw_point = gfxpoint(35, 33);
  sa->active = sb->active = true;
  const std::string clean = s.bytes();
  s.g->Play(ev(GE_MOUSE_MOVE, 5, 5));
  EXPECT_TRUE(sa->drawn && sb->drawn);
  EXPECT_EQ(pt(sa->drawn_at), pt(gfxpoint(20, 24)));
  // The second sprite lies on top, blended by its alpha: (colour × 255) >> 8.
  EXPECT_EQ(s.g->GetImage()->Row(40)[40], 0xFF00FE00u);
  EXPECT_TRUE(s.g->ShownEqualsScreen());
  s.g->RemoveSprites();
  EXPECT_EQ(s.bytes(), clean);
  sa->active = false;  // an inactive sprite is not placed again
  s.g->Play(ev(GE_MOUSE_MOVE, 6, 5));
  EXPECT_FALSE(sa->drawn);
  EXPECT_TRUE(sb->drawn);
  s.g->RemoveSprites();
  EXPECT_EQ(s.bytes(), clean);
}

TEST(GuiSprites, PlaceSpriteRefusesWhatItCannotDraw) {
  tscreen s;
  gtest_grafix::made empty("sprite");
  EXPECT_EQ(s.g->PlaceSprite(1, 1, nullptr), K_FAIL);
  EXPECT_EQ(s.g->PlaceSprite(1, 1, empty.as<sprite>()), K_FAIL);  // no pixels
  EXPECT_EQ(s.g->RemoveSprite(empty.as<sprite>()), K_FAIL);
  EXPECT_EQ(s.g->MoveDragObject(1, 1), K_FAIL);  // not dragging
  EXPECT_EQ(s.g->RedrawDragObject(), K_FAIL);
  EXPECT_EQ(s.g->PopUpdateRect(nullptr), K_BADARG);
}

// A gadget whose tool tip is a 40 × 10 opaque box, shown at once.
class t_tipped : public gadget {
 public:
  bool UpdateTooltip(gui*, sprite* tip) override {
    if (tip->AllocatePixels(40, 10) != K_OK) return false;
    return tip->FillRectWith(0xFFFFFF80u, nullptr) == K_OK;
  }
};

TEST(GuiSprites, ToolTipPlacementNearTheEdges) {
  tscreen s;  // 200 × 100
  static const bool registered =
      register_class("t_tipped", "gadget", [] { return static_cast<object*>(new t_tipped()); }) != nullptr;
  ASSERT_TRUE(registered);
  ASSERT_EQ(set_pointer_by_name(s.g, "MousePointerNormal"), K_OK);
  sprite* pointer = pointer_of(s.g);
  gfxpoint hot;
  ASSERT_EQ(pointer->GetHotSpot(&hot), K_OK);
  const int32_t pw = pointer->Width(), ph = pointer->Height();
  struct row {
    const char* name;
    gfxrect gadget_rect;  // screen coordinates
    gfxpoint pointer_at;
    int32_t left, top;  // where the tip's top-left corner is expected
  };
  const int32_t below_top = std::max(10, 5 - hot.y + ph);
  const row rows[] = {
      // Right edge: the tip's right edge on the screen's; above the gadget.
      {"right", gfxrect(170, 40, 200, 60), gfxpoint(180, 50), 160, 30},
      // Top: below the union of pointer and gadget.
      {"top", gfxrect(80, 0, 120, 10), gfxpoint(90, 5), (80 + std::max(120, 90 - hot.x + pw)) / 2 - 20, below_top},
      // Left edge: at x 0.
      {"left", gfxrect(0, 40, 20, 60), gfxpoint(2, 45), 0, 30},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    gadget* t = s.root->CreateChild(s.g, "t_tipped", r.name);
    ASSERT_NE(t, nullptr);
    (void)t->SetSize(r.gadget_rect.Width(), r.gadget_rect.Height());
    (void)t->MoveTo(r.gadget_rect.left, r.gadget_rect.top);
    const std::string clean = s.bytes();
    s.g->Play(ev(GE_MOUSE_MOVE, r.pointer_at.x, r.pointer_at.y));
    ASSERT_EQ(s.g->GetGadgetUnderMouse(), t);
    EXPECT_TRUE(s.g->IsToolTipShown());
    auto* tip = dynamic_cast<sprite*>(s.g->GetMember("ToolTip"));
    ASSERT_TRUE(tip && tip->drawn);
    EXPECT_EQ(pt(tip->drawn_at), pt(gfxpoint(r.left, r.top)));
    EXPECT_EQ(s.g->GetImage()->Row(r.top + 5)[r.left + 35], 0xFFFEFE7Fu);  // blended by alpha 255
    EXPECT_TRUE(s.g->ShownEqualsScreen());
    EXPECT_NE(s.g->WriteShownPng("grafix", std::string("gui_tooltip_") + r.name + ".png"), "");
    s.g->RemoveSprites();
    EXPECT_FALSE(s.g->IsToolTipShown());
    EXPECT_EQ(s.bytes(), clean);
    (void)s.root->RemoveChild(t);
    s.g->ClearHoverList();
  }
}

// The sum of absolute channel differences of two images over a box.
int64_t box_difference(bitmap* a, bitmap* b, const gfxrect& box) {
  int64_t sum = 0;
  for (int32_t y = box.top; y < box.bottom; y++)
    for (int32_t x = box.left; x < box.right; x++) {
      const argb p = a->GetImage()->Row(y)[x], q = b->GetImage()->Row(y)[x];
      for (int shift : {0, 8, 16}) sum += std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF));
    }
  return sum;
}

TEST(GuiSprites, ThePrintKeySavesAJpegOfTheScreenWithItsPointer) {
  tscreen s;
  const std::string home = qx7test::output_dir("grafix") + "/screenshot_home";
  std::error_code ec;
  std::filesystem::create_directories(home, ec);
  ASSERT_FALSE(ec) << home;
  (void)std::remove((home + "/screenshot.jpg").c_str());
  qx7test::env_guard env;
  env.set("HOME", home.c_str());
  env.set("XDG_CONFIG_HOME", (home + "/.config").c_str());
  ASSERT_EQ(set_pointer_by_name(s.g, "MousePointerNormal"), K_OK);
  s.g->Play(ev(GE_MOUSE_MOVE, 100, 50));
  const std::string on_screen = s.bytes();
  (void)s.joined();
  s.g->Play(ev(GE_KEYBOARD, 100, 50, GE_KB_PRINT));
  EXPECT_EQ(s.joined(), "");  // taken by the screen, not by a gadget
  EXPECT_EQ(s.bytes(), on_screen);
  const std::string path = home + "/screenshot.jpg";
  if (qx7test::have_tool("identify")) {
    std::string out;
    ASSERT_EQ(qx7test::run_tool({"identify", "-format", "%m %wx%h", path}, &out), 0);
    EXPECT_EQ(out, "JPEG 200x100");
  }
  gtest_grafix::made_bitmap with_pointer(1, 1), without_pointer(1, 1);
  ASSERT_EQ(with_pointer.get()->Load(path.c_str(), nullptr), K_OK);
  EXPECT_EQ(with_pointer.get()->Width(), 200);
  EXPECT_EQ(with_pointer.get()->Height(), 100);
  s.g->RemoveSprites();
  s.g->ShowMousePointer(false);
  s.g->PlaceSprites();
  s.g->Play(ev(GE_KEYBOARD, 100, 50, GE_KB_PRINT));  // a later screenshot replaces the file
  ASSERT_EQ(without_pointer.get()->Load(path.c_str(), nullptr), K_OK);
  const int64_t at_pointer = box_difference(with_pointer.get(), without_pointer.get(), gfxrect(100, 50, 116, 66));
  const int64_t elsewhere = box_difference(with_pointer.get(), without_pointer.get(), gfxrect(20, 20, 36, 36));
  EXPECT_GT(at_pointer, 4 * elsewhere + 2000) << at_pointer << " against " << elsewhere;
}

TEST(GuiUpdateRects, PresentCopiesOnlyTheQueuedRectanglesClippedToTheScreen) {
  tscreen s;
  const argb before = s.g->Shown().Row(50)[50];
  s.g->GetImage()->Row(50)[50] = 0xFF123456u;  // written past the dirty rectangle
  s.g->GetImage()->Row(95)[0] = 0xFF654321u;
  const gfxrect empty(10, 10, 10, 20), partly_off(-10, 90, 30, 130);
  EXPECT_EQ(s.g->QueueUpdateRect(&empty), K_BADARG);
  EXPECT_EQ(s.g->QueueUpdateRect(&partly_off), K_OK);
  EXPECT_EQ(s.g->Present(), 1);
  gfxrect out;
  EXPECT_EQ(s.g->PopUpdateRect(&out), K_EMPTY);
  EXPECT_EQ(s.g->Shown().Row(95)[0], 0xFF654321u);
  EXPECT_EQ(s.g->Shown().Row(50)[50], before);  // not queued, not shown
  const gfxrect dot(50, 50, 51, 51);
  EXPECT_EQ(s.g->QueueUpdateRect(&dot), K_OK);
  EXPECT_EQ(s.g->Present(), 1);
  EXPECT_TRUE(s.g->ShownEqualsScreen());
}

}  // namespace
