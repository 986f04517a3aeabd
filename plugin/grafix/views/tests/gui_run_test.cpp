// Running a screen: what Run answers (members, a window that fails at once or later, no first event),
// the first event ending its wait, the window state kept in the application's preferences, the script
// methods, and the media modules' one call on the first tick.
#include <chrono>
#include <thread>

#include "kernel/a_classmember.h"
#include "kernel/k_process.h"
#include "kernel/kernel.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/grafix/views/i_guiapp.h"
#include "sos/ktext/kpoll.h"
#include "sos/vekpix/media/mmstreamio.h"

namespace {

using gtest_testgui::ev;
using namespace std::chrono_literals;

// A media module that counts the window thread's start.
struct counting_module : mmstreamio {
  // Atomic, so a test can read the count even if the tick that raises it runs on another thread.
  std::atomic<int> starts{0};
  void OnThreadStart() override { starts++; }
};
// Built on first use, so the static initializer below can already call it, and never deleted, so
// the registered pointer stays good until the process ends.
counting_module& the_module() {
  static counting_module& m = *new counting_module();
  return m;
}
// Listed before any test runs, so that whichever test ticks first makes the one call.
const bool module_listed = register_media_module(&the_module()) == VX_OK;

// A fresh screen for one run. The reference holds the screen and g is only a plain pointer to it,
// so g must not be used after the struct is gone.
struct run_screen {
  a_ref ref{A_REF_HERE};
  testgui* g = nullptr;
  // Classes are registered first because Construct finds them by name. A given app_class is put
  // into GUIApp here, before Run, which attaches whatever application it finds there.
  explicit run_screen(const char* app_class = nullptr) {
    gtest_testgui::register_classes();
    EXPECT_EQ(ref.Construct("testgui", "screen", 0, A_REF_HERE), K_OK);
    g = dynamic_cast<testgui*>(ref.member);
    if (app_class) {
      a_ref made(A_REF_HERE);
      EXPECT_EQ(made.Construct(app_class, app_class, 0, A_REF_HERE), K_OK);
      EXPECT_EQ(g->SetMember("GUIApp", made.member), K_OK);
    }
    // In milliseconds, and generous so that a slow machine still gets its first event in; the
    // cases that test the wait itself set their own value before Run.
    g->SetFirstEventWait(5000);
  }
  // Looked up anew on each call, so it follows a replaced GUIApp and gives null once the member
  // holds no guiapp.
  guiapp* app() { return dynamic_cast<guiapp*>(g->GetMember("GUIApp")); }
  // Run on a thread of its own; once the window is open, the first event comes through the window
  // entry, as a window loop sends it.
  kresult run_with(const guievent_record& first) { return gtest_testgui::run_with_first_event(g, first); }
};

// Each block builds its own screen, because one that has started refuses a second Run. The opened
// and closed counters of testgui show how far each Run got, apart from the code it returned.
TEST(GuiRun, RunAnswersForMembersWindowsAndTheFirstEvent) {
  {
    SCOPED_TRACE("the first event ends the wait: 0, the application attached and sized");
    run_screen s;
    EXPECT_EQ(s.run_with(ev(GE_UI_DIMS, 160, 120)), K_OK);
    EXPECT_EQ(s.g->opened.load(), 1);
    ASSERT_NE(s.app(), nullptr);
    EXPECT_EQ(s.g->GetApplication(), s.app());
    EXPECT_EQ(s.app()->GetGui(), s.g);
    EXPECT_EQ(s.g->Width(), 160);
    EXPECT_TRUE(s.g->IsRunning());
    EXPECT_EQ(s.g->Run(), K_FAIL) << "a screen that has started cannot run again";
    // Still 1: the refused second Run gave up before opening another window.
    EXPECT_EQ(s.g->opened.load(), 1);
  }
  {
    SCOPED_TRACE("no guiapp in GUIApp: 1 without a window");
    run_screen s;
    // Empties the member, so Run has no application to attach and the window title falls back to
    // the built-in text.
    s.g->FindMember("GUIApp")->Release();
    EXPECT_EQ(s.g->Run(), K_FAIL);
    EXPECT_EQ(s.g->opened.load(), 0);
    EXPECT_STREQ(s.g->GetWindowTitle(), "qx7grafish user interphase");
  }
  {
    SCOPED_TRACE("the window cannot be opened: its error, after Stop");
    run_screen s;
    s.g->open_result = K_UNSUPPORTED;
    EXPECT_EQ(s.g->Run(), K_UNSUPPORTED);
    EXPECT_TRUE(s.g->IsStopping());
    // Stop closes the window even where opening it failed, so the count is 1 here too.
    EXPECT_EQ(s.g->closed.load(), 1);
    EXPECT_EQ(s.g->GetApplication(), nullptr);
  }
  {
    SCOPED_TRACE("the window loop reports later that it could not open: that code at once");
    run_screen s;
    // Unlike open_result above, this failure arrives while Run is already waiting for the first
    // event, so it has to end that wait.
    s.g->report_failure = K_UNSUPPORTED;
    // A first-event wait far over the hang guard: a start that waited it out would fail the bound,
    // however slow the machine is.
    s.g->SetFirstEventWait(static_cast<int32_t>(std::chrono::milliseconds(2 * gtest_testgui::kHangGuard).count()));
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(s.g->Run(), K_UNSUPPORTED);
    EXPECT_LT(std::chrono::steady_clock::now() - began, gtest_testgui::kHangGuard);
    EXPECT_FALSE(s.g->IsRunning());
  }
  {
    SCOPED_TRACE("no event in time: 14");
    run_screen s;
    // Run is called directly here and nobody sends an event, so the whole wait passes; 300 ms
    // keeps the test short.
    s.g->SetFirstEventWait(300);
    EXPECT_EQ(s.g->FirstEventWait(), 300);
    EXPECT_EQ(s.g->Run(), K_TIMEOUT);
    EXPECT_FALSE(s.g->IsStarted());
  }
}

// The three blocks depend on their order: each new screen makes a new application of the same
// class, and the preferences written in one block are what the next one starts from.
TEST(GuiRun, TheWindowStateIsSavedOnTicksAndRestoredByTheNextRun) {
  gtest_testgui::register_classes();
  ASSERT_NE(register_class("t_app_state", "guiapp", create_guiapp), nullptr);
  {
    run_screen s("t_app_state");
    ASSERT_NE(s.app(), nullptr);
    // Both keys are cleared before Run, which reads them, so values left from earlier cannot
    // change how this screen comes up.
    ASSERT_EQ(s.app()->WritePreferenceInt("minimized", 0), K_OK);
    ASSERT_EQ(s.app()->WritePreferenceInt("maximized", 0), K_OK);
    ASSERT_EQ(s.run_with(ev(GE_UI_DIMS, 100, 80)), K_OK);
    guiapp* app = s.app();
    // A key that cannot be read gives -1, which no row expects, so a missing preference is not
    // mistaken for a saved 0.
    auto pref = [&](const char* key) {
      int32_t v = -1;
      return app->ReadPreferenceInt(key, &v) == K_OK ? v : -1;
    };
    struct row {
      bool maximized, minimized;
      int32_t saved_maximized, saved_minimized;
    };
    // The last row matters as much as the others: after 1/0 and 0/1 it must bring both keys back
    // to 0, so a save that only ever set them would fail.
    for (const row& r : {row{true, false, 1, 0}, row{false, true, 0, 1}, row{false, false, 0, 0}}) {
      SCOPED_TRACE(std::to_string(r.maximized) + "/" + std::to_string(r.minimized));
      s.g->NoteWindowState(r.maximized, r.minimized);
      s.g->Play(ev(GE_TICK, 0, 0));
      EXPECT_EQ(pref("maximized"), r.saved_maximized);
      EXPECT_EQ(pref("minimized"), r.saved_minimized);
    }
    // The next start asks the window to come up as it was left.
    s.g->NoteWindowState(true, false);
    // The last row left both keys at 0, so this tick is what stores maximized=1 for the next
    // block.
    s.g->Play(ev(GE_TICK, 0, 0));
  }
  {
    run_screen s("t_app_state");
    ASSERT_EQ(s.run_with(ev(GE_UI_DIMS, 100, 80)), K_OK);
    // Taking the request clears it: the first call answers true, the second false.
    EXPECT_TRUE(s.g->TakeMaximizeRequest());
    EXPECT_FALSE(s.g->TakeMaximizeRequest());
    EXPECT_FALSE(s.g->IsMinimized());
    // Sets the opposite state by hand, minimized without maximized, for the block below.
    ASSERT_EQ(s.app()->WritePreferenceInt("maximized", 0), K_OK);
    ASSERT_EQ(s.app()->WritePreferenceInt("minimized", 1), K_OK);
  }
  {
    run_screen s("t_app_state");
    ASSERT_EQ(s.run_with(ev(GE_UI_DIMS, 100, 80)), K_OK);
    EXPECT_TRUE(s.g->IsMinimized());
    EXPECT_FALSE(s.g->TakeMaximizeRequest());
    // Leaves both keys at 0 again, maximized having been cleared in the block before.
    ASSERT_EQ(s.app()->WritePreferenceInt("minimized", 0), K_OK);
  }
}

TEST(GuiRun, ScriptMethodsRunStopQueueAndTakeRectangles) {
  run_screen s;
  a_class* c = s.g->GetClass();
  ASSERT_NE(c, nullptr);
  // The types are the result first, then the parameter: QueueEvent takes a guievent, while
  // GetUpdateRect below fills a rect.
  a_classmember* queue = c->FindMethodByTypes("QueueEvent", "object", "guievent", false);
  a_classmember* take = c->FindMethodByTypes("GetUpdateRect", "rect", "object", false);
  a_classmember* stop = c->FindMethodByTypes("Stop", "object", "object", false);
  ASSERT_TRUE(queue && take && stop);
  EXPECT_NE(c->FindMethodByTypes("Run", "object", "object", false), nullptr);
  EXPECT_NE(find_class("guiapp")->FindMethodByTypes("Run", "object", "gui", false), nullptr);

  a_ref event(A_REF_HERE), result(A_REF_HERE), rect(A_REF_HERE);
  ASSERT_EQ(event.Construct("guievent", "e", 0, A_REF_HERE), K_OK);
  ASSERT_EQ(result.Construct("object", "r", 0, A_REF_HERE), K_OK);
  ASSERT_EQ(rect.Construct("rect", "u", 0, A_REF_HERE), K_OK);
  (void)event.member->SetMemberInt("EventType", GE_MOUSEWHEEL);
  (void)event.member->GetMember("MousePosition")->SetMemberInt("X", 7);
  (void)event.member->GetMember("MousePosition")->SetMemberInt("Y", 9);
  (void)event.member->SetMemberInt("EventValue", 3);
  // The arguments are process, method, parameter and result. These methods work without a process,
  // unlike the application's Run in the next test.
  ASSERT_NE(s.g->CallMethod(nullptr, queue, event.member, result.member), nullptr);
  EXPECT_EQ(s.g->PendingEventCount(), 1);

  // The four numbers are edges, not a position and a size: left 2, top 3, right 12, bottom 13.
  gfxrect r(2, 3, 12, 13);
  ASSERT_EQ(s.g->QueueUpdateRect(&r), K_OK);
  ASSERT_EQ(s.g->CallMethod(nullptr, take, nullptr, rect.member), rect.member);
  EXPECT_EQ(rect.member->GetMemberInt("Left", -1), 2);
  EXPECT_EQ(rect.member->GetMemberInt("Bottom", -1), 13);
  // An empty queue gives the empty rectangle.
  ASSERT_EQ(s.g->CallMethod(nullptr, take, nullptr, rect.member), rect.member);
  // The same rect object still held Right=12 from the first call, so 0 shows that it was
  // overwritten; -1 would mean the member could not be read.
  EXPECT_EQ(rect.member->GetMemberInt("Right", -1), 0);

  ASSERT_NE(s.g->CallMethod(nullptr, stop, nullptr, result.member), nullptr);
  EXPECT_TRUE(s.g->IsStopping());
}

// The refused calls come before the good one on the same screen, since they must leave it
// unstarted for the good call to succeed.
TEST(GuiRun, TheApplicationsRunMethodRunsTheScreenInAChildProcess) {
  gtest_testgui::register_classes();
  ASSERT_NE(register_class("t_app_method", "guiapp", create_guiapp), nullptr);
  run_screen s;
  a_ref app(A_REF_HERE), result(A_REF_HERE), not_gui(A_REF_HERE);
  ASSERT_EQ(app.Construct("t_app_method", "t_app_method", 0, A_REF_HERE), K_OK);
  ASSERT_EQ(result.Construct("result", "r", 0, A_REF_HERE), K_OK);
  ASSERT_EQ(not_gui.Construct("bitmap", "b", 0, A_REF_HERE), K_OK);
  a_classmember* run = app.member->GetClass()->FindMethodByTypes("Run", "object", "gui", false);
  ASSERT_NE(run, nullptr);
  k_process* root = get_kernel()->RootProcess();
  // The method's code comes back inside the returned object; -1 stands for no object at all.
  auto code = [&](object* returned) { return returned ? gtest_grafix::int_of(returned) : -1; };
  EXPECT_EQ(code(app.member->CallMethod(root, run, not_gui.member, result.member)), K_FAIL);
  // The right parameter but no process: there is no parent for the child process, so the call
  // fails.
  EXPECT_EQ(code(app.member->CallMethod(nullptr, run, s.g, result.member)), K_FAIL);

  // K_OK only says that the child was started. The call returns before the first event, which is
  // not played until further down.
  EXPECT_EQ(code(app.member->CallMethod(root, run, s.g, result.member)), K_OK);
  EXPECT_EQ(s.g->GetMember("GUIApp"), app.member) << "the application replaces the screen's";
  // The child process runs the screen's Run, which opens the window and waits for the first event.
  ASSERT_TRUE(poll_until([&] { return s.g->opened.load() > 0; }, 1ms, gtest_testgui::kHangGuard));
  // Played only after the window has opened; this event ends the child's wait, and the checks
  // below rely on it.
  s.g->Play(ev(GE_UI_DIMS, 50, 40));
  EXPECT_EQ(s.g->GetApplication(), app.member);
  EXPECT_TRUE(s.g->IsStarted());
  (void)s.g->Stop();
}

// Ticks of earlier tests in the same process count too, so the total is compared with 1 rather
// than with a difference. That holds whether this test runs alone or last.
TEST(GuiRun, TheFirstTickOfTheProcessPreparesTheMediaModulesOnce) {
  ASSERT_TRUE(module_listed);
  gtest_testgui::tscreen s;
  s.g->Play({ev(GE_TICK, 0, 0), ev(GE_MOUSE_MOVE, 3, 3), ev(GE_TICK, 0, 0)});
  EXPECT_EQ(the_module().starts.load(), 1);
  gtest_testgui::tscreen other;
  other.g->Play(ev(GE_TICK, 0, 0));
  EXPECT_EQ(the_module().starts.load(), 1) << "once per process, not per screen";
}

}  // namespace
