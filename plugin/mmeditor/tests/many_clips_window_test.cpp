// The program started with a project of 600 clips of one file under the usual limit of 1,024 open files
// (under a private Xvfb, each back-end): its window comes up with the project (a clip held two
// descriptors of its file before, and the display found none left) and ends on a close.
#include <gtest/gtest.h>
// After gtest: Xlib's macros clash with its names.
#include <X11/Xlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kernel/a_ref.h"
#include "kernel/i_array.h"
#include "kernel/i_timevanda.h"
#include "plugin/mmeditor/project/project_file.h"
#include "plugin/mmeditor/tests/mmeditor_fixture.h"
#include "sos/ktext/kpoll.h"
#include "sos/vekpix/fdstream.h"
#include "sos/vekpix/imagio/imagio_png.h"
#include "tests/support/hang_guard.h"
#include "tests/support/qx7_program.h"
#include "tests/support/testsupport.h"
#include "tests/support/x_close.h"
#include "tests/support/xvfb_suite.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kTitle = "vek QX7 2010 Video Editor v0.960-win32-686";
constexpr int kClips = 600;
constexpr rlim_t kUsualLimit = 1024;

class ManyClipsWindow : public qx7test::xvfb_suite<::testing::TestWithParam<const char*>> {
 protected:
  void SetUp() override {
    xvfb_suite::SetUp();
    if (IsSkipped()) return;
    for (const char* tool : {"xdotool", "ffmpeg"})
      if (!qx7test::have_tool(tool)) GTEST_SKIP() << tool << " missing";
    rlimit now{};
    if (getrlimit(RLIMIT_NOFILE, &now) != 0 || now.rlim_max < kUsualLimit) GTEST_SKIP() << "open files limited below 1,024";
    edtest::setup();
  }
  bool IsGuiwin() const { return std::string(GetParam()) == "guiwin"; }
};

// The project file: kClips picture clips of the media, 2 s each, one after the other.
bool write_project(const std::string& path, const std::string& media) {
  a_ref root(A_REF_HERE);
  if (root.Construct("MediaMixer", "root", 0, A_REF_HERE) != K_OK) return false;
  auto* children = dynamic_cast<array*>(root.member->GetMember("TimeChildren"));
  if (!children) return false;
  std::vector<std::unique_ptr<a_ref>> held;
  for (int i = 0; i < kClips; i++) {
    held.push_back(std::make_unique<a_ref>(A_REF_HERE));
    if (held.back()->Construct("dig_video", "clip", 0, A_REF_HERE) != K_OK) return false;
    object* c = held.back()->member;
    if (c->SetMemberString("digfilename", media.c_str()) != K_OK || c->SetMemberLong("MixPoint", i * 2000000LL) != K_OK ||
        c->SetMemberLong("ContentLength", 2000000) != K_OK || children->AddObject(c) != K_OK)
      return false;
  }
  return write_project_file(path.c_str(), dynamic_cast<timevanda*>(root.member)) == K_OK;
}

TEST_P(ManyClipsWindow, AProjectOfManyClipsOfOneFileOpensItsWindowUnderTheUsualLimitOfOpenFiles) {
  const std::string home = qx7test::output_dir("many_clips_window") + "/" + GetParam();
  fs::remove_all(home);
  fs::create_directories(home + "/Documents");
  const std::string documents = home + "/Documents";
  const std::string media = edtest::media_clip(documents + "/take.avi", "0x3050c0", 2, true);
  const std::string project = documents + "/many.qx7";
  ASSERT_TRUE(write_project(project, media));
  std::vector<std::string> args = {project, "-skin", qx7test::binary_dir() + "/skin/qx7/house/default.ini"};
  if (!IsGuiwin()) args.insert(args.end(), {"-gui", GetParam()});
  // The program starts under the usual limit (it is inherited); the test's own limit is back at once.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit usual = saved;
  usual.rlim_cur = kUsualLimit;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &usual), 0);
  qx7test::program p(home, {"DISPLAY=" + display_}, args);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_TRUE(p.started());
  const unsigned long window = qx7test::find_window(display_, kTitle, p, qx7test::hang_guard());
  ASSERT_NE(window, 0u) << "no window: " << p.Output();
  // The window as a user sees it with the project open, once drawn, kept for a look as
  // build/test-output/many_clips_window/<back-end>.png.
  std::string rgb;
  EXPECT_TRUE(poll_until(
      [&] {
        return qx7test::screenshot_rgb(display_, 160, 128, 960, 768, &rgb) &&
               std::any_of(rgb.begin(), rgb.end(), [](char c) { return c != 0; });
      },
      100ms, qx7test::hang_guard()));
  std::this_thread::sleep_for(1s);
  pixelimage shot;
  if (qx7test::screenshot_rgb(display_, 160, 128, 960, 768, &rgb) &&
      shot.LoadRgb24(reinterpret_cast<const uint8_t*>(rgb.data()), 960, 768) == VX_OK) {
    fdstream out;
    imagio_png png;
    const std::string path = qx7test::output_dir("many_clips_window") + "/" + GetParam() + ".png";
    if (out.OpenReplace(path.c_str()) == VX_OK && png.Save(&shot, &out, 0) == VX_OK) out.Commit();
  }
  // The close ends the program with the back-end's status.
  ASSERT_TRUE(qx7test::send_delete_window(display_, window));
  EXPECT_EQ(p.Wait(qx7test::hang_guard()), IsGuiwin() ? 0 : 255) << p.Output();
}

INSTANTIATE_TEST_SUITE_P(Backends, ManyClipsWindow, ::testing::Values("guiwin", "guifltk"));

}  // namespace
