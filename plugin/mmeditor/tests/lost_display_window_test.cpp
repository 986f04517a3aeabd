// The display going away under the running program (its X server ended), with each back-end: the
// program ends within seconds with the status of a missing display (253), whether its project has
// changes that are not saved or not. Those changes are kept in a new file, never over a file that is
// there: beside the project's own file, which stays as it was, or in the documents folder for a project
// that has no file yet. That file loads as the project with the changes, and standard error names it.
// A project without changes writes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "plugin/mmeditor/tests/editor_window_fixture.h"
#include "tests/support/xvfbserver.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tltest::timeline_app;

// How long the program may take to end once its display has gone: generous, as a loaded machine (or a
// sanitizer) slows it; the fault this guards against never ends it at all.
#ifdef QX7_SANITIZED
constexpr auto kEndsWithin = 240s;
#else
constexpr auto kEndsWithin = 60s;
#endif

class LostDisplayWindow : public edwin::editor_window {
 protected:
  LostDisplayWindow() : editor_window("mmeditor_lost_display_window", {"ffmpeg"}) {}

  // Each test ends its display: the program gets one of the test's own instead of the suite's.
  void SetUp() override {
    editor_window::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string error;
    ASSERT_TRUE(own_.Start(1280, 1024, &error)) << error;
    display_ = own_.display();
  }

  // The display ended under the program, as when a user's X server goes: the program has ended within
  // the time allowed, with the status of a missing display.
  void EndTheDisplay(qx7test::program& p, const std::string& documents) {
    own_.Stop();
    const int status = p.Wait(std::min<std::chrono::milliseconds>(kEndsWithin, qx7test::hang_guard()));
    EXPECT_EQ(status, 253) << ProgramState(p, documents);
    window_ = 0;
    running_ = nullptr;
  }

  // The project files (".qx7") directly in the folder, each with its bytes.
  static std::map<std::string, std::string> ProjectFiles(const std::string& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      std::string bytes;
      if (entry.path().extension() == ".qx7" && entry.is_regular_file(ec) &&
          qx7test::read_file(entry.path().string(), &bytes))
        files[entry.path().filename().string()] = bytes;
    }
    return files;
  }

  qx7test::xvfb_server own_;
};

TEST_P(LostDisplayWindow, AChangedProjectIsKeptBesideItsFileWhichStaysAsItWas) {
  const std::string home = FreshHome("changed");
  const std::string documents = home + "/Documents", films = documents + "/films";
  fs::create_directories(films);
  timeline_app ref(edwin::kWidth, edwin::kHeight);
  const std::string media = edtest::media_clip(documents + "/clip.avi", "0x3050c0", 2);
  ASSERT_NE(ref.AddClip(ref.top, "dig_video", media, 0, 2 * tltest::kSecond), nullptr);
  const std::string project = films + "/clip.qx7";
  ASSERT_TRUE(LoadAsTheProgramWill(ref, project));
  // A file of the user's has the first name the changes would be kept under: it stays as it is.
  const std::string users = films + "/clip-unsaved.qx7";
  ASSERT_TRUE(qx7test::write_file(users, "the user's own file"));
  const std::map<std::string, std::string> before = ProjectFiles(films);
  ASSERT_EQ(before.size(), 2u);

  std::unique_ptr<qx7test::program> program = Start(ref, home, project);
  ASSERT_NE(program, nullptr);
  qx7test::program& p = *program;
  ASSERT_TRUE(Shows(ref, ref.editor(), "started")) << p.Output();
  ASSERT_NO_FATAL_FAILURE(RemoveTheClip(ref));
  ASSERT_TRUE(Shows(ref, ref.editor(), "removed")) << p.Output();
  EndTheDisplay(p, documents);

  const std::string kept = films + "/clip-unsaved-2.qx7";
  std::map<std::string, std::string> after = ProjectFiles(films);
  ASSERT_EQ(after.count("clip-unsaved-2.qx7"), 1u) << ProgramState(p, documents);
  after.erase("clip-unsaved-2.qx7");
  EXPECT_EQ(after, before) << "the project's file or the user's own was written over";
  EXPECT_EQ(SavedClips(kept), 0) << "the file does not hold the project with its clip removed";
  EXPECT_EQ(SavedClips(project), 1);
  EXPECT_NE(p.Output().find("\"" + kept + "\""), std::string::npos) << p.Output();
  EXPECT_TRUE(ProjectFiles(documents).empty());
}

TEST_P(LostDisplayWindow, AnImportIntoANewProjectIsKeptInTheDocumentsFolder) {
  const std::string home = FreshHome("imported");
  const std::string documents = home + "/Documents";
  const std::string clip = edtest::media_clip(documents + "/clip.avi", "0x3050c0", 2, true);
  timeline_app ref(edwin::kWidth, edwin::kHeight);
  mmeditor* e = ref.editor();
  {
    scopedlock lock(&ref.g->GuiLock());
    ASSERT_EQ(e->LoadProject(clip.c_str()), K_OK);
  }
  ASSERT_TRUE(ImportReady(ref));
  ref.Refresh();

  // The program opens the clip on its import page, as a user starts it with a clip; the import button
  // adds it to the new project, which has no file yet.
  std::unique_ptr<qx7test::program> program = Start(ref, home, clip);
  ASSERT_NE(program, nullptr);
  qx7test::program& p = *program;
  ASSERT_TRUE(Shows(ref, e->GetImportButton()->GetParentGadget(), "import")) << p.Output();
  ASSERT_NO_FATAL_FAILURE(Click(ref, e->GetImportButton()));
  ASSERT_EQ(edtest::child_items(e->GetProjectView()->GetProjectItem()).size(), 1u);
  ASSERT_TRUE(e->HasUnsavedChanges());
  ASSERT_TRUE(Shows(ref, e->GetProjectView(), "imported")) << p.Output();
  EndTheDisplay(p, documents);

  const std::string kept = documents + "/project-unsaved.qx7";
  EXPECT_EQ(SavedClips(kept), 1) << ProgramState(p, documents);
  EXPECT_EQ(ProjectFiles(documents).size(), 1u);
  EXPECT_NE(p.Output().find("\"" + kept + "\""), std::string::npos) << p.Output();
}

TEST_P(LostDisplayWindow, WithoutChangesTheProgramEndsAndWritesNothing) {
  const std::string home = FreshHome("unchanged");
  const std::string documents = home + "/Documents";
  timeline_app ref(edwin::kWidth, edwin::kHeight);
  std::unique_ptr<qx7test::program> program = StartWithAClip(ref, home);
  ASSERT_NE(program, nullptr);
  qx7test::program& p = *program;
  const std::map<std::string, std::string> before = ProjectFiles(documents);
  ASSERT_EQ(before.size(), 1u);
  ASSERT_TRUE(Shows(ref, ref.editor(), "started")) << p.Output();
  EndTheDisplay(p, documents);
  EXPECT_EQ(ProjectFiles(documents), before);
  EXPECT_EQ(p.Output().find("kept in"), std::string::npos) << p.Output();
}

INSTANTIATE_TEST_SUITE_P(Backends, LostDisplayWindow, ::testing::Values("guiwin", "guifltk"), edwin::backend_name);

}  // namespace
