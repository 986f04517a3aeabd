// The current-clip panel in the program's real window under a private Xvfb, with each back-end, driven
// by xdotool: the clip chosen in the project tree, the panel's tab and its crop tool pressed, a
// rectangle drawn on the display keys the four crop values at the current time (the saved project says
// which); before and after the drag the panel shows what the test back-end, given the same project and
// events, shows.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "kernel/a_ref.h"
#include "kernel/i_float.h"
#include "kernel/i_primitive.h"
#include "kernel/i_timevanda.h"
#include "kernel/kitem.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/widgets/i_tabs.h"
#include "plugin/mmeditor/panels/i_veecur.h"
#include "plugin/mmeditor/project/project_file.h"
#include "plugin/mmeditor/tests/editor_window_fixture.h"

namespace {

using namespace std::chrono_literals;
using tltest::timeline_app;
constexpr const char* kCrop[] = {"qx7_SourceCropLeft", "qx7_SourceCropTop", "qx7_SourceCropRight",
                                 "qx7_SourceCropBottom"};

using saved_crop = edwin::keyed_values;

class CurrentClipWindow : public edwin::editor_window {
 protected:
  CurrentClipWindow() : editor_window("mmeditor_veecur_window", {"import", "ffmpeg"}) {}
};

TEST_P(CurrentClipWindow, ACropRectangleDrawnOnTheDisplayKeysTheFourCropValues) {
  const std::string home = FreshHome();
  const std::string project = home + "/Documents/clip.qx7";
  const std::string media = edtest::media_clip(home + "/Documents/clip.avi", "0x3050c0", 2);
  // The project: one 64 × 48 clip from 0 for 2 s under a root of its size.
  timeline_app ref(edwin::kWidth, edwin::kHeight);
  editoritem* entry = AddSmallClip(ref, media);
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(LoadAsTheProgramWill(ref, project));
  ref.g->ShowMousePointer(true);
  auto* panel = dynamic_cast<veecur*>(ref.editor()->GetCurrentClip());
  ASSERT_NE(panel, nullptr);
  gadget* tab = ref.editor()->GetStripPages()->GetTabs()->FindChild("veecur");
  ASSERT_NE(tab, nullptr);
  editoritem* project_item = ref.editor()->GetProjectView()->GetProjectItem();
  ASSERT_NE(project_item, nullptr);

  std::unique_ptr<qx7test::program> program = Start(ref, home, project);
  ASSERT_NE(program, nullptr);
  qx7test::program& p = *program;

  // The clip's tree item, the panel's tab, the crop tool.
  viewedititem* clip_strip = FindStrip(ref, [](viewedititem* s) { return s->GetItem()->IsType("dig_video"); });
  editoritem* clip_item = clip_strip ? clip_strip->GetEditorItem() : nullptr;
  ASSERT_NE(clip_item, nullptr);
  Click(ref, clip_item);
  Click(ref, tab);
  ASSERT_EQ(panel->GetTrackItem(), clip_item->GetItemObject());
  ASSERT_NE(panel->tool_crop, nullptr);
  gadget* crop_button = panel->GetToolTabs()->FindChild("veecur_dragtool_rect_dt_srcrop");
  ASSERT_NE(crop_button, nullptr);
  // The user looks before pressing: the tools lie where the test back-end has them.
  ASSERT_TRUE(Shows(ref, panel->GetToolTabs(), "tools")) << p.Output();
  Click(ref, crop_button);
  ASSERT_EQ(panel->GetDisplay()->GetActiveDragTool(), panel->tool_crop);
  ASSERT_TRUE(Shows(ref, panel, "before_drag")) << p.Output();

  // The rectangle from frame pixel (8, 6) to (56, 42).
  const gfxrect d = timeline_app::Screen(panel->GetDisplay());
  const intrect place = veecur::FramePlace(64, 48, d.Width(), d.Height());
  auto at = [&](int32_t x, int32_t y) {
    return gfxpoint(d.left + place.x1 + (x * place.GetWidth() + 63) / 64, d.top + place.y1 + (y * place.GetHeight() + 47) / 48);
  };
  const gfxpoint a = at(8, 6), b = at(56, 42), mid((a.x + b.x) / 2, (a.y + b.y) / 2);
  Drag(ref, a, mid, b);
  Rest(ref);
  const double expected[4] = {8, 6, 8, 6};
  timevanda* clip = clip_item->GetItemObject();
  for (int i = 0; i < 4; i++) EXPECT_DOUBLE_EQ(clip->GetValueAt(0, kCrop[i]), expected[i]) << kCrop[i];
  // After the drag the panel shows the crop and the crop tool still chosen, as the test back-end does.
  EXPECT_TRUE(Shows(ref, panel, "after_drag")) << p.Output();

  // Saved by the program's save button, the project holds the four keys at the current time.
  // The click goes to the window alone: the test back-end's editor, loaded from the same file, would
  // save onto it as well, and the file looked at could be its.
  ClickInWindow(ref.editor()->GetSaveButton());
  saved_crop saved;
  const bool keyed = poll_until(
      [&] {
        saved = saved_crop();
        // The crop values of the root's first child, the clip.
        if (!ReadSavedKeyedValues(project, 0, nullptr, kCrop, &saved)) return false;
        for (int i = 0; i < 4; i++)
          if (!saved.keyed[i] || saved.value[i] != expected[i]) return false;
        return true;
      },
      200ms, 15s);
  if (!keyed) SaveWindow("differs_saved");
  EXPECT_TRUE(keyed) << saved.value[0] << " " << saved.value[1] << " " << saved.value[2] << " " << saved.value[3] << "\n"
                     << p.Output();
  Close(p);
}

INSTANTIATE_TEST_SUITE_P(Backends, CurrentClipWindow, ::testing::Values("guiwin", "guifltk"), edwin::backend_name);

}  // namespace
