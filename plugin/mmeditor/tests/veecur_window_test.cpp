// The current-clip panel in the program's real window under a private Xvfb, with each back-end, driven
// by xdotool: the clip chosen in the project tree, the panel's tab and its crop tool pressed, a
// rectangle drawn on the display keys the four crop values at the current time (the saved project says
// which); before the drag the panel shows what the test back-end, given the same project and events,
// shows.
#include <gtest/gtest.h>
// After gtest: Xlib's macros clash with its names.
#include <X11/Xlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kernel/a_ref.h"
#include "kernel/i_float.h"
#include "kernel/i_primitive.h"
#include "kernel/i_timevanda.h"
#include "kernel/kitem.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/widgets/i_tabs.h"
#include "plugin/mmeditor/panels/i_veecur.h"
#include "plugin/mmeditor/project/project_file.h"
#include "plugin/mmeditor/tests/timeline_fixture.h"
#include "sos/ktext/kpoll.h"
#include "tests/support/qx7_program.h"
#include "tests/support/testsupport.h"
#include "tests/support/x_close.h"
#include "tests/support/xvfb_suite.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using gtest_testgui::ev;
using tltest::kSecond;
using tltest::timeline_app;

constexpr const char* kTitle = "vek QX7 2010 Video Editor v0.960-win32-686";
constexpr int kLeft = 160, kTop = 128, kWidth = 960, kHeight = 768;
constexpr const char* kSuite = "mmeditor_veecur_window";
constexpr const char* kCrop[] = {"qx7_SourceCropLeft", "qx7_SourceCropTop", "qx7_SourceCropRight",
                                 "qx7_SourceCropBottom"};

// The four crop values of the root's first child in the file, each with whether it has a key at 0.
struct saved_crop {
  double value[4] = {-1, -1, -1, -1};
  bool keyed[4] = {};
};
bool read_crop(const std::string& path, saved_crop* out) {
  a_ref root(A_REF_HERE);
  if (read_project_file(path.c_str(), &root) != K_OK) return false;
  auto* r = dynamic_cast<timevanda*>(root.member);
  klist list;
  object** items = nullptr;
  int32_t n = 0;
  if (!r || r->ListChildren(&list, &items, &n, nullptr) != K_OK || n < 1) return false;
  auto* clip = dynamic_cast<timevanda*>(items[0]);
  if (!clip) return false;
  for (int i = 0; i < 4; i++) {
    auto* f = dynamic_cast<i_float*>(clip->FindTimedProperty(kCrop[i]));
    auto* p = dynamic_cast<primitive*>(clip->FindTimedProperty(kCrop[i]));
    if (!f || !p) return false;
    out->value[i] = f->GetValueAt(0);
    out->keyed[i] = p->HasKeyAt(0);
  }
  return true;
}

class CurrentClipWindow : public qx7test::xvfb_suite<::testing::TestWithParam<const char*>> {
 protected:
  void SetUp() override {
    xvfb_suite::SetUp();
    if (IsSkipped()) return;
    for (const char* tool : {"xdotool", "import", "ffmpeg"})
      if (!qx7test::have_tool(tool)) GTEST_SKIP() << tool << " missing";
    edtest::setup_with_program_fonts();
  }
  bool IsGuiwin() const { return std::string(GetParam()) == "guiwin"; }
  void X(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(qx7test::run_x_tool(display_, argv), 0);
  }
  void MoveTo(const gfxpoint& p) { X({"mousemove", std::to_string(kLeft + p.x), std::to_string(kTop + p.y)}); }
  // A click in the part's middle in both: the window and the test back-end.
  void Click(timeline_app& ref, gadget* part) {
    const gfxrect r = timeline_app::Screen(part);
    const gfxpoint at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    MoveTo(at);
    X({"click", "1"});
    ref.g->Play({ev(GE_MOUSE_MOVE, at.x, at.y), ev(GE_MOUSE_DOWN, at.x, at.y), ev(GE_MOUSE_UP, at.x, at.y)});
    std::this_thread::sleep_for(300ms);
  }
  // True once the window shows, over the part's rectangle, what the test back-end shows there.
  bool Shows(timeline_app& ref, gadget* part) {
    const gfxrect r = timeline_app::Screen(part);
    const pixelimage& shown = ref.g->Shown();
    std::string rgb;
    const bool same = poll_until(
        [&] {
          if (!qx7test::screenshot_rgb(display_, kLeft + r.left, kTop + r.top, r.Width(), r.Height(), &rgb) ||
              rgb.size() != static_cast<size_t>(r.Width()) * r.Height() * 3)
            return false;
          for (int32_t y = 0; y < r.Height(); y++)
            for (int32_t x = 0; x < r.Width(); x++) {
              const argb px = shown.Row(r.top + y)[r.left + x];
              const size_t at = (static_cast<size_t>(y) * r.Width() + x) * 3;
              if (static_cast<uint8_t>(rgb[at]) != ((px >> 16) & 0xFF) ||
                  static_cast<uint8_t>(rgb[at + 1]) != ((px >> 8) & 0xFF) ||
                  static_cast<uint8_t>(rgb[at + 2]) != (px & 0xFF))
                return false;
            }
          return true;
        },
        200ms, 15s);
    std::string whole;
    if (qx7test::screenshot_rgb(display_, kLeft, kTop, kWidth, kHeight, &whole))
      (void)qx7test::write_file(qx7test::output_dir(kSuite) + "/window_" + GetParam() + ".ppm",
                                "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n" + whole);
    (void)ref.g->WriteShownPng(kSuite, std::string("expected_") + GetParam() + ".png");
    return same;
  }
};

TEST_P(CurrentClipWindow, ACropRectangleDrawnOnTheDisplayKeysTheFourCropValues) {
  const std::string home = qx7test::output_dir(kSuite) + "/" + GetParam();
  fs::remove_all(home);
  fs::create_directories(home + "/Documents");
  const std::string project = home + "/Documents/clip.qx7";
  const std::string media = edtest::media_clip(home + "/Documents/clip.avi", "0x3050c0", 2);
  // The project: one 64 × 48 clip from 0 for 2 s under a root of its size.
  timeline_app ref(kWidth, kHeight);
  editoritem* entry = ref.AddClip(ref.top, "dig_video", media, 0, 2 * kSecond);
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(timeline_app::Item(entry)->SetMuteVideo(false), K_OK);
  ASSERT_EQ(timeline_app::Item(ref.top)->SetMemberInt("Width", 64), K_OK);
  ASSERT_EQ(timeline_app::Item(ref.top)->SetMemberInt("Height", 48), K_OK);
  ASSERT_EQ(write_project_file(project.c_str(), timeline_app::Item(ref.top)), K_OK);
  {
    scopedlock lock(&ref.g->GuiLock());
    ASSERT_EQ(ref.editor()->LoadProject(project.c_str()), K_OK);
  }
  ref.Refresh();
  ref.g->ShowMousePointer(true);
  auto* panel = dynamic_cast<veecur*>(ref.editor()->GetCurrentClip());
  ASSERT_NE(panel, nullptr);
  gadget* tab = ref.editor()->GetStripPages()->GetTabs()->FindChild("veecur");
  ASSERT_NE(tab, nullptr);
  editoritem* project_item = ref.editor()->GetProjectView()->GetProjectItem();
  ASSERT_NE(project_item, nullptr);

  const gfxpoint rest(kWidth - 40, 60);
  MoveTo(rest);
  qx7test::program p(home, {"DISPLAY=" + display_}, IsGuiwin() ? std::vector<std::string>{project}
                                                               : std::vector<std::string>{project, "-gui", GetParam()});
  ASSERT_TRUE(p.started());
  const unsigned long window = qx7test::find_window(display_, kTitle);
  ASSERT_NE(window, 0u) << p.Output();
  std::this_thread::sleep_for(500ms);
  for (int dx : {1, 0}) MoveTo(gfxpoint(rest.x + dx, rest.y));
  ref.g->Play(ev(GE_MOUSE_MOVE, rest.x, rest.y));

  // The clip's tree item, the panel's tab, the crop tool.
  editoritem* clip_item = nullptr;
  for (viewedititem* s : kitems<viewedititem>(ref.line->PlacedStrips()))
    if (s->GetItem() && s->GetItem()->IsType("dig_video")) clip_item = s->GetEditorItem();
  ASSERT_NE(clip_item, nullptr);
  Click(ref, clip_item);
  Click(ref, tab);
  ASSERT_EQ(panel->GetTrackItem(), clip_item->GetItemObject());
  ASSERT_NE(panel->tool_crop, nullptr);
  gadget* crop_button = panel->GetToolTabs()->FindChild("veecur_dragtool_rect_dt_srcrop");
  ASSERT_NE(crop_button, nullptr);
  Click(ref, crop_button);
  ASSERT_EQ(panel->GetDisplay()->GetActiveDragTool(), panel->tool_crop);
  ASSERT_TRUE(Shows(ref, panel)) << "the panel differs before the drag\n" << p.Output();

  // The rectangle from frame pixel (8, 6) to (56, 42).
  const gfxrect d = timeline_app::Screen(panel->GetDisplay());
  const intrect place = veecur::FramePlace(64, 48, d.Width(), d.Height());
  auto at = [&](int32_t x, int32_t y) {
    return gfxpoint(d.left + place.x1 + (x * place.GetWidth() + 63) / 64, d.top + place.y1 + (y * place.GetHeight() + 47) / 48);
  };
  const gfxpoint a = at(8, 6), b = at(56, 42), mid((a.x + b.x) / 2, (a.y + b.y) / 2);
  MoveTo(a);
  X({"mousedown", "1"});
  MoveTo(mid);
  MoveTo(b);
  X({"mouseup", "1"});
  ref.g->Play({ev(GE_MOUSE_MOVE, a.x, a.y), ev(GE_MOUSE_DOWN, a.x, a.y), ev(GE_MOUSE_MOVE, mid.x, mid.y),
               ev(GE_MOUSE_MOVE, b.x, b.y), ev(GE_MOUSE_UP, b.x, b.y)});
  ref.Refresh();
  const double expected[4] = {8, 6, 8, 6};
  timevanda* clip = clip_item->GetItemObject();
  for (int i = 0; i < 4; i++) EXPECT_DOUBLE_EQ(clip->GetValueAt(0, kCrop[i]), expected[i]) << kCrop[i];

  // Saved by the program's save button, the project holds the four keys at the current time.
  Click(ref, ref.editor()->GetSaveButton());
  saved_crop saved;
  const bool keyed = poll_until(
      [&] {
        saved = saved_crop();
        if (!read_crop(project, &saved)) return false;
        for (int i = 0; i < 4; i++)
          if (!saved.keyed[i] || saved.value[i] != expected[i]) return false;
        return true;
      },
      200ms, 15s);
  EXPECT_TRUE(keyed) << saved.value[0] << " " << saved.value[1] << " " << saved.value[2] << " " << saved.value[3] << "\n"
                     << p.Output();
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(qx7test::send_delete_window(display_, window));
  EXPECT_EQ(p.Wait(20s), IsGuiwin() ? 0 : 255) << p.Output();
}

INSTANTIATE_TEST_SUITE_P(Backends, CurrentClipWindow, ::testing::Values("guiwin", "guifltk"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

}  // namespace
