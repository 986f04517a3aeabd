// The progress page in a real window, for guiwin and guifltk under a private Xvfb (1280 × 1024, no
// window manager): a job running on the editor's worker brings the page to the front with its title,
// info line and bar, and asks for the JPEG quality; the page shows in the window what the test back-end
// presents for the same job, and an xdotool click on its enter button answers the question. The window
// is kept as a PNG at each step (build/test-output/progress_window/) for a look.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "plugin/grafix/backends/fltk/i_guifltk.h"
#include "plugin/grafix/backends/tests/backend_window.h"
#include "plugin/grafix/backends/xlib/i_guiwin.h"
#include "plugin/mmeditor/jobs/editor_jobs.h"
#include "plugin/mmeditor/jobs/i_mmprocess.h"
#include "plugin/mmeditor/jobs/i_mmprogress.h"
#include "plugin/mmeditor/jobs/job_channel.h"
#include "plugin/mmeditor/tests/mmeditor_fixture.h"
#include "tests/support/xvfb_suite.h"

namespace {

using namespace std::chrono_literals;
using gtest_testgui::ev;

constexpr int32_t kLeft = 160, kTop = 128, kWidth = 960, kHeight = 768;
constexpr const char* kSuite = "progress_window";

// A job as an export goes: its title, a step's progress, then the JPEG quality asked for; it finishes
// with the answer once it has one.
class t_window_job : public mmprocess {
 public:
  void Execute() override {
    BeginRun();
    SetTitle("Export clip.avi mjpg 720*576 25.000fps Q=0%");
    Progress(" F=20/50 T=0.80s/2s C=40.0%", 0.4);
    double v = -1;
    asked.store(AskValue("jpegquality", &v, "%0.0f"));
    answer.store(v);
    Finish("export successfully completed.", 0);
  }
  std::atomic<int32_t> asked{-1};
  std::atomic<double> answer{-1};
};

void register_once() {
  static bool done = [] {
    edtest::setup_with_program_fonts();
    return window_tests_without_tooltips() && (find_class("guiwin") || register_guiwin_class()) &&
           (find_class("guifltk") || register_guifltk_class()) &&
           register_class("t_window_job", "mmprocess", [] { return static_cast<object*>(new t_window_job()); });
  }();
  ASSERT_TRUE(done);
}

t_window_job* make_job(a_ref* ref) {
  EXPECT_EQ(ref->Construct("t_window_job", "job", 0, A_REF_HERE), K_OK);
  return dynamic_cast<t_window_job*>(ref->member);
}

MMProgress* progress_of(qx7* app) {
  mmeditor* e = app ? app->GetEditor() : nullptr;
  return e ? dynamic_cast<MMProgress*>(e->GetProgress()) : nullptr;
}

// The window's part of w × h at (x, y) as a PNG, through a PPM that ImageMagick converts.
void keep_png(const std::string& rgb, int w, int h, const std::string& name) {
  const std::string dir = qx7test::output_dir(kSuite);
  const std::string ppm = dir + "/" + name + ".ppm";
  if (!qx7test::write_file(ppm, "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" + rgb)) return;
  if (qx7test::have_tool("convert") && qx7test::run_tool({"convert", ppm, dir + "/" + name + ".png"}) == 0)
    std::filesystem::remove(ppm);
}

class ProgressWindow : public qx7test::xvfb_suite<::testing::TestWithParam<const char*>> {
 protected:
  void SetUp() override {
    xvfb_suite::SetUp();
    if (IsSkipped()) return;
    for (const char* tool : {"xdotool", "import"})
      if (!qx7test::have_tool(tool)) GTEST_SKIP() << tool << " missing";
    register_once();
    d_.make("qx7", GetParam());
  }
  void TearDown() override {
    d_.Close(std::string(GetParam()) != "guiwin", [] {});
  }

  // The count of pixels of the rectangle (window coordinates) where the window differs from the test
  // back-end's picture, once they agree or after 15 s; both pictures are kept as PNGs.
  int Differences(const pixelimage& shown, const gfxrect& r, const std::string& step) {
    std::string rgb;
    int differ = -1;
    poll_until(
        [&] {
          differ = -1;
          if (!qx7test::screenshot_rgb(display_, kLeft + r.left, kTop + r.top, r.Width(), r.Height(), &rgb) ||
              rgb.size() != static_cast<size_t>(r.Width()) * r.Height() * 3)
            return false;
          differ = 0;
          for (int32_t y = 0; y < r.Height(); y++)
            for (int32_t x = 0; x < r.Width(); x++) {
              const argb px = shown.Row(r.top + y)[r.left + x];
              const size_t at = (static_cast<size_t>(y) * r.Width() + x) * 3;
              if (static_cast<uint8_t>(rgb[at]) != ((px >> 16) & 0xFF) ||
                  static_cast<uint8_t>(rgb[at + 1]) != ((px >> 8) & 0xFF) || static_cast<uint8_t>(rgb[at + 2]) != (px & 0xFF))
                differ++;
            }
          return differ == 0;
        },
        200ms, 15s);
    std::string whole;
    if (qx7test::screenshot_rgb(display_, kLeft, kTop, kWidth, kHeight, &whole))
      keep_png(whole, kWidth, kHeight, step + "_" + GetParam());
    return differ;
  }

  backend_app<qx7> d_;
};

TEST_P(ProgressWindow, AJobsQuestionShowsAsTheTestBackEndPresentsItAndAClickOnEnterAnswersIt) {
  d_.Open(display_, kWidth, kHeight);
  ASSERT_FALSE(HasFatalFailure());
  MMProgress* page = progress_of(d_.app);
  ASSERT_NE(page, nullptr);
  a_ref job_ref(A_REF_HERE);
  t_window_job* job = make_job(&job_ref);
  ASSERT_NE(job, nullptr);
  {
    scopedlock lock(&d_.g->GuiLock());
    ASSERT_EQ(d_.app->GetEditor()->QueueJob(job, nullptr), K_OK);
  }
  // The window's own ticks bring the question up.
  ASSERT_TRUE(poll_until(
      [&] {
        scopedlock lock(&d_.g->GuiLock());
        return d_.app->GetEditor()->Jobs().Channel().IsPromptShown() && page->GetValueSlider() != nullptr;
      },
      10ms, 10s));

  // The same job on the test back-end, shown by its ticks and a full repaint.
  edtest::editor_app ref(kWidth, kHeight);
  MMProgress* ref_page = progress_of(ref.app);
  ASSERT_NE(ref_page, nullptr);
  a_ref ref_job_ref(A_REF_HERE);
  t_window_job* ref_job = make_job(&ref_job_ref);
  ASSERT_NE(ref_job, nullptr);
  ASSERT_EQ(ref.editor()->QueueJob(ref_job, nullptr), K_OK);
  ASSERT_TRUE(poll_until(
      [&] {
        ref.g->Play(ev(GE_TICK, 1, 1));
        return ref.editor()->Jobs().Channel().IsPromptShown() && ref_page->GetValueSlider() != nullptr;
      },
      5ms, 10s));
  ref.Repaint();
  gfxrect area, enter;
  {
    scopedlock lock(&d_.g->GuiLock());
    ASSERT_EQ(page->GetScreenRect(&area), K_OK);
    ASSERT_EQ(page->GetEnterButton()->GetScreenRect(&enter), K_OK);
    // The window's last paints settled the same way.
    d_.app->Layout(d_.g);
    d_.app->Draw(d_.g);
    d_.g->QueueDirtyRect();
  }
  gfxrect ref_area;
  ASSERT_EQ(ref_page->GetScreenRect(&ref_area), K_OK);
  ASSERT_EQ(area, ref_area);
  ASSERT_GT(area.Width(), 100);
  ASSERT_GT(enter.Width(), 0);
  EXPECT_EQ(Differences(ref.g->Shown(), area, "question"), 0);
  ref.g->WriteShownPng(kSuite, std::string("expected_") + GetParam() + ".png");

  // A user's click on enter takes the slider's value, 90.
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", std::to_string(kLeft + (enter.left + enter.right) / 2),
                                           std::to_string(kTop + (enter.top + enter.bottom) / 2), "click", "1"}),
            0);
  ASSERT_TRUE(poll_until([&] { return job->asked.load() != -1 && !job->IsRunning(); }, 10ms, 10s));
  EXPECT_EQ(job->asked.load(), 0);
  EXPECT_DOUBLE_EQ(job->answer.load(), 90);
  EXPECT_EQ(page->GetState(), job_channel::kFinished);
  EXPECT_EQ(page->GetResult(), 0);
  // Finished: the pointer away, neither bar nor buttons; the page is kept for a look.
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", "5", "5"}), 0);
  std::this_thread::sleep_for(1500ms);
  std::string whole;
  if (qx7test::screenshot_rgb(display_, kLeft, kTop, kWidth, kHeight, &whole))
    keep_png(whole, kWidth, kHeight, std::string("finished_") + GetParam());
  // The test back-end's job answered too, so that its editor ends without a waiting prompt.
  {
    scopedlock lock(&ref.g->GuiLock());
    ref_page->Input(ref_page->GetEnterButton());
  }
  EXPECT_TRUE(poll_until([&] { return !ref_job->IsRunning(); }, 5ms, 10s));
}

INSTANTIATE_TEST_SUITE_P(Backends, ProgressWindow, ::testing::Values("guiwin", "guifltk"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

}  // namespace
