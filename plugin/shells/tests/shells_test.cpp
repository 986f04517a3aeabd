// The image viewer and the wave player on the test back-end: the content filling the screen, the about
// page, the program colours and button pictures, the file argument.
#include <gtest/gtest.h>

#include <string>

#include "kernel/a_class.h"
#include "kernel/k_options.h"
#include "kernel/kitem.h"
#include "kernel/klist.h"
#include "kernel/knamedlist.h"
#include "sos/ktext/kresult.h"
#include "kernel/kstring.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/pictures/i_showimages.h"
#include "plugin/grafix/pictures/i_vekout.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/shells/i_shells.h"
#include "plugin/shells/tests/shells_fixture.h"
#include "plugin/showaudio/tests/showaudio_fixture.h"
#include "tests/support/testsupport.h"

namespace {

using shelltest::shell_screen;

// Takes a pointer to one of the surface getters, so one helper reads each of the four colours. The
// colour comes back through the out argument; c starts at 0, which is what a getter that writes
// nothing would yield.
uint32_t color_of(gadget* part, argb* (surface::*get)(argb*)) {
  argb c = 0;
  (part->*get)(&c);
  return c;
}

TEST(Durmela, FillsTheScreenWithThePlayerAndItsAboutPage) {
  // The constructor does the whole start: it sets the application on the screen, resizes it, then
  // calls OnAttach and Layout. The checks below read a finished shell and call neither again.
  shell_screen s("durmela", 640, 400);
  ASSERT_NE(s.app, nullptr);
  // attached starts at -1 and takes the result of OnAttach, so K_OK here means that both the
  // player and its about page were made.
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
  // The content has this size because shellapp::Layout copies the shell's own rectangle to it.
  gfxrect r;
  (void)player->GetRect(&r);
  EXPECT_EQ(r.Width(), 640);
  EXPECT_EQ(r.Height(), 400);
  // The exit button the shell asked for, and the about box named for the player.
  EXPECT_NE(player->GetChildGadget("Exit"), nullptr);
  gadget* about_view = nullptr;
  // The views are searched by class, as their order is not fixed here; the loop ends at the first
  // match.
  for (int32_t i = 0; i < player->ViewCount() && !about_view; i++)
    if (gadget* v = player->ViewAt(i); v && v->IsType("av_vekout")) about_view = v;
  ASSERT_NE(about_view, nullptr);
  auto* about = dynamic_cast<vekout*>(about_view->GetMember("VEKout"));
  ASSERT_NE(about, nullptr);
  // Its document names the product.
  auto* product = dynamic_cast<stringbox*>(about->FindChild("prodnam"));
  ASSERT_NE(product, nullptr);
  kstring name;
  (void)product->GetText(&name);
  // OnAttach sets only "vek Durmela" as prodnam; the box shows it followed by the version without
  // the "-686" that GetVersionText carries.
  EXPECT_STREQ(name.GetText(), "vek Durmela v0.960");  // the name and the version it runs
}

TEST(Durmela, ColoursAndPicturesOnThePlayersParts) {
  shell_screen s("durmela", 640, 400);
  ASSERT_NE(s.app, nullptr);
  gadget* player = s.app->GetContent();
  ASSERT_NE(player, nullptr);
  gadget* exit = player->GetChildGadget("Exit");
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ(color_of(exit, &surface::GetColor), kShellColor);
  EXPECT_EQ(color_of(exit, &surface::GetBackgroundColor), kShellBackgroundColor);
  EXPECT_EQ(color_of(exit, &surface::GetHighlightColor), kShellHighlightColor);
  EXPECT_EQ(color_of(exit, &surface::GetBackgroundHighlightColor), kShellBackgroundHighlightColor);
  EXPECT_EQ(color_of(player, &surface::GetColor), kShellColor);
  gadget* timeline = player->GetChildGadget("TimeLine");
  ASSERT_NE(timeline, nullptr);
  // OnAttach colours the time line after ApplyProgramColors, which walks every gadget below the
  // content. In the other order both values would be the program colours checked above.
  EXPECT_EQ(color_of(timeline, &surface::GetColor), 0x607c758bu);
  EXPECT_EQ(color_of(timeline, &surface::GetBackgroundColor), 0x607c758bu);
  // The pictures: 24 × 24 on the buttons, a toggle's second one in its own member.
  struct row {
    const char* part;
    const char* member;
  };
  // SetPictures passes index 1 for an entry marked on, and that picture is read back from
  // BMForground1; index 0 is read from BMForground. PlayPause is listed twice to check both.
  for (const row& r : {row{"Exit", "BMForground"}, row{"PlayPause", "BMForground"}, row{"PlayPause", "BMForground1"},
                       row{"Stop", "BMForground1"}, row{"Dig", "BMForground1"}, row{"NextDig", "BMForground"}}) {
    gadget* part = player->GetChildGadget(r.part);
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

TEST(Kelvano, FillsTheScreenWithTheBrowserOpeningTheFileArgument) {
  const std::string dir = shelltest::picture_folder("shells");
  knamedlist* options = option_list();
  // Set before the shell is built, because OnAttach reads the argument inside the shell_screen
  // constructor. It is removed again before the first check that can leave the test, so that later
  // tests do not find it.
  ASSERT_EQ(options->Set("arg1", (dir + "/b.png").c_str()), K_OK);
  shell_screen s("kelvano", 640, 400);
  (void)options->RemoveName("arg1");
  ASSERT_NE(s.app, nullptr);
  ASSERT_EQ(s.attached, K_OK);
  EXPECT_STREQ(s.app->GetVersionText(), "vek Kelvano v0.960-686");
  // The shell keeps its own background because ApplyProgramColors starts at the content, not at
  // the shell; the browser further down has the program's background instead.
  EXPECT_EQ(color_of(s.app, &surface::GetBackgroundColor), 0xffe0e0e0u);
  auto* browser = dynamic_cast<showimages*>(s.app->GetContent());
  ASSERT_NE(browser, nullptr);
  gfxrect r;
  (void)browser->GetRect(&r);
  EXPECT_EQ(r.Width(), 640);
  EXPECT_EQ(r.Height(), 400);
  // The folder also holds a.png, so the path of b.png shows that the argument chose the picture,
  // not the order of names.
  EXPECT_EQ(browser->GetCurrentPath(), dir + "/b.png");
  ASSERT_NE(browser->GetViewSelect(), nullptr);
  EXPECT_NE(dynamic_cast<vekout*>(browser->GetViewSelect()->FindChild("vekout")), nullptr);
  gadget* exit = browser->GetChildGadget("Exit");
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ(color_of(exit, &surface::GetColor), kShellColor);
  EXPECT_EQ(color_of(browser, &surface::GetBackgroundColor), kShellBackgroundColor);
  // The parts with a single picture; the toggles PlayPause and Dig are left out.
  for (const char* part : {"First", "Previous", "Counter", "Clock", "Next", "Last", "NextDig", "Exit"}) {
    gadget* p = browser->GetChildGadget(part);
    ASSERT_NE(p, nullptr) << part;
    auto* b = dynamic_cast<bitmap*>(p->GetMember("BMForground"));
    ASSERT_NE(b, nullptr) << part;
    EXPECT_EQ(b->Width(), 24) << part;
  }
}

TEST(Shells, FileArgumentFromArg1OrAfterTheApplicationName) {
  struct row {
    const char* arg1;  // null: not given
    const char* app;   // null: not given
    const char* file;  // null: none
  };
  // In the second row the first space of "durmela /music/b.wav" is at index 7, so the file is the
  // text from index 8. In the third row arg1 wins over -app. The fourth has no space and the fifth
  // no option, so both give false.
  const row rows[] = {
      {"/music/a.wav", "durmela", "/music/a.wav"},
      {nullptr, "durmela /music/b.wav", "/music/b.wav"},
      {"/music/c.wav", "durmela /music/d.wav", "/music/c.wav"},
      {nullptr, "durmela", nullptr},
      {nullptr, nullptr, nullptr},
  };
  knamedlist* options = option_list();
  // Both options are cleared before each row: otherwise the second row would still find
  // /music/a.wav from the first.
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
