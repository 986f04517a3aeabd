// The image viewer and the wave player on the test back-end: the content filling the screen, the about
// page, the program colours and button pictures, the file argument.
#include <gtest/gtest.h>

#include <string>

#include "kernel/a_class.h"
#include "kernel/k_options.h"
#include "kernel/kitem.h"
#include "kernel/klist.h"
#include "kernel/knamedlist.h"
#include "kernel/kresult.h"
#include "kernel/kstring.h"
#include "plugin/grafix/i_bitmap.h"
#include "plugin/grafix/i_gui.h"
#include "plugin/grafix/i_sprite.h"
#include "plugin/grafix/i_vekout.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/shells/i_shells.h"
#include "plugin/showaudio/tests/showaudio_fixture.h"
#include "tests/support/testsupport.h"

namespace {

void setup() {
  satest::setup();
  static const bool done = register_durmela_class() == K_OK;
  ASSERT_TRUE(done);
}

// A test screen of w × h whose application is a shell of the class, attached and laid out.
struct shell_screen {
  a_ref screen_ref{A_REF_HERE};
  a_ref app_ref{A_REF_HERE};
  testgui* g = nullptr;
  shellapp* app = nullptr;
  int32_t attached = -1;
  shell_screen(const char* class_name, int32_t w, int32_t h) {
    setup();
    EXPECT_EQ(screen_ref.Construct("testgui", "testgui", 0, A_REF_HERE), K_OK);
    EXPECT_EQ(app_ref.Construct(class_name, class_name, 0, A_REF_HERE), K_OK);
    g = dynamic_cast<testgui*>(screen_ref.member);
    app = dynamic_cast<shellapp*>(app_ref.member);
    if (!g || !app) return;
    EXPECT_EQ(g->AllocatePixels(w, h), K_OK);
    EXPECT_EQ(g->SetApplication(app), K_OK);
    (void)app->Resize(w, h);
    attached = app->OnAttach(g);
    (void)app->Layout(g);
  }
  ~shell_screen() {
    if (app) (void)app->RemoveAllChildren();
    if (g) {
      g->ClearHoverList();
      g->ClearRedrawList();
    }
  }
};

uint32_t color_of(gadget* part, argb* (surface::*get)(argb*)) {
  argb c = 0;
  (part->*get)(&c);
  return c;
}

TEST(Durmela, FillsTheScreenWithThePlayerAndItsAboutPage) {
  shell_screen s("durmela", 640, 400);
  ASSERT_NE(s.app, nullptr);
  ASSERT_EQ(s.attached, K_OK);
  EXPECT_STREQ(s.app->GetVersionText(), "vek Durmela v0.960-686");
  auto* player = dynamic_cast<showaudio*>(s.app->GetContent());
  ASSERT_NE(player, nullptr);
  // Exactly the screen's size, whatever the shell was before.
  int32_t w = 0, h = 0;
  ASSERT_TRUE(s.app->GetNeededWidth(s.g, &w));
  ASSERT_TRUE(s.app->GetNeededHeight(s.g, &h));
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 400);
  gfxrect r;
  (void)player->GetRect(&r);
  EXPECT_EQ(r.Width(), 640);
  EXPECT_EQ(r.Height(), 400);
  // The exit button the shell asked for, and the about box named for the player.
  EXPECT_NE(player->FindChild("Exit"), nullptr);
  gadget* about_view = nullptr;
  for (int32_t i = 0; i < player->ViewCount() && !about_view; i++)
    if (gadget* v = player->ViewAt(i); v && v->IsType("av_vekout")) about_view = v;
  ASSERT_NE(about_view, nullptr);
  auto* about = dynamic_cast<vekout*>(about_view->GetMember("VEKout"));
  ASSERT_NE(about, nullptr);
  // Its document names the product.
  klist rows;
  (void)about->FindAllOfClass(&rows, "gadget");
  bool named = false;
  for (gadget* row : kitems<gadget>(rows))
    if (row->GetText() && std::string(row->GetText()).find("vek Durmela") != std::string::npos) named = true;
  EXPECT_TRUE(named);
}

TEST(Durmela, ColoursAndPicturesOnThePlayersParts) {
  shell_screen s("durmela", 640, 400);
  ASSERT_NE(s.app, nullptr);
  gadget* player = s.app->GetContent();
  ASSERT_NE(player, nullptr);
  gadget* exit = player->FindChild("Exit");
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ(color_of(exit, &surface::GetColor), kShellColor);
  EXPECT_EQ(color_of(exit, &surface::GetBackgroundColor), kShellBackgroundColor);
  EXPECT_EQ(color_of(exit, &surface::GetHighlightColor), kShellHighlightColor);
  EXPECT_EQ(color_of(exit, &surface::GetBackgroundHighlightColor), kShellBackgroundHighlightColor);
  EXPECT_EQ(color_of(player, &surface::GetColor), kShellColor);
  gadget* timeline = player->FindChild("TimeLine");
  ASSERT_NE(timeline, nullptr);
  EXPECT_EQ(color_of(timeline, &surface::GetColor), 0x607c758bu);
  EXPECT_EQ(color_of(timeline, &surface::GetBackgroundColor), 0x607c758bu);
  // The pictures: 24 × 24 on the buttons, a toggle's second one in its own member.
  struct row {
    const char* part;
    const char* member;
  };
  for (const row& r : {row{"Exit", "BMForground"}, row{"PlayPause", "BMForground"}, row{"PlayPause", "BMForground1"},
                       row{"Stop", "BMForground1"}, row{"Dig", "BMForground1"}, row{"NextDig", "BMForground"}}) {
    gadget* part = player->FindChild(r.part);
    ASSERT_NE(part, nullptr) << r.part;
    auto* b = dynamic_cast<bitmap*>(part->GetMember(r.member));
    ASSERT_NE(b, nullptr) << r.part << " " << r.member;
    EXPECT_EQ(b->Width(), 24) << r.part << " " << r.member;
    EXPECT_EQ(b->Height(), 24) << r.part << " " << r.member;
  }
  // The pointer, with its hot spot at the tip.
  auto* pointer = dynamic_cast<sprite*>(s.app->GetMousePointer());
  ASSERT_NE(pointer, nullptr);
  EXPECT_EQ(pointer->Width(), 32);
}

TEST(Shells, FileArgumentFromArg1OrAfterTheApplicationName) {
  struct row {
    const char* arg1;  // null: not given
    const char* app;   // null: not given
    const char* file;  // null: none
  };
  const row rows[] = {
      {"/music/a.wav", "durmela", "/music/a.wav"},
      {nullptr, "durmela /music/b.wav", "/music/b.wav"},
      {"/music/c.wav", "durmela /music/d.wav", "/music/c.wav"},
      {nullptr, "durmela", nullptr},
      {nullptr, nullptr, nullptr},
  };
  knamedlist* options = option_list();
  for (const row& r : rows) {
    (void)options->RemoveName("arg1");
    (void)options->RemoveName("-app");
    if (r.arg1) (void)options->Set("arg1", r.arg1);
    if (r.app) (void)options->Set("-app", r.app);
    kstring file;
    EXPECT_EQ(shell_file_argument(&file), r.file != nullptr) << (r.app ? r.app : "-");
    if (r.file) {
      EXPECT_STREQ(file.GetText(), r.file);
    }
  }
  (void)options->RemoveName("arg1");
  (void)options->RemoveName("-app");
}

}  // namespace
