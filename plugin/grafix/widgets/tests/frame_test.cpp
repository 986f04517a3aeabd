// The frame gadget: one content inside a border, children routed into it, the bevel.
#include <gtest/gtest.h>

#include "kernel/a_class.h"
#include "kernel/i_array.h"
#include "kernel/kresult.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/tests/grafix_fixture.h"
#include "plugin/grafix/widgets/i_frame.h"

namespace {

using gtest_grafix::made;

// A gui with 200 by 100 pixels of its own, so frames can be drawn and their pixels read back.
struct screen {
  made g{"gui"};
  screen() { EXPECT_EQ(get()->AllocatePixels(200, 100), K_OK); }
  gui* get() { return g.as<gui>(); }
};

// A frame made by the class factory and attached: it has its content.
struct attached_frame {
  // Declared before the frame, so the screen outlives the frame's handle when the members are
  // destroyed in reverse order.
  screen s;
  made f{"frame"};
  attached_frame() {
    EXPECT_EQ(s.get()->AppendChild(get()), K_OK);
    // Attaching is the step that creates the content: the factory test below finds none on a frame
    // that was made but not attached.
    EXPECT_EQ(get()->OnAttach(s.get()), K_OK);
  }
  frame* get() { return f.as<frame>(); }
};

// Gives -1 when the gadget has no children array at all, which keeps that case apart from an array
// that is empty.
int32_t children_of(gadget* g) {
  array* a = g->ChildrenArray();
  return a ? a->Elements().GetCount() : -1;
}

TEST(Frame, TheFactoryMakesATopLeftFrameWithoutBorder) {
  made f("frame");
  frame* fr = f.as<frame>();
  ASSERT_NE(fr, nullptr);
  EXPECT_EQ(fr->GetAlign(), 17u);
  EXPECT_EQ(fr->GetBorderWidth(), 0);
  EXPECT_EQ(fr->GetContent(), nullptr);
  // Without content there is nothing to size, draw or lay out, and children go into the frame itself.
  int32_t w = 0;
  EXPECT_FALSE(fr->GetNeededWidth(nullptr, &w));
  EXPECT_FALSE(fr->GetNeededHeight(nullptr, &w));
  EXPECT_EQ(fr->Draw(nullptr), K_FAIL);
  EXPECT_EQ(fr->Layout(nullptr), K_FAIL);
  EXPECT_EQ(fr->GetChildContainer(), fr);
}

TEST(Frame, NeedsItsContentAndTwiceTheBorder) {
  attached_frame a;
  frame* fr = a.get();
  gadget* content = fr->GetContent();
  ASSERT_NE(content, nullptr);
  EXPECT_STREQ(content->GetClass()->GetName(), "gadget");
  EXPECT_EQ(fr->GetFlagWord() & FBIT_SIZE_MASK, 0x280u);
  EXPECT_EQ(content->GetFlagWord() & FBIT_SIZE_MASK, 0x280u);
  fr->SetBorderWidth(2);
  content->FixedSize().x = 40;
  content->FixedSize().y = 20;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(fr->GetNeededWidth(a.s.get(), &w));
  ASSERT_TRUE(fr->GetNeededHeight(a.s.get(), &h));
  // The border counts on both sides: 40 + 2 * 2 = 44 wide and 20 + 2 * 2 = 24 high.
  EXPECT_EQ(w, 44);
  EXPECT_EQ(h, 24);
  (void)fr->SetSize(100, 50);
  EXPECT_EQ(fr->Layout(a.s.get()), K_OK);
  gfxrect r;
  gfxpoint p;
  (void)content->GetRect(&r);
  (void)content->GetPosition(&p);
  // The rectangle is built from the content's position and its size, which places it within the
  // frame. A border of 2 in a frame of 100 by 50 leaves 2,2 to 98,48, so the content is stretched
  // beyond its fixed 40 by 20.
  EXPECT_EQ(gfxrect(p.x, p.y, p.x + r.Width(), p.y + r.Height()), gfxrect(2, 2, 98, 48));
}

TEST(Frame, AFactoryFrameIsFilledByItsContent) {
  attached_frame a;
  frame* fr = a.get();
  (void)fr->SetSize(100, 50);
  ASSERT_EQ(fr->Layout(a.s.get()), K_OK);
  gfxrect r;
  gfxpoint p;
  (void)fr->GetContent()->GetRect(&r);
  (void)fr->GetContent()->GetPosition(&p);
  // A factory frame has a border of 0, so nothing is taken off and the content covers the whole
  // 100 by 50.
  EXPECT_EQ(gfxrect(p.x, p.y, p.x + r.Width(), p.y + r.Height()), gfxrect(0, 0, 100, 50));
}

TEST(Frame, ChildrenGoIntoTheContentAndCreateChildReplacesIt) {
  attached_frame a;
  frame* fr = a.get();
  gadget* content = fr->GetContent();
  made child("gadget");
  // AddChild passes the gadget on to the content and keeps the content in place, whereas
  // CreateChild further down puts a new content in its place.
  ASSERT_EQ(fr->AddChild(a.s.get(), child.as<gadget>(), "b"), K_OK);
  EXPECT_EQ(content->FindChild("b"), child.as<gadget>());
  EXPECT_EQ(fr->FindChild("b"), child.as<gadget>());  // found through the content
  EXPECT_EQ(children_of(fr), 1);                      // the frame itself holds only the content
  EXPECT_EQ(children_of(content), 1);

  // The new "hole" becomes the content itself rather than a child of it. The frame still holds one
  // child, and "b" can no longer be found because it belonged to the content that was replaced.
  gadget* replaced = fr->CreateChild(a.s.get(), "hole", "h");
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(fr->GetContent(), replaced);
  EXPECT_EQ(children_of(fr), 1);
  EXPECT_STREQ(replaced->GetClass()->GetName(), "hole");
  EXPECT_EQ(fr->FindChild("b"), nullptr);
  // Detaching undoes what attaching did: the frame drops its content and is left with no children.
  EXPECT_EQ(fr->OnDetach(a.s.get()), K_OK);
  EXPECT_EQ(fr->GetContent(), nullptr);
  EXPECT_EQ(children_of(fr), 0);
}

TEST(Frame, TheBevelIsDrawnInTheBackgroundColourAndTheColoursComeBack) {
  // Each style gets a new screen and frame, so no pixels of the raised bevel are left when the
  // sunken one is checked.
  for (const uint32_t style : {FBIT_BG_RAISED, FBIT_BG_SUNKEN}) {
    attached_frame a;
    frame* fr = a.get();
    fr->SetBorderWidth(3);
    (void)fr->SetBorderStyle(style);
    (void)fr->SetColor(0xFF0000FF);
    (void)fr->SetBackgroundColor(0xFF808080);
    (void)fr->SetDrawMode(DRAWMODE_BLEND);
    (void)fr->SetSize(40, 30);
    ASSERT_EQ(fr->Layout(a.s.get()), K_OK);
    (void)fr->GetContent()->SetBorderStyle(FBIT_BG_NONE);
    ASSERT_EQ(fr->Draw(a.s.get()), K_OK);
    argb fg = 0;
    (void)fr->GetColor(&fg);
    // Draw must leave the caller's settings as they were: the foreground colour and the blend mode
    // set above are read back after drawing.
    EXPECT_EQ(fg, 0xFF0000FFu);
    EXPECT_EQ(fr->GetDrawMode(), DRAWMODE_BLEND);
    const pixelimage* img = a.s.get()->GetImage();
    // With a border of 3, row 0 lies within the top bevel, while column 20 of row 15 is the middle
    // of the 40 by 30 frame, well clear of the border.
    const argb edge = img->Row(0)[10], inner = img->Row(15)[20];
    EXPECT_NE(edge, inner) << style;  // a bevel of three pixels at the edge
    // Only the lowest colour channel is compared, with a tolerance of one step for rounding in the
    // blend.
    EXPECT_NEAR(static_cast<int>(inner & 0xFF), 0x80, 1) << style;  // the background, blended opaque
    // No trace of the foreground colour: the bevel is a tint of the background colour.
    for (int y = 0; y < 30; y++)
      for (int x = 0; x < 40; x++) ASSERT_NE(img->Row(y)[x] & 0xFFFFFF, 0x0000FFu) << x << "," << y;
  }
}

TEST(Frame, ASecondRegistrationChangesNothing) {
  gtest_grafix::setup();
  a_class* before = find_class("frame");
  ASSERT_NE(before, nullptr);
  // The count is taken before the second registration, to show that the repeated call reports
  // success without replacing the class or leaving an extra reference on it.
  const int32_t uses = before->GetRefCount();
  EXPECT_EQ(register_frame_class(), K_OK);
  EXPECT_EQ(find_class("frame"), before);
  EXPECT_EQ(before->GetRefCount(), uses);
  EXPECT_STREQ(before->GetParent()->GetName(), "gadget");
  ASSERT_NE(find_class("hole"), nullptr);
  EXPECT_STREQ(find_class("hole")->GetParent()->GetName(), "gadget");
}

}  // namespace
