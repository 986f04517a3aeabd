// The setup application: its bands, the painted background, the band layout in the window, and the
// version text.
#include <gtest/gtest.h>

#include <string>

#include "kernel/kresult.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/grafix/views/i_setup.h"
#include "plugin/grafix/widgets/i_canvas.h"

namespace {

using gtest_testgui::placed;

// A test screen of w × h with a setup as its application, attached.
struct setup_screen {
  // Both objects are owned here and the raw pointers below only borrow them. Members are destroyed
  // in reverse order, so the application's reference goes before the screen's.
  a_ref screen_ref{A_REF_HERE};
  a_ref app_ref{A_REF_HERE};
  testgui* g = nullptr;
  setup* app = nullptr;
  // Stays -1 when either object could not be made, so a test that compares it with K_OK stops
  // before using a null pointer.
  int32_t attached = -1;
  setup_screen(int32_t w, int32_t h) {
    gtest_testgui::register_classes();
    EXPECT_EQ(screen_ref.Construct("testgui", "testgui", 0, A_REF_HERE), K_OK);
    EXPECT_EQ(app_ref.Construct("setup", "setup", 0, A_REF_HERE), K_OK);
    g = dynamic_cast<testgui*>(screen_ref.member);
    app = dynamic_cast<setup*>(app_ref.member);
    if (!g || !app) return;
    EXPECT_EQ(g->AllocatePixels(w, h), K_OK);
    EXPECT_EQ(g->SetApplication(app), K_OK);
    (void)app->Resize(w, h);
    attached = app->OnAttach(g);
  }
  ~setup_screen() {
    // Runs before the references above are destroyed, so the children go while the screen and the
    // application both still exist.
    if (app) (void)app->RemoveAllChildren();
  }
  gadget* band(const char* name) { return app->GetChildGadget(name); }
};

TEST(Setup, BuildsItsBandsAndPaintsTheBackground) {
  setup_screen s(800, 600);
  ASSERT_NE(s.app, nullptr);
  ASSERT_EQ(s.attached, K_OK);
  struct row {
    const char* name;
    const char* parent;
  };
  // The parent "setup" stands for the application itself, which is compared directly; any other
  // parent name is looked up as a band.
  const row rows[] = {{"TopRow", "setup"},         {"MiddleRow", "setup"}, {"LeftMiddle", "MiddleRow"},
                      {"Canvas", "MiddleRow"},     {"RightMiddle", "MiddleRow"}, {"BottomRow", "setup"}};
  for (const row& r : rows) {
    gadget* b = s.band(r.name);
    ASSERT_NE(b, nullptr) << r.name;
    EXPECT_STREQ(b->GetStyleName(), r.name);
    gadget* parent = std::string(r.parent) == "setup" ? s.app : s.band(r.parent);
    EXPECT_EQ(b->GetParentGadget(), parent) << r.name;
  }
  EXPECT_TRUE(s.band("Canvas")->IsType("canvas"));
  EXPECT_TRUE(s.band("TopRow")->TestFlags(FBIT_ROW));
  EXPECT_TRUE(s.band("LeftMiddle")->TestFlags(FBIT_COLUMN));
  EXPECT_FALSE(s.band("TopRow")->HasBorder());
  EXPECT_TRUE(s.app->TestFlags(FBIT_COLUMN));
  // Order in the middle row: left, canvas, right.
  klist middle;
  (void)s.band("MiddleRow")->ListChildGadgets(&middle);
  ASSERT_EQ(middle.GetCount(), 3);
  EXPECT_STREQ(kitem<gadget>(middle.Items()[1])->GetText(), "Canvas");

  bitmap& bg = s.app->Background();
  ASSERT_EQ(bg.Width(), 320);
  ASSERT_EQ(bg.Height(), 200);
  EXPECT_EQ(bg.GetImage()->Row(0)[0], 0xFFFFFFFFu);        // the white fill
  EXPECT_NE(bg.GetImage()->Row(40)[60], 0xFFFFFFFFu);      // pattern 14's first square
  int32_t h = 0, w = 0;
  ASSERT_TRUE(s.app->GetNeededHeight(s.g, &h));
  ASSERT_TRUE(s.app->GetNeededWidth(s.g, &w));
  // The needed size is the 800 by 600 given by the fixture, not the 320 by 200 of the background
  // bitmap.
  EXPECT_EQ(h, 600);
  EXPECT_EQ(w, 800);
}

TEST(Setup, ColumnsAreCutFromTheLeftAndTheCanvasTakesTheRest) {
  setup_screen s(800, 600);
  ASSERT_EQ(s.attached, K_OK);
  // Only the x of each column is set, so the heights expected below come from the layout: 600 less
  // the 30 of the strip leaves 570 for the middle row.
  s.band("LeftMiddle")->FixedSize().x = 100;
  s.band("RightMiddle")->FixedSize().x = 50;
  gadget* strip = s.band("BottomRow")->CreateChild(s.g, "gadget", "strip");
  ASSERT_NE(strip, nullptr);
  // The bottom row has no fixed size set here; its 30 pixels of height come from this child, while
  // its width is still the full 800.
  strip->FixedSize() = intpoint(10, 30);
  (void)s.app->Layout(s.g);
  EXPECT_EQ(placed(s.band("LeftMiddle")), "0,0,100,570");
  // The right column starts at 100, where the left one ends, although the canvas stands between
  // them in the child list. The canvas then gets 150 to 800.
  EXPECT_EQ(placed(s.band("RightMiddle")), "100,0,150,570");
  EXPECT_EQ(placed(s.band("Canvas")), "150,0,800,570");
  EXPECT_EQ(placed(s.band("MiddleRow")), "0,0,800,570");
  EXPECT_EQ(placed(s.band("BottomRow")), "0,570,800,600");
  // The top row needs nothing: an empty rectangle.
  gfxrect r;
  (void)s.band("TopRow")->GetRect(&r);
  EXPECT_FALSE(r.IsValid());
}

TEST(Setup, VersionTextAndAMissingBand) {
  setup_screen s(320, 240);
  EXPECT_STREQ(s.app->GetVersionText(), "vek setup v0.960-686");
  ASSERT_EQ(s.app->SetVersionText(""), K_OK);
  EXPECT_STREQ(s.app->GetVersionText(), "vek setup v0.960");
  // A band member that is gone stops the attach; the bands before it stay.
  a_ref* right = s.app->FindMember("RightMiddle");
  ASSERT_NE(right, nullptr);
  (void)right->Release();
  ASSERT_EQ(s.band("RightMiddle"), nullptr);
  // This is a second attach on the same application; the fixture's constructor already ran one
  // while the band member was still there.
  EXPECT_EQ(s.app->OnAttach(s.g), K_FAIL);
  EXPECT_NE(s.band("MiddleRow")->FindChild("Canvas"), nullptr);
  EXPECT_EQ(s.band("MiddleRow")->FindChild("RightMiddle"), nullptr);
}

}  // namespace
