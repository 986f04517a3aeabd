// A running screen ended by the close event: the window state saved before, then the screen stopped in
// order and the kernel told to stop; the program then leaves by its normal path. (Its own program: the
// kernel's stop flag stays set for the rest of the process.)
#include <thread>

#include "kernel/kernel.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/grafix/views/i_guiapp.h"
#include "sos/ktext/kpoll.h"

namespace {

using gtest_testgui::ev;
using namespace std::chrono_literals;

TEST(GuiCloseRun, ATypeSevenEventEndsARunningScreenInOrder) {
  gtest_testgui::register_classes();
  ASSERT_NE(register_class("t_app_close", "guiapp", create_guiapp), nullptr);
  a_ref screen(A_REF_HERE), made(A_REF_HERE);
  ASSERT_EQ(screen.Construct("testgui", "screen", 0, A_REF_HERE), K_OK);
  ASSERT_EQ(made.Construct("t_app_close", "t_app_close", 0, A_REF_HERE), K_OK);
  auto* g = dynamic_cast<testgui*>(screen.member);
  auto* app = dynamic_cast<guiapp*>(made.member);
  ASSERT_TRUE(g && app);
  ASSERT_EQ(app->WritePreferenceInt("maximized", 0), K_OK);
  ASSERT_EQ(app->WritePreferenceInt("minimized", 0), K_OK);
  auto* kid = dynamic_cast<gtest_testgui::t_rec*>(app->CreateChild(nullptr, "t_rec", "kid"));
  ASSERT_NE(kid, nullptr);
  (void)kid->SetSize(20, 20);
  ASSERT_EQ(g->SetMember("GUIApp", app), K_OK);

  const int32_t result = gtest_testgui::run_with_first_event(g, ev(GE_UI_DIMS, 60, 40));
  ASSERT_EQ(result, K_OK);
  ASSERT_TRUE(g->IsRunning());

  g->NoteWindowState(true, false);
  g->Play({ev(GE_TICK, 0, 0), ev(GE_MOUSE_MOVE, 5, 5)});
  // The tick reaches the tree through the application, the move the gadget under the pointer.
  EXPECT_EQ(kid->own_log, (std::vector<std::string>{"kid:T", "kid:E1:0@5,5"}));
  int32_t saved = -1;
  EXPECT_EQ(app->ReadPreferenceInt("maximized", &saved), K_OK);
  EXPECT_EQ(saved, 1);

  g->Play(ev(GE_CLOSE, 0, 0));
  EXPECT_EQ(g->closed.load(), 1);
  EXPECT_TRUE(g->IsStopping());
  EXPECT_EQ(g->GetApplication(), nullptr);
  EXPECT_EQ(app->GetGui(), nullptr) << "the application has left the screen";
  ASSERT_NE(get_kernel(), nullptr);
  EXPECT_TRUE(get_kernel()->IsStopping());
  EXPECT_FALSE(g->IsRunning());  // the window loop ends on this

  // Events still coming only take the sprites off and on; the saved state stays.
  g->NoteWindowState(false, false);
  g->Play({ev(GE_MOUSE_MOVE, 6, 6), ev(GE_TICK, 0, 0), ev(GE_CLOSE, 0, 0)});
  EXPECT_EQ(kid->own_log.size(), 2u);
  EXPECT_EQ(app->ReadPreferenceInt("maximized", &saved), K_OK);
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(g->closed.load(), 2);  // a second close stops again, harmlessly
  (void)app->WritePreferenceInt("maximized", 0);
}

}  // namespace
