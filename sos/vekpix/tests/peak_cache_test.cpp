// Tests of the peak overview: level sizes, bucket peaks of a square wave, band steps, the last bucket and
// step, resampled requests, and the cache file.
#include "sos/vekpix/media/peak_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sos/vekpix/media/band_analyser.h"
#include "sos/vekpix/media/peak_level.h"
#include "sos/vekpix/memstream.h"
#include "tests/support/testsupport.h"

namespace {

constexpr int64_t kRate = 48000;

// A 50 Hz stereo square wave of 10 s: channel 0 at half scale for the first 5 s, quarter scale after,
// both channels at full scale (the negative half at the most negative value) for the last 20 ms;
// channel 1 at an eighth of full scale before that.
void square_frame(int64_t n, int32_t* frame) {
  const bool high = (n / 480) % 2 == 0;
  const int64_t t = n * 1000000 / kRate;
  int32_t a0 = t < 5000000 ? (1 << 30) : (1 << 29);
  int32_t a1 = 1 << 28;
  if (t >= 9980000) {
    frame[0] = high ? INT32_MAX : INT32_MIN;
    frame[1] = high ? INT32_MAX : INT32_MIN;
    return;
  }
  frame[0] = high ? a0 : -a0;
  frame[1] = high ? a1 : -a1;
}

// Feeds the whole square wave; the analyser gets a known value per band so every step reads c*10+b+1.
void build_square(peak_cache* cache, band_analyser* analyser, bool finish) {
  analyser->SetChannels(2);
  ASSERT_EQ(cache->Init(2, 10000000), 0);
  int32_t frame[16] = {};
  for (int64_t n = 0; n < 10 * kRate; ++n) {
    square_frame(n, frame);
    for (int32_t c = 0; c < 2; ++c)
      for (int32_t b = 0; b < BAND_COUNT; ++b) analyser->AddToBand(c, b, (c * 10 + b + 1) << 8);
    cache->AddSampleFrame(n * 1000000 / kRate, frame, analyser);
  }
  if (finish) cache->Finish(analyser);
}

TEST(PeakCache, SquareWaveSizesAndPeaksAtStartMiddleAndEnd) {
  peak_cache cache;
  band_analyser analyser;
  build_square(&cache, &analyser, true);

  ASSERT_EQ(cache.LevelCount(), 2);
  peak_level* overview = cache.Level(0);
  peak_level* detail = cache.Level(1);
  EXPECT_EQ(overview->PeakCount(), 1024);
  EXPECT_EQ(overview->Table().GetLength(), 2048u);
  EXPECT_EQ(detail->PeakCount(), 5000);
  EXPECT_EQ(detail->Table().GetLength(), 10000u);
  EXPECT_EQ(cache.StepCount(), 1000);
  EXPECT_EQ(cache.BandData().GetLength(), 20000u);

  auto row = [](peak_level* level, int64_t bucket) {
    const uint8_t* t = level->Table().GetData();
    return std::vector<int>{t[bucket * 2], t[bucket * 2 + 1]};
  };
  // Start, the last bucket before 5 s, the first after it, and the last bucket (full scale: 255).
  EXPECT_EQ(row(overview, 0), (std::vector<int>{128, 32}));
  EXPECT_EQ(row(overview, 511), (std::vector<int>{128, 32}));
  EXPECT_EQ(row(overview, 512), (std::vector<int>{64, 32}));
  EXPECT_EQ(row(overview, 1023), (std::vector<int>{255, 255}));
  EXPECT_EQ(row(detail, 0), (std::vector<int>{128, 32}));
  EXPECT_EQ(row(detail, 2499), (std::vector<int>{128, 32}));
  EXPECT_EQ(row(detail, 2500), (std::vector<int>{64, 32}));
  EXPECT_EQ(row(detail, 4989), (std::vector<int>{64, 32}));
  EXPECT_EQ(row(detail, 4990), (std::vector<int>{255, 255}));
  EXPECT_EQ(row(detail, 4999), (std::vector<int>{255, 255}));

  // Band levels: the first, a middle and the last step all hold the analyser's bytes.
  for (int64_t t : {int64_t{0}, int64_t{5000000}, int64_t{9995000}, int64_t{10000000} - 1}) {
    const uint8_t* bands = cache.BandLevelsAt(t);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(bands[i], i + 1) << "time " << t << " byte " << i;
  }
  // The duration itself lies in step 1,000, for which the format has no room.
  EXPECT_EQ(cache.BandLevelsAt(10000000)[0], 0);
  EXPECT_EQ(cache.BandLevelsAt(-1)[0], 0);
}

TEST(PeakCache, LastBucketAndStepAreMissingWithoutFinish) {
  peak_cache cache;
  band_analyser analyser;
  build_square(&cache, &analyser, false);
  EXPECT_EQ(cache.Level(0)->Table().GetLength(), 2046u);
  EXPECT_EQ(cache.BandData().GetLength(), 19980u);
  EXPECT_EQ(cache.BandLevelsAt(9995000)[0], 0);
  memstream sink;
  std::vector<uint8_t> bytes(40000);
  ASSERT_EQ(sink.SetBuffer(bytes.data(), bytes.size(), 0), 0);
  EXPECT_EQ(cache.Write(&sink), 1);  // the band data is not complete
  // Finish completes both, and a second Finish adds nothing.
  cache.Finish(&analyser);
  cache.Finish(&analyser);
  EXPECT_EQ(cache.Level(0)->Table().GetLength(), 2048u);
  EXPECT_EQ(cache.Level(1)->Table().GetLength(), 10000u);
  EXPECT_EQ(cache.BandData().GetLength(), 20000u);
}

TEST(PeakCache, ResampledRequests) {
  peak_cache cache;
  band_analyser analyser;
  build_square(&cache, &analyser, true);
  std::vector<uint8_t> buf(2048);
  // The whole file at the overview's own resolution is the overview.
  ASSERT_EQ(cache.GetPeaks(0, 10000000, buf.data(), 2048), 0);
  EXPECT_EQ(0, memcmp(buf.data(), cache.Level(0)->Table().GetData(), 2048));
  // 100 peaks per channel: each the largest of about ten overview buckets.
  ASSERT_EQ(cache.GetPeaks(0, 10000000, buf.data(), 200), 0);
  EXPECT_EQ(buf[0], 128);
  EXPECT_EQ(buf[1], 32);
  EXPECT_EQ(buf[100], 64);  // peak 50 begins at 5 s
  EXPECT_EQ(buf[198], 255);
  // A part of the file comes from the detail level: 4 s to 6 s at 500 per second.
  ASSERT_EQ(cache.GetPeaks(4000000, 6000000, buf.data(), 2000), 0);
  EXPECT_EQ(buf[0], 128);
  EXPECT_EQ(buf[998], 128);
  EXPECT_EQ(buf[1000], 64);
  EXPECT_EQ(buf[1999], 32);

  struct refused {
    int64_t start, end;
    int32_t len;
  };
  const refused cases[] = {
      {0, 1000000, 1002},          // 501 peaks per second
      {-1, 1000000, 2},            // negative start
      {0, 10000001, 2},            // past the duration
      {500, 500, 2},               // empty range
      {0, 1000000, 3},             // not a multiple of the channels
      {0, 1000000, 0},             // nothing asked
  };
  for (const refused& c : cases)
    EXPECT_EQ(cache.GetPeaks(c.start, c.end, buf.data(), c.len), 1) << c.start << ".." << c.end << " " << c.len;
  EXPECT_EQ(cache.GetPeaks(0, 1000, nullptr, 2), 1);
}

TEST(PeakCache, ShortFileHasOneLevel) {
  peak_cache cache;
  ASSERT_EQ(cache.Init(1, 1000000), 0);
  ASSERT_EQ(cache.LevelCount(), 1);
  EXPECT_EQ(cache.Level(0)->PeakCount(), 500);
  int32_t frame[16] = {};
  for (int64_t n = 0; n < kRate; ++n) {
    frame[0] = static_cast<int32_t>(n % 100 == 0 ? 8388608 : 0);
    cache.AddSampleFrame(n * 1000000 / kRate, frame, nullptr);
  }
  cache.Finish(nullptr);
  std::vector<uint8_t> buf(500);
  for (int32_t len : {1, 100, 250}) EXPECT_EQ(cache.GetPeaks(0, 500000, buf.data(), len), 1) << len;
  ASSERT_EQ(cache.GetPeaks(0, 1000000, buf.data(), 100), 0);
  EXPECT_EQ(buf[0], 1);  // 8,388,608 >> 23
  EXPECT_EQ(buf[99], 1);
  // A file shorter than one detail peak has no level.
  EXPECT_EQ(cache.Init(1, 1000), 1);
  EXPECT_EQ(cache.Init(0, 1000000), 1);
  EXPECT_EQ(cache.Init(17, 1000000), 1);
}

// A duration comes from a file's header, which may claim any length: one whose band data passes the
// format's 32-bit sizes is refused before a level is made. The first rows are the shortest such
// durations, whose detail level alone would be a gigabyte reserved and cleared.
TEST(PeakCache, ALengthBeyondTheFormatIsRefusedBeforeAnythingIsMade) {
  struct row {
    int32_t channels;
    int64_t duration_us;
  };
  const row rows[] = {
      {1, (int64_t{INT32_MAX} / 10 + 1) * PEAK_BAND_STEP_US},
      {16, (int64_t{INT32_MAX} / 160 + 1) * PEAK_BAND_STEP_US},
      {2, (int64_t{1} << 31) * 40000},  // 2^31 frames at 25 a second
      {1, INT64_MAX},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.channels << " channels, " << r.duration_us << " us");
    peak_cache cache;
    const long long before = qx7test::resident_bytes();
    ASSERT_GT(before, 0);
    EXPECT_EQ(cache.Init(r.channels, r.duration_us), VX_BADARG);
    EXPECT_LT(qx7test::resident_bytes() - before, 64LL << 20);
    EXPECT_EQ(cache.LevelCount(), 0);
    EXPECT_EQ(cache.BandDataSize(), 0);
  }
}

// A header's claim of 26,000,000 frames at 25 a second (twelve days: a detail level of a gigabyte and
// band data of two by the claim) makes the levels without memory in proportion: what is reserved is
// bounded, and the tables hold the rows of the frames fed. A level fed past that bound grows to hold
// every row.
TEST(PeakCache, AClaimedLengthReservesLittleAndTheTablesGrowWithTheFramesFed) {
  const int64_t claimed = int64_t{26000000} * 40000;
  const auto bounded = [](const dynstring& table) { return table.GetBlock().GetSize() <= 2 * PEAK_TABLE_RESERVE; };
  peak_cache cache;
  band_analyser analyser;
  analyser.SetChannels(2);
  const long long before = qx7test::resident_bytes();
  ASSERT_GT(before, 0);
  ASSERT_EQ(cache.Init(2, claimed), VX_OK);
  EXPECT_LT(qx7test::resident_bytes() - before, 64LL << 20);
  ASSERT_EQ(cache.LevelCount(), 2);
  EXPECT_EQ(cache.Level(1)->SizeBytes(), 2 * claimed / 2000);
  // Two seconds of frames: 999 detail rows stored (the bucket in progress is not), 199 band steps.
  std::vector<int32_t> frames(2 * 480);
  for (int64_t n = 0; n < 2 * kRate; n += 480) {
    for (size_t i = 0; i < frames.size(); i++) frames[i] = (n / 480) % 2 == 0 ? (1 << 30) : -(1 << 29);
    cache.AddSampleFrames(n, 480, kRate, frames.data(), &analyser);
  }
  EXPECT_EQ(cache.Level(1)->Table().GetLength(), 2u * 999);
  EXPECT_EQ(cache.BandData().GetLength(), 20u * 199);
  for (int32_t i = 0; i < cache.LevelCount(); i++) EXPECT_TRUE(bounded(cache.Level(i)->Table())) << i;
  EXPECT_TRUE(bounded(cache.BandData()));
  EXPECT_LT(qx7test::resident_bytes() - before, 64LL << 20);

  // One byte a microsecond for three seconds: the table passes the bound and holds every row.
  constexpr int64_t kRows = 3 * (int64_t{1} << 20);
  peak_level level;
  ASSERT_EQ(level.Init(1, kRows, kRows), VX_OK);
  int32_t frame[1] = {};
  for (int64_t t = 0; t < kRows; t++) {
    frame[0] = static_cast<int32_t>(t % 251) << 23;
    level.AddSampleFrame(t, frame);
  }
  level.Finish();
  ASSERT_EQ(level.Table().GetLength(), static_cast<uint64_t>(kRows));
  const uint8_t* rows = level.Table().GetData();
  int64_t wrong = 0;
  for (int64_t t = 0; t < kRows; t++) wrong += rows[t] != t % 251;
  EXPECT_EQ(wrong, 0);
}

// A sound that ends before the last whole 10 ms step of its claimed length is cached for the steps that
// hold it; the size of that cache file (whole, or short of its last band record) tells its length, for
// any channel count and on either side of the overview level's start, and no other size does.
TEST(PeakCache, ACutCacheIsMadeForTheStepsOfItsSoundAndItsSizeTellsItsLength) {
  const int64_t claimed = int64_t{26000000} * 40000;
  struct cut {
    int64_t end_us, claimed_us, length;
  };
  const cut cuts[] = {
      {2000000, claimed, 2000000}, {2000001, claimed, 2010000}, {0, claimed, 10000},        {-5, claimed, 10000},
      {7990000, 8000000, 7990000}, {7990001, 8000000, 0},       {8000000, 8000000, 0},      {9000000, 8000000, 0},
      {7990000, 8009999, 7990000}, {7990001, 8009999, 0},       {5000, 10000, 0},           {5000, 20000, 10000},
  };
  for (const cut& c : cuts)
    EXPECT_EQ(peak_cache::CutLengthFor(c.end_us, c.claimed_us), c.length) << c.end_us << " of " << c.claimed_us;

  for (const int32_t channels : {1, 2, 16}) {
    for (const int64_t steps : {1, 2, 204, 205, 206, 800}) {
      SCOPED_TRACE(testing::Message() << channels << " channels, " << steps << " steps");
      const int64_t length = steps * PEAK_BAND_STEP_US;
      peak_cache cache;
      band_analyser analyser;
      analyser.SetChannels(channels);
      ASSERT_EQ(cache.Init(channels, length), VX_OK);
      std::vector<int32_t> frames(static_cast<size_t>(channels) * 480);
      for (int64_t n = 0; n < steps * 480; n += 480) cache.AddSampleFrames(n, 480, kRate, frames.data(), &analyser);
      cache.Finish(&analyser);
      dynstring file;
      ASSERT_EQ(cache.Write(&file), VX_OK);
      const auto bytes = static_cast<int64_t>(file.GetLength());
      EXPECT_EQ(cache.LevelCount(), steps * 5 > PEAK_OVERVIEW_PEAKS ? 2 : 1);
      EXPECT_EQ(peak_cache::CutLengthOfFile(channels, claimed, bytes), length);
      EXPECT_EQ(peak_cache::CutLengthOfFile(channels, claimed, bytes - 10 * channels), length);
      for (const int64_t other : {bytes + channels, bytes + 10 * channels, bytes - 5 * channels, bytes + 1})
        EXPECT_EQ(peak_cache::CutLengthOfFile(channels, claimed, other), 0) << other;
      // A claim no longer than the cut's steps: that is the claim's own cache, not a cut one.
      EXPECT_EQ(peak_cache::CutLengthOfFile(channels, length + PEAK_BAND_STEP_US - 1, bytes), 0);
      EXPECT_EQ(peak_cache::CutLengthOfFile(channels, length + PEAK_BAND_STEP_US, bytes), length);
    }
  }
  EXPECT_EQ(peak_cache::CutLengthOfFile(0, claimed, 3000), 0);
  EXPECT_EQ(peak_cache::CutLengthOfFile(17, claimed, 17 * 15), 0);
  EXPECT_EQ(peak_cache::CutLengthOfFile(1, claimed, 0), 0);
}

TEST(PeakLevel, InitAndBuckets) {
  peak_level level;
  EXPECT_EQ(level.Init(2, 1000000, 3), 1);  // not a multiple of the channels
  EXPECT_EQ(level.Init(0, 1000000, 2), 1);
  EXPECT_EQ(level.Init(1, -1, 2), 1);
  EXPECT_EQ(level.Init(1, 1000000, 0), 1);

  // Ten buckets over one second, frames at 0 and 0.5 s only: the buckets between repeat the previous
  // peak, and Finish stores the last bucket and fills the rest.
  ASSERT_EQ(level.Init(2, 1000000, 20), 0);
  int32_t a[2] = {INT32_MIN, 3 << 23};
  int32_t b[2] = {8388608, -(5 << 23)};
  level.AddSampleFrame(0, a);
  level.AddSampleFrame(500000, b);
  EXPECT_EQ(level.Table().GetLength(), 10u);
  level.Finish();
  ASSERT_EQ(level.Table().GetLength(), 20u);
  const uint8_t* t = level.Table().GetData();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(t[i * 2], 255) << i;
    EXPECT_EQ(t[i * 2 + 1], 3) << i;
  }
  for (int i = 5; i < 10; ++i) {
    EXPECT_EQ(t[i * 2], 1) << i;
    EXPECT_EQ(t[i * 2 + 1], 5) << i;
  }
  // A new pass at time 0 starts the table afresh.
  level.AddSampleFrame(0, b);
  EXPECT_EQ(level.Table().GetLength(), 0u);
}

TEST(PeakCache, CacheFileRoundTrip) {
  peak_cache cache;
  band_analyser analyser;
  build_square(&cache, &analyser, true);
  const std::string path = qx7test::output_dir("peak_cache") + "/square.qx7peek";
  ASSERT_EQ(cache.SaveFile(path.c_str()), 0);
  std::string bytes;
  ASSERT_TRUE(qx7test::read_file(path, &bytes));
  EXPECT_EQ(bytes.size(), 2048u + 10000u + 20000u);

  peak_cache again;
  ASSERT_EQ(again.Init(2, 10000000), 0);
  ASSERT_EQ(again.LoadFile(path.c_str()), 0);
  std::vector<uint8_t> x(200), y(200);
  ASSERT_EQ(cache.GetPeaks(0, 10000000, x.data(), 200), 0);
  ASSERT_EQ(again.GetPeaks(0, 10000000, y.data(), 200), 0);
  EXPECT_EQ(x, y);
  EXPECT_EQ(0, memcmp(again.BandLevelsAt(9995000), cache.BandLevelsAt(9995000), 20));

  // A cut file: a level that cannot be read whole is an error; a short band part is not.
  qx7test::write_file(path + ".cut", bytes.substr(0, 5000));
  EXPECT_NE(again.LoadFile((path + ".cut").c_str()), 0);
  qx7test::write_file(path + ".short", bytes.substr(0, 12100));
  EXPECT_EQ(again.LoadFile((path + ".short").c_str()), 0);
  EXPECT_EQ(again.BandData().GetLength(), 52u);
}

}  // namespace

// Blocks of frames give the tables and band data of the same frames fed one at a time: any rate (the
// odd ones put bucket and step ends between frames), channel count, block split, and the extreme samples.
TEST(PeakCache, BlocksOfFramesMatchFramesOneAtATime) {
  struct Case {
    int32_t channels;
    int64_t rate, frames;
    int64_t block;
  } cases[] = {{2, 48000, 48000 * 3 + 17, 4096}, {1, 44100, 44100 * 2, 1}, {3, 7919, 40000, 333},
               {2, 2000000, 300000, 70001},     {1, 8000, 3, 2},        {16, 22050, 22050, 1000},
               {4, 48000, 30000, 777},          {8, 44100, 20000, 4096}};
  for (bool wide : {true, false})
  for (const Case& c : cases) {
    set_media_vector_samples(wide);
    SCOPED_TRACE(wide ? "vectorised" : "plain");
    std::vector<int32_t> samples(static_cast<size_t>(c.frames * c.channels));
    uint32_t x = 99;
    for (size_t i = 0; i < samples.size(); i++) {
      x = x * 1664525u + 1013904223u;
      samples[i] = (x >> 28) == 0 ? INT32_MIN : (x >> 28) == 1 ? INT32_MAX : static_cast<int32_t>(x) >> (x & 7);
    }
    const int64_t duration = c.frames * 1000000 / c.rate;
    peak_cache one, block;
    band_analyser a1, a2;
    a1.SetChannels(c.channels);
    a2.SetChannels(c.channels);
    const int32_t rc1 = one.Init(c.channels, duration), rc2 = block.Init(c.channels, duration);
    ASSERT_EQ(rc1, rc2);
    if (rc1 != 0) continue;
    int32_t frame[16] = {};
    for (int64_t n = 0; n < c.frames; n += c.block) {
      const int64_t count = std::min(c.block, c.frames - n);
      // The same analyser input before each block in both runs.
      for (int32_t ch = 0; ch < c.channels; ++ch) {
        a1.AddToBand(ch, static_cast<int32_t>(n % BAND_COUNT), static_cast<int32_t>((n * 7 + ch) % 30000));
        a2.AddToBand(ch, static_cast<int32_t>(n % BAND_COUNT), static_cast<int32_t>((n * 7 + ch) % 30000));
      }
      for (int64_t i = n; i < n + count; i++) {
        std::copy_n(samples.data() + i * c.channels, c.channels, frame);
        one.AddSampleFrame(i * 1000000 / c.rate, frame, &a1);
      }
      block.AddSampleFrames(n, count, c.rate, samples.data() + n * c.channels, &a2);
    }
    one.Finish(&a1);
    block.Finish(&a2);
    ASSERT_EQ(one.LevelCount(), block.LevelCount());
    for (int32_t l = 0; l < one.LevelCount(); l++) {
      const dynstring& t1 = one.Level(l)->Table();
      const dynstring& t2 = block.Level(l)->Table();
      ASSERT_EQ(t1.GetLength(), t2.GetLength()) << c.rate << " level " << l;
      EXPECT_EQ(std::memcmp(t1.GetData(), t2.GetData(), t1.GetLength()), 0) << c.rate << " level " << l;
    }
    ASSERT_EQ(one.BandData().GetLength(), block.BandData().GetLength()) << c.rate;
    EXPECT_EQ(std::memcmp(one.BandData().GetData(), block.BandData().GetData(), one.BandData().GetLength()), 0)
        << c.rate;
  }
  set_media_vector_samples(true);
}
