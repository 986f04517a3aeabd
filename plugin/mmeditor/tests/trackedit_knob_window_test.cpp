// The track editor in a real window, for guiwin and guifltk under a private Xvfb (1280 × 1024, no
// window manager): while a clip's sound plays on a device that takes it at its pace, a user drags the
// time bar's knob with xdotool; the window's own tick stops the playback while the button is still
// held; let go, the knob sets the current time and the waveform's view follows it. The window is kept
// (build/test-output/trackedit_knob_window/) for a look.
#include <gtest/gtest.h>

#include <string>

#include "kernel/a_ref.h"
#include "plugin/grafix/backends/fltk/i_guifltk.h"
#include "plugin/grafix/backends/tests/backend_window.h"
#include "plugin/grafix/backends/xlib/i_guiwin.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/widgets/i_slider.h"
#include "plugin/mmeditor/app/i_qx7.h"
#include "plugin/mmeditor/panels/i_mmtrackedit.h"
#include "plugin/mmeditor/panels/i_mmtracktime.h"
#include "plugin/mmeditor/tests/editor_window_fixture.h"
#include "plugin/showaudio/i_choice_audiodevice.h"

namespace {

using namespace std::chrono_literals;
using tltest::kSecond;

class TrackEditKnobWindow : public edwin::editor_window {
 protected:
  TrackEditKnobWindow() : editor_window("trackedit_knob_window", {"python3"}) {}
  void SetUp() override {
    editor_window::SetUp();
    if (IsSkipped()) return;
    // The editor runs in this process here, on the test's own devices.
    for (const char* name : {"test A", "test B"})
      if (audiodevice* d = satest::test_device(name)) d->can_play.store(true);
    static const bool registered = window_tests_without_tooltips() &&
                                   (find_class("guiwin") || register_guiwin_class()) &&
                                   (find_class("guifltk") || register_guifltk_class());
    ASSERT_TRUE(registered);
    d_.make("qx7", GetParam());
  }
  void TearDown() override {
    if (panel_) panel_->Stop();
    if (device_) device_->paced.store(false);
    d_.Close(!IsGuiwin(), [] {});
    editor_window::TearDown();
  }

  backend_app<qx7> d_;
  mmtrackedit* panel_ = nullptr;
  satest::t_audiodev* device_ = nullptr;
};

TEST_P(TrackEditKnobWindow, DraggingTheTimeBarsKnobStopsThePlaybackAndTheReleaseMovesTheView) {
  d_.Open(display_, edwin::kWidth, edwin::kHeight);
  ASSERT_FALSE(HasFatalFailure());
  const std::string dir = tltest::fresh_folder(suite_, GetParam());
  const std::string wav = satest::python_wav(dir + "/clip.wav", 20 * 48000);
  device_ = satest::test_device("test A");
  ASSERT_NE(device_, nullptr);
  device_->paced.store(true);  // the sound is taken as a sound card takes it
  device_->draining.store(true);
  a_ref clip_ref(A_REF_HERE);
  ASSERT_EQ(clip_ref.Construct("dig_audio", "clip", 0, A_REF_HERE), K_OK);
  auto* clip = dynamic_cast<timevanda*>(clip_ref.member);
  ASSERT_NE(clip, nullptr);
  ASSERT_EQ(clip->SetMemberString("digfilename", wav.c_str()), K_OK);
  ASSERT_EQ(clip->SetMemberLong("ContentLength", 20 * kSecond), K_OK);
  mmtracktime* bar = nullptr;
  {
    scopedlock lock(&d_.g->GuiLock());
    mmeditor* e = d_.app->GetEditor();
    ASSERT_NE(e, nullptr);
    editoritem* entry = e->GetProjectView()->GetProjectItem()->AddObject(d_.g, clip);
    ASSERT_NE(entry, nullptr);
    e->GetProjectView()->SetCurrentItem(entry);
    panel_ = dynamic_cast<mmtrackedit*>(e->GetTrackEdit());
    ASSERT_NE(panel_, nullptr);
    e->GetMainPages()->SelectView(d_.g, e->GetTrackPages());
    e->GetTrackPages()->SelectView(d_.g, panel_);
    ASSERT_EQ(panel_->GetDeviceChoice()->SelectDevice(d_.g, device_), K_OK);
    // A quarter of the clip in view: the view moves with the current time.
    panel_->SetZoom(0.25);
    d_.app->Layout(d_.g);
    bar = dynamic_cast<mmtracktime*>(panel_->GetTrackTimeBar());
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->GetSlider()->GetKnob(), nullptr);
  }
  ASSERT_TRUE(repaint_and_settle(d_.g));
  {
    scopedlock lock(&d_.g->GuiLock());
    ASSERT_EQ(panel_->Play(), K_OK);
  }
  ASSERT_TRUE(poll_until([&] { return panel_->IsPlaying(); }, 5ms, 20s));
  ASSERT_TRUE(repaint_and_settle(d_.g));
  {
    // With more than one device to choose from, the tool bar shows the choice, the chosen one named.
    scopedlock lock(&d_.g->GuiLock());
    gfxrect choice_rect;
    ASSERT_EQ(panel_->GetDeviceChoice()->GetScreenRect(&choice_rect), K_OK);
    EXPECT_GT(choice_rect.Width(), 20);
    EXPECT_EQ(panel_->GetDeviceChoice()->GetCurrentDevice(), device_);
  }
  SaveWindow("playing");
  gfxrect knob, slider;
  {
    scopedlock lock(&d_.g->GuiLock());
    ASSERT_EQ(bar->GetSlider()->GetKnob()->GetScreenRect(&knob), K_OK);
    ASSERT_EQ(bar->GetSlider()->GetScreenRect(&slider), K_OK);
  }
  const int32_t y = (knob.top + knob.bottom) / 2;
  int32_t x = (knob.left + knob.right) / 2;
  MoveTo(gfxpoint(x, y));
  X({"mousedown", "1"});
  // Along the bar to its middle, in steps, the button held throughout; the playback may stop at any
  // step (a loaded machine ticks late), and the knob goes on following the pointer.
  for (int step = 0; step < 8; step++) {
    x += slider.Width() / 16;
    MoveTo(gfxpoint(x, y));
  }
  const bool stopped = poll_until([&] { return !panel_->IsWorkerBusy(); }, 5ms, 30s);
  {
    scopedlock lock(&d_.g->GuiLock());  // the window's loop presses and lets go on its own thread
    EXPECT_TRUE(d_.g->IsCaptured(bar->GetSlider()->GetKnob())) << "the button is still held";
  }
  SaveWindow("dragging");
  X({"mouseup", "1"});
  EXPECT_TRUE(stopped) << "the playback runs on during the drag";
  EXPECT_LT(panel_->PlayedFrames(), 20 * 48000);
  // Let go, the knob sets the current time, and the waveform's view moves to it.
  const bool followed = poll_until(
      [&] {
        scopedlock lock(&d_.g->GuiLock());
        const ticks now = d_.app->GetEditor()->GetCurrentTime();
        return now > 2 * kSecond && panel_->GetViewStart() > 0 && panel_->GetViewStart() <= now &&
               now < panel_->GetViewEnd();
      },
      5ms, 30s);
  EXPECT_TRUE(followed) << "the current time " << d_.app->GetEditor()->GetCurrentTime() << ", the view from "
                        << panel_->GetViewStart();
}

INSTANTIATE_TEST_SUITE_P(Backends, TrackEditKnobWindow, ::testing::Values("guiwin", "guifltk"), edwin::backend_name);

}  // namespace
