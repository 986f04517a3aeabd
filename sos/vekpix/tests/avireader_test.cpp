// Tests of the AVI reader: files made by ffmpeg and by our writer read back frame by frame and sample by
// sample against ffmpeg's own decoding, seeking, the special cases of the format, and damaged files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sos/vekpix/colourspace.h"
#include "sos/vekpix/media/aviio.h"
#include "sos/vekpix/media/avifile.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/tests/imagetestutil.h"
#include "tests/support/testsupport.h"

namespace {

constexpr int kW = 64, kH = 48;
constexpr size_t kFrameBytes = kW * kH * 4;

std::string out_path(const std::string& name) { return qx7test::output_dir("avireader") + "/" + name; }

// Runs ffmpeg quietly with the arguments, writing the named file into the test output folder.
std::string make_with_ffmpeg(const std::string& name, const std::vector<std::string>& args) {
  const std::string path = out_path(name);
  std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(path);
  std::string err;
  EXPECT_EQ(qx7test::run_tool(argv, nullptr, &err), 0) << err;
  return path;
}

std::vector<std::string> video_source(double seconds, int rate = 25) {
  return {"-f", "lavfi", "-i",
          "testsrc=size=" + std::to_string(kW) + "x" + std::to_string(kH) + ":rate=" + std::to_string(rate) +
              ":duration=" + std::to_string(seconds)};
}

// Every frame ffmpeg decodes from path, as BGRA bytes (the memory order of argb).
std::string ffmpeg_frames(const std::string& path, const std::vector<std::string>& before_input = {}) {
  std::vector<std::string> argv = {"ffmpeg", "-v", "error"};
  argv.insert(argv.end(), before_input.begin(), before_input.end());
  for (const char* a : {"-i", path.c_str(), "-f", "rawvideo", "-pix_fmt", "bgra", "-"}) argv.push_back(a);
  std::string out;
  EXPECT_EQ(qx7test::run_tool(argv, &out), 0);
  return out;
}

// The audio ffmpeg decodes from path, raw in the given sample format.
std::string ffmpeg_audio(const std::string& path, const std::string& format) {
  std::string out;
  EXPECT_EQ(qx7test::run_tool({"ffmpeg", "-v", "error", "-i", path, "-vn", "-f", format, "-"}, &out), 0);
  return out;
}

using imagetest::mean_error;
using imagetest::same_pixels;

// The system's YUV conversion keeps Y unscaled (ayuv_to_rgb), unlike ffmpeg's: planar frames are checked
// exactly against the planes ffmpeg reads, each 2 × 2 block sharing one U and V.
std::string frames_from_planes(const std::string& path) {
  std::string yuv;
  EXPECT_EQ(qx7test::run_tool({"ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"}, &yuv), 0);
  const size_t luma = kW * kH, frame = luma * 3 / 2;
  std::string out;
  for (size_t f = 0; f + frame <= yuv.size(); f += frame) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(yuv.data()) + f;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const size_t c = (y / 2) * (kW / 2) + x / 2;
        const argb v = ayuv_to_rgb(p[y * kW + x], p[luma + c], p[luma + luma / 4 + c], 255);
        out.append(reinterpret_cast<const char*>(&v), 4);
      }
  }
  return out;
}

struct ffmpeg_case {
  const char* name;
  std::vector<std::string> codec;
  double max_mean_error;  // 0: identical
  bool planar;            // compared with the planes
};

TEST(AviReader, FfmpegFilesFrameByFrame) {
  const std::vector<ffmpeg_case> cases = {
      {"mjpg.avi", {"-c:v", "mjpeg", "-q:v", "2"}, 3.0, false},
      {"png.avi", {"-c:v", "png"}, 0, false},
      {"bgra.avi", {"-c:v", "rawvideo", "-pix_fmt", "bgra"}, 0, false},
      {"i420.avi", {"-c:v", "rawvideo", "-pix_fmt", "yuv420p"}, 0, true},
  };
  for (const ffmpeg_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = video_source(0.4);
    args.insert(args.end(), c.codec.begin(), c.codec.end());
    const std::string path = make_with_ffmpeg(c.name, args);
    const std::string frames = c.planar ? frames_from_planes(path) : ffmpeg_frames(path);
    ASSERT_EQ(frames.size(), 10 * kFrameBytes);

    aviio r;
    ASSERT_EQ(r.OpenVideo(path.c_str()), 0);
    EXPECT_TRUE(r.HasVideo());
    EXPECT_FALSE(r.HasAudio());
    EXPECT_EQ(r.VideoWidth(), kW);
    EXPECT_EQ(r.VideoHeight(), kH);
    EXPECT_DOUBLE_EQ(r.FramesPerSecond(), 25.0);
    EXPECT_EQ(r.Duration(), 400000);
    for (int k = 0; k < 10; ++k) {
      pixelimage* f = r.GetVideoFrame(k * 40000 + 39999, nullptr);
      ASSERT_NE(f, nullptr) << k;
      ASSERT_EQ(f->width, kW);
      ASSERT_EQ(f->height, kH);
      const char* expect = frames.data() + k * kFrameBytes;
      if (c.max_mean_error == 0)
        EXPECT_TRUE(same_pixels(f, expect)) << "frame " << k;
      else
        EXPECT_LE(mean_error(f, expect), c.max_mean_error) << "frame " << k;
    }
    // Beyond the end the last frame, before the start the first.
    const char* first = frames.data();
    const char* last = frames.data() + 9 * kFrameBytes;
    const double tolerance = c.max_mean_error == 0 ? 0.0 : c.max_mean_error;
    EXPECT_LE(mean_error(r.GetVideoFrame(60000000, nullptr), last), tolerance);
    EXPECT_LE(mean_error(r.GetVideoFrame(-5, nullptr), first), tolerance);
  }
}

// ffmpeg's -ss takes the frame whose start is nearest; inside the first half of a frame that is the
// frame shown at the time, which is what the reader gives.
TEST(AviReader, SeekingMatchesFfmpeg) {
  std::vector<std::string> args = video_source(0.4);
  for (const char* a : {"-c:v", "png"}) args.push_back(a);
  const std::string path = make_with_ffmpeg("seek.avi", args);
  aviio r;
  ASSERT_EQ(r.OpenVideo(path.c_str()), 0);
  for (int64_t t : {0, 19000, 40000, 123000, 200000, 360000, 379000}) {
    char at[32];
    snprintf(at, sizeof at, "%.6f", static_cast<double>(t) / 1e6);
    const std::string expect = ffmpeg_frames(path, {"-ss", at}).substr(0, kFrameBytes);
    ASSERT_EQ(expect.size(), kFrameBytes) << t;
    pixelimage* f = r.GetVideoFrame(t, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(same_pixels(f, expect.data())) << "time " << t;
  }
}

struct audio_case {
  const char* name;
  const char* codec;
  const char* raw_format;  // ffmpeg's raw output in the file's own sample format
  int bits;
};

TEST(AviReader, AudioMatchesFfmpeg) {
  const std::vector<audio_case> cases = {
      {"audio16.avi", "pcm_s16le", "s16le", 16},
      {"audio8.avi", "pcm_u8", "u8", 8},
      {"audio32.avi", "pcm_s32le", "s32le", 32},
  };
  for (const audio_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = video_source(0.4);
    for (const char* a : {"-f", "lavfi", "-i", "sine=f=440:r=44100:d=0.4", "-f", "lavfi", "-i",
                          "sine=f=1000:r=44100:d=0.4", "-filter_complex", "[1:a][2:a]amerge=inputs=2[a]", "-map",
                          "0:v", "-map", "[a]", "-c:v", "rawvideo", "-pix_fmt", "yuv420p", "-c:a"})
      args.push_back(a);
    args.push_back(c.codec);
    const std::string path = make_with_ffmpeg(c.name, args);
    const std::string raw = ffmpeg_audio(path, c.raw_format);
    const int bytes = c.bits / 8;
    const size_t n = raw.size() / (2 * bytes);
    ASSERT_GT(n, 17000u);
    auto expected = [&](size_t i, int ch) -> int32_t {
      const uint8_t* p = reinterpret_cast<const uint8_t*>(raw.data()) + (2 * i + ch) * bytes;
      if (c.bits == 8) return sample_from_u8(p[0]);
      if (c.bits == 16) return sample_from_s16(static_cast<int16_t>(p[0] | p[1] << 8));
      return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
    };

    aviio r;
    ASSERT_EQ(r.OpenAudio(path.c_str()), 0);
    EXPECT_TRUE(r.HasAudio());
    EXPECT_EQ(r.AudioChannels(), 2);
    EXPECT_EQ(r.AudioSampleRate(), 44100);
    EXPECT_EQ(r.SampleAccess(), &r);
    size_t i = 0, wrong = 0;
    for (int32_t* f = r.NextSampleFrame(); f != nullptr && i < n; f = r.NextSampleFrame(), ++i)
      wrong += f[0] != expected(i, 0) || f[1] != expected(i, 1);
    EXPECT_EQ(i, n);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(r.NextSampleFrame(), nullptr);  // past the last chunk
    // Random access by time, and Rewind starts again at sample 0.
    for (int64_t t : {300000, 0, 123456, 399000, 5000}) {
      const size_t idx = static_cast<size_t>(44100 * t / 1000000);
      int32_t* f = r.GetSampleFrameAt(t);
      ASSERT_NE(f, nullptr) << t;
      EXPECT_EQ(f[1], expected(idx, 1)) << t;
    }
    r.Rewind();
    int32_t* f = r.NextSampleFrame();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f[0], expected(0, 0));
    f = r.NextSampleFrame();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f[0], expected(1, 0));
    EXPECT_NE(expected(1, 0), expected(0, 0));
  }
}

// A smooth moving picture with an alpha ramp: frame k shifts the gradients by k.
void make_frame(pixelimage* img, int k) {
  for (int y = 0; y < img->height; ++y)
    for (int x = 0; x < img->width; ++x) {
      const uint32_t r = static_cast<uint32_t>((x + 2 * k) * 3) & 255;
      const uint32_t g = static_cast<uint32_t>((y + k) * 5) & 255;
      const uint32_t b = static_cast<uint32_t>(((x + y) / 4 + k) & 255);
      const uint32_t a = static_cast<uint32_t>((x / 3 + y / 5 + 7 * k) & 255);
      img->Row(y)[x] = a << 24 | r << 16 | g << 8 | b;
    }
}

int32_t written_sample(int n, int c) { return (n * 64 + c * 4096) << 16; }

TEST(AviReader, OwnWriterReadBack) {
  const std::string path = out_path("own.avi");
  const int frames = 6, per_frame = 48000 / 25;
  {
    aviio w;
    w.SetCodec("mpng");
    ASSERT_EQ(w.Create(path.c_str(), 2, 48000, 16, kW, kH, 25.0), 0);
    pixelimage img;
    ASSERT_EQ(img.Allocate(kW, kH), 0);
    sample_frame s{};
    int n = 0;
    for (int k = 0; k < frames; ++k) {
      // The audio of each frame is one chunk; their lengths vary to test the spans.
      const int count = per_frame + (k % 2 == 0 ? 7 : -7);
      for (int i = 0; i < count; ++i, ++n) {
        s.value[0] = written_sample(n, 0);
        s.value[1] = written_sample(n, 1);
        ASSERT_EQ(w.WriteSampleFrame(s.value), 0);
      }
      make_frame(&img, k);
      ASSERT_EQ(w.PutVideoFrame(&img), 0);
    }
    ASSERT_EQ(w.Close(), 0);
  }
  aviio r;
  ASSERT_EQ(r.OpenVideo(path.c_str()), 0);
  EXPECT_DOUBLE_EQ(r.FramesPerSecond(), 25.0);
  EXPECT_EQ(r.Duration(), frames * 40000);
  pixelimage expect;
  ASSERT_EQ(expect.Allocate(kW, kH), 0);
  for (int k = 0; k < frames; ++k) {
    make_frame(&expect, k);
    pixelimage* f = r.GetVideoFrame(k * 40000, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(same_pixels(f, reinterpret_cast<const char*>(expect.pixels))) << k;
  }
  dynstring dump;
  EXPECT_EQ(r.DumpAviStructure(&dump), 0);
  EXPECT_NE(strstr(dump.GetText(), "movi"), nullptr);

  ASSERT_EQ(r.OpenAudio(path.c_str()), 0);
  EXPECT_FALSE(r.HasVideo());
  EXPECT_EQ(r.Duration(), frames * 40000);
  // The audio chunk after frame n starts at the sample index all earlier audio chunks reached.
  int64_t reached = 0;
  for (size_t c = 0; c < r.avi.data_chunks.size(); ++c) {
    const avi_chunk& chunk = r.avi.data_chunks[c];
    if (chunk.tag[2] != 'w') continue;
    EXPECT_EQ(chunk.start_index, reached);
    reached += chunk.size / 4;
    EXPECT_EQ(chunk.end_index, reached);
    EXPECT_EQ(chunk.end_time, reached * 1000000 / 48000);
  }
  EXPECT_EQ(reached, frames * per_frame);
  int n = 0;
  for (int32_t* f = r.NextSampleFrame(); f != nullptr; f = r.NextSampleFrame(), ++n) {
    ASSERT_EQ(sample_to_s16(f[0]), sample_to_s16(written_sample(n, 0))) << n;
    ASSERT_EQ(sample_to_s16(f[1]), sample_to_s16(written_sample(n, 1))) << n;
  }
  EXPECT_EQ(n, frames * per_frame);
}

// Patches the bytes of a file and writes it under a new name.
std::string patched(const std::string& from, const std::string& name, size_t at, const std::string& bytes) {
  std::string b;
  EXPECT_TRUE(qx7test::read_file(from, &b));
  b.replace(at, bytes.size(), bytes);
  const std::string path = out_path(name);
  EXPECT_TRUE(qx7test::write_file(path, b));
  return path;
}

std::string le32(uint32_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

TEST(AviReader, SpecialCases) {
  // Audio without video cannot be opened for audio.
  const std::string audio_only =
      make_with_ffmpeg("audioonly.avi", {"-f", "lavfi", "-i", "sine=r=44100:d=0.5", "-c:a", "pcm_s16le"});
  aviio r;
  EXPECT_EQ(r.OpenAudio(audio_only.c_str()), 1);
  EXPECT_FALSE(r.IsOpenForReading());
  EXPECT_EQ(r.OpenVideo(audio_only.c_str()), 1);

  // 200 frames per second (5,000 µs a frame) open but deliver no frames.
  std::vector<std::string> args = video_source(0.1, 200);
  for (const char* a : {"-c:v", "mjpeg"}) args.push_back(a);
  const std::string fast = make_with_ffmpeg("fast.avi", args);
  ASSERT_EQ(r.OpenVideo(fast.c_str()), 0);
  EXPECT_EQ(r.avi.main_header.MicroSecPerFrame(), 5000);
  EXPECT_EQ(r.GetVideoFrame(0, nullptr), nullptr);

  // A stream header with the handler "MJPG" and compression 0 decodes as JPEG.
  args = video_source(0.12);
  for (const char* a : {"-c:v", "mjpeg"}) args.push_back(a);
  const std::string mjpg = make_with_ffmpeg("handler.avi", args);
  std::string bytes;
  ASSERT_TRUE(qx7test::read_file(mjpg, &bytes));
  const size_t strf = bytes.find("strf");
  ASSERT_NE(strf, std::string::npos);
  const std::string zero = patched(mjpg, "handler0.avi", strf + 8 + 16, le32(0));
  ASSERT_EQ(r.OpenVideo(zero.c_str()), 0);
  EXPECT_EQ(r.reading->video_format.Compression(), make_fourcc("MJPG"));
  EXPECT_NE(r.GetVideoFrame(40000, nullptr), nullptr);

  // 24-bit audio opens, but gives no samples.
  args = video_source(0.2);
  for (const char* a : {"-f", "lavfi", "-i", "sine=r=48000:d=0.2", "-c:v", "mjpeg", "-c:a", "pcm_s24le"})
    args.push_back(a);
  const std::string s24 = make_with_ffmpeg("audio24.avi", args);
  ASSERT_EQ(r.OpenAudio(s24.c_str()), 0);
  EXPECT_EQ(r.NextSampleFrame(), nullptr);
  EXPECT_EQ(r.GetSampleFrameAt(1000), nullptr);

  // Channel counts above 16 are refused.
  const std::string wide = make_with_ffmpeg("wide.avi", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=0.2",
                                                         "-f", "lavfi", "-i", "sine=r=8000:d=0.2", "-filter_complex",
                                                         "[1:a]pan=hexadecagonal|c0=c0[a]", "-map", "0:v", "-map", "[a]",
                                                         "-c:v", "mjpeg", "-c:a", "pcm_s16le"});
  ASSERT_TRUE(qx7test::read_file(wide, &bytes));
  const size_t auds = bytes.find("strf", bytes.find("auds"));
  ASSERT_NE(auds, std::string::npos);
  ASSERT_EQ(static_cast<uint8_t>(bytes[auds + 10]), 16);  // 16 channels open
  ASSERT_EQ(r.OpenAudio(wide.c_str()), 0);
  EXPECT_EQ(r.AudioChannels(), 16);
  EXPECT_NE(r.NextSampleFrame(), nullptr);
  const std::string wider = patched(wide, "wider.avi", auds + 10, std::string(1, '\x11'));  // 17
  EXPECT_EQ(r.OpenAudio(wider.c_str()), 1);

  // Missing files and folders are bad arguments to the parse; the opens give 1.
  avifile f;
  EXPECT_EQ(f.Open(""), VX_BADARG);
  EXPECT_EQ(f.Open(out_path("missing.avi").c_str()), VX_BADARG);
  EXPECT_EQ(f.Open(qx7test::output_dir("avireader").c_str()), VX_BADARG);
  EXPECT_EQ(r.OpenVideo(out_path("missing.avi").c_str()), 1);
}

// Reads everything a damaged file offers; the reader must fail cleanly or read what is there.
void read_all(const std::string& path) {
  aviio r;
  if (r.OpenVideo(path.c_str()) == 0)
    for (int64_t t = -40000; t < r.Duration() + 80000; t += 40000) (void)r.GetVideoFrame(t, nullptr);
  if (r.OpenAudio(path.c_str()) == 0) {
    int guard = 0;
    while (r.NextSampleFrame() != nullptr && ++guard < 100000) {
    }
    for (int64_t t : {-1, 0, 100000, 1000000000}) (void)r.GetSampleFrameAt(t);
  }
}

TEST(AviReader, DamagedFiles) {
  std::vector<std::string> args = video_source(0.2);
  for (const char* a : {"-f", "lavfi", "-i", "sine=r=8000:d=0.2", "-c:v", "mjpeg", "-c:a", "pcm_s16le"})
    args.push_back(a);
  const std::string good = make_with_ffmpeg("damage-source.avi", args);
  std::string bytes;
  ASSERT_TRUE(qx7test::read_file(good, &bytes));
  const size_t avih = bytes.find("avih"), strh = bytes.find("strh"), strf = bytes.find("strf");
  const size_t movi = bytes.find("movi"), first_chunk = bytes.find("00dc", movi);
  ASSERT_NE(first_chunk, std::string::npos);
  struct damage {
    const char* name;
    size_t at;
    std::string bytes;
    bool opens;
  };
  const std::vector<damage> table = {
      {"avih size short", avih + 4, le32(8), false},
      {"avih size huge", avih + 4, le32(0x7FFFFFF0), false},
      {"stream count wrong", avih + 8 + 24, le32(3), false},
      {"strh short", strh + 4, le32(12), false},
      {"strf short", strf + 4, le32(2), false},
      {"width 1", strf + 8 + 4, le32(1), false},
      {"height negative", strf + 8 + 8, le32(static_cast<uint32_t>(-48)), false},
      {"width huge", strf + 8 + 4, le32(100000), false},
      {"movi renamed", movi, "mova", false},
      {"frame size past end", first_chunk + 4, le32(0x7FFFFF00), true},
      {"frame bytes garbage", first_chunk + 8, std::string(64, '\x5a'), true},
      {"frame size zero", first_chunk + 4, le32(0), true},
      {"RIFF renamed", 0, "RIFX", false},
  };
  for (const damage& d : table) {
    SCOPED_TRACE(d.name);
    std::string b = bytes;
    b.replace(d.at, d.bytes.size(), d.bytes);
    const std::string path = out_path("damaged.avi");
    ASSERT_TRUE(qx7test::write_file(path, b));
    aviio r;
    EXPECT_EQ(r.OpenVideo(path.c_str()) == 0, d.opens);
    read_all(path);
  }
  // A recording cut inside its third frame reads its first two frames and their audio.
  {
    const size_t third = bytes.find("00dc", bytes.find("00dc", first_chunk + 8) + 8);
    ASSERT_NE(third, std::string::npos);
    const std::string path = out_path("cut-third.avi");
    ASSERT_TRUE(qx7test::write_file(path, bytes.substr(0, third + 100)));
    aviio r;
    ASSERT_EQ(r.OpenVideo(path.c_str()), 0);
    EXPECT_EQ(r.reading->chunk_count, 2);
    EXPECT_EQ(r.Duration(), 80000);
    aviio whole;
    ASSERT_EQ(whole.OpenVideo(good.c_str()), 0);
    for (int64_t t : {0, 40000}) {
      pixelimage* f = r.GetVideoFrame(t, nullptr);
      pixelimage* g = whole.GetVideoFrame(t, nullptr);
      ASSERT_TRUE(f && g);
      EXPECT_EQ(std::memcmp(f->pixels, g->pixels, static_cast<size_t>(kW) * kH * 4), 0);
    }
    ASSERT_EQ(r.OpenAudio(path.c_str()), 0);
    EXPECT_NE(r.NextSampleFrame(), nullptr);
  }
  // Every cut of the file, in steps: before "movi" the file cannot open; after it what is there reads.
  for (size_t len = 0; len < bytes.size(); len += len < 600 ? 7 : 997) {
    SCOPED_TRACE(len);
    const std::string path = out_path("cut.avi");
    ASSERT_TRUE(qx7test::write_file(path, bytes.substr(0, len)));
    read_all(path);
  }
  const std::string path = out_path("garbage.avi");
  ASSERT_TRUE(qx7test::write_file(path, std::string(5000, '\x07')));
  aviio r;
  EXPECT_EQ(r.OpenVideo(path.c_str()), 1);
  EXPECT_EQ(r.OpenAudio(path.c_str()), 1);
}

// Opens path both ways; the chunks listed from the index (when it is relied on) must be the walk's,
// with the same spans, stream lists and outline.
void expect_walk_answers(const std::string& path, bool by_index) {
  avifile indexed, walked;
  ASSERT_EQ(indexed.Open(path.c_str()), VX_OK);
  ASSERT_EQ(walked.Open(path.c_str(), true), VX_OK);
  ASSERT_EQ(indexed.ListChunks(), VX_OK);
  EXPECT_EQ(indexed.from_index, by_index);
  EXPECT_FALSE(walked.from_index);
  ASSERT_EQ(indexed.data_chunks.size(), walked.data_chunks.size());
  for (size_t i = 0; i < walked.data_chunks.size(); ++i) {
    const avi_chunk &a = indexed.data_chunks[i], &b = walked.data_chunks[i];
    ASSERT_TRUE(a.at == b.at && a.size == b.size && std::memcmp(a.tag, b.tag, 4) == 0 &&
                a.start_index == b.start_index && a.end_index == b.end_index && a.start_time == b.start_time &&
                a.end_time == b.end_time)
        << "chunk " << i;
  }
  EXPECT_EQ(indexed.stream_chunks, walked.stream_chunks);
  dynstring a, b;
  ASSERT_EQ(indexed.DumpTree(&a), VX_OK);
  ASSERT_EQ(walked.DumpTree(&b), VX_OK);
  EXPECT_STREQ(a.GetText(), b.GetText());
}

std::string mjpeg_with_audio(const std::string& name, double seconds) {
  std::vector<std::string> args = video_source(seconds);
  for (const char* a : {"-f", "lavfi", "-i", "sine=r=44100", "-t", "", "-c:v", "mjpeg", "-c:a", "pcm_s16le"})
    args.push_back(a);
  args[args.size() - 5] = std::to_string(seconds);
  return make_with_ffmpeg(name, args);
}

TEST(AviReader, IndexListsWhatTheWalkFinds) {
  // Frames of odd sizes carry pad bytes; our writer's files and ffmpeg's both have an index.
  const std::string ffmpeg_file = mjpeg_with_audio("indexed.avi", 1.0);
  expect_walk_answers(ffmpeg_file, true);
  const std::string own = out_path("own-indexed.avi");
  {
    aviio w;
    w.SetCodec("mjpg");
    ASSERT_EQ(w.Create(own.c_str(), 1, 8000, 16, kW, kH, 25.0), 0);
    pixelimage img;
    ASSERT_EQ(img.Allocate(kW, kH), 0);
    sample_frame s{};
    for (int k = 0; k < 7; ++k) {
      for (int i = 0; i < 320 + k; ++i) ASSERT_EQ(w.WriteSampleFrame(s.value), 0);
      make_frame(&img, k);
      ASSERT_EQ(w.PutVideoFrame(&img), 0);
    }
    ASSERT_EQ(w.Close(), 0);
  }
  expect_walk_answers(own, true);
}

TEST(AviReader, WrongIndexGetsTheWalk) {
  const std::string good = mjpeg_with_audio("index-source.avi", 0.4);
  std::string bytes;
  ASSERT_TRUE(qx7test::read_file(good, &bytes));
  const size_t idx1 = bytes.rfind("idx1");
  ASSERT_NE(idx1, std::string::npos);
  const size_t entries = (bytes.size() - idx1 - 8) / 16;
  ASSERT_GE(entries, 10u);
  auto entry = [&](size_t k) { return idx1 + 8 + 16 * k; };
  auto offset_of = [&](size_t k) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + entry(k) + 8, 4);
    return v;
  };
  // A frame's entry (f) in the middle, followed by an audio entry.
  size_t f = 2;
  while (f + 2 < entries && !(bytes.substr(entry(f), 4) == "00dc" && bytes.substr(entry(f + 1), 4) == "01wb")) ++f;
  ASSERT_LT(f + 2, entries);
  struct wrong {
    const char* name;
    size_t at;
    std::string bytes;
  };
  const uint32_t past_end = static_cast<uint32_t>(bytes.size() + 64);
  const std::vector<wrong> table = {
      {"first entry past the end", entry(0) + 8, le32(past_end)},
      {"middle entry past the end", entry(f) + 8, le32(past_end)},
      {"last entry past the end", entry(entries - 1) + 8, le32(past_end)},
      {"entries overlapping", entry(f) + 8, le32(offset_of(f - 1) + 4)},
      {"entry at the next stream's chunk", entry(f) + 8, le32(offset_of(f + 1))},
      {"entry named for another stream", entry(f), "01wb"},
      {"index cut", idx1 + 4, le32(static_cast<uint32_t>(16 * (entries - 3)))},
      {"size disagreeing", entry(0) + 12, le32(7)},
  };
  for (const wrong& w : table) {
    SCOPED_TRACE(w.name);
    std::string b = bytes;
    b.replace(w.at, w.bytes.size(), w.bytes);
    const std::string path = out_path("wrong-index.avi");
    ASSERT_TRUE(qx7test::write_file(path, b));
    expect_walk_answers(path, false);
    read_all(path);
  }
  // A chunk header that disagrees with an otherwise consistent index is found when the chunk is read:
  // the file is opened again with the walk, and the answers are the walk's from then on.
  {
    std::string b = bytes;
    const size_t frame = offset_of(f) + bytes.find("movi");
    ASSERT_EQ(b.substr(frame, 4), "00dc");
    b.replace(frame, 4, "00xx");
    const std::string path = out_path("wrong-header.avi");
    ASSERT_TRUE(qx7test::write_file(path, b));
    aviio r;
    ASSERT_EQ(r.OpenVideo(path.c_str()), 0);
    EXPECT_TRUE(r.avi.from_index);
    int64_t number = 0;  // the frame's number
    for (size_t k = 0; k < f; ++k) number += bytes.substr(entry(k), 4) == "00dc";
    (void)r.GetVideoFrame(number * 40000, nullptr);
    EXPECT_FALSE(r.avi.from_index);
    avifile walked;
    ASSERT_EQ(walked.Open(path.c_str(), true), VX_OK);
    EXPECT_EQ(r.avi.stream_chunks, walked.stream_chunks);
    EXPECT_EQ(r.Duration(), walked.video_stream->chunk_count * 40000);
    EXPECT_EQ(r.reading->chunk_count, walked.video_stream->chunk_count);
    read_all(path);
  }
}

}  // namespace
