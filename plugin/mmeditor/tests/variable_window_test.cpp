// The variable pages in the program's real window under a private Xvfb, with each back-end, driven by
// xdotool: a clip with a keyed opacity is chosen in the project tree, the list of its variables is
// opened through its tab beside the tree, then the variable page through the track pages' tab; each
// page shows what the test back-end, given the same project and clicks, shows (a row over a key stands
// on the strip's ground, and its name reads there). A value set on the variable page between two
// exports of the project shows in the second movie's frames. Pictures of both stay under
// build/test-output/.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <map>
#include <string>

#include "kernel/i_float.h"
#include "kernel/i_timevanda.h"
#include "kernel/kitem.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/widgets/i_tabs.h"
#include "plugin/mmeditor/jobs/i_mmo_export.h"
#include "plugin/mmeditor/pages/i_mmtabs.h"
#include "plugin/mmeditor/pages/i_mmtrackvars.h"
#include "plugin/mmeditor/pages/i_mmtravars.h"
#include "plugin/mmeditor/panels/i_tstrackexport.h"
#include "plugin/mmeditor/project/project_file.h"
#include "plugin/mmeditor/tests/editor_window_fixture.h"

namespace {

using namespace std::chrono_literals;
using tltest::kSecond;
using tltest::timeline_app;

class VariableWindow : public edwin::editor_window {
 protected:
  VariableWindow() : editor_window("mmeditor_variable_window", {"import", "ffmpeg"}) {}

  // The project exported under the name through its strip's export page with the first codec, as a
  // user does it: the movie once the program has written it, "" when it did not come.
  std::string ExportProject(timeline_app& ref, const std::string& documents, const std::string& name) {
    mmeditor* e = ref.editor();
    viewedititem* root = timeline_app::Strip(e->GetProjectView()->GetProjectItem());
    gadget* button = root ? root->GetShowButton("sho_expo") : nullptr;
    if (!Shows(ref, button, name + "_strip")) return "";
    Click(ref, button);
    auto* page = dynamic_cast<TSTrackExport*>(e->GetTrackExport());
    // The page's button (the name box keeps the caret a user's typing left in it).
    if (!page || page->GetItem() != root || !Shows(ref, page->GetExportButton(), name + "_page")) return "";
    Type(ref, page->GetFileBox(), name);
    Click(ref, page->GetExportButton());
    auto* progress = dynamic_cast<MMProgress*>(e->GetProgress());
    if (!progress || !Asking(ref, progress)) return "";
    ref.Settle();
    kstring codec;
    choice* codecs = CodecChoice(progress);
    EXPECT_TRUE(codecs && codecs->GetChoice(&codec) == K_OK && std::string(codec.GetText()) == "iyuv");
    if (!Shows(ref, progress->GetUserRow(), name + "_codec")) return "";
    Click(ref, progress->GetEnterButton());
    std::string movie;
    if (!poll_until([&] { return !(movie = FindBelow(documents, name + ".avi")).empty(); }, 200ms, 120s)) {
      SaveWindow("differs_" + name);
      return "";
    }
    // Both jobs ended, the pages are alike again.
    if (!JobEnded(ref, progress) || !Shows(ref, e->GetMainPages()->GetTabs(), name + "_exported")) return "";
    return movie;
  }
};

// The contrast of a name with its ground in the window's picture (rgb, the window's width): the ground
// is the commonest colour over the name's columns of the box, the name the colour there that differs
// most from it (a glyph's stem).
double name_contrast(const std::string& rgb, const gfxrect& box, int32_t name_width) {
  std::map<argb, int> counts;
  for (int32_t y = std::max(box.top, 0); y < std::min(box.bottom, edwin::kHeight); y++)
    for (int32_t x = std::max(box.left, 0); x < std::min({box.right, box.left + name_width, edwin::kWidth}); x++) {
      const size_t at = (static_cast<size_t>(y) * edwin::kWidth + x) * 3;
      counts[0xFF000000u | static_cast<uint8_t>(rgb[at]) << 16 | static_cast<uint8_t>(rgb[at + 1]) << 8 |
             static_cast<uint8_t>(rgb[at + 2])]++;
    }
  if (counts.empty()) return 0;
  argb ground = counts.begin()->first;
  for (const auto& [c, n] : counts)
    if (n > counts[ground]) ground = c;
  double most = 1;
  for (const auto& [c, n] : counts) most = std::max(most, colour_contrast(c, ground));
  return most;
}

// The colour in the middle of the movie's frame n, as ffmpeg decodes it.
std::array<int, 3> middle_colour(const std::string& movie, int n) {
  std::string rgb;
  EXPECT_EQ(qx7test::run_tool({"ffmpeg", "-v", "error", "-i", movie, "-vf",
                               "select=eq(n\\," + std::to_string(n) + "),crop=2:2", "-frames:v", "1", "-f", "rawvideo",
                               "-pix_fmt", "rgb24", "-"},
                              &rgb),
            0)
      << movie;
  if (rgb.size() < 3) return {-1, -1, -1};
  return {static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]), static_cast<uint8_t>(rgb[2])};
}

TEST_P(VariableWindow, TheListOfVariablesAndTheVariablePageOpenThroughTheirTabs) {
  timeline_app ref(edwin::kWidth, edwin::kHeight);
  std::unique_ptr<qx7test::program> program = StartWithAClip(ref, FreshHome());
  ASSERT_NE(program, nullptr);
  mmeditor* e = ref.editor();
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
  // Each name reads on its row, with a key or without, over the value bar or beside it.
  std::string rgb;
  ASSERT_TRUE(qx7test::screenshot_rgb(display_, edwin::kLeft, edwin::kTop, edwin::kWidth, edwin::kHeight, &rgb));
  ASSERT_EQ(rgb.size(), static_cast<size_t>(edwin::kWidth) * edwin::kHeight * 3);
  auto* list = dynamic_cast<mmtravars*>(e->GetKeyVars());
  ASSERT_NE(list, nullptr);
  int names = 0;
  for (int32_t i = 0; i < list->RowCount(); i++) {
    mmtvlentry* row = list->RowAt(i);
    if (!row->IsShown()) continue;
    stringbox* name = row->GetNameBox();
    kstring text;
    int32_t width = 0;
    ASSERT_EQ(name->GetText(&text), K_OK);
    ASSERT_TRUE(name->GetNeededWidth(ref.g, &width));
    EXPECT_GE(name_contrast(rgb, timeline_app::Screen(name), width), 4.5) << text.GetText();
    names++;
  }
  EXPECT_GT(names, 10);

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

// The user's way from the project to a movie, with a value changed on the variable page between two
// exports: the clip's opacity keyed at its least hides it in the second movie, which the first showed.
TEST_P(VariableWindow, AValueSetOnTheVariablePageShowsInTheExportedFrames) {
  // The test back-end's export job lives as long as the process: it starts at the first codec, as the
  // program's does.
  ASSERT_NE(export_job(), nullptr);
  export_job()->SetCodec("");
  const std::string home = FreshHome("export");
  const std::string documents = home + "/Documents";
  timeline_app ref(edwin::kWidth, edwin::kHeight);
  std::unique_ptr<qx7test::program> program = StartWithAClip(ref, home);
  ASSERT_NE(program, nullptr);
  mmeditor* e = ref.editor();
  qx7test::program& p = *program;
  ASSERT_TRUE(Shows(ref, ref.line, "export_project")) << p.Output();
  const std::string before = ExportProject(ref, documents, "before");
  ASSERT_FALSE(before.empty()) << p.Output();

  // The clip chosen in the project tree, its opacity on the variable page set to the least.
  viewedititem* clip_strip = FindStrip(ref, [](viewedititem* s) { return s->GetItem()->IsType("dig_video"); });
  ASSERT_NE(clip_strip, nullptr);
  Click(ref, clip_strip->GetEditorItem());
  Click(ref, e->GetMainPages()->GetTabs()->FindChild("mmtrack"));
  Click(ref, e->GetTrackPages()->GetTabs()->FindChild("mmtrackvars"));
  auto* page = dynamic_cast<mmtrackvars*>(e->GetTrackVars());
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(e->GetTrackPages()->GetCurrentView(), page);
  ASSERT_NE(page->GetFloatVariable(), nullptr);
  ASSERT_STREQ(page->GetFloatVariable()->GetClass()->GetName(), "qx7_OutputOpacity");
  ASSERT_TRUE(Shows(ref, page, "opacity")) << p.Output();
  Click(ref, page->Part("var_setmin"));
  auto* opacity = dynamic_cast<i_float*>(page->GetFloatVariable());
  ASSERT_NE(opacity, nullptr);
  EXPECT_EQ(opacity->GetValueAt(0), -1);
  ASSERT_TRUE(Shows(ref, page, "opacity_least")) << p.Output();
  SaveWindow("opacity_least");

  const std::string after = ExportProject(ref, documents, "after");
  ASSERT_FALSE(after.empty()) << p.Output();
  Close(p);

  // The clip's colour in the first movie (an opacity above 0 adds nothing to an opaque clip); the
  // second shows what lies under the hidden clip.
  const std::array<int, 3> clip = {0x30, 0x50, 0xc0};
  for (int frame : {0, 10}) {
    SCOPED_TRACE(frame);
    const std::array<int, 3> shown = middle_colour(before, frame), hidden = middle_colour(after, frame);
    for (int c = 0; c < 3; c++) EXPECT_NEAR(shown[c], clip[c], 8) << c;
    EXPECT_GT(std::abs(shown[2] - hidden[2]), 100) << hidden[0] << "," << hidden[1] << "," << hidden[2];
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, VariableWindow, ::testing::Values("guiwin", "guifltk"), edwin::backend_name);

}  // namespace
