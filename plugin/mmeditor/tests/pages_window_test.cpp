// Every page of the editor in the program's real window under a private Xvfb, with each back-end: each
// page is opened through its tab with xdotool (the pages of a track once a clip is chosen in the project
// tree) and shows what the test back-end, given the same project and clicks, shows. The window is kept as a PNG at each page
// (build/test-output/mmeditor_pages_window/) for a look.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "plugin/grafix/views/i_objectview.h"
#include "plugin/mmeditor/pages/i_mmtabs.h"
#include "plugin/mmeditor/tests/editor_window_fixture.h"

namespace {

using tltest::timeline_app;

class PagesWindow : public edwin::editor_window {
 protected:
  PagesWindow() : editor_window("mmeditor_pages_window", {"import", "ffmpeg"}) {}
};

TEST_P(PagesWindow, EveryPageOpensThroughItsTabAndShowsWhatTheTestBackEndShows) {
  timeline_app ref(edwin::kWidth, edwin::kHeight);
  std::unique_ptr<qx7test::program> program = StartWithAClip(ref, FreshHome());
  ASSERT_NE(program, nullptr);
  qx7test::program& p = *program;
  mmeditor* e = ref.editor();
  ASSERT_TRUE(Shows(ref, ref.line, "project")) << p.Output();
  // Each set of pages with the tab that brings it forward first, where it has one.
  struct pages {
    viewselect* set;
    const char* front;
    std::vector<const char*> tabs;
  };
  const pages all[] = {
      {e->GetListPages(), nullptr, {"effview", "fontview", "vars", "prj"}},
      {e->GetMainPages(), nullptr, {"folderview", "MMImport", "MMProject", "vekout"}},
      {e->GetOptionPages(), "mmoptab", {"mmoptions", "MMProgress"}},
      {e->GetTrackPages(), "mmtrack", {"TimevandaProps", "SrcEffDest", "mmtrackedit", "mmtrackvars", "TSTrackExport"}},
      {e->GetStripPages(), nullptr, {"veecur", "VEES"}},
  };
  for (const pages& set : all) {
    ASSERT_NE(set.set, nullptr);
    // The track pages show the clip chosen in the project tree.
    if (set.set == e->GetTrackPages()) {
      Click(ref, e->GetListPages()->GetTabs()->FindChild("prj"));
      ASSERT_EQ(e->GetListPages()->GetCurrentView(), e->GetProjectView());
      viewedititem* clip = FindStrip(ref, [](viewedititem* s) { return s->GetItem()->IsType("dig_video"); });
      ASSERT_NE(clip, nullptr);
      Click(ref, clip->GetEditorItem());
      ASSERT_EQ(e->GetCurrentStrip(), clip);
    }
    if (set.front) Click(ref, e->GetMainPages()->GetTabs()->FindChild(set.front));
    for (const char* tab : set.tabs) {
      SCOPED_TRACE(tab);
      gadget* at = set.set->GetTabs()->FindChild(tab);
      ASSERT_NE(at, nullptr);
      Click(ref, at);
      gadget* page = set.set->GetCurrentView();
      ASSERT_NE(page, nullptr);
      EXPECT_STREQ(page->GetText(), tab);
      EXPECT_TRUE(Shows(ref, page, tab)) << p.Output();
      SaveWindow(tab);
    }
  }
  Close(p);
}

INSTANTIATE_TEST_SUITE_P(Backends, PagesWindow, ::testing::Values("guiwin", "guifltk"), edwin::backend_name);

}  // namespace
