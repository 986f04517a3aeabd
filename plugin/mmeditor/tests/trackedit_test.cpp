// The track editor page on the editor: binding to a sound clip, the selection keys and buttons, the
// envelope copy's state, the Shift-drag's channel ranges, and playback through the file device (the
// written samples are the clip's, a mono clip's in both channels, a repeated span renders once, nothing
// plays at the view's end, an item deleted or the clip changed meanwhile goes or changes only once the
// sound is rendered), and the loop switch and loop end on the clip's flags.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_slider.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/panels/i_mmtrackedit.h"
#include "plugin/mmeditor/panels/i_mmtracktime.h"
#include "plugin/mmeditor/project/i_mediamixer.h"
#include "plugin/mmeditor/project/mmeditor_texts.h"
#include "plugin/mmeditor/tests/timeline_fixture.h"
#include "plugin/showaudio/i_choice_audiodevice.h"
#include "plugin/showaudio/i_document_audiopeek.h"
#include "plugin/showaudio/tests/showaudio_fixture.h"
#include "plugin/vekaudio/vekaudio_filedev.h"

namespace {

using tltest::kSecond;
constexpr const char* kSuite = "mmeditor_trackedit";

// The editor with the track editor shown, bound to a stereo clip of `seconds` from 0 (on the time
// line `clip_seconds` long when given: a clip longer than its file), or to a clip of the file `make`
// writes into the test's folder (it answers the file's path).
struct trackedit_app : tltest::timeline_app {
  mmtrackedit* panel = nullptr;
  editoritem* clip = nullptr;
  std::string wav;
  explicit trackedit_app(const std::string& name, int seconds, int clip_seconds = 0,
                         const std::function<std::string(const std::string&)>& make = nullptr) {
    const std::string dir = tltest::fresh_folder(kSuite, name);
    wav = make ? make(dir) : satest::python_wav(dir + "/clip.wav", seconds * 48000);
    panel = dynamic_cast<mmtrackedit*>(editor()->GetTrackEdit());
    EXPECT_NE(panel, nullptr);
    if (!panel) return;
    clip = AddClip(top, "dig_audio", wav, 0, (clip_seconds > 0 ? clip_seconds : seconds) * kSecond);
    EXPECT_NE(clip, nullptr);
    MakeCurrent(clip);
    {
      scopedlock lock(&g->GuiLock());
      editor()->GetMainPages()->SelectView(g, editor()->GetTrackPages());
      editor()->GetTrackPages()->SelectView(g, panel);
    }
    Refresh();
    EXPECT_TRUE(satest::wait_for([&] { return panel->GetPeek() && panel->GetPeek()->Progress() >= 1.0; }, 20));
    Refresh();
  }
  void SetTime(ticks t) {
    scopedlock lock(&g->GuiLock());
    line->SetCurrentTime(g, t);
  }
  // A play from the current time through the file device, waited for until its sound is being filled
  // (over half a second of it and under 20 s: this filling's count, not the last one's).
  bool PlayUntilFilling() {
    vekaudio_filedev* device = satest::file_device();
    if (!device) return false;
    {
      scopedlock lock(&g->GuiLock());
      if (panel->GetDeviceChoice()->SelectDevice(g, device) != 0 || panel->Play() != K_OK) return false;
    }
    return satest::wait_for(
        [&] {
          const double s = panel->GetBufferedSeconds();
          return panel->IsRendering() && s > 0.5 && s < 20;
        },
        10);
  }
  // A play from the current time, waited for to its end.
  bool PlayAndWait() {
    {
      scopedlock lock(&g->GuiLock());
      if (panel->Play() != K_OK) return false;
    }
    satest::wait_for([&] { return panel->IsWorkerBusy(); }, 2);
    return satest::wait_for([&] { return !panel->IsWorkerBusy(); }, 60);
  }
};

TEST(TrackEdit, BindsToTheClipAndSelectsWithKeysAndButtons) {
  trackedit_app a("select", 4);
  ASSERT_NE(a.panel, nullptr);
  EXPECT_EQ(a.panel->GetContentStart(), 0);
  EXPECT_EQ(a.panel->GetContentEnd(), 4 * kSecond);
  EXPECT_EQ(a.panel->GetViewStart(), 0);
  EXPECT_EQ(a.panel->GetViewEnd(), 4 * kSecond);
  ASSERT_NE(a.panel->GetPeek(), nullptr);

  // Button "d": the whole content; then the envelope copy is disabled and refused.
  {
    scopedlock lock(&a.g->GuiLock());
    a.panel->Input(a.panel->GetPart("d"));
  }
  EXPECT_EQ(a.line->GetSelectionStart(), 0);
  EXPECT_EQ(a.line->GetSelectionEnd(), 4 * kSecond);
  a.Refresh();
  EXPECT_FALSE(a.panel->CanCopyEnvelope());
  EXPECT_TRUE(a.panel->GetPart("d") != nullptr);
  EXPECT_EQ(a.panel->CopyEnvelope(~uint64_t{0}), K_FAIL);

  // Key "a": up to one tick before the end, and the copy is offered.
  {
    const gfxrect r = tltest::timeline_app::Screen(a.panel->GetWaveform());
    a.g->Play({gtest_testgui::ev(GE_MOUSE_MOVE, (r.left + r.right) / 2, (r.top + r.bottom) / 2)});
    scopedlock lock(&a.g->GuiLock());
    guievent_record e(GE_ASCII_CHAR, 0, 0, 'a');
    a.panel->OnEvent(a.g, &e);
  }
  EXPECT_EQ(a.line->GetSelectionEnd(), 4 * kSecond - 1);
  EXPECT_TRUE(a.panel->CanCopyEnvelope());
  {
    scopedlock lock(&a.g->GuiLock());
    EXPECT_EQ(a.panel->CopyEnvelope(1), K_OK);
  }

  // Zoom to a 1-second selection near the start: 0.11 and pushed to begin at the start.
  {
    scopedlock lock(&a.g->GuiLock());
    EXPECT_EQ(a.panel->SetSelection(0, kSecond), K_OK);
    EXPECT_EQ(a.panel->ZoomToSelection(), K_OK);
  }
  a.Refresh();
  EXPECT_NEAR(a.panel->GetZoom(), 1.1 / 4, 1e-9);
  EXPECT_EQ(a.panel->GetViewStart(), 0);
  EXPECT_EQ(a.panel->GetViewEnd(), 1100000);
  // The left and right edges of the waveform.
  const gfxpoint o = a.panel->GetWaveOrigin();
  EXPECT_EQ(a.panel->XToTime(o.x - 5), 0);
  EXPECT_EQ(a.panel->XToTime(o.x + a.panel->GetWaveRect().Width()), 1100000);
}

TEST(TrackEdit, TheLoopSwitchAndLoopEndSetTheClipsLoopFlagAndKeepItsOtherFlags) {
  trackedit_app a("loop", 4);
  ASSERT_NE(a.panel, nullptr);
  timevanda* item = a.clip->GetItemObject();
  toggle* loop = a.panel->GetLoopToggle();
  ASSERT_NE(loop, nullptr);
  // The clip is mirrored: the loop's bit is the only one the loop controls touch.
  ASSERT_EQ(item->SetMemberInt("tsflags", TS_FLAG_FLIP_X), K_OK);
  auto press = [&](gadget* part) {
    scopedlock lock(&a.g->GuiLock());
    a.panel->Input(part);
  };
  press(loop);
  EXPECT_EQ(item->GetMemberInt("tsflags", -1), TS_FLAG_FLIP_X | TS_ISLOOP);
  EXPECT_TRUE(loop->GetState());
  press(loop);
  EXPECT_EQ(item->GetMemberInt("tsflags", -1), TS_FLAG_FLIP_X);
  EXPECT_FALSE(loop->GetState());

  // The loop end at the current time turns the loop on, and a second one leaves it on.
  a.SetTime(3 * kSecond);
  for (int i = 0; i < 2; ++i) {
    press(a.panel->GetPart("le"));
    EXPECT_EQ(item->GetMemberLong("LoopEndPoint", -1), 3 * kSecond);
    EXPECT_EQ(item->GetMemberInt("tsflags", -1), TS_FLAG_FLIP_X | TS_ISLOOP);
    EXPECT_TRUE(loop->GetState());
  }
  // Bound afresh, the switch shows the bound item's loop: off for the track, on for the clip.
  a.MakeCurrent(a.top);
  a.Refresh();
  EXPECT_FALSE(loop->GetState());
  a.MakeCurrent(a.clip);
  a.Refresh();
  EXPECT_TRUE(loop->GetState());
}

TEST(TrackEdit, AShiftDragSetsTheChannelRangeInOrder) {
  trackedit_app a("range", 2);
  ASSERT_NE(a.panel, nullptr);
  document_audiopeek* peek = a.panel->GetPeek();
  ASSERT_NE(peek, nullptr);
  const gfxrect r = tltest::timeline_app::Screen(a.panel->GetWaveform());
  const int32_t h = r.Height(), x = (r.left + r.right) / 2;
  // Within channel 0's lane, from its centre line up towards the top edge (dragging upward).
  const int32_t y1 = r.top + h / 4, y2 = r.top + h / 16;
  a.Hold(GE_KB_SHIFT, true);
  a.g->Play({gtest_testgui::ev(GE_MOUSE_MOVE, x, y1), gtest_testgui::ev(GE_MOUSE_DOWN, x, y1),
             gtest_testgui::ev(GE_MOUSE_MOVE, x, y2), gtest_testgui::ev(GE_MOUSE_UP, x, y2)});
  a.Hold(GE_KB_SHIFT, false);
  EXPECT_LT(peek->RangeLow(0), peek->RangeHigh(0));
  EXPECT_LE(peek->RangeLow(0), 20);
  EXPECT_GE(peek->RangeHigh(0), 150);
  // A channel beyond the table writes the last entry.
  peek->SetChannelRange(20, 9, 3);
  EXPECT_EQ(peek->RangeHigh(15), 3);
  EXPECT_EQ(peek->RangeLow(15), 3);
}

TEST(TrackEdit, PlaysThroughTheFileDeviceOnceRenderedAndNothingAtTheViewsEnd) {
  trackedit_app a("play", 20);
  ASSERT_NE(a.panel, nullptr);
  vekaudio_filedev* device = satest::file_device();
  ASSERT_NE(device, nullptr);
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(a.panel->GetDeviceChoice()->SelectDevice(a.g, device), 0);
  }
  std::filesystem::remove(vekaudio_filedev::TargetPath());
  // From 12 s to the view's end at 20 s: 8 s.
  a.SetTime(12 * kSecond);
  ASSERT_TRUE(a.PlayAndWait());
  EXPECT_EQ(a.panel->PlayedFrames(), 8 * 48000);
  EXPECT_EQ(a.panel->PlayBuffer().size(), static_cast<size_t>(8 * 48000 * 8));
  EXPECT_EQ(a.panel->RenderCount(), 1);
  ASSERT_TRUE(satest::wait_for([&] { return !device->HasQueuedAudio() && device->GetState() == AUDIO_CLOSED; }, 10));
  const std::string script =
      "import sys, wave\n"
      "a = wave.open(sys.argv[1]); b = wave.open(sys.argv[2]); first = int(sys.argv[3])\n"
      "a.setpos(first); fb = b.readframes(b.getnframes()); fa = a.readframes(len(fb) // 4)\n"
      "print('%d %s' % (len(fb) // 4, 'same' if fa == fb else 'differ'))\n";
  std::string out;
  ASSERT_EQ(qx7test::run_tool({"python3", "-c", script, a.wav, vekaudio_filedev::TargetPath(), "576000"}, &out), 0);
  EXPECT_EQ(out, "384000 same\n");

  // The same span again plays without rendering.
  ASSERT_TRUE(a.PlayAndWait());
  EXPECT_EQ(a.panel->RenderCount(), 1);
  EXPECT_EQ(a.panel->PlayedFrames(), 8 * 48000);
  // At the view's end nothing plays.
  a.SetTime(20 * kSecond);
  ASSERT_TRUE(a.PlayAndWait());
  EXPECT_EQ(a.panel->PlayedFrames(), 0);
  EXPECT_EQ(a.panel->RenderCount(), 1);
}

// A clip whose sound has one channel plays in both channels: a mono WAV file at 48 and at 22.05 kHz and
// the mono sound of an AVI file (read by the platform player).
TEST(TrackEdit, AMonoClipPlaysInBothChannels) {
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const struct {
    const char* name;
    int rate;
  } sources[] = {{"mono48.wav", 48000}, {"mono22.wav", 22050}, {"mono.avi", 48000}};
  for (const auto& s : sources) {
    SCOPED_TRACE(s.name);
    trackedit_app a(std::string("mono_") + s.name, 2, 0, [&](const std::string& dir) {
      const std::string path = dir + "/" + s.name;
      std::vector<std::string> make = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                       "sine=frequency=440:sample_rate=" + std::to_string(s.rate) + ":duration=2"};
      if (std::filesystem::path(path).extension() == ".avi")
        for (const char* arg : {"-f", "lavfi", "-i", "testsrc2=s=64x48:r=25:d=2", "-c:v", "mjpeg"}) make.push_back(arg);
      for (const char* arg : {"-ac", "1", "-c:a", "pcm_s16le"}) make.push_back(arg);
      make.push_back(path);
      EXPECT_EQ(qx7test::run_tool(make), 0);
      return path;
    });
    ASSERT_NE(a.panel, nullptr);
    vekaudio_filedev* device = satest::file_device();
    ASSERT_NE(device, nullptr);
    {
      scopedlock lock(&a.g->GuiLock());
      ASSERT_EQ(a.panel->GetDeviceChoice()->SelectDevice(a.g, device), 0);
    }
    ASSERT_TRUE(a.PlayAndWait());
    const std::vector<uint8_t>& played = a.panel->PlayBuffer();
    ASSERT_EQ(played.size(), static_cast<size_t>(2 * 48000 * 8));
    size_t differ = 0, sounding = 0;
    for (size_t i = 0; i < played.size(); i += 8) {
      differ += std::memcmp(played.data() + i, played.data() + i + 4, 4) != 0 ? 1 : 0;
      sounding += played[i + 2] != 0 || played[i + 3] != 0 ? 1 : 0;
    }
    EXPECT_EQ(differ, 0u);
    EXPECT_GT(sounding, 48000u);
  }
}

// A press of play says on the status line where the sound goes: the device's name, and for the file
// device the file it writes (as the wave player's status line names it).
TEST(TrackEdit, APlaySaysOnTheStatusLineWhichDeviceAndWhichFileTheSoundGoesTo) {
  trackedit_app a("status", 2);
  ASSERT_NE(a.panel, nullptr);
  const struct {
    audiodevice* device;
    std::string said;
  } cases[] = {
      {satest::file_device(), "playing on \"file\": sound goes to the file " + vekaudio_filedev::TargetPath()},
      {satest::test_device("test A"), "playing on \"test A\""},
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.device, nullptr);
    SCOPED_TRACE(c.said);
    {
      scopedlock lock(&a.g->GuiLock());
      ASSERT_EQ(a.panel->GetDeviceChoice()->SelectDevice(a.g, c.device), 0);
      a.editor()->SetStatus("before");
      a.panel->Input(a.panel->GetPlayToggle());
    }
    kstring shown;
    ASSERT_EQ(a.editor()->GetStatusText()->GetText(&shown), K_OK);
    EXPECT_EQ(std::string(shown.GetText()), c.said);
    // The play runs to its end before the next device is chosen.
    satest::wait_for([&] { return a.panel->IsWorkerBusy(); }, 2);
    ASSERT_TRUE(satest::wait_for([&] { return !a.panel->IsWorkerBusy(); }, 60));
    ASSERT_TRUE(satest::wait_for([&] { return !c.device->HasQueuedAudio(); }, 10));
  }
}

// The line that says where the sound goes gives way once the playback has ended, played out or
// stopped: the status line says so. A line shown since (another command's) stays.
TEST(TrackEdit, TheStatusLineSaysWhenAPlaybackHasEnded) {
  trackedit_app a("ended", 2);
  ASSERT_NE(a.panel, nullptr);
  vekaudio_filedev* device = satest::file_device();
  ASSERT_NE(device, nullptr);
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(a.panel->GetDeviceChoice()->SelectDevice(a.g, device), 0);
  }
  const std::string playing = "playing on \"file\": sound goes to the file " + vekaudio_filedev::TargetPath();
  const std::string ended = class_text(find_class("mmtrackedit"), "playended");
  EXPECT_EQ(ended, "playback ended");
  auto status = [&] { return edtest::shown_status(a.editor()); };
  // The status line as the ticks leave it once the play has ended.
  auto after_the_end = [&] {
    satest::wait_for([&] { return a.panel->IsWorkerBusy(); }, 2);
    EXPECT_TRUE(satest::wait_for([&] { return !a.panel->IsWorkerBusy(); }, 60));
    EXPECT_TRUE(satest::wait_for([&] { return !device->HasQueuedAudio(); }, 10));
    for (int i = 0; i < 3; i++) a.g->Play(gtest_testgui::ev(GE_TICK, 1, 1));
    return status();
  };
  const struct {
    const char* how;
    std::function<void()> meanwhile;
    std::string after;
  } plays[] = {
      {"played out", [] {}, ended},
      {"stopped", [&] {
         scopedlock lock(&a.g->GuiLock());
         a.panel->Stop();
       },
       ended},
      {"another line since", [&] {
         scopedlock lock(&a.g->GuiLock());
         a.editor()->SetStatus("saved");
       },
       "saved"},
  };
  for (const auto& p : plays) {
    SCOPED_TRACE(p.how);
    {
      scopedlock lock(&a.g->GuiLock());
      a.editor()->SetStatus("before");
      a.panel->Input(a.panel->GetPlayToggle());
    }
    a.g->Play(gtest_testgui::ev(GE_TICK, 1, 1));
    EXPECT_EQ(status(), playing);
    p.meanwhile();
    EXPECT_EQ(after_the_end(), p.after);
  }
}

TEST(TrackEdit, AStopDuringTheFillingPlaysWhatWasRendered) {
  trackedit_app a("stop", 40);
  ASSERT_NE(a.panel, nullptr);
  vekaudio_filedev* device = satest::file_device();
  ASSERT_NE(device, nullptr);
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(a.panel->GetDeviceChoice()->SelectDevice(a.g, device), 0);
    ASSERT_EQ(a.panel->Play(), K_OK);
  }
  // The 30 seconds take a while (the filling rests 1 ms every 4,096 frames): stop in the middle.
  ASSERT_TRUE(satest::wait_for([&] { return a.panel->IsRendering() && a.panel->GetBufferedSeconds() > 0.5; }, 10));
  a.panel->Stop();
  ASSERT_TRUE(satest::wait_for([&] { return !a.panel->IsWorkerBusy(); }, 60));
  const int64_t rendered = static_cast<int64_t>(a.panel->PlayBuffer().size()) / 8;
  EXPECT_GT(rendered, 0);
  EXPECT_LT(rendered, 30 * 48000);
  // The rendered frames are played, unless the stop was seen at a progress step (then none is).
  EXPECT_TRUE(a.panel->PlayedFrames() == rendered || a.panel->PlayedFrames() == 0) << a.panel->PlayedFrames();
  EXPECT_EQ(a.panel->RenderCount(), 1);
  // An unfinished filling is no cache: the same span renders again, whole this time.
  ASSERT_TRUE(a.PlayAndWait());
  EXPECT_EQ(a.panel->RenderCount(), 2);
  EXPECT_EQ(a.panel->PlayedFrames(), 30 * 48000);
}

TEST(TrackEdit, AnItemDeletedWhileTheSoundFillsGoesOnceTheBufferIsFull) {
  trackedit_app a("delete", 40);
  ASSERT_NE(a.panel, nullptr);
  // A second sound beside the first, held by the project alone: its removal frees it.
  editoritem* second = nullptr;
  {
    a_ref made(A_REF_HERE);
    ASSERT_EQ(made.Construct("dig_audio", "clip", 0, A_REF_HERE), K_OK);
    auto* obj = dynamic_cast<timevanda*>(made.member);
    ASSERT_NE(obj, nullptr);
    ASSERT_EQ(obj->SetMemberString("digfilename", a.wav.c_str()), K_OK);
    ASSERT_EQ(obj->SetMemberLong("ContentLength", 40 * kSecond), K_OK);
    scopedlock lock(&a.g->GuiLock());
    second = a.top->AddObject(a.g, obj);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(obj->SetMemberLong("MixPoint", 0), K_OK);
    a.editor()->GetProjectRoot()->UpdateTiming();
  }
  // The project's mix plays: both sounds are in the filling.
  a.MakeCurrent(a.top);
  a.Refresh();
  ASSERT_TRUE(a.PlayUntilFilling());
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(second->Remove(a.g), K_OK);
  }
  // The removal waited for the filling: its 30 seconds were rendered first, with both sounds.
  EXPECT_GT(a.panel->GetBufferedSeconds(), 29.0);
  ASSERT_TRUE(satest::wait_for([&] { return !a.panel->IsWorkerBusy(); }, 60));
  EXPECT_EQ(a.panel->PlayedFrames(), 30 * 48000);
}

TEST(TrackEdit, AChangeOfThePlayedClipWaitsForTheSoundBeingFilled) {
  trackedit_app a("change", 40);
  ASSERT_NE(a.panel, nullptr);
  timevanda* item = a.clip->GetItemObject();
  const struct {
    const char* name;
    std::function<void()> change;
    std::function<bool()> made;
  } cases[] = {
      {"the loop toggled", [&] { a.panel->ToggleLoop(); },
       [&] { return (item->GetMemberInt("tsflags", 0) & 1) != 0; }},
      {"the snap point set", [&] { a.panel->SetSnapPoint(); },
       [&] { return item->GetMemberLong("SnapPoint", 0) == 2 * kSecond; }},
      {"the end trimmed", [&] { a.line->TrimEndToCurrent(a.g); },
       [&] { return item->GetMemberLong("ContentLength", 0) == 3 * kSecond; }},
  };
  int start = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each play starts elsewhere: its sound is filled afresh, not taken from the last one's.
    a.SetTime(start++ * kSecond);
    ASSERT_TRUE(a.PlayUntilFilling());
    {
      scopedlock lock(&a.g->GuiLock());
      c.change();
    }
    // The change began once the filling had rendered its whole span.
    EXPECT_GT(a.panel->GetBufferedSeconds(), 29.0);
    EXPECT_TRUE(c.made());
    {
      scopedlock lock(&a.g->GuiLock());
      a.panel->Stop();
    }
    ASSERT_TRUE(satest::wait_for([&] { return !a.panel->IsWorkerBusy(); }, 60));
  }
}

TEST(TrackEdit, ASourceEndingBeforeTheSpanPlaysUpToItsEndAndIsNoCache) {
  // A clip of 6 s on a file of 2 s: the frames up to the file's end, and no cache.
  trackedit_app b("short", 2, 6);
  ASSERT_NE(b.panel, nullptr);
  vekaudio_filedev* device = satest::file_device();
  ASSERT_NE(device, nullptr);
  {
    scopedlock lock(&b.g->GuiLock());
    ASSERT_EQ(b.panel->GetDeviceChoice()->SelectDevice(b.g, device), 0);
  }
  EXPECT_EQ(b.panel->GetViewEnd(), 6 * kSecond);
  const int64_t before = b.panel->RenderCount();
  ASSERT_TRUE(b.PlayAndWait());
  EXPECT_EQ(b.panel->PlayedFrames(), 2 * 48000);
  ASSERT_TRUE(b.PlayAndWait());
  EXPECT_EQ(b.panel->RenderCount(), before + 2);
}

TEST(TrackEdit, ADeviceThatStopsTakingSoundHoldsNothingUpAndAOneTickItemPlaysNothing) {
  trackedit_app a("stalled", 4);
  ASSERT_NE(a.panel, nullptr);
  satest::t_audiodev* device = satest::test_device("test B");
  ASSERT_NE(device, nullptr);
  device->draining.store(false);
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(a.panel->GetDeviceChoice()->SelectDevice(a.g, device), 0);
    ASSERT_EQ(a.panel->Play(), K_OK);
  }
  // The device's stream fills and the worker waits for room; a stop ends the job all the same, and
  // the device gets nothing more.
  ASSERT_TRUE(satest::wait_for([&] { return a.panel->IsPlaying(); }, 20));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(a.panel->IsWorkerBusy());
  a.panel->Stop();
  EXPECT_TRUE(satest::wait_for([&] { return !a.panel->IsWorkerBusy(); }, 5));
  EXPECT_LT(a.panel->PlayedFrames(), 4 * 48000);
  EXPECT_EQ(device->taken.load(), 0);
  device->draining.store(true);

  // An item one tick long: shown whole, the time bar's slider at 0, and nothing to play.
  editoritem* tick = a.Add(a.top, 0, 1);
  ASSERT_NE(tick, nullptr);
  a.MakeCurrent(tick);
  a.Refresh();
  EXPECT_EQ(a.panel->GetViewStart(), 0);
  EXPECT_EQ(a.panel->GetViewEnd(), 1);
  auto* bar = dynamic_cast<mmtracktime*>(a.panel->GetTrackTimeBar());
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(trackpanel::GetSliderFraction(a.g, bar->GetSlider()), 0);
  a.SetTime(0);
  ASSERT_TRUE(a.PlayAndWait());
  EXPECT_EQ(a.panel->PlayedFrames(), 0);
}

TEST(TrackTimeBar, StepsAndTypedSecondsMoveTheCurrentTime) {
  trackedit_app a("timebar", 4);
  ASSERT_NE(a.panel, nullptr);
  auto* bar = dynamic_cast<mmtracktime*>(a.panel->GetTrackTimeBar());
  ASSERT_NE(bar, nullptr);
  auto press = [&](const char* name) {
    scopedlock lock(&a.g->GuiLock());
    bar->Input(bar->GetButton(name));
  };
  {
    // The seconds box starts at one second and keeps its own text.
    kstring shown;
    ASSERT_EQ(bar->GetSecondsBox()->GetText(&shown), K_OK);
    EXPECT_STREQ(shown.GetText(), "1");
  }
  a.SetTime(1260000);
  press("tedit_next_frame");
  EXPECT_EQ(a.line->GetCurrentTime(), 1400000);
  a.SetTime(1260000);
  press("tedit_prev_frame");
  EXPECT_EQ(a.line->GetCurrentTime(), 1200000);
  press("tedit_to_end");
  EXPECT_EQ(a.line->GetCurrentTime(), 4 * kSecond);
  press("tedit_to_start");
  EXPECT_EQ(a.line->GetCurrentTime(), 0);
  {
    scopedlock lock(&a.g->GuiLock());
    bar->GetSecondsBox()->SetBoxText("");
  }
  press("mmts_fore");
  EXPECT_EQ(a.line->GetCurrentTime(), kSecond);
  {
    scopedlock lock(&a.g->GuiLock());
    bar->GetSecondsBox()->SetBoxText("2.5");
  }
  press("mmts_set");
  EXPECT_EQ(a.line->GetCurrentTime(), 2500000);
  a.Refresh();
  EXPECT_NEAR(trackpanel::GetSliderFraction(a.g, bar->GetSlider()), 2.5 / 4, 0.05);
}

}  // namespace

namespace {

TEST(TrackTimeBar, TicksLeaveADraggedKnobWhereThePointerPutItAndTheReleaseMovesTheTime) {
  trackedit_app a("knob", 20);
  ASSERT_NE(a.panel, nullptr);
  auto* bar = dynamic_cast<mmtracktime*>(a.panel->GetTrackTimeBar());
  ASSERT_NE(bar, nullptr);
  const gfxrect k = tltest::timeline_app::Screen(bar->GetSlider()->GetKnob());
  const gfxrect s = tltest::timeline_app::Screen(bar->GetSlider());
  int32_t x = (k.left + k.right) / 2;
  const int32_t y = (k.top + k.bottom) / 2;
  a.g->Play({gtest_testgui::ev(GE_MOUSE_MOVE, x, y), gtest_testgui::ev(GE_MOUSE_DOWN, x, y)});
  double fraction = 0;
  for (int i = 0; i < 4; i++) {
    x += s.Width() / 10;
    a.g->Play({gtest_testgui::ev(GE_MOUSE_MOVE, x, y)});
    fraction = trackpanel::GetSliderFraction(a.g, bar->GetSlider());
    a.g->Play({gtest_testgui::ev(GE_TICK, x, y)});
    EXPECT_TRUE(a.g->IsCaptured(bar->GetSlider()->GetKnob()));
    EXPECT_DOUBLE_EQ(trackpanel::GetSliderFraction(a.g, bar->GetSlider()), fraction) << "tick " << i;
  }
  EXPECT_GT(fraction, 0.3);
  EXPECT_EQ(a.line->GetCurrentTime(), 0);  // the time moves when the knob is let go
  a.g->Play({gtest_testgui::ev(GE_MOUSE_UP, x, y)});
  EXPECT_NEAR(static_cast<double>(a.line->GetCurrentTime()), fraction * 20 * kSecond, 0.01 * kSecond);
}

}  // namespace
