// The close event stops the screen and sets the kernel's stop flag; it does not end the process. (Its
// own program: the kernel's stop flag stays set for the rest of the process.)
#include "kernel/kernel.h"
#include "plugin/grafix/tests/testgui_fixture.h"

namespace {

using gtest_testgui::ev;
using gtest_testgui::tscreen;

TEST(GuiClose, TheCloseEventStopsTheScreenAndTheKernelAndLaterEventsReachNoGadget) {
  tscreen s;
  ASSERT_EQ(set_pointer_by_name(s.g, "MousePointerNormal"), K_OK);
  s.g->Play(ev(GE_MOUSE_MOVE, 10, 10));
  ASSERT_TRUE(s.g->IsRunning());
  (void)s.joined();
  s.g->Play(ev(GE_CLOSE, 0, 0));
  EXPECT_TRUE(s.g->IsStopping());
  EXPECT_FALSE(s.g->IsRunning());
  ASSERT_NE(get_kernel(), nullptr);
  EXPECT_TRUE(get_kernel()->IsStopping());
  EXPECT_EQ(s.g->GetApplication(), nullptr);
  s.g->Play({ev(GE_MOUSE_MOVE, 20, 20), ev(GE_ASCII_CHAR, 20, 20, 'x')});
  EXPECT_EQ(s.joined(), "");
  EXPECT_TRUE(s.g->ShownEqualsScreen());  // the pointer still comes off and goes back on
}

}  // namespace
