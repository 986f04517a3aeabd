// The variable pages in the program's real window under a private Xvfb, with each back-end, driven by
// xdotool: a clip with a keyed opacity is chosen in the project tree, the list of its variables is
// opened through its tab beside the tree, then the variable page through the track pages' tab; each
// page shows what the test back-end, given the same project and clicks, shows (a row over a key stands
// on the strip's ground, and its name reads there). Pictures of both stay under build/test-output/.
#include <gtest/gtest.h>

#include <string>

#include "kernel/i_timevanda.h"
#include "kernel/kitem.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/widgets/i_tabs.h"
#include "plugin/mmeditor/pages/i_mmtabs.h"
#include "plugin/mmeditor/project/project_file.h"
#include "plugin/mmeditor/tests/editor_window_fixture.h"

namespace {

using tltest::kSecond;
using tltest::timeline_app;

class VariableWindow : public edwin::editor_window {
 protected:
  VariableWindow() : editor_window("mmeditor_variable_window", {"import", "ffmpeg"}) {}
};

TEST_P(VariableWindow, TheListOfVariablesAndTheVariablePageOpenThroughTheirTabs) {
  const std::string home = FreshHome();
  const std::string project = home + "/Documents/vars.qx7";
  const std::string media = edtest::media_clip(home + "/Documents/clip.avi", "0x3050c0", 2);
  timeline_app ref(edwin::kWidth, edwin::kHeight);
  editoritem* entry = ref.AddClip(ref.top, "dig_video", media, 0, 2 * kSecond);
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(timeline_app::Item(entry)->SetKeyframe(0, "qx7_OutputOpacity", 0.5), K_OK);
  ASSERT_TRUE(LoadAsTheProgramWill(ref, project));
  mmeditor* e = ref.editor();

  std::unique_ptr<qx7test::program> program = Start(ref, home, project);
  ASSERT_NE(program, nullptr);
  qx7test::program& p = *program;

  viewedititem* clip_strip = FindStrip(ref, [](viewedititem* s) { return s->GetItem()->IsType("dig_video"); });
  editoritem* clip_item = clip_strip ? clip_strip->GetEditorItem() : nullptr;
  ASSERT_NE(clip_item, nullptr);
  ASSERT_TRUE(Shows(ref, ref.line, "project")) << p.Output();
  Click(ref, clip_item);

  // The list of the clip's variables, beside the project tree.
  ASSERT_NE(e->GetListPages(), nullptr);
  gadget* list_tab = e->GetListPages()->GetTabs()->FindChild("vars");
  ASSERT_NE(list_tab, nullptr);
  Click(ref, list_tab);
  ASSERT_EQ(e->GetListPages()->GetCurrentView(), e->GetKeyVars());
  EXPECT_TRUE(Shows(ref, e->GetKeyVars(), "rows")) << p.Output();
  SaveWindow("rows");

  // The variable page, through the track pages' tab.
  Click(ref, e->GetMainPages()->GetTabs()->FindChild("mmtrack"));
  gadget* page_tab = e->GetTrackPages()->GetTabs()->FindChild("mmtrackvars");
  ASSERT_NE(page_tab, nullptr);
  Click(ref, page_tab);
  ASSERT_EQ(e->GetTrackPages()->GetCurrentView(), e->GetTrackVars());
  EXPECT_TRUE(Shows(ref, e->GetTrackVars(), "variable_page")) << p.Output();
  SaveWindow("variable_page");
  Close(p);
}

INSTANTIATE_TEST_SUITE_P(Backends, VariableWindow, ::testing::Values("guiwin", "guifltk"), edwin::backend_name);

}  // namespace
