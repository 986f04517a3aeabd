// Tests of the file device: a known signal played through the service thread lands in a WAV file that
// outside readers agree on, and repeated open-play-close cycles leave nothing behind.
#include "plugin/vekaudio/vekaudio_filedev.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kernel/a_class.h"
#include "plugin/vekaudio/tests/vekaudio_fixture.h"

namespace {

constexpr int kFrames = 24000;

// Two stereo signals whose sum passes full scale in both directions over part of their length.
int32_t signal_a(int i, int ch) {
  if (i >= 20000) return ch == 0 ? INT32_MAX : INT32_MIN;
  return static_cast<int32_t>(std::lround(std::sin(i * 0.01 + ch) * 1.2e9));
}
int32_t signal_b(int i, int ch) {
  if (i >= 20000) return ch == 0 ? INT32_MAX - 5 : INT32_MIN + 5;
  return (i * 4099 + ch * 77777) % 1000000000 - 500000000;
}

std::vector<int32_t> frames_of(int32_t (*f)(int, int)) {
  std::vector<int32_t> v;
  for (int i = 0; i < kFrames; i++) v.insert(v.end(), {f(i, 0), f(i, 1)});
  return v;
}

// What the file must hold: the 64-bit sum, times the volume, truncated, saturated, upper 16 bits.
std::string expected_bytes(double volume) {
  std::string out;
  for (int i = 0; i < kFrames; i++)
    for (int ch = 0; ch < 2; ch++) {
      double v = std::trunc((static_cast<double>(signal_a(i, ch)) + signal_b(i, ch)) * volume);
      if (v > INT32_MAX) v = INT32_MAX;
      if (v < INT32_MIN) v = INT32_MIN;
      const auto s = static_cast<uint16_t>(static_cast<int32_t>(v) >> 16);
      out += static_cast<char>(s & 0xff);
      out += static_cast<char>(s >> 8);
    }
  return out;
}

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string h;
  for (unsigned char c : bytes) {
    h += digits[c >> 4];
    h += digits[c & 15];
  }
  return h;
}

std::string soxi(const char* option, const std::string& path) {
  std::string out;
  EXPECT_EQ(qx7test::run_tool({"soxi", option, path}, &out), 0);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

class FileDevice : public ::testing::Test {
 protected:
  void SetUp() override { atest::setup(); }
};

TEST_F(FileDevice, PlaysTwoMixedStreamsIntoAWavFile) {
  a_class* c = register_vekaudio_filedev_module(nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(register_vekaudio_filedev_module(nullptr), c);  // once
  kstring member;
  auto* dev = dynamic_cast<vekaudio_filedev*>(find_default_audio_device(&member, false));
  ASSERT_NE(dev, nullptr);
  EXPECT_TRUE(dev->can_capture.load());
  kstring text;
  (void)dev->GetMemberString("Description", &text, nullptr);
  EXPECT_STREQ(text.GetText(), "plays into a file");

  const std::string path = vekaudio_filedev::TargetPath();
  ASSERT_EQ(path, atest::home() + "/vekaudio_filedev.wav");
  std::filesystem::remove(path);
  ASSERT_EQ(set_master_volume(0.75), 0);

  {
    audio_stream_link a, b;
    fifostream* sa = a.Attach(dev, 2, false);
    fifostream* sb = b.Attach(dev, 2, false);
    ASSERT_TRUE(sa && sb);
    {
      // Both streams filled under one hold of the lock, so the mix never sees one without the other.
      scopedlock lock(&dev->PlaybackLock());
      ASSERT_TRUE(atest::push_frames(dev, sa, frames_of(signal_a)));
      ASSERT_TRUE(atest::push_frames(dev, sb, frames_of(signal_b)));
    }
    ASSERT_TRUE(atest::wait_for([&] { return atest::fill_of(dev, sa) == 0 && atest::fill_of(dev, sb) == 0; }, 10));
    EXPECT_EQ(dev->GetOutputLatency(), 0);
  }
  ASSERT_TRUE(atest::wait_for([&] { return dev->GetState() == AUDIO_CLOSED && dev->WritingPath().empty(); }, 10));
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(set_master_volume(1.0), 0);

  EXPECT_EQ(soxi("-c", path), "2");
  EXPECT_EQ(soxi("-r", path), "48000");
  EXPECT_EQ(soxi("-b", path), "16");
  EXPECT_EQ(soxi("-s", path), std::to_string(kFrames));

  const char* script =
      "import sys, wave\n"
      "w = wave.open(sys.argv[1], 'rb')\n"
      "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())\n"
      "print(w.readframes(w.getnframes()).hex())\n";
  std::string out;
  ASSERT_EQ(qx7test::run_tool({"python3", "-c", script, path}, &out), 0);
  const size_t nl = out.find('\n');
  ASSERT_NE(nl, std::string::npos);
  EXPECT_EQ(out.substr(0, nl), "2 2 48000 " + std::to_string(kFrames));
  std::string samples = out.substr(nl + 1);
  while (!samples.empty() && samples.back() == '\n') samples.pop_back();
  const std::string want = hex(expected_bytes(0.75));
  ASSERT_EQ(samples.size(), want.size());
  EXPECT_TRUE(samples == want);
  // The saturated tail is full scale in both directions (wrapping would have flipped the signs).
  EXPECT_EQ(samples.substr(samples.size() - 8), "ff7f0080");
}

TEST_F(FileDevice, OpenPlayCloseHundredTimesLeavesNothingBehind) {
  const std::string path = vekaudio_filedev::TargetPath();
  auto* dev = new vekaudio_filedev();
  dev->SetRealTime(false);  // every service takes all that is ready
  audio_stream_link link;
  for (int round = 0; round < 100; round++) {
    fifostream* s = link.Attach(dev, 2, false);
    ASSERT_NE(s, nullptr);
    dev->PlaybackQueue().SetFormat(2, 48000, 16);
    ASSERT_EQ(dev->PlaybackQueue().CallOpen(dev), 0);
    ASSERT_TRUE(atest::push_frames(dev, s, std::vector<int32_t>(2 * (round + 1), round)));
    {
      scopedlock lock(&dev->PlaybackLock());
      EXPECT_EQ(dev->ServicePlayback(), 0);
    }
    EXPECT_EQ(s->GetFill(), 0u);
    link.Attach(nullptr, 0, false);
    ASSERT_EQ(dev->PlaybackQueue().CallClose(dev), 0);
    ASSERT_EQ(std::filesystem::file_size(path) >= 44u + 4u * (round + 1), true);
  }
  // A device destroyed while a file is open finishes it.
  ASSERT_NE(link.Attach(dev, 2, false), nullptr);
  ASSERT_EQ(dev->PlaybackQueue().CallOpen(dev), 0);
  link.device = nullptr;
  link.stream = nullptr;
  delete dev;
  std::string out;
  EXPECT_EQ(qx7test::run_tool({"soxi", "-s", path}, &out), 0);
  EXPECT_EQ(out, "0\n");
  // Nothing but the finished file is left in the folder.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(atest::home())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(FileDevice, TakesFramesNoFasterThanRealTimeAndSaysWhereTheSoundGoes) {
  auto* dev = new vekaudio_filedev();
  kstring where;
  dev->DescribeOutput(&where);
  EXPECT_EQ(std::string(where.GetText()), "sound goes to the file " + vekaudio_filedev::TargetPath());
  audio_stream_link link;
  fifostream* s = link.Attach(dev, 2, false);
  ASSERT_NE(s, nullptr);
  dev->PlaybackQueue().SetFormat(2, 48000, 16);
  ASSERT_EQ(dev->PlaybackQueue().CallOpen(dev), 0);
  // Half a second of sound ready at once: the first service right after the open takes nearly none of
  // it; the queue drains no sooner than half a second after the open, however often it is serviced.
  constexpr int kHalfSecond = 24000;
  const auto opened = std::chrono::steady_clock::now();
  ASSERT_TRUE(atest::push_frames(dev, s, std::vector<int32_t>(2 * kHalfSecond, 7)));
  uint64_t fill = 0;
  {
    scopedlock lock(&dev->PlaybackLock());
    EXPECT_EQ(dev->ServicePlayback(), 0);
    fill = s->GetFill();
  }
  EXPECT_GT(fill, 8u * kHalfSecond / 2);
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    scopedlock lock(&dev->PlaybackLock());
    (void)dev->ServicePlayback();
    fill = s->GetFill();
  } while (fill > 0 && std::chrono::steady_clock::now() - opened < std::chrono::seconds(20));
  EXPECT_EQ(fill, 0u);
  EXPECT_GE(std::chrono::steady_clock::now() - opened, std::chrono::milliseconds(495));
  link.Attach(nullptr, 0, false);
  ASSERT_EQ(dev->PlaybackQueue().CallClose(dev), 0);
  delete dev;
  std::string out;
  EXPECT_EQ(qx7test::run_tool({"soxi", "-s", vekaudio_filedev::TargetPath()}, &out), 0);
  EXPECT_EQ(out, std::to_string(kHalfSecond) + "\n");
}

// The device takes frames by its clock, here a clock of the test's own: never more than the time
// passed allows, however often it is serviced, and sound that comes while the queue is dry plays from
// the service that finds it instead of being caught up in a burst (it was: a second of sound pushed just
// before a service went out as that whole service step at once).
TEST_F(FileDevice, TakesNoMoreFramesThanItsClockAllowsAndCatchesNothingUpAfterADrySpell) {
  auto* dev = new vekaudio_filedev();
  int64_t now_us = 5000000;
  dev->SetClock([&now_us] { return now_us; });
  audio_stream_link link;
  fifostream* s = link.Attach(dev, 2, false);
  ASSERT_NE(s, nullptr);
  dev->PlaybackQueue().SetFormat(2, 48000, 16);
  ASSERT_EQ(dev->PlaybackQueue().CallOpen(dev), 0);
  constexpr int64_t kSecondOfFrames = 48000;
  const struct step {
    const char* what;
    int64_t advance_us;     // the clock moves on by this
    int64_t pushed_frames;  // then a producer pushes this much
    int64_t taken;          // and after a service the device has taken this many frames in all
  } steps[] = {
      {"a second ready at the start: the clock starts", 0, kSecondOfFrames, 0},
      {"0.1 s on", 100000, 0, 4800},
      {"serviced again at once", 0, 0, 4800},
      {"and again", 0, 0, 4800},
      {"0.25 s on", 250000, 0, 16800},
      {"a whole step short of a frame", 20, 0, 16800},
      {"the rest and more", 2000000, 0, kSecondOfFrames},
      {"dry", 100000, 0, kSecondOfFrames},
      {"sound just before the service", 99000, kSecondOfFrames, kSecondOfFrames},
      {"1 ms after the service that found it", 1000, 0, kSecondOfFrames + 48},
      {"0.1 s after it", 99000, 0, kSecondOfFrames + 4800},
  };
  int64_t pushed = 0;
  for (const step& st : steps) {
    SCOPED_TRACE(st.what);
    now_us += st.advance_us;
    if (st.pushed_frames > 0) {
      ASSERT_TRUE(atest::push_frames(dev, s, std::vector<int32_t>(static_cast<size_t>(2 * st.pushed_frames), 3)));
      pushed += st.pushed_frames;
    }
    uint64_t fill = 0;
    {
      scopedlock lock(&dev->PlaybackLock());
      EXPECT_EQ(dev->ServicePlayback(), 0);
      fill = s->GetFill();
    }
    EXPECT_EQ(pushed - static_cast<int64_t>(fill / 8), st.taken);
  }
  link.Attach(nullptr, 0, false);
  ASSERT_EQ(dev->PlaybackQueue().CallClose(dev), 0);
  delete dev;
  // The file holds what was taken.
  std::string out;
  EXPECT_EQ(qx7test::run_tool({"soxi", "-s", vekaudio_filedev::TargetPath()}, &out), 0);
  EXPECT_EQ(out, std::to_string(kSecondOfFrames + 4800) + "\n");
}

}  // namespace
