// Editor jobs: the worker thread, the job queue (one pending job, replaced by a newer one; a job runs
// once taken), the end of a job, and the progress page: its prompts, its value slider, its layout by
// state, and the texts a job sees.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel/i_array.h"
#include "kernel/i_floatmmd.h"
#include "plugin/grafix/widgets/i_slider.h"
#include "plugin/mmeditor/jobs/i_mmprocess.h"
#include "sos/ktext/worker.h"
#include "plugin/mmeditor/pages/i_mmoptions.h"
#include "plugin/mmeditor/pages/i_mmtabs.h"
#include "plugin/mmeditor/tests/export_fixture.h"

namespace {

using namespace extest;

// A job whose work is given by the test; it counts its runs.
class t_job : public mmprocess {
 public:
  void Execute() override {
    runs++;
    if (body) body(this);
  }
  std::function<void(t_job*)> body;
  std::atomic<int> runs{0};
};

t_job* make_job(a_ref* ref, std::function<void(t_job*)> body) {
  static const bool registered = register_class("t_job", "mmprocess", [] { return static_cast<object*>(new t_job()); });
  EXPECT_TRUE(registered);
  EXPECT_EQ(ref->Construct("t_job", "job", 0, A_REF_HERE), K_OK);
  auto* j = dynamic_cast<t_job*>(ref->member);
  if (j) j->body = std::move(body);
  return j;
}

// Plays ticks until the condition holds (10 s at most).
bool tick_until(export_editor& x, const std::function<bool()>& done) {
  return poll_until(
      [&] {
        x.Tick();
        return done();
      },
      5ms, 10s);
}

std::string box_text(stringbox* b) {
  kstring t;
  return b && b->GetText(&t) == K_OK ? t.GetText() : "<none>";
}

std::string rect_of(gadget* g) {
  gfxrect r;
  if (!g || !g->GetRect(&r)) return "<none>";
  return std::to_string(r.Width()) + "x" + std::to_string(r.Height());
}

// ---- the worker ---------------------------------------------------------------------------------------

TEST(EditorJobs, AnEditorWhoseWorkerCannotStartFailsItsBuild) {
  export_editor x;
  mmeditor* e = x.e;
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->Jobs().IsStarted());
  // The worker of the editor built is stopped and made to fail; a new build then fails.
  EXPECT_EQ(e->Jobs().Stop(), K_OK);
  e->Jobs().Worker().SetLauncher([](std::jthread*, std::function<void(std::stop_token)>) { return K_FAIL; });
  scopedlock lock(&x.a.g->GuiLock());
  EXPECT_EQ(e->OnAttach(x.a.g), K_FAIL);
  EXPECT_FALSE(e->Jobs().IsStarted());
  e->Jobs().Worker().SetLauncher(nullptr);
  EXPECT_EQ(e->OnAttach(x.a.g), K_OK);
  EXPECT_TRUE(e->Jobs().IsStarted());
  // The worker started again runs jobs again.
  a_ref r(A_REF_HERE);
  t_job* job = make_job(&r, [](t_job* j) { j->Finish("again", 0); });
  EXPECT_EQ(e->QueueJob(job, nullptr), K_OK);
  EXPECT_TRUE(poll_until([&] { return job->runs.load() == 1 && !job->IsRunning(); }, 1ms, 5s));
}

// ---- the queue ----------------------------------------------------------------------------------------

TEST(EditorJobs, AJobQueuedWhileOneIsPendingReplacesItAndARunningJobIsNotQueuedAgain) {
  export_editor x;
  mmeditor* e = x.e;
  std::atomic<bool> release{false};
  std::mutex order_lock;
  std::vector<std::string> order;
  auto record = [&](const char* name) {
    return [&, name](t_job* j) {
      j->BeginRun();
      {
        std::lock_guard<std::mutex> hold(order_lock);
        order.push_back(name);
      }
      while (!release.load()) std::this_thread::sleep_for(1ms);
      j->Finish("done", 0);
    };
  };
  a_ref r1(A_REF_HERE), r2(A_REF_HERE), r3(A_REF_HERE);
  t_job* running = make_job(&r1, record("running"));
  t_job* first = make_job(&r2, record("first"));
  t_job* second = make_job(&r3, record("second"));
  ASSERT_TRUE(running && first && second);
  ASSERT_EQ(e->QueueJob(running, nullptr), K_OK);
  ASSERT_TRUE(poll_until([&] { return e->Jobs().GetRunning() == running; }, 1ms, 5s));
  EXPECT_TRUE(running->IsRunning());
  // Two jobs in quick succession while the first runs: the second replaces the first.
  EXPECT_EQ(e->QueueJob(first, nullptr), K_OK);
  EXPECT_EQ(e->QueueJob(second, nullptr), K_OK);
  EXPECT_EQ(e->Jobs().GetPending(), second);
  // The running job is refused, and the pending one stays.
  EXPECT_EQ(e->QueueJob(running, nullptr), K_EXISTS);
  EXPECT_EQ(e->QueueJob(nullptr, nullptr), K_BADARG);
  EXPECT_EQ(e->Jobs().GetPending(), second);
  release.store(true);
  ASSERT_TRUE(tick_until(x, [&] { return second->runs.load() == 1 && !second->IsRunning(); }));
  EXPECT_EQ(first->runs.load(), 0);
  EXPECT_EQ(running->runs.load(), 1);
  std::lock_guard<std::mutex> hold(order_lock);
  EXPECT_EQ(order, (std::vector<std::string>{"running", "second"}));
}

TEST(EditorJobs, AJobThatNeverBeginsEndsWithResultOneAndTheGadgetThatQueuedItHearsOfTheEnd) {
  export_editor x;
  mmeditor* e = x.e;
  MMProgress* p = x.progress();
  ASSERT_NE(p, nullptr);
  a_ref r(A_REF_HERE);
  t_job* job = make_job(&r, [](t_job*) {});
  ASSERT_EQ(e->QueueJob(job, x.page), K_OK);
  ASSERT_TRUE(tick_until(x, [&] { return x.page->ended == 1; }));
  EXPECT_FALSE(e->IsJobRunning());
  EXPECT_EQ(p->GetState(), job_channel::kFinished);
  EXPECT_EQ(p->GetResult(), 1);
  EXPECT_EQ(job->GetEditor(), e);

  // A job that begins and finishes with 0 keeps its result; the editor renders no preview meanwhile.
  std::atomic<bool> was_running{false};
  a_ref r2(A_REF_HERE);
  t_job* good = make_job(&r2, [&](t_job* j) {
    j->BeginRun();
    was_running.store(e->IsJobRunning());
    j->Finish("fine", 0);
  });
  ASSERT_EQ(e->QueueJob(good, x.page), K_OK);
  ASSERT_TRUE(tick_until(x, [&] { return x.page->ended == 2; }));
  EXPECT_TRUE(was_running.load());
  EXPECT_FALSE(e->IsJobRunning());
  EXPECT_EQ(p->GetResult(), 0);
  EXPECT_EQ(x.Info(), "fine");
}

// ---- the progress page --------------------------------------------------------------------------------

// Runs the job's body on the worker while the test plays the GUI thread; the body's result through
// out once it has ended.
void run_on_worker(export_editor& x, t_job* job, const std::function<void()>& gui_side) {
  ASSERT_EQ(x.e->QueueJob(job, x.page), K_OK);
  const int before = x.page->ended;
  gui_side();
  ASSERT_TRUE(tick_until(x, [&] { return x.page->ended > before; }));
}

TEST(Progress, APromptWithoutContentAsksForEnterAndACancelStopsTheJob) {
  export_editor x;
  MMProgress* p = x.progress();
  ASSERT_NE(p, nullptr);
  std::atomic<int> first{-1}, second{-1}, progress_after{-1};
  a_ref r(A_REF_HERE);
  t_job* job = make_job(&r, [&](t_job* j) {
    j->BeginRun();
    first.store(j->Prompt(nullptr));
    second.store(j->Prompt(nullptr));
    progress_after.store(j->Progress("after", 0.5));
  });
  run_on_worker(x, job, [&] {
    ASSERT_TRUE(tick_until(x, [&] { return x.channel().IsPromptShown(); }));
    // The line asking for enter, and the enter and cancel buttons laid out beside each other.
    klist boxes;
    ASSERT_EQ(p->GetUserRow()->FindAllOfClass(&boxes, "stringbox"), 1);
    auto* line = kitem<stringbox>(boxes.Items()[0]);
    EXPECT_EQ(box_text(line), "Please Press Enter to Continue...");
    EXPECT_STREQ(line->GetStyleName(), "phitentcont");
    x.a.Repaint();
    EXPECT_NE(rect_of(p->GetEnterButton()), "0x0");
    EXPECT_NE(rect_of(p->GetCancelButton()), "0x0");
    EXPECT_EQ(rect_of(p->GetYesButton()), "0x0");
    {
      scopedlock lock(&x.a.g->GuiLock());
      p->Input(p->GetEnterButton());
    }
    ASSERT_TRUE(poll_until([&] { return first.load() != -1; }, 1ms, 5s));
    ASSERT_TRUE(tick_until(x, [&] { return x.channel().IsPromptShown(); }));
    scopedlock lock(&x.a.g->GuiLock());
    p->Input(p->GetCancelButton());
  });
  EXPECT_EQ(first.load(), 0);
  EXPECT_EQ(second.load(), 1);
  EXPECT_EQ(progress_after.load(), 1);  // the cancel stops the job at its next step
  x.Tick();
  EXPECT_EQ(p->GetUserRow()->ListChildGadgets(nullptr), 0);
}

// Return, pressed and let go over the page, answers the question as the enter button does.
TEST(Progress, ReturnAnswersTheQuestion) {
  export_editor x;
  MMProgress* p = x.progress();
  ASSERT_NE(p, nullptr);
  std::atomic<int> answer{-1};
  a_ref r(A_REF_HERE);
  t_job* job = make_job(&r, [&](t_job* j) {
    j->BeginRun();
    answer.store(j->Prompt(nullptr));
  });
  run_on_worker(x, job, [&] {
    ASSERT_TRUE(tick_until(x, [&] { return x.channel().IsPromptShown(); }));
    x.a.Repaint();
    gfxrect row;
    {
      scopedlock lock(&x.a.g->GuiLock());
      ASSERT_EQ(p->GetUserRow()->GetScreenRect(&row), K_OK);
    }
    const int32_t cx = (row.left + row.right) / 2, cy = (row.top + row.bottom) / 2;
    using gtest_testgui::ev;
    x.a.g->Play({ev(GE_MOUSE_MOVE, cx, cy), ev(GE_KEYBOARD_DOWN, cx, cy, GE_KB_RETURN),
                 ev(GE_KEYBOARD, cx, cy, GE_KB_RETURN)});
    ASSERT_TRUE(poll_until([&] { return answer.load() != -1; }, 1ms, 5s));
  });
  EXPECT_EQ(answer.load(), 0);
}

TEST(Progress, JpegQualityStartsAtNineHundredOfAThousandAndAnswersNinety) {
  export_editor x;
  MMProgress* p = x.progress();
  ASSERT_NE(p, nullptr);
  std::atomic<int> asked{-1}, moved_asked{-1}, refused{-1};
  std::atomic<double> answer{-1}, moved{-1};
  a_ref r(A_REF_HERE);
  t_job* job = make_job(&r, [&](t_job* j) {
    j->BeginRun();
    double v = -1;
    asked.store(j->AskValue("jpegquality", &v, "%0.0f"));
    answer.store(v);
    v = -1;
    moved_asked.store(j->AskValue("jpegquality", &v, "%0.0f"));
    moved.store(v);
    refused.store(j->AskValue("string", &v, "%0.0f"));  // no ranged float class
  });
  run_on_worker(x, job, [&] {
    ASSERT_TRUE(tick_until(x, [&] { return x.channel().IsPromptShown(); }));
    slider* s = p->GetValueSlider();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(box_text(p->GetValueTitle()), "jpegquality (min=0, max=100, dft=90)");
    EXPECT_EQ(s->GetHorizontalPosition(), 900);
    EXPECT_EQ(s->GetHorizontalTotal() - s->GetHorizontalPage(), 1000);
    EXPECT_EQ(box_text(p->GetValueText()), "90");
    {
      scopedlock lock(&x.a.g->GuiLock());
      p->Input(p->GetEnterButton());
    }
    ASSERT_TRUE(poll_until([&] { return asked.load() != -1; }, 1ms, 5s));
    // The second time the slider is moved to the middle first: one step is 0.1.
    ASSERT_TRUE(tick_until(x, [&] { return x.channel().IsPromptShown() && p->GetValueSlider(); }));
    scopedlock lock(&x.a.g->GuiLock());
    p->GetValueSlider()->SetKnobPositions(505, 0);
    p->Input(p->GetValueSlider());
    EXPECT_EQ(box_text(p->GetValueText()), "50");
    p->Input(p->GetEnterButton());
  });
  EXPECT_EQ(asked.load(), 0);
  EXPECT_DOUBLE_EQ(answer.load(), 90);
  EXPECT_EQ(moved_asked.load(), 0);
  EXPECT_DOUBLE_EQ(moved.load(), 50.5);
  EXPECT_EQ(refused.load(), 1);
}

TEST(Progress, ARangeOfOneValuePutsTheSliderAtItsStart) {
  export_editor x;
  MMProgress* p = x.progress();
  ASSERT_NE(p, nullptr);
  if (!find_class("t_single")) {
    ASSERT_NE(register_ranged_float_class("t_single", 5, 5, 5, nullptr), nullptr);
  }
  std::atomic<double> answer{-1};
  a_ref r(A_REF_HERE);
  t_job* job = make_job(&r, [&](t_job* j) {
    j->BeginRun();
    double v = -1;
    if (j->AskValue("t_single", &v, nullptr) == K_OK) answer.store(v);
  });
  run_on_worker(x, job, [&] {
    ASSERT_TRUE(tick_until(x, [&] { return x.channel().IsPromptShown(); }));
    EXPECT_EQ(p->GetValueSlider()->GetHorizontalPosition(), 0);
    EXPECT_EQ(box_text(p->GetValueText()), "5.000");
    scopedlock lock(&x.a.g->GuiLock());
    p->GetValueSlider()->SetKnobPositions(700, 0);
    p->Input(p->GetValueSlider());
    p->Input(p->GetEnterButton());
  });
  EXPECT_DOUBLE_EQ(answer.load(), 5);
}

TEST(Progress, AJobSeesItsTextsAndThePageShowsItsStateItsBarAndItsButtons) {
  export_editor x;
  mmeditor* e = x.e;
  MMProgress* p = x.progress();
  ASSERT_NE(p, nullptr);
  // Idle: neither bar nor cancel has a place.
  x.a.Repaint();
  EXPECT_EQ(rect_of(p->GetBar()), "0x0");
  EXPECT_EQ(rect_of(p->GetCancelButton()), "0x0");
  std::atomic<bool> go{false};
  std::atomic<int> empty_info{-1};
  std::string no_key, empty_key, known;
  a_ref r(A_REF_HERE);
  t_job* job = make_job(&r, [&](t_job* j) {
    j->BeginRun();
    empty_info.store(j->SetInfo(""));
    no_key = j->GetText("no_such_key");
    empty_key = j->GetText("");
    j->SetTitle("a job");
    j->Progress("halfway", 0.5);
    while (!go.load()) std::this_thread::sleep_for(1ms);
    // A status text still waiting to be shown when the job finishes is the status line's; the text
    // the job finishes with is the page's alone.
    j->Progress("almost", 0.9);
    j->Finish("over", 0);
  });
  ASSERT_EQ(e->QueueJob(job, x.page), K_OK);
  ASSERT_TRUE(tick_until(x, [&] { return x.Info() == "halfway"; }));
  // The page came to the front, running: bar and cancel placed; the status line shows the info.
  EXPECT_EQ(e->GetMainPages()->GetCurrentView(), e->GetOptionPages());
  EXPECT_EQ(e->GetOptionPages()->GetCurrentView(), p);
  x.a.Repaint();
  EXPECT_EQ(box_text(p->GetTitleBox()), "a job");
  EXPECT_NE(rect_of(p->GetBar()), "0x0");
  EXPECT_NE(rect_of(p->GetCancelButton()), "0x0");
  EXPECT_EQ(rect_of(p->GetEnterButton()), "0x0");
  EXPECT_DOUBLE_EQ(p->GetBar()->GetProgress(), 0.5);
  EXPECT_EQ(box_text(e->GetStatusText()), "halfway");
  go.store(true);
  ASSERT_TRUE(tick_until(x, [&] { return x.page->ended == 1; }));
  x.a.Repaint();
  EXPECT_EQ(rect_of(p->GetBar()), "0x0");
  EXPECT_EQ(rect_of(p->GetCancelButton()), "0x0");
  EXPECT_EQ(x.Info(), "over");
  EXPECT_EQ(box_text(e->GetStatusText()), "almost");
  EXPECT_EQ(empty_info.load(), K_EMPTY);
  EXPECT_EQ(no_key, "no_such_key");
  EXPECT_EQ(empty_key, "");

  // Without an editor every operation of a job does nothing and answers K_FAIL.
  a_ref loose_ref(A_REF_HERE);
  t_job* loose = make_job(&loose_ref, nullptr);
  double v = 0;
  EXPECT_EQ(loose->SetTitle("t"), K_FAIL);
  EXPECT_EQ(loose->SetInfo("i"), K_FAIL);
  EXPECT_EQ(loose->Progress("p", 0.1), K_FAIL);
  EXPECT_EQ(loose->AskValue("jpegquality", &v, nullptr), K_FAIL);
  EXPECT_EQ(loose->Prompt(nullptr), K_FAIL);
}

TEST(Progress, TheOptionsPageListsAJobElement) {
  edtest::setup();
  a_class* page = find_class("mmoptions");
  ASSERT_NE(page, nullptr);
  auto* list = dynamic_cast<array*>(page->GetStaticObject("option"));
  ASSERT_NE(list, nullptr);
  klist items;
  void** objects = nullptr;
  int32_t count = 0;
  ASSERT_EQ(list->ListObjects(&items, &objects, &count, nullptr), K_OK);
  ASSERT_GE(count, 1);
  EXPECT_TRUE(kitem<object>(objects[0])->IsType("mmprocess"));
}

}  // namespace
