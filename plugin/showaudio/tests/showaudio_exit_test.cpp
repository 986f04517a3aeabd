// The player's Exit button (shown by the wave player): the screen stops, the kernel's stop flag is set
// with exit status 0 and the workers end within a bound. Alone in its program, since it stops the
// kernel.
#include <gtest/gtest.h>

#include <chrono>

#include "kernel/kernel.h"
#include "plugin/showaudio/i_showaudio.h"
#include "plugin/showaudio/tests/showaudio_fixture.h"

namespace {

TEST(ShowAudioExit, ExitStopsTheScreenAndTheKernelWithStatusZero) {
  showaudio::showaudio_exit_button.store(true);
  satest::player_screen ps;
  ASSERT_NE(ps.p, nullptr);
  auto* exit_part = dynamic_cast<gadget*>(ps.p->GetMember("Exit"));
  ASSERT_NE(exit_part, nullptr);
  ASSERT_EQ(exit_part->GetParentGadget() != nullptr, true);  // shown in the toolbar
  get_kernel()->SetExitStatus(3);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(ps.p->Input(exit_part), exit_part);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(6));
  EXPECT_TRUE(ps.s.g->IsStopping());
  EXPECT_TRUE(get_kernel()->IsStopping());
  EXPECT_EQ(get_kernel()->ExitStatus(), 0);
  EXPECT_EQ(ps.p->ThreadCount(), 0);
  showaudio::showaudio_exit_button.store(false);
}

}  // namespace
