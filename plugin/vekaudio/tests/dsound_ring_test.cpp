// Tests of the DirectSound ring service against a simulated looping buffer whose play cursor moves
// by a test clock: what the cursor plays must be exactly the mixed stream, across many wrap-arounds.
#include "plugin/vekaudio/vekaudio_win32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugin/vekaudio/tests/vekaudio_fixture.h"

namespace {

// What the simulation saw; it outlives the buffer, which the device deletes at close.
struct sim_log {
  std::string heard;          // bytes the play cursor has passed, in order
  uint64_t written = 0;       // bytes the device put behind its first block, as one stream
  uint64_t writes = 0;        // non-empty writes while playing
  uint64_t wraps = 0;         // writes split at the ring's end
  std::vector<std::string> errors;
  bool restored = false;
};

class sim_buffer : public dsound_buffer {
 public:
  sim_buffer(uint32_t bytes, uint32_t block_align, sim_log* l, int lose_every)
      : mem(bytes, 0xAB), align(block_align), log(l), lose_every(lose_every) {}

  int32_t Lock(uint32_t offset, uint32_t bytes, uint8_t** p1, uint32_t* n1, uint8_t** p2, uint32_t* n2) override {
    const uint32_t R = static_cast<uint32_t>(mem.size());
    if (locked || bytes == 0 || bytes > R || offset >= R) return DSOUND_ERROR;
    if (lose_every > 0 && ++lock_calls % lose_every == 0 && !lost_now) {
      lost_now = true;
      return DSOUND_BUFFER_LOST;
    }
    if (lost_now) return DSOUND_BUFFER_LOST;  // until restored
    locked = true;
    lock_offset = offset;
    *p1 = mem.data() + offset;
    *n1 = std::min(bytes, R - offset);
    *p2 = *n1 < bytes ? mem.data() : nullptr;
    *n2 = bytes - *n1;
    return DSOUND_OK;
  }

  int32_t Unlock(uint8_t*, uint32_t n1, uint8_t*, uint32_t n2) override {
    if (!locked) log->errors.push_back("unlock without lock");
    locked = false;
    const uint64_t n = uint64_t{n1} + n2;
    if (!filled) {  // the silent fill at open
      filled = true;
      return DSOUND_OK;
    }
    if (n == 0) return DSOUND_OK;
    const uint64_t R = mem.size();
    // No gap: each block starts where the one before ended. No overlap: it never covers bytes the
    // cursor has not played yet.
    if (lock_offset != log->written % R)
      log->errors.push_back("block at " + std::to_string(lock_offset) + ", expected " +
                            std::to_string(log->written % R));
    log->written += n;
    if (log->written - played > R) log->errors.push_back("block overwrote unplayed bytes");
    if (n2 > 0) log->wraps++;
    if (playing) log->writes++;
    return DSOUND_OK;
  }

  int32_t Restore() override {
    lost_now = false;
    log->restored = true;
    return DSOUND_OK;
  }
  int32_t PlayLooping() override {
    playing = true;
    return DSOUND_OK;
  }
  int32_t Stop() override {
    playing = false;
    return DSOUND_OK;
  }
  int32_t GetStatus(bool* p) override {
    *p = playing;
    return DSOUND_OK;
  }
  int32_t GetPlayCursor(uint32_t* play) override {
    *play = static_cast<uint32_t>(played % mem.size());
    return DSOUND_OK;
  }

  // The clock moved to now_us: the cursor plays whole frames up to there.
  void MoveTo(uint64_t now_us) {
    if (!playing) return;
    if (start_us == UINT64_MAX) {
      start_us = now_us;
      base = played;
    }
    const uint64_t target = base + (now_us - start_us) * 48000 / 1000000 * align;
    for (; played < target; played++) {
      if (played >= log->written) {
        log->errors.push_back("the cursor ran past the written bytes (a gap in the sound)");
        played = target;
        break;
      }
      log->heard += static_cast<char>(mem[played % mem.size()]);
    }
  }

  std::vector<uint8_t> mem;
  uint32_t align;
  sim_log* log;
  int lose_every;
  int lock_calls = 0;
  bool lost_now = false;
  bool locked = false;
  bool filled = false;
  bool playing = false;
  uint32_t lock_offset = 0;
  uint64_t played = 0;
  uint64_t base = 0;
  uint64_t start_us = UINT64_MAX;
};

// A sound system whose sleeps move a test clock by uneven steps instead of waiting.
class sim_api : public dsound_api {
 public:
  sim_api(std::vector<double> steps_ms, sim_log* l, int lose_every)
      : steps(std::move(steps_ms)), log(l), lose_every(lose_every) {}
  dsound_buffer* CreateBuffer(const uint8_t*, int32_t channels, int32_t, int32_t bits, uint32_t bytes) override {
    buffer = new sim_buffer(bytes, static_cast<uint32_t>(channels * bits / 8), log, lose_every);
    return buffer;
  }
  void Sleep(int32_t) override { Advance(steps[next++ % steps.size()]); }
  void Advance(double ms) {
    now_us += static_cast<uint64_t>(ms * 1000);
    if (buffer) buffer->MoveTo(now_us);
  }
  std::vector<double> steps;
  sim_log* log;
  int lose_every;
  size_t next = 0;
  uint64_t now_us = 0;
  sim_buffer* buffer = nullptr;
};

// Frame i carries i in the upper half of the left sample and 7 i in the right.
// Up to `most` frames (0: as many as fit).
void top_up(audiodevice* d, fifostream* s, uint64_t* next_frame, uint64_t most) {
  std::vector<int32_t> v;
  uint64_t room = s->GetFree() / 8;
  if (most > 0 && most < room) room = most;
  for (uint64_t k = 0; k < room; k++, (*next_frame)++)
    v.insert(v.end(), {static_cast<int32_t>((*next_frame & 0xffff) << 16),
                       static_cast<int32_t>(((*next_frame * 7) & 0xffff) << 16)});
  ASSERT_TRUE(atest::push_frames(d, s, v));
}

std::string expected_heard(size_t bytes) {
  std::string out;
  for (uint64_t i = 0; out.size() < bytes; i++) {
    const uint16_t l = static_cast<uint16_t>(i & 0xffff), r = static_cast<uint16_t>((i * 7) & 0xffff);
    out += {static_cast<char>(l & 0xff), static_cast<char>(l >> 8), static_cast<char>(r & 0xff),
            static_cast<char>(r >> 8)};
  }
  out.resize(bytes);
  return out;
}

struct ring_case {
  const char* what;
  std::vector<double> sleep_ms;    // how far the clock moves at each 10 ms sleep of the service
  std::vector<double> between_ms;  // how far it moves between two services
  uint64_t start_written;          // the byte counter at the first block (a multiple of the ring)
  int lose_every;                  // every n-th lock reports a lost buffer (0: never)
  std::vector<uint64_t> produce;   // frames the producer adds before each service (0: fill up)
};

TEST(DsoundRing, PlaysTheStreamWithoutGapOrOverlapAcrossWrapArounds) {
  atest::setup();
  const uint64_t R = 576000;  // 3 s of 16-bit stereo at 48,000 Hz
  const ring_case cases[] = {
      {"steady clock", {10}, {100}, 0, 0, {20011, 0}},
      {"steady clock, uneven blocks", {10}, {100}, 0, 0, {0, 13001, 29999}},
      {"uneven steps", {1, 23, 4, 17, 9}, {37, 151, 99, 3, 260}, 0, 0, {0, 7777, 0, 20011}},
      {"steps off the frame grid", {1.3, 27.9, 0.02, 11.11}, {61.7, 133.3, 12.1, 404.4}, 0, 0, {0, 5003}},
      {"long stalls between services", {10, 50}, {700, 20, 650, 5}, 0, 0, {40000, 31111, 0}},
      {"counter passes 4 GiB", {7, 13}, {90, 170, 45}, R * (4294967296ull / R), 0, {20011, 0}},
      {"lost buffer restored on the way", {10, 3}, {120, 80}, 0, 3, {0, 3333}},
  };
  for (const ring_case& c : cases) {
    SCOPED_TRACE(c.what);
    sim_log log;
    sim_api api(c.sleep_ms, &log, c.lose_every);
    vekaudio_win32 dev(&api);
    audio_stream_link link;
    fifostream* s = link.Attach(&dev, 2, false);
    ASSERT_NE(s, nullptr);
    dev.PlaybackQueue().SetFormat(2, 48000, 16);
    ASSERT_EQ(dev.PlaybackQueue().CallOpen(&dev), 0);
    EXPECT_EQ(dev.ring_size, R);
    EXPECT_EQ(dev.PlaybackQueue().CallOpen(&dev), 1);  // already open
    dev.bytes_written = c.start_written;
    log.written = c.start_written;
    api.buffer->played = c.start_written;

    uint64_t frame = 0;
    size_t step = 0;
    while (api.now_us < 14000000 && log.errors.empty()) {  // 14 s: more than four laps of the ring
      top_up(&dev, s, &frame, c.produce[step % c.produce.size()]);
      {
        scopedlock lock(&dev.PlaybackLock());
        ASSERT_EQ(dev.ServicePlayback(), 0);
      }
      api.Advance(c.between_ms[step++ % c.between_ms.size()]);
    }
    ASSERT_TRUE(log.errors.empty()) << log.errors.front();
    EXPECT_TRUE(dev.playing);
    EXPECT_GT(log.heard.size(), 4 * R);
    EXPECT_GE(log.wraps, 4u);
    EXPECT_TRUE(log.heard == expected_heard(log.heard.size())) << "the heard bytes differ from the stream";
    EXPECT_GT(dev.GetOutputLatency(), 0);
    EXPECT_LE(dev.GetOutputLatency(), 3000000);
    if (c.lose_every) {
      EXPECT_TRUE(log.restored);
    }

    link.Attach(nullptr, 0, false);
    EXPECT_EQ(dev.PlaybackQueue().CallClose(&dev), 0);
    EXPECT_EQ(dev.buffer, nullptr);
  }
}

TEST(DsoundRing, StartsPlayingWithTheFirstSixteenthOfTheRing) {
  atest::setup();
  sim_log log;
  sim_api api({10}, &log, 0);
  vekaudio_win32 dev(&api);
  audio_stream_link link;
  fifostream* s = link.Attach(&dev, 2, false);
  dev.PlaybackQueue().SetFormat(2, 48000, 16);
  ASSERT_EQ(dev.PlaybackQueue().CallOpen(&dev), 0);
  // 35,996 bytes of 16-bit output: one frame short of a sixteenth (36,000 bytes).
  ASSERT_TRUE(atest::push_frames(&dev, s, std::vector<int32_t>(2 * 8999, 1 << 16)));
  EXPECT_EQ(dev.ServicePlayback(), 0);
  EXPECT_FALSE(dev.playing);
  EXPECT_EQ(dev.OutputBuffer().GetLength(), 35996u);  // kept for the next call
  ASSERT_TRUE(atest::push_frames(&dev, s, {1 << 16, 1 << 16}));
  EXPECT_EQ(dev.ServicePlayback(), 0);
  EXPECT_TRUE(dev.playing);
  EXPECT_EQ(dev.bytes_written, 36000u);
  EXPECT_EQ(dev.OutputBuffer().GetLength(), 0u);
  EXPECT_EQ(dev.GetOutputLatency(), 36000ll * 3000000 / 576000);
  EXPECT_EQ(api.buffer->mem[35999], 0);  // the last byte written: the upper half of 1 << 16 is 1
  EXPECT_EQ(api.buffer->mem[35998], 1);
  EXPECT_EQ(api.buffer->mem[36000], 0);  // silence after it
}

}  // namespace
