// What the views change that is no edit of the project (the current time, the selection, the zoom, the
// current item, a page's own settings): the editor renders its preview again where the time it shows
// moved or a search asked for it, and only draws again where nothing the preview shows changed.
#include <gtest/gtest.h>

#include <functional>

#include "kernel/i_timevanda.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/mmeditor/editor/i_mmeditor.h"
#include "plugin/mmeditor/panels/i_mmtrackedit.h"
#include "plugin/mmeditor/panels/i_tstrackexport.h"
#include "plugin/mmeditor/tests/trackpanel_fixture.h"

using namespace tptest;
using gtest_testgui::ev;
using tltest::timeline_app;

TEST(ViewNotices, ThePreviewRendersAgainExactlyWhereTheShownTimeMovesOrASearchAsks) {
  panel_app a;
  a.Show();
  editoritem* anchor = a.Add(a.top, 0, 10 * kSecond);
  editoritem* entry = a.Add(a.top, kSecond, 5 * kSecond);
  ASSERT_TRUE(anchor && entry);
  a.MakeCurrent(entry);
  a.Refresh();
  viewedititem* strip = timeline_app::Strip(entry);
  viewedititem* other = timeline_app::Strip(anchor);
  ASSERT_TRUE(strip && other);
  mmeditor* e = a.editor();
  VEES* line = a.line;
  gui* g = a.g;
  auto* track_edit = dynamic_cast<mmtrackedit*>(e->GetTrackEdit());
  auto* track_export = dynamic_cast<TSTrackExport*>(e->GetTrackExport());
  ASSERT_TRUE(track_edit && track_export);
  ASSERT_TRUE(e->IsAutoRefresh());

  // Each change made as the dispatcher makes it (under the gui lock), then one layout: whether it
  // rendered the preview.
  const struct {
    const char* what;
    std::function<void()> change;
    bool renders;
  } cases[] = {
      {"the current time set", [&] { line->SetCurrentTime(g, 2 * kSecond); }, true},
      {"the current time set and shown", [&] { line->SetCurrentTimeAndShow(g, 3 * kSecond); }, true},
      {"a step with the time bar's button", [&] { line->Input(line->GetButton("mmts_fore")); }, true},
      {"a selection set (the time goes to its start)", [&] { line->SetSelection(g, kSecond, 4 * kSecond); }, true},
      {"the selection zoomed to", [&] { line->ZoomToSelection(g); }, true},
      {"the selection's start marked", [&] { line->Input(line->GetButton("s")); }, false},
      {"the selection's end marked", [&] { line->Input(line->GetButton("e")); }, false},
      {"the selection dropped", [&] { line->Input(line->GetButton("d")); }, false},
      {"a zoom of the time line", [&] { line->Input(line->GetButton("i")); }, false},
      {"the time placed by the pointer", [&] { line->SetTimeFromMouse(g); }, false},
      {"another strip's item made current", [&] { other->SelectInEditor(g); }, false},
      {"the current strip's item made current again", [&] { strip->SelectInEditor(g); }, false},
      {"a content time gone to on a strip", [&] { strip->GoToContentTime(g, 2 * kSecond); }, true},
      {"a grip let go where it was pressed", [&] { strip->GetLeftGrip()->ApplyDrag(g); }, true},
      {"the track editor showing all", [&] { track_edit->ShowAll(); }, true},
      {"the export page's sound switched off", [&] { track_export->Input(track_export->GetExportAudioToggle()); },
       false},
      {"a search for a key, with none to find", [&] {
         ticks t = 0;
         EXPECT_EQ(a.panel->FindNextKey(g, &t), K_FAIL);
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    a.Refresh();
    ASSERT_FALSE(e->NeedsRender());
    const int64_t before = e->GetRenderCount();
    {
      scopedlock lock(&g->GuiLock());
      c.change();
    }
    a.Refresh();
    EXPECT_EQ(e->GetRenderCount() - before, c.renders ? 1 : 0);
  }
}
