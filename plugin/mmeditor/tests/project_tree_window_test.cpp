// Two imports in the program's real window under a private Xvfb, with each back-end, driven by xdotool
// as a user does it: clip A (the program's argument) imported at 0 s; 3 typed into the seconds box and
// "go to" pressed; the root chosen in the project tree; clip B opened from the folder page and imported.
// After every step the project tree, the strips and the time line show the project as it is (each
// mixer with its own item and strip, the root as long as its children reach), the saved file holds what
// the tree shows, and a preview export leaves the strips with their thumbnails and their pages. Every
// click goes where the test back-end, given the same steps, lays the gadget out, and the window shows
// there what that back-end shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kernel/k_options.h"
#include "kernel/klist.h"
#include "plugin/grafix/views/i_folderview.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/mmeditor/pages/i_mmimport.h"
#include "plugin/mmeditor/pages/i_mmproject.h"
#include "plugin/mmeditor/project/i_mediamixer.h"
#include "plugin/mmeditor/tests/editor_window_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using gtest_testgui::ev;
using tltest::kSecond;
using tltest::timeline_app;

class ProjectTreeWindow : public edwin::editor_window {
 protected:
  ProjectTreeWindow() : editor_window("mmeditor_project_tree_window", {"import", "ffmpeg"}) {}

  // The window shows every placed strip and the time line's times as the test back-end does (the
  // command row is left out: the seconds box typed into keeps the window's caret).
  bool ShowsTheStrips(timeline_app& ref, const std::string& step) {
    bool all = Shows(ref, ref.line->GetInfoRow(), step + "_times");
    int n = 0;
    for (viewedititem* strip : kitems<viewedititem>(ref.line->PlacedStrips()))
      all = Shows(ref, strip, step + "_strip" + std::to_string(n++)) && all;
    return all && n > 0;
  }
};

// The project as the tree shows it (item by item) and as its objects hold it (child by child): one line
// per item, its class, its start on the root time line and its length, indented by its depth. A tree
// that shows the project has the same lines.
std::string line_of(timevanda* obj, int depth) {
  ticks offset = 0, length = 0, start = 0;
  if (obj) obj->GetTimeExtent(&offset, &length, &start);
  return std::string(2 * depth, ' ') + (obj ? obj->GetClass()->GetName() : "<unbound>") + " " + std::to_string(start) +
         "+" + std::to_string(length) + "\n";
}
void describe_items(editoritem* item, int depth, std::string* out) {
  *out += line_of(timeline_app::Item(item), depth);
  for (editoritem* c : edtest::child_items(item)) describe_items(c, depth + 1, out);
}
void describe_objects(timevanda* obj, int depth, std::string* out) {
  *out += line_of(obj, depth);
  klist list;
  object** items = nullptr;
  int32_t n = 0;
  if (obj->ListChildren(&list, &items, &n, nullptr) == K_OK)
    for (int32_t i = 0; i < n; i++)
      if (auto* c = dynamic_cast<timevanda*>(items[i])) describe_objects(c, depth + 1, out);
}
std::string tree_of(timeline_app& ref) {
  std::string out;
  describe_items(ref.editor()->GetProjectView()->GetProjectItem(), 0, &out);
  return out;
}
std::string objects_of(timevanda* root) {
  std::string out;
  if (root) describe_objects(root, 0, &out);
  return out;
}

// Every item of the tree has its strip placed on the time line at its item's span, and a video clip's
// strip (once its frame is rendered) offers its rectangles page.
void expect_strips_follow_the_tree(timeline_app& ref) {
  klist items;
  ref.editor()->GetProjectView()->FindAllOfClass(&items, "editoritem");
  for (editoritem* item : kitems<editoritem>(items)) {
    viewedititem* strip = timeline_app::Strip(item);
    ASSERT_NE(strip, nullptr);
    timevanda* obj = timeline_app::Item(item);
    ASSERT_EQ(strip->GetItem(), obj);
    ticks offset = 0, length = 0, start = 0;
    ASSERT_EQ(obj->GetTimeExtent(&offset, &length, &start), K_OK);
    EXPECT_EQ(strip->CachedStart(), start) << obj->GetClass()->GetName();
    EXPECT_EQ(strip->CachedLength(), length) << obj->GetClass()->GetName();
    EXPECT_TRUE(strip->IsInView()) << obj->GetClass()->GetName();
    if (obj->IsType("dig_video")) {
      gadget* rectangles = strip->GetShowButton("sho_rect");
      ASSERT_NE(rectangles, nullptr);
      EXPECT_TRUE(rectangles->IsShown()) << "a video strip without its rectangles page";
    }
  }
}

TEST_P(ProjectTreeWindow, EachImportShowsAtOnceInTheTreeTheStripsAndTheTimeLine) {
  const std::string home = FreshHome();
  // The desktop's opener, for the program and the test back-end alike: it writes down what it gets.
  edtest::recorded_opener opener("project_tree_window_" + std::string(GetParam()));
  const std::vector<std::string> env = {"QX7_OPENER=" + (fs::path(opener.record).parent_path() / "opener.sh").string()};
  // The clips in a folder "clips" of both documents folders, so that both folder pages list them alike.
  kstring own_documents;
  ASSERT_EQ(kernel_info_text(13, &own_documents), K_OK);
  std::string clip_a, clip_b;
  for (const std::string& documents : {home + "/Documents", std::string(own_documents.GetText())}) {
    const std::string clips = documents + "/clips";
    fs::remove_all(clips);
    fs::create_directories(clips);
    clip_a = edtest::media_clip(clips + "/a.avi", "red", 4, true);
    clip_b = edtest::media_clip(clips + "/b.avi", "blue", 2, true);
  }
  const std::string program_a = home + "/Documents/clips/a.avi";
  // The test back-end saves its project under the same name into its own documents folder.
  (void)OwnDocumentsWithout("two.qx7");

  timeline_app ref(edwin::kWidth, edwin::kHeight);
  mmeditor* e = ref.editor();
  {
    scopedlock lock(&ref.g->GuiLock());
    ASSERT_EQ(e->LoadProject(clip_a.c_str()), K_OK);
  }
  ASSERT_TRUE(ImportReady(ref));
  ref.Refresh();
  std::unique_ptr<qx7test::program> program = Start(ref, home, program_a, env);
  ASSERT_NE(program, nullptr);
  qx7test::program& p = *program;
  ASSERT_TRUE(Shows(ref, e->GetImportButton()->GetParentGadget(), "import_a")) << p.Output();

  // A: a mixer with its two clips, the root as long as they are, every strip placed.
  ASSERT_NO_FATAL_FAILURE(Click(ref, e->GetImportButton()));
  editoritem* top = e->GetProjectView()->GetProjectItem();
  ASSERT_EQ(edtest::child_items(top).size(), 1u);
  EXPECT_EQ(tree_of(ref), objects_of(timeline_app::Item(top)));
  EXPECT_EQ(timeline_app::Item(top)->GetMemberLong("ContentLength", 0), 4 * kSecond);
  expect_strips_follow_the_tree(ref);
  ASSERT_TRUE(Shows(ref, ref.line, "imported_a")) << p.Output();
  ASSERT_TRUE(Shows(ref, e->GetProjectView(), "tree_a")) << p.Output();

  // 3 s typed, "go to"; the root chosen in the tree.
  ASSERT_NO_FATAL_FAILURE(Type(ref, ref.line->GetSecondsBox(), "3"));
  ASSERT_NO_FATAL_FAILURE(Click(ref, ref.line->GetButton("mmts_set")));
  ASSERT_EQ(e->GetCurrentTime(), 3 * kSecond);
  ASSERT_NO_FATAL_FAILURE(Click(ref, top->GetInfo()));
  ASSERT_EQ(e->GetCurrentItem(), top);

  // B from the folder page: the documents folder, its folder "clips", the file.
  folderitem* documents = nullptr;
  ASSERT_NO_FATAL_FAILURE(documents = OpenDocuments(ref));
  folderitem* clips = ChildNamed(documents, "clips");
  ASSERT_NE(clips, nullptr);
  ASSERT_NO_FATAL_FAILURE(ClickText(ref, clips->GetInfo()));
  folderitem* b = ChildNamed(clips, "b.avi");
  ASSERT_NE(b, nullptr);
  ASSERT_NO_FATAL_FAILURE(ClickText(ref, b->GetInfo()));
  ASSERT_TRUE(ImportReady(ref));
  ASSERT_TRUE(Shows(ref, e->GetImportButton()->GetParentGadget(), "import_b")) << p.Output();

  // B: a second mixer at 3 s with its own item and strips beside A's; the root reaches to 5 s.
  ASSERT_NO_FATAL_FAILURE(Click(ref, e->GetImportButton()));
  std::vector<editoritem*> mixers = edtest::child_items(top);
  ASSERT_EQ(mixers.size(), 2u) << tree_of(ref);
  EXPECT_NE(timeline_app::Item(mixers[0]), timeline_app::Item(mixers[1]));
  EXPECT_EQ(tree_of(ref), objects_of(timeline_app::Item(top)));
  EXPECT_EQ(timeline_app::Item(mixers[0])->GetMemberLong("MixPoint", -1), 3 * kSecond);
  EXPECT_EQ(timeline_app::Item(top)->GetMemberLong("ContentLength", 0), 5 * kSecond);
  kstring end;
  ASSERT_EQ(timeline_app::Strip(top)->GetEndBox()->FormatShown(&end), K_OK);
  EXPECT_STREQ(end.GetText(), "0:00:05:000");
  expect_strips_follow_the_tree(ref);
  ASSERT_TRUE(ShowsTheStrips(ref, "imported_b")) << p.Output();
  ASSERT_TRUE(Shows(ref, e->GetProjectView(), "tree_b")) << p.Output();
  SaveWindow("imported_b");

  // The root's preview: afterwards every strip still shows its thumbnail and its pages.
  viewedititem* root_strip = timeline_app::Strip(top);
  ASSERT_NO_FATAL_FAILURE(Click(ref, root_strip->GetShowButton("sho_preview")));
  auto* progress = dynamic_cast<MMProgress*>(e->GetProgress());
  ASSERT_NE(progress, nullptr);
  ASSERT_TRUE(JobEnded(ref, progress));
  // The program's preview and the test back-end's, each handed to the opener.
  ASSERT_TRUE(poll_until([&] { return opener.Lines(2).size() == 2u || p.Wait(0s) >= 0; }, 200ms, qx7test::hang_guard()))
      << p.Output();
  expect_strips_follow_the_tree(ref);
  ASSERT_TRUE(ShowsTheStrips(ref, "previewed")) << p.Output();
  SaveWindow("previewed");

  // What the tree shows is what the project saves.
  ASSERT_NO_FATAL_FAILURE(Click(ref, e->GetMainPages()->GetTabs()->FindChild("MMProject")));
  ASSERT_NO_FATAL_FAILURE(Type(ref, e->GetProjectBar()->GetFileNameBox(), "two"));
  ASSERT_NO_FATAL_FAILURE(Click(ref, e->GetProjectBar()->GetSaveButton()));
  const std::string saved = home + "/Documents/two.qx7";
  ASSERT_TRUE(poll_until([&] { return fs::exists(saved) || p.Wait(0s) >= 0; }, 200ms, qx7test::hang_guard()));
  a_ref root(A_REF_HERE);
  ASSERT_EQ(read_project_file(saved.c_str(), &root), K_OK);
  EXPECT_EQ(objects_of(dynamic_cast<timevanda*>(root.member)), objects_of(timeline_app::Item(top)));
  Close(p);
}

INSTANTIATE_TEST_SUITE_P(Backends, ProjectTreeWindow, ::testing::Values("guiwin", "guifltk"), edwin::backend_name);

}  // namespace
