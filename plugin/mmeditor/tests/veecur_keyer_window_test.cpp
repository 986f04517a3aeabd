// A colour key picked on the current-clip panel in the program's real window under a private Xvfb,
// with each back-end, driven by xdotool: the keyer under the clip chosen in the project tree, the
// panel's tab and the keyer's "colorpick" button pressed, a rectangle drawn on the display keys the
// mean colour of the clip's frame; the saved project holds the same key as the test back-end computes
// from the same events.
#include <cmath>
#include <string>

#include "kernel/a_ref.h"
#include "kernel/i_float.h"
#include "kernel/i_primitive.h"
#include "kernel/i_timevanda.h"
#include "kernel/kitem.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/widgets/i_tabs.h"
#include "plugin/mmeditor/panels/i_veecur.h"
#include "plugin/mmeditor/project/project_file.h"
#include "plugin/mmeditor/tests/editor_window_fixture.h"

namespace {

using namespace std::chrono_literals;
using tltest::timeline_app;

constexpr const char* kKey[] = {"RedValue", "GreenValue", "BlueValue", "AlphaTolerance"};

using saved_key = edwin::keyed_values;

class KeyerWindow : public edwin::editor_window {
 protected:
  KeyerWindow() : editor_window("mmeditor_veecur_keyer_window", {"ffmpeg"}) {}
};

TEST_P(KeyerWindow, AColourPickRectangleKeysTheClipsColourInTheSavedProject) {
  const std::string home = FreshHome();
  const std::string project = home + "/Documents/keyed.qx7";
  const std::string media = edtest::media_clip(home + "/Documents/clip.avi", "0x3050c0", 2);
  // The project: one 64 × 48 clip from 0 for 2 s under a root of its size, a hard RGB keyer under it.
  timeline_app ref(edwin::kWidth, edwin::kHeight);
  editoritem* entry = AddSmallClip(ref, media);
  ASSERT_NE(entry, nullptr);
  {
    scopedlock lock(&ref.g->GuiLock());
    ASSERT_NE(entry->AddEffect(ref.g, find_class("viff_keyrgb")), nullptr);
  }
  ASSERT_TRUE(LoadAsTheProgramWill(ref, project));
  ref.g->ShowMousePointer(true);
  auto* panel = dynamic_cast<veecur*>(ref.editor()->GetCurrentClip());
  ASSERT_NE(panel, nullptr);
  gadget* tab = ref.editor()->GetStripPages()->GetTabs()->FindChild("veecur");
  ASSERT_NE(tab, nullptr);

  std::unique_ptr<qx7test::program> program = Start(ref, home, project);
  ASSERT_NE(program, nullptr);
  qx7test::program& p = *program;

  // The keyer's tree item, the panel's tab, the pick tool.
  viewedititem* keyer_strip = FindStrip(ref, [](viewedititem* s) { return s->GetItem()->IsType("viff_keyrgb"); });
  editoritem* keyer_item = keyer_strip ? keyer_strip->GetEditorItem() : nullptr;
  ASSERT_NE(keyer_item, nullptr);
  // A loaded machine may take a while to start the program: the tree shows the keyer first.
  ASSERT_TRUE(Drawn(timeline_app::Screen(keyer_item))) << p.Output();
  Click(ref, keyer_item);
  Click(ref, tab);
  ASSERT_EQ(panel->GetTrackItem(), keyer_item->GetItemObject());
  gadget* pick_button = panel->GetToolTabs()->FindChild("viff_keyrgb_dragtool_rect_colorpick");
  ASSERT_NE(pick_button, nullptr);
  ASSERT_TRUE(pick_button->IsShown());
  Click(ref, pick_button);
  ASSERT_EQ(static_cast<object*>(panel->GetDisplay()->GetActiveDragTool()), pick_button->GetMember("dragtool"));
  SaveWindow("before");

  // The rectangle from frame pixel (8, 6) to (56, 42).
  const gfxrect d = timeline_app::Screen(panel->GetDisplay());
  const intrect place = veecur::FramePlace(64, 48, d.Width(), d.Height());
  auto at = [&](int32_t x, int32_t y) {
    return gfxpoint(d.left + place.x1 + (x * place.GetWidth() + 63) / 64, d.top + place.y1 + (y * place.GetHeight() + 47) / 48);
  };
  const gfxpoint a = at(8, 6), b = at(56, 42), mid((a.x + b.x) / 2, (a.y + b.y) / 2);
  Drag(ref, a, mid, b);
  ref.Refresh();
  saved_key expected;
  EXPECT_TRUE(ReadKeyedValues(keyer_item->GetItemObject(), kKey, &expected));
  // The clip's colour, as the decoder gives it (a step or two off the drawn one).
  const double drawn[3] = {0x30 / 255.0, 0x50 / 255.0, 0xc0 / 255.0};
  for (int i = 0; i < 3; i++) EXPECT_NEAR(expected.value[i], drawn[i], 4 / 255.0) << kKey[i];
  EXPECT_DOUBLE_EQ(expected.value[3], 1) << "the alpha window opened";
  SaveWindow("after");

  // Saved by the program's save button, the project holds the same key.
  // The click goes to the window alone: the test back-end's editor, loaded from the same file, would
  // save onto it as well, and the file looked at could be its.
  ClickInWindow(ref.editor()->GetSaveButton());
  saved_key saved;
  const bool keyed = poll_until(
      [&] {
        saved = saved_key();
        // The keyer is the first child of the root's first child (the clip).
        if (!ReadSavedKeyedValues(project, 1, "viff_keyrgb", kKey, &saved)) return false;
        for (int i = 0; i < 4; i++)
          if (!saved.keyed[i] || std::fabs(saved.value[i] - expected.value[i]) > 1e-9) return false;
        return true;
      },
      200ms, 15s);
  EXPECT_TRUE(keyed) << "saved";
  for (int i = 0; i < 4; i++)
    EXPECT_TRUE(std::fabs(saved.value[i] - expected.value[i]) <= 1e-9 && saved.keyed[i])
        << kKey[i] << ": " << saved.value[i] << " keyed " << saved.keyed[i] << ", the test back-end " << expected.value[i];
  Close(p);
}

INSTANTIATE_TEST_SUITE_P(Backends, KeyerWindow, ::testing::Values("guiwin", "guifltk"), edwin::backend_name);

}  // namespace
