// Closing the program's real window with changes that are not saved, under a private Xvfb with each
// back-end: the window manager's close brings a question over the dimmed editor instead of ending the
// program; Cancel leaves the editor as it was, Save writes the project and ends the program with its
// normal status, Discard ends it and leaves the file as it was. The question shows what the test
// back-end's shows for the same project (its answers are only clicked in the window: on the test
// back-end an answer that closes would stop this process's kernel).
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "kernel/klist.h"
#include "plugin/grafix/widgets/i_prompt.h"
#include "plugin/mmeditor/tests/editor_window_fixture.h"

namespace {

using namespace std::chrono_literals;
using gtest_testgui::ev;
using tltest::timeline_app;

class CloseQuestionWindow : public edwin::editor_window {
 protected:
  CloseQuestionWindow() : editor_window("mmeditor_close_question_window", {"import", "ffmpeg"}) {}

  // The window manager's close: the program asks instead of ending, and the question shows what the
  // test back-end's shows (which is put there the same way). The question, or null.
  prompt* CloseAsks(timeline_app& ref, qx7test::program& p, const std::string& step) {
    if (HasFatalFailure()) return nullptr;
    EXPECT_TRUE(qx7test::send_delete_window(display_, window_));
    {
      scopedlock lock(&ref.g->GuiLock());
      EXPECT_TRUE(ref.app->HoldClose(ref.g));
    }
    ref.Settle();
    prompt* question = ref.app->GetQuestion();
    EXPECT_NE(question, nullptr);
    if (!question) return nullptr;
    EXPECT_TRUE(Shows(ref, ref.editor(), step)) << p.Output();
    EXPECT_LT(p.Wait(0s), 0) << "the program ended without asking";
    SaveWindow(step);
    return question;
  }
};

TEST_P(CloseQuestionWindow, ClosingWithUnsavedChangesAsksAndCancelSaveAndDiscardDoWhatTheySay) {
  const std::string home = FreshHome();
  const std::string project = home + "/Documents/clip.qx7";
  {
    timeline_app ref(edwin::kWidth, edwin::kHeight);
    std::unique_ptr<qx7test::program> program = StartWithAClip(ref, home);
    ASSERT_NE(program, nullptr);
    qx7test::program& p = *program;
    ASSERT_TRUE(Shows(ref, ref.editor(), "started")) << p.Output();
    ASSERT_FALSE(ref.editor()->HasUnsavedChanges());
    ASSERT_NO_FATAL_FAILURE(RemoveTheClip(ref));
    ASSERT_TRUE(Shows(ref, ref.editor(), "removed")) << p.Output();

    // Cancel: the question goes, the editor is as it was, and the program goes on.
    prompt* question = CloseAsks(ref, p, "asked");
    ASSERT_NE(question, nullptr);
    Click(ref, ref.app->GetAnswer("cancel"));
    EXPECT_EQ(ref.app->GetQuestion(), nullptr);
    EXPECT_TRUE(Shows(ref, ref.editor(), "cancelled")) << p.Output();
    EXPECT_LT(p.Wait(0s), 0) << "the program ended after cancel";
    EXPECT_EQ(SavedClips(project), 1);

    // Save: the project is written without the clip, and the program ends as a close ends it.
    question = CloseAsks(ref, p, "asked_again");
    ASSERT_NE(question, nullptr);
    ClickInWindow(ref.app->GetAnswer("save"));
    EXPECT_EQ(p.Wait(qx7test::hang_guard()), IsGuiwin() ? 0 : 255) << p.Output();
    EXPECT_EQ(SavedClips(project), 0);
    window_ = 0;
    running_ = nullptr;
  }
  {
    // Discard: the program ends and the file stays as it was (the clip is put back into it first).
    timeline_app ref(edwin::kWidth, edwin::kHeight);
    std::unique_ptr<qx7test::program> program = StartWithAClip(ref, home);
    ASSERT_NE(program, nullptr);
    qx7test::program& p = *program;
    ASSERT_EQ(SavedClips(project), 1);
    ASSERT_TRUE(Shows(ref, ref.editor(), "restarted")) << p.Output();
    ASSERT_NO_FATAL_FAILURE(RemoveTheClip(ref));
    ASSERT_NE(CloseAsks(ref, p, "asked_to_discard"), nullptr);
    ClickInWindow(ref.app->GetAnswer("discard"));
    EXPECT_EQ(p.Wait(qx7test::hang_guard()), IsGuiwin() ? 0 : 255) << p.Output();
    EXPECT_EQ(SavedClips(project), 1);
    window_ = 0;
    running_ = nullptr;
    // The test back-end's question is taken down without closing anything.
    scopedlock lock(&ref.g->GuiLock());
    ref.app->Input(ref.app->GetAnswer("cancel"));
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, CloseQuestionWindow, ::testing::Values("guiwin", "guifltk"), edwin::backend_name);

}  // namespace
