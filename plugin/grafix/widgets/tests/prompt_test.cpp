// Prompt: the parts and the default "Ok", the row's equal shares, a hidden button's blank share, and a
// row without a needed height.
#include <gtest/gtest.h>

#include <string>

#include "kernel/kresult.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/grafix/widgets/i_prompt.h"

namespace {

using gtest_testgui::placed;
using gtest_testgui::tscreen;

// A prompt of w × h on a test screen, its buttons added before it joins the screen.
struct prompt_screen : tscreen {
  gtest_grafix::made made{"prompt"};
  prompt* p = nullptr;
  prompt_screen() : tscreen(200, 100) { p = made.as<prompt>(); }
  int32_t attach(int32_t w, int32_t h) {
    const int32_t r = root->AddChild(g, p, "prompt");
    (void)p->SetSize(w, h);
    return r;
  }
};

TEST(Prompt, WithoutButtonsOffersOneOk) {
  prompt_screen s;
  ASSERT_EQ(s.attach(100, 60), K_OK);
  ASSERT_NE(s.p->GetButtonRow(), nullptr);
  ASSERT_NE(s.p->GetMessageArea(), nullptr);
  EXPECT_STREQ(s.p->GetButtonRow()->GetText(), "button");
  EXPECT_STREQ(s.p->GetButtonRow()->GetStyleName(), "bmp_butts");
  EXPECT_STREQ(s.p->GetMessageArea()->GetText(), "gadget");
  EXPECT_STREQ(s.p->GetMessageArea()->GetStyleName(), "bmp_more");
  gadget* ok = s.p->GetButtonRow()->FindChild("Ok");
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(ok->IsType("button"));
  EXPECT_STREQ(ok->GetCaption(), "Ok");
  EXPECT_STREQ(ok->GetStyleName(), "pmt_but_Ok");
  // Content added to the prompt lands in the message area.
  gadget* text = s.p->CreateChild(s.g, "gadget", "text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetParentGadget(), s.p->GetMessageArea());
  // Detaching forgets the parts; the next attach builds them anew.
  ASSERT_EQ(s.root->RemoveChild(s.p), K_OK);
  EXPECT_EQ(s.p->GetButtonRow(), nullptr);
  EXPECT_EQ(s.p->Layout(s.g), K_FAIL);
  ASSERT_EQ(s.attach(100, 60), K_OK);
  EXPECT_NE(s.p->GetButtonRow()->FindChild("Ok"), nullptr);
}

TEST(Prompt, ButtonsShareTheRowEqually) {
  struct row {
    std::vector<std::pair<const char*, const char*>> buttons;  // name, caption
    std::vector<std::string> placed;                           // each button's "l,t,r,b" in the row
  };
  const row rows[] = {
      {{{"Yes", "Yes"}, {"No", "No"}, {"Maybe", "Maybe"}}, {"0,0,33,14", "33,0,66,14", "66,0,100,14"}},
      // No caption: an empty rectangle, the left half blank.
      {{{"Cancel", ""}, {"Go", "Go"}}, {"51,0,50,14", "50,0,100,14"}},
  };
  for (const row& r : rows) {
    prompt_screen s;
    std::vector<gadget*> made;
    for (const auto& b : r.buttons) made.push_back(s.p->AddPromptButton(b.first, b.second));
    ASSERT_EQ(s.attach(100, 60), K_OK);
    ASSERT_EQ(s.p->Layout(s.g), K_OK);
    EXPECT_EQ(s.p->GetButtonRow()->FindChild("Ok"), nullptr);
    for (size_t i = 0; i < made.size(); i++) {
      ASSERT_NE(made[i], nullptr);
      EXPECT_EQ(placed(made[i]), r.placed[i]) << r.buttons[i].first;
      EXPECT_EQ(made[i]->GetAlign(), 0u);
    }
    EXPECT_EQ(placed(s.p->GetButtonRow()), "0,46,100,60");
    EXPECT_EQ(placed(s.p->GetMessageArea()), "0,0,100,46");
  }
}

TEST(Prompt, RowWithoutNeededHeightLeavesTheMessageTheWholePrompt) {
  prompt_screen s;
  ASSERT_EQ(s.attach(100, 60), K_OK);
  ASSERT_EQ(s.p->GetButtonRow()->SetFlags(FBIT_NONEEDHEIGHT, true), K_OK);
  ASSERT_EQ(s.p->Layout(s.g), K_OK);
  EXPECT_EQ(placed(s.p->GetMessageArea()), "0,0,100,60");
  gfxrect r;
  (void)s.p->GetButtonRow()->GetRect(&r);
  EXPECT_FALSE(r.IsValid());
}

}  // namespace
