// showaudio playback: a WAV played through the file device comes out sample for sample, selections loop
// or play once, pause keeps the position, a seek goes on within the run, mono plays on both outputs, and
// a device that stops taking samples, a detach during a long analysis and a new file during an analysis
// each end within a bound.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/showaudio/i_showaudio.h"
#include "plugin/showaudio/tests/showaudio_fixture.h"
#include "sos/vekpix/media/sample_frame.h"
#include "sos/vekpix/media/wavio.h"

namespace {

using satest::player_screen;
using satest::wait_for;
using steady = std::chrono::steady_clock;

std::string folder(const std::string& test) { return digtest::folder("showaudio_play", test); }

// The file device's WAV once the device has closed it.
std::string played_file() {
  vekaudio_filedev* d = satest::file_device();
  const bool closed = wait_for([&] { return !d->HasQueuedAudio() && d->GetState() == AUDIO_CLOSED; }, 10);
  EXPECT_TRUE(closed);
  return vekaudio_filedev::TargetPath();
}

// Compares the device's stereo WAV with the source (a mono source must appear on both channels): "same",
// or what differs.
std::string compare_with_python(const std::string& source, const std::string& played) {
  const std::string script =
      "import sys, wave, array\n"
      "a = wave.open(sys.argv[1]); b = wave.open(sys.argv[2])\n"
      "if b.getnchannels() != 2 or b.getsampwidth() != 2 or b.getframerate() != 48000: print('format'); sys.exit()\n"
      "fa = a.readframes(a.getnframes()); fb = b.readframes(b.getnframes())\n"
      "if a.getnchannels() == 1:\n"
      "    s = array.array('h', fa); d = array.array('h', bytes(4 * len(s)))\n"
      "    d[0::2] = s; d[1::2] = s; fa = d.tobytes()\n"
      "if len(fa) != len(fb): print('frames %d %d' % (len(fa) // 4, len(fb) // 4)); sys.exit()\n"
      "print('same' if fa == fb else 'differ at frame %d' % (next(i for i in range(len(fa)) if fa[i] != fb[i]) // 4))\n";
  std::string out;
  EXPECT_EQ(qx7test::run_tool({"python3", "-c", script, source, played}, &out), 0);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// A stereo 16-bit WAV of the given seconds at 48 kHz written here (long files for the analyses).
std::string long_wav(const std::string& path, int seconds) {
  wavio w;
  EXPECT_EQ(w.Create(path.c_str(), 2, 48000, 16, 0, 0, 0), 0);
  int32_t f[16] = {};
  for (int i = 0; i < seconds * 48000; i++) {
    f[0] = sample_from_s16(static_cast<int16_t>((i * 37) % 20000 - 10000));
    f[1] = -f[0];
    EXPECT_EQ(w.WriteSampleFrame(f), 0);
  }
  EXPECT_EQ(w.Close(), 0);
  return path;
}

TEST(ShowAudioPlay, TheFileDeviceGetsEverySampleThenThePositionIsZero) {
  player_screen ps;
  ASSERT_NE(ps.p, nullptr);
  const std::string wav = satest::python_wav(folder("whole") + "/three.wav", 3 * 48000);
  ASSERT_TRUE(ps.open(wav));
  EXPECT_EQ(ps.p->Duration(), 3000000);
  ASSERT_TRUE(ps.use_device(satest::file_device()));
  std::filesystem::remove(vekaudio_filedev::TargetPath());
  ps.p->PlayPause();
  ASSERT_TRUE(ps.wait_playing());
  ASSERT_TRUE(ps.wait_idle());
  EXPECT_EQ(ps.p->GetPosition(), 0);
  std::string f = played_file();
  EXPECT_EQ(compare_with_python(wav, f), "same");

}

TEST(ShowAudioPlay, WithoutACardTheFileDevicePlaysAtRealTimeAndTheStatusSaysWhere) {
  player_screen ps;
  ASSERT_NE(ps.p, nullptr);
  const std::string wav = satest::python_wav(folder("realtime") + "/one.wav", 48000);
  ASSERT_TRUE(ps.open(wav));
  vekaudio_filedev* d = satest::file_device();
  d->SetRealTime(true);
  ASSERT_TRUE(ps.use_device(d));
  std::filesystem::remove(vekaudio_filedev::TargetPath());
  const auto started = steady::now();
  ps.p->PlayPause();
  ASSERT_TRUE(ps.wait_playing());
  ps.tick();
  kstring status;
  auto* box = dynamic_cast<stringbox*>(ps.p->GetMember("Status"));
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->FormatShown(&status), K_OK);
  EXPECT_NE(std::string(status.GetText()).find(": sound goes to the file " + vekaudio_filedev::TargetPath()), std::string::npos)
      << status.GetText();
  ASSERT_TRUE(ps.wait_idle());
  // One second of sound takes at least a second, and all of it reaches the file.
  EXPECT_GE(steady::now() - started, std::chrono::milliseconds(990));
  EXPECT_EQ(compare_with_python(wav, played_file()), "same");
  d->SetRealTime(false);
}

TEST(ShowAudioPlay, AMonoFilePlaysOnBothOutputs) {
  player_screen ps;
  ASSERT_NE(ps.p, nullptr);
  const std::string wav = satest::python_wav(folder("mono") + "/mono.wav", 60000, 1);
  ASSERT_TRUE(ps.open(wav));
  ASSERT_TRUE(ps.use_device(satest::file_device()));
  std::filesystem::remove(vekaudio_filedev::TargetPath());
  ps.p->PlayPause();
  ASSERT_TRUE(ps.wait_playing());
  ASSERT_TRUE(ps.wait_idle());
  EXPECT_EQ(compare_with_python(wav, played_file()), "same");
}

TEST(ShowAudioPlay, ASelectionOfASecondOrMoreLoopsAShorterOnePlaysOnce) {
  player_screen ps;
  ASSERT_NE(ps.p, nullptr);
  const std::string wav = satest::python_wav(folder("loops") + "/three.wav", 3 * 48000);
  ASSERT_TRUE(ps.open(wav));
  satest::t_audiodev* dev = satest::test_device("test A");
  dev->draining.store(true);
  dev->paced.store(false);
  ASSERT_TRUE(ps.use_device(dev));

  // 1.5 s: over and over until stopped, then back to its start.
  ASSERT_EQ(ps.p->SetSelection(500000, 2000000), K_OK);
  ASSERT_TRUE(wait_for([&] { return ps.p->GetPosition() == 500000 && ps.p->Command() == SA_CMD_NONE; }, 5));
  dev->taken.store(0);
  ps.p->PlayPause();
  ASSERT_TRUE(ps.wait_playing());
  EXPECT_TRUE(wait_for([&] { return dev->taken.load() > 4 * 72000; }, 20)) << dev->taken.load();
  EXPECT_TRUE(ps.p->IsPlaying());
  EXPECT_TRUE(ps.p->IsLooping());
  ps.p->Stop();
  ASSERT_TRUE(ps.wait_idle(5));
  EXPECT_EQ(ps.p->GetPosition(), 500000);

  // 0.5 s: once, then back to its start.
  ASSERT_EQ(ps.p->SetSelection(1000000, 1500000), K_OK);
  ASSERT_TRUE(wait_for([&] { return ps.p->GetPosition() == 1000000 && ps.p->Command() == SA_CMD_NONE; }, 5));
  ASSERT_TRUE(wait_for([&] { return !dev->HasQueuedAudio(); }, 5));
  dev->taken.store(0);
  ps.p->PlayPause();
  ASSERT_TRUE(ps.wait_playing());
  ASSERT_TRUE(ps.wait_idle());
  EXPECT_GE(dev->taken.load(), 24000);
  EXPECT_LE(dev->taken.load(), 24001);
  EXPECT_EQ(ps.p->GetPosition(), 1000000);

  // The whole file as a selection does not loop: it plays to its end and returns to 0.
  ASSERT_EQ(ps.p->SetSelection(0, ps.p->Duration()), K_OK);
  ps.p->SeekTo(0);
  ASSERT_TRUE(wait_for([&] { return ps.p->GetPosition() == 0 && ps.p->Command() == SA_CMD_NONE; }, 5));
  ASSERT_TRUE(wait_for([&] { return !dev->HasQueuedAudio(); }, 5));
  dev->taken.store(0);
  ps.p->PlayPause();
  ASSERT_TRUE(ps.wait_playing());
  ASSERT_TRUE(ps.wait_idle());
  EXPECT_EQ(dev->taken.load(), 3 * 48000);
  EXPECT_EQ(ps.p->GetPosition(), 0);
}

// Opens the file on "test A" at about real time, plays it until 0.3 s have played and pauses: *kept is
// the place then, which stays put while paused.
void play_then_pause(player_screen& ps, const std::string& wav, satest::t_audiodev** dev, int64_t* kept) {
  ASSERT_NE(ps.p, nullptr);
  ASSERT_TRUE(ps.open(wav));
  *dev = satest::test_device("test A");
  (*dev)->draining.store(true);
  (*dev)->paced.store(true);
  ASSERT_TRUE(ps.use_device(*dev));
  ps.p->PlayPause();
  ASSERT_TRUE(ps.wait_playing());
  ASSERT_TRUE(wait_for([&] { return ps.p->GetPosition() >= 300000; }, 10));
  ps.p->PlayPause();  // pause
  ASSERT_TRUE(ps.wait_idle(5));
  *kept = ps.p->GetPosition();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(ps.p->GetPosition(), *kept);
}

// A file shorter than the device's stream is all queued at once: a pause while it plays out keeps the
// place as well.
TEST(ShowAudioPlay, PauseWhileTheLastSamplesPlayKeepsThePosition) {
  player_screen ps;
  satest::t_audiodev* dev = nullptr;
  int64_t kept = -1;
  ASSERT_NO_FATAL_FAILURE(play_then_pause(ps, satest::python_wav(folder("pause-end") + "/one.wav", 48000), &dev, &kept));
  EXPECT_GE(kept, 300000);
  EXPECT_LT(kept, 1000000);
  dev->paced.store(false);
}

TEST(ShowAudioPlay, PauseKeepsThePositionAndASeekGoesOnWithinTheRun) {
  player_screen ps;
  satest::t_audiodev* dev = nullptr;
  int64_t kept = -1;
  ASSERT_NO_FATAL_FAILURE(
      play_then_pause(ps, satest::python_wav(folder("pause") + "/three.wav", 3 * 48000), &dev, &kept));
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, 2500000);

  // Play on from there; a seek during the run goes on at the new place without ending the run.
  ps.p->PlayPause();
  ASSERT_TRUE(ps.wait_playing());
  EXPECT_GE(ps.p->FetchedTime(), kept);
  ps.p->SeekTo(2600000);
  ASSERT_TRUE(wait_for([&] { return ps.p->FetchedTime() >= 2600000; }, 5));
  EXPECT_TRUE(ps.p->IsPlaying() || ps.p->Command() == SA_CMD_NONE);
  ASSERT_TRUE(ps.wait_idle(10));
  EXPECT_EQ(ps.p->GetPosition(), 0);  // the end of the file: back to the start
  dev->paced.store(false);
}

TEST(ShowAudioPlay, ADeviceThatStopsTakingSamplesEndsTheRunWithinABound) {
  player_screen ps;
  ASSERT_NE(ps.p, nullptr);
  const std::string wav = satest::python_wav(folder("stall") + "/three.wav", 3 * 48000);
  ASSERT_TRUE(ps.open(wav));
  satest::t_audiodev* dev = satest::test_device("test B");
  dev->draining.store(false);
  ASSERT_TRUE(ps.use_device(dev));

  // Stop while the run waits for room.
  ps.p->PlayPause();
  ASSERT_TRUE(ps.wait_playing());
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  ps.p->Stop();
  steady::time_point t0 = steady::now();
  ASSERT_TRUE(ps.wait_idle(3));
  EXPECT_LT(steady::now() - t0, std::chrono::seconds(2));

  // No stop at all: the stall time-out ends it.
  ps.p->stall_timeout_us = 500000;
  ps.p->PlayPause();
  ASSERT_TRUE(ps.wait_playing());
  t0 = steady::now();
  ASSERT_TRUE(ps.wait_idle(5));
  EXPECT_LT(steady::now() - t0, std::chrono::seconds(3));
  EXPECT_FALSE(dev->HasQueuedAudio());

  // A detach while it waits.
  ps.p->stall_timeout_us = 60000000;
  ps.p->PlayPause();
  ASSERT_TRUE(ps.wait_playing());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  t0 = steady::now();
  EXPECT_EQ(ps.p->OnDetach(ps.s.g), K_OK);
  EXPECT_LT(steady::now() - t0, std::chrono::seconds(2));
  EXPECT_EQ(ps.p->ThreadCount(), 0);
  dev->draining.store(true);
  ps.p = nullptr;  // detached already
}

TEST(ShowAudioPlay, ADetachDuringALongAnalysisEndsWithinABound) {
  player_screen ps;
  ASSERT_NE(ps.p, nullptr);
  const std::string wav = long_wav(folder("analysis") + "/long.wav", 600);
  (void)ps.p->OpenFile(wav.c_str());
  ASSERT_TRUE(wait_for([&] { return ps.p->IsBusy(); }, 10));
  const steady::time_point t0 = steady::now();
  EXPECT_EQ(ps.p->OnDetach(ps.s.g), K_OK);
  EXPECT_LT(steady::now() - t0, std::chrono::seconds(2));
  EXPECT_EQ(ps.p->ThreadCount(), 0);
  EXPECT_TRUE(ps.p->AnalysedPath().empty());
  ps.p = nullptr;
}

TEST(ShowAudioPlay, ANewFileDuringAnAnalysisIsTakenWithinABound) {
  player_screen ps;
  ASSERT_NE(ps.p, nullptr);
  const std::string dir = folder("newfile");
  const std::string wav = long_wav(dir + "/long.wav", 600);
  const std::string small = satest::python_wav(dir + "/small.wav", 2 * 48000);
  (void)ps.p->OpenFile(wav.c_str());
  ASSERT_TRUE(wait_for([&] { return ps.p->IsBusy(); }, 10));
  const steady::time_point t0 = steady::now();
  ASSERT_TRUE(ps.open(small));
  EXPECT_EQ(ps.p->MediaPath(), small);
  ASSERT_TRUE(wait_for([&] { return ps.p->AnalysedPath() == small; }, 10));
  EXPECT_LT(steady::now() - t0, std::chrono::seconds(5));
  EXPECT_EQ(ps.p->Duration(), 2000000);
}

}  // namespace

namespace {

TEST(ShowAudioPlay, ANewFileWhilePlayingPlaysOnAndALaterOneDoesNotStartItself) {
  player_screen ps;
  ASSERT_NE(ps.p, nullptr);
  const std::string dir = folder("resume");
  const std::string a = satest::python_wav(dir + "/a.wav", 3 * 48000);
  const std::string b = satest::python_wav(dir + "/b.wav", 2 * 48000);
  ASSERT_TRUE(ps.open(a));
  satest::t_audiodev* dev = satest::test_device("test A");
  dev->draining.store(true);
  dev->paced.store(true);
  ASSERT_TRUE(ps.use_device(dev));
  ps.p->PlayPause();
  ASSERT_TRUE(ps.wait_playing());
  ASSERT_TRUE(ps.open(b));
  EXPECT_EQ(ps.p->Duration(), 2000000);
  EXPECT_TRUE(ps.wait_playing());  // the new file plays on
  ps.p->Stop();
  ASSERT_TRUE(ps.wait_idle(5));
  ASSERT_TRUE(ps.open(a));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_FALSE(ps.p->IsPlaying());
  dev->paced.store(false);
}

}  // namespace
