// Tests of the platform player module: files of many formats made by ffmpeg open through the registry
// by extension with ffprobe's figures, frames and samples match ffmpeg's decoding, one-second audio
// blocks, and damaged files.
#include "sos/vekpix/backends/msplayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sos/vekpix/backends/tests/backends_fixture.h"
#include "sos/vekpix/ptrarray.h"
#include "sos/vekpix/tests/avi_index_order.h"
#include "sos/vekpix/tests/imagetestutil.h"
#include "tests/support/testsupport.h"

namespace {

constexpr int kW = 64, kH = 48;

std::string out_path(const std::string& name) { return qx7test::output_dir("msplayer") + "/" + name; }

std::string make_with_ffmpeg(const std::string& name, const std::vector<std::string>& args) {
  const std::string path = out_path(name);
  std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(path);
  std::string err;
  EXPECT_EQ(qx7test::run_tool(argv, nullptr, &err), 0) << err;
  return path;
}

std::vector<std::string> av_source(double seconds, int audio_rate, int audio_channels) {
  char v[160], a[160];
  snprintf(v, sizeof v, "testsrc2=size=%dx%d:rate=25:duration=%g", kW, kH, seconds);
  snprintf(a, sizeof a, "sine=f=440:r=%d:d=%g,aeval=val(0)|0.5*val(0):c=%s", audio_rate, seconds,
           audio_channels == 2 ? "stereo" : "mono");
  if (audio_channels == 1) snprintf(a, sizeof a, "sine=f=440:r=%d:d=%g", audio_rate, seconds);
  return {"-f", "lavfi", "-i", v, "-f", "lavfi", "-i", a};
}

// ffprobe's figures as "section.key" -> value.
std::map<std::string, std::string> probe(const std::string& path) {
  std::string out;
  EXPECT_EQ(qx7test::run_tool({"ffprobe", "-v", "error", "-show_entries",
                               "format=duration:stream=codec_type,width,height,avg_frame_rate,sample_rate,channels",
                               "-of", "flat", path},
                              &out),
            0);
  std::map<std::string, std::string> m;
  std::istringstream in(out);
  std::string line, kind;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    // streams.stream.N.key: keyed by the stream's type instead of its number (first of each type).
    if (key.rfind("streams.stream.", 0) == 0) {
      const std::string rest = key.substr(15);
      const std::string n = rest.substr(0, rest.find('.'));
      const std::string field = rest.substr(rest.find('.') + 1);
      m["stream" + n + "." + field] = value;
    } else {
      m[key] = value;
    }
  }
  std::map<std::string, std::string> typed;
  for (int n = 0; n < 8; ++n) {
    const std::string type = m["stream" + std::to_string(n) + ".codec_type"];
    if (type.empty() || typed.count(type + ".seen")) continue;
    typed[type + ".seen"] = "1";
    for (auto& [k, v] : m)
      if (k.rfind("stream" + std::to_string(n) + ".", 0) == 0) typed[type + k.substr(k.find('.'))] = v;
  }
  typed["duration"] = m["format.duration"];
  return typed;
}

double rate_of(const std::string& fraction) {
  const size_t slash = fraction.find('/');
  if (slash == std::string::npos) return std::atof(fraction.c_str());
  const double den = std::atof(fraction.c_str() + slash + 1);
  return den == 0 ? 0 : std::atof(fraction.c_str()) / den;
}

std::string ffmpeg_output(const std::string& path, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-i", path};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back("-");
  std::string out;
  EXPECT_EQ(qx7test::run_tool(argv, &out), 0);
  return out;
}

using imagetest::mean_error;

struct format_case {
  const char* name;
  std::vector<std::string> args;  // after the sources
  bool video, audio;
  int position_tolerance;  // positioned reads equal ffmpeg's decoding within this many 16-bit steps
};

TEST(MsPlayer, FormatsThroughTheRegistry) {
  const std::vector<format_case> cases = {
      {"clip.mov", {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"}, true, true, 1},
      {"clip.3gp", {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ar", "16000"}, true, true, 1},
      {"clip.wmv", {"-c:v", "wmv2", "-c:a", "wmav2"}, true, true, 0},
      {"clip.mpg", {"-c:v", "mpeg1video", "-c:a", "mp2"}, true, true, 1},
      {"clip.avi", {"-c:v", "mjpeg", "-c:a", "pcm_s16le"}, true, true, 0},
      {"tone.mp3", {"-vn", "-c:a", "libmp3lame"}, false, true, 0},
      {"tone.aiff", {"-vn"}, false, true, 0},
      {"tone.au", {"-vn"}, false, true, 0},
  };
  for (const format_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = av_source(2.4, 44100, 2);
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string path = make_with_ffmpeg(c.name, args);
    std::map<std::string, std::string> p = probe(path);
    const int64_t probed_us = std::llround(std::atof(p["duration"].c_str()) * 1e6);
    const int64_t whole_seconds = probed_us / 1000000;
    ASSERT_GE(whole_seconds, 2);

    ownedarray owner;
    mmstreamio* m = create_media_reader(&owner, path.c_str(), nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->GetClassName(), "msplayer");
    if (c.video) {
      ASSERT_EQ(m->OpenVideo(path.c_str()), 0);
      EXPECT_TRUE(m->HasVideo());
      EXPECT_EQ(m->VideoWidth(), std::atoi(p["video.width"].c_str()));
      EXPECT_EQ(m->VideoHeight(), std::atoi(p["video.height"].c_str()));
      EXPECT_NEAR(m->FramesPerSecond(), rate_of(p["video.avg_frame_rate"]), 1e-3);
      EXPECT_NEAR(m->Duration(), probed_us, 1);
      const std::string frames = ffmpeg_output(path, {"-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "bgra"});
      const size_t bytes = static_cast<size_t>(kW) * kH * 4;
      const int count = static_cast<int>(frames.size() / bytes);
      ASSERT_GE(count, 50);
      // In order, then backwards and jumping (each a seek); early and late in each frame's 40 ms.
      for (int k : {0, 1, 2, 13, 30, count - 1, 40, 3, 27})
        for (int64_t into : {10000, 39000}) {
          pixelimage* f = m->GetVideoFrame(k * 40000 + into, nullptr);
          ASSERT_NE(f, nullptr);
          EXPECT_LE(mean_error(f, frames.data() + k * bytes), 1.0) << "frame " << k << " at " << into << " us";
        }
    }
    if (c.audio) {
      ASSERT_EQ(m->OpenAudio(path.c_str()), 0);
      EXPECT_TRUE(m->HasAudio());
      EXPECT_EQ(m->AudioChannels(), std::atoi(p["audio.channels"].c_str()));
      EXPECT_EQ(m->AudioSampleRate(), std::atoi(p["audio.sample_rate"].c_str()));
      EXPECT_NEAR(m->Duration(), probed_us, 1);
      const int rate = m->AudioSampleRate(), ch = m->AudioChannels();
      const std::string pcm = ffmpeg_output(path, {"-vn", "-f", "s16le"});
      auto expected = [&](int64_t i, int k) {
        const uint8_t* s = reinterpret_cast<const uint8_t*>(pcm.data()) + (i * ch + k) * 2;
        return static_cast<int16_t>(s[0] | s[1] << 8);
      };
      const int64_t n = std::min<int64_t>(static_cast<int64_t>(pcm.size()) / (2 * ch), whole_seconds * rate);
      int64_t wrong = 0;
      for (int64_t i = 0; i < n; ++i) {
        int32_t* f = m->NextSampleFrame();
        ASSERT_NE(f, nullptr);
        for (int k = 0; k < ch; ++k) wrong += sample_to_s16(f[k]) != expected(i, k);
      }
      EXPECT_EQ(wrong, 0) << "sequential samples differ";
      // Positioned reads: backwards and jumping between seconds (the decoders' rounding after a seek is
      // explained in the test of positioned reads below).
      for (int64_t t : {1500000, 250000, 1999000, 1000000, 30000}) {
        const int64_t i = (t / 1000000) * rate + rate * (t % 1000000) / 1000000;
        int32_t* f = m->GetSampleFrameAt(t);
        ASSERT_NE(f, nullptr);
        for (int k = 0; k < ch; ++k) EXPECT_LE(std::abs(sample_to_s16(f[k]) - expected(i, k)), c.position_tolerance) << t;
      }
    }
  }
}

// A time anywhere inside a frame shows that frame, at rates whose frames do not start on a whole
// millisecond too: each frame asked at its first whole microsecond and in its middle, beside ffmpeg's own
// decoding of that frame, in an MJPEG AVI and an H.264 MOV.
TEST(MsPlayer, EveryFrameAtItsFirstMicrosecondAndItsMiddle) {
  constexpr int kFw = 96, kFh = 64;
  const struct {
    const char* label;
    int num, den;  // frames per second as a fraction
  } rates[] = {{"24", 24, 1}, {"25", 25, 1}, {"29.97", 30000, 1001}, {"30", 30, 1}, {"60", 60, 1}};
  const struct {
    const char* ext;
    std::vector<std::string> codec;
  } containers[] = {{"avi", {"-c:v", "mjpeg", "-q:v", "2"}},
                    {"mov", {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}}};
  for (const auto& r : rates) {
    for (const auto& c : containers) {
      const std::string name = std::string("rate") + r.label + "." + c.ext;
      SCOPED_TRACE(name);
      char source[200];
      // Each frame's brightness steps on from the frame before, so that neighbouring frames differ clearly.
      snprintf(source, sizeof source, "nullsrc=size=%dx%d:rate=%d/%d:duration=1.3,format=yuv420p,geq=lum='mod(N*53+X,256)':cb=128:cr=128",
               kFw, kFh, r.num, r.den);
      std::vector<std::string> args = {"-f", "lavfi", "-i", source};
      args.insert(args.end(), c.codec.begin(), c.codec.end());
      const std::string path = make_with_ffmpeg(name, args);
      const std::string frames = ffmpeg_output(path, {"-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "bgra"});
      const size_t bytes = static_cast<size_t>(kFw) * kFh * 4;
      const int count = static_cast<int>(frames.size() / bytes);
      ASSERT_GE(count, r.num / r.den);
      msplayer m;
      ASSERT_EQ(m.OpenVideo(path.c_str()), 0);
      ASSERT_EQ(m.VideoWidth(), kFw);
      int wrong = 0;
      for (int k = 0; k < count; ++k) {
        // Frame k starts at k × den / num seconds.
        const int64_t first = (static_cast<int64_t>(k) * r.den * 1000000 + r.num - 1) / r.num;
        const int64_t middle = (static_cast<int64_t>(2 * k + 1) * r.den * 1000000) / (2 * r.num);
        for (int64_t t : {first, middle}) {
          pixelimage* f = m.GetVideoFrame(t, nullptr);
          ASSERT_NE(f, nullptr) << "frame " << k;
          const double here = mean_error(f, frames.data() + k * bytes);
          if (here > 1.0) {
            ++wrong;
            ADD_FAILURE() << "frame " << k << " at " << t << " us differs by " << here
                          << (k > 0 ? " (from the frame before by " + std::to_string(mean_error(f, frames.data() + (k - 1) * bytes)) + ")" : "");
          }
        }
      }
      EXPECT_EQ(wrong, 0) << "of " << 2 * count << " reads";
    }
  }
}

// A seek costs what the file's own index says and nothing more: in a motion-JPEG AVI (every frame a
// keyframe) a frame anywhere is one decoding, and frames passed over on the way are read, not decoded;
// in an H.264 MOV with a keyframe every 12 frames a frame takes at most the frames from its keyframe
// on, and a frame a little further on in the same group is reached by decoding on. Every frame shown
// has the bytes of the frame reached by reading from the start, through the reader's own image and
// through an image of the caller's.
TEST(MsPlayer, SeeksDecodeFromTheKeyframeBeforeAndShowTheSameBytes) {
  constexpr int kFw = 96, kFh = 64, kGroup = 12;
  const struct {
    const char* name;
    std::vector<std::string> codec;
    int most_decodes;  // decodings a seek may take
  } files[] = {{"seek.avi", {"-c:v", "mjpeg", "-q:v", "2"}, 1},
               {"seek.mov", {"-c:v", "libx264", "-preset", "ultrafast", "-g", "12", "-keyint_min", "12", "-bf", "2",
                             "-pix_fmt", "yuv420p"}, kGroup + 3}};
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    std::vector<std::string> args = {"-f", "lavfi", "-i",
                                     "nullsrc=size=96x64:rate=25:duration=4,format=yuv420p,geq=lum='mod(N*53+X,256)':cb=128:cr=128"};
    args.insert(args.end(), file.codec.begin(), file.codec.end());
    const std::string path = make_with_ffmpeg(file.name, args);
    // The frames read in order, from the start.
    std::vector<std::vector<argb>> in_order;
    {
      msplayer m;
      ASSERT_EQ(m.OpenVideo(path.c_str()), 0);
      for (int k = 0; k < 100; k++) {
        pixelimage* f = m.GetVideoFrame(k * 40000 + 20000, nullptr);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->width, kFw);
        in_order.emplace_back(f->pixels, f->pixels + kFw * kFh);
      }
    }
    msplayer m;
    ASSERT_EQ(m.OpenVideo(path.c_str()), 0);
    EXPECT_EQ(m.reader.video_decodes, 0) << "opening decodes nothing";
    pixelimage mine;
    for (int k : {57, 3, 88, 12, 99, 0, 41, 40, 46, 23, 70, 71, 74}) {
      const int before = m.reader.video_decodes, seeks = m.reader.video_seeks;
      const bool into_mine = k % 2 == 1;
      pixelimage* f = into_mine ? m.VideoFrameInto(k * 40000 + 20000, nullptr, &mine) : m.GetVideoFrame(k * 40000 + 20000, nullptr);
      ASSERT_NE(f, nullptr) << "frame " << k;
      EXPECT_EQ(f, into_mine ? &mine : &m.frame);
      EXPECT_TRUE(std::equal(f->pixels, f->pixels + kFw * kFh, in_order[k].data())) << "frame " << k;
      EXPECT_LE(m.reader.video_decodes - before, file.most_decodes) << "frame " << k;
      EXPECT_LE(m.reader.video_seeks - seeks, 1) << "frame " << k;
    }
    // Two frames on in the same group (41 to 43) is reached without a seek; in the AVI by one decoding.
    ASSERT_NE(m.GetVideoFrame(41 * 40000, nullptr), nullptr);
    const int before = m.reader.video_decodes, seeks = m.reader.video_seeks;
    ASSERT_NE(m.GetVideoFrame(43 * 40000, nullptr), nullptr);
    EXPECT_EQ(m.reader.video_seeks, seeks);
    if (file.most_decodes == 1) {
      EXPECT_EQ(m.reader.video_decodes - before, 1);
    }
    EXPECT_TRUE(std::equal(m.frame.pixels, m.frame.pixels + kFw * kFh, in_order[43].data()));
  }
}

// A picture asked ahead is made on the reader's own thread into the caller's image, and taken by the
// VideoFrameInto that follows: the same bytes as one made there; a picture asked and then not taken
// is settled (finished or dropped) before the image is touched again.
TEST(MsPlayer, PicturesAskedAheadAreTheSamePictures) {
  const std::string path = make_with_ffmpeg("ahead.avi", {"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25:d=3",
                                                          "-c:v", "mjpeg"});
  msplayer m, plain;
  ASSERT_EQ(m.OpenVideo(path.c_str()), 0);
  ASSERT_EQ(plain.OpenVideo(path.c_str()), 0);
  pixelimage ahead, here;
  for (int k : {5, 6, 7, 30, 2, 2, 60}) {
    const int64_t t = k * 40000 + 1;
    m.PrefetchVideoFrame(t, &ahead);
    ASSERT_EQ(m.VideoFrameInto(t, nullptr, &ahead), &ahead);
    ASSERT_EQ(plain.VideoFrameInto(t, nullptr, &here), &here);
    EXPECT_TRUE(std::equal(ahead.pixels, ahead.pixels + 96 * 64, here.pixels)) << "frame " << k;
  }
  // Asked, then another time wanted: the picture wanted is the one given.
  m.PrefetchVideoFrame(10 * 40000, &ahead);
  ASSERT_EQ(m.VideoFrameInto(20 * 40000, nullptr, &ahead), &ahead);
  ASSERT_EQ(plain.VideoFrameInto(20 * 40000, nullptr, &here), &here);
  EXPECT_TRUE(std::equal(ahead.pixels, ahead.pixels + 96 * 64, here.pixels));
  // Asked and settled, then closed.
  m.PrefetchVideoFrame(15 * 40000, &ahead);
  m.SettleVideo();
  EXPECT_EQ(m.Close(), 1);
}

TEST(MsPlayer, RegistryOrderAndNames) {
  ownedarray owner;
  init_media_modules();
  ASSERT_NE(media_module_at(0), nullptr);
  EXPECT_STREQ(media_module_at(0)->GetClassName(), "msplayer");
  mmstreamio* m = create_media_reader(&owner, "/x/clip.AVI", nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->GetClassName(), "msplayer");
  m = create_media_reader(&owner, "/x/clip.avi", "aviio");
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->GetClassName(), "aviio");
  m = create_media_reader(&owner, "/x/sound.wav", nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->GetClassName(), "wavio");
  EXPECT_EQ(create_media_writer(&owner, "/x/clip.mov", "msplayer"), nullptr);
  EXPECT_EQ(create_media_reader(&owner, "/x/clip.mp4", nullptr), nullptr);  // not in the player's list
}

// Clips of video with sound keep their whole length, parts of a second and clips shorter than a second
// included: the exact length beside the whole seconds, every frame to the last, and reading in order
// ends with the last sample of the length.
TEST(MsPlayer, ClipsKeepTheirExactLength) {
  const struct {
    const char* ext;
    std::vector<std::string> codecs;
  } containers[] = {{"avi", {"-c:v", "mjpeg", "-c:a", "pcm_s16le"}},
                    {"mov", {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"}}};
  for (double seconds : {4.56, 1.5, 0.6}) {
    for (const auto& c : containers) {
      char name[40];
      snprintf(name, sizeof name, "length%d.%s", static_cast<int>(seconds * 100), c.ext);
      SCOPED_TRACE(name);
      std::vector<std::string> args = av_source(seconds, 48000, 2);
      args.insert(args.end(), c.codecs.begin(), c.codecs.end());
      const std::string path = make_with_ffmpeg(name, args);
      const int64_t probed_us = std::llround(std::atof(probe(path)["duration"].c_str()) * 1e6);
      constexpr int64_t kFrameUs = 40000;  // 25 frames a second
      ASSERT_NEAR(probed_us, std::llround(seconds * 1e6), kFrameUs);
      msplayer m;
      ASSERT_EQ(m.OpenVideo(path.c_str()), 0);
      EXPECT_NEAR(m.Duration(), std::llround(seconds * 1e6), kFrameUs);
      EXPECT_NEAR(m.Duration(), probed_us, 1);
      EXPECT_EQ(m.seconds, static_cast<int32_t>(probed_us / 1000000));
      // The last frame is there: it differs from the one a frame before.
      const std::string frames = ffmpeg_output(path, {"-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "bgra"});
      const size_t bytes = static_cast<size_t>(kW) * kH * 4;
      const int count = static_cast<int>(frames.size() / bytes);
      EXPECT_EQ(count, static_cast<int>(std::llround(seconds * 25)));
      ASSERT_GE(count, 2);
      pixelimage* last = m.GetVideoFrame(m.Duration() - 1, nullptr);
      ASSERT_NE(last, nullptr);
      EXPECT_LE(mean_error(last, frames.data() + (count - 1) * bytes), 1.0);

      ASSERT_EQ(m.OpenAudio(path.c_str()), 0);
      EXPECT_NEAR(m.Duration(), std::llround(seconds * 1e6), kFrameUs);
      EXPECT_NEAR(m.Duration(), probed_us, 1);
      // In order, without sample access: the length's samples, then the end.
      m.sample_access = false;
      int64_t n = 0;
      while (m.NextSampleFrame() != nullptr) ++n;
      EXPECT_EQ(n, std::llround(static_cast<double>(m.Duration()) * 48000 / 1e6));
    }
  }
  // A clip of one frame is one frame long.
  msplayer m;
  const std::string blink = make_with_ffmpeg("blink.avi", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:d=0.04",
                                                           "-c:v", "mjpeg"});
  ASSERT_EQ(m.OpenVideo(blink.c_str()), 0);
  EXPECT_EQ(m.Duration(), 40000);
  EXPECT_EQ(m.seconds, 0);
}

TEST(MsPlayer, DurationsBlocksAndSeeks) {
  // The exact length beside the whole seconds (truncated); a sound shorter than a second opens.
  for (auto [seconds, expect_us] : std::vector<std::pair<double, int64_t>>{{2.9, 2900000}, {0.5, 500000}}) {
    const std::string path = make_with_ffmpeg("tone" + std::to_string(static_cast<int>(seconds * 10)) + ".aiff",
                                              {"-f", "lavfi", "-i", "sine=r=8000:d=" + std::to_string(seconds)});
    msplayer m;
    ASSERT_EQ(m.OpenAudio(path.c_str()), 0);
    EXPECT_EQ(m.Duration(), expect_us);
    EXPECT_EQ(m.seconds, static_cast<int32_t>(seconds));
    // In order: the last second read partly, the length's samples and no more.
    m.sample_access = false;
    int64_t n = 0;
    while (m.NextSampleFrame() != nullptr) ++n;
    EXPECT_EQ(n, expect_us * 8000 / 1000000);
  }
  const std::string three = make_with_ffmpeg("three.aiff", {"-f", "lavfi", "-i", "sine=r=8000:d=3"});
  msplayer m;
  ASSERT_EQ(m.OpenAudio(three.c_str()), 0);
  EXPECT_EQ(m.SampleAccess(), &m);
  // Two times in one second position the stream once; the next second follows on without a seek.
  (void)m.GetSampleFrameAt(1200000);
  (void)m.GetSampleFrameAt(1700000);
  EXPECT_EQ(m.reader.audio_seeks, 1);
  (void)m.GetSampleFrameAt(2100000);
  EXPECT_EQ(m.reader.audio_seeks, 1);
  // Without sample access: three one-second blocks, then the end.
  ASSERT_EQ(m.OpenAudio(three.c_str()), 0);
  m.sample_access = false;
  int64_t n = 0;
  while (m.NextSampleFrame() != nullptr) ++n;
  EXPECT_EQ(n, 3 * 8000);
  // Rewind starts that reading again from the first sample.
  m.Rewind();
  n = 0;
  while (m.NextSampleFrame() != nullptr) ++n;
  EXPECT_EQ(n, 3 * 8000);

  // 25 fps: frame time 400,000; the description of a video.
  const std::string clip = make_with_ffmpeg("describe.avi", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:d=1.2",
                                                             "-c:v", "mjpeg"});
  ASSERT_EQ(m.OpenVideo(clip.c_str()), 0);
  EXPECT_EQ(m.reader.frame_time, 400000);
  EXPECT_DOUBLE_EQ(m.FramesPerSecond(), 25.0);
  dynstring d;
  EXPECT_EQ(m.Describe(&d), 0);
  EXPECT_STREQ(d.GetText(), "Width: 64\nHeight: 48\nFrames per Second: 25\n");
  EXPECT_EQ(m.NextSampleFrame(), nullptr);  // opened for video only
  // A user that frees the frame's pixels between frames (a time-line item does) still has the video.
  m.frame.Free();
  EXPECT_TRUE(m.HasVideo());
  EXPECT_EQ(m.VideoWidth(), 64);
  EXPECT_EQ(m.VideoHeight(), 48);
  pixelimage* again = m.GetVideoFrame(800000, nullptr);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->width, 64);
  EXPECT_EQ(again->height, 48);
  EXPECT_EQ(m.Create(out_path("x.avi").c_str(), 2, 48000, 16, 64, 48, 25), 1);
  EXPECT_FALSE(m.HasVideo());
  EXPECT_EQ(m.VideoWidth(), 0);
}

// Reading by position after a seek gives exactly the samples a sequential read from the start gives:
// encoder delay, trimmed priming samples and coarse container times must not shift the samples.
TEST(MsPlayer, PositionedReadsOfCompressedAudioMatchSequential) {
  // Two sweeps, so that a shift of one sample changes nearly every value.
  const std::string sweep = "aevalsrc=0.4*sin(2*PI*(200+400*t)*t)|0.3*sin(2*PI*(300+200*t)*t):s=44100:d=6.3";
  struct coded {
    const char* name;
    std::vector<std::string> args;
    // Largest difference allowed, in 16-bit steps. The fixed-point MP2 decoder carries its rounding
    // error from sample to sample, and stereo AAC's float output settles only to within a fraction of
    // a step, so after a seek their samples can round one step away from the sequential ones.
    int tolerance;
  };
  const std::vector<coded> cases = {
      {"sweep.mp3", {"-c:a", "libmp3lame"}, 0},
      {"sweep_vbr.mp3", {"-c:a", "libmp3lame", "-q:a", "4", "-ac", "1", "-ar", "22050"}, 0},
      {"sweep.mov", {"-c:a", "aac"}, 1},
      {"sweep.3gp", {"-c:a", "aac", "-ac", "1", "-ar", "16000"}, 0},
      {"sweep.wma", {"-c:a", "wmav2"}, 0},
      {"sweep.asf", {"-c:a", "wmav1", "-ar", "22050"}, 0},
      {"sweep.mpg", {"-c:a", "mp2"}, 1},
      {"sweep_mp2.mp3", {"-c:a", "mp2", "-f", "mp2"}, 1},
      {"sweep_mp3.avi", {"-c:a", "libmp3lame"}, 0},
      {"sweep.3g2", {"-c:a", "aac", "-ar", "22050"}, 1},
  };
  for (const coded& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"-f", "lavfi", "-i", sweep};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string path = make_with_ffmpeg(c.name, args);
    msplayer seq;
    ASSERT_EQ(seq.OpenAudio(path.c_str()), 0);
    const int rate = seq.AudioSampleRate(), ch = seq.AudioChannels();
    const int64_t total = static_cast<int64_t>(seq.Duration() / 1000000) * rate;
    ASSERT_GE(total, 6 * rate);
    std::vector<int16_t> all;
    for (int64_t i = 0; i < total; ++i) {
      int32_t* f = seq.NextSampleFrame();
      ASSERT_NE(f, nullptr);
      for (int k = 0; k < ch; ++k) all.push_back(sample_to_s16(f[k]));
    }
    msplayer pos;
    ASSERT_EQ(pos.OpenAudio(path.c_str()), 0);
    ASSERT_EQ(pos.SampleAccess(), &pos);
    // Out of order, so that each second is reached by a seek: near the end, mid-second, just before and
    // just after a second boundary, the start, and the first samples of a second.
    const int64_t at[] = {total - 40, 3 * rate + rate / 2, 2 * rate - 5, 4 * rate + 3, 0, 5 * rate, rate - 1, 1 * rate};
    for (int64_t first : at) {
      int64_t worst = 0, worst_at = -1;
      for (int64_t i = first; i < std::min(total, first + 300); ++i) {
        // The earliest whole microsecond that falls on sample i.
        const int64_t rest = ((i % rate) * 1000000 + rate - 1) / rate;
        int32_t* f = pos.GetSampleFrameAt((i / rate) * 1000000 + rest);
        ASSERT_NE(f, nullptr);
        for (int k = 0; k < ch; ++k) {
          const int64_t d = std::abs(sample_to_s16(f[k]) - all[static_cast<size_t>(i * ch + k)]);
          if (d > worst) worst = d, worst_at = i;
        }
      }
      EXPECT_LE(worst, c.tolerance) << "from sample " << first << ", worst at " << worst_at;
    }
    EXPECT_GE(pos.reader.audio_seeks, 5);
    // Reading in order after a rewind starts again at sample 0, priming samples trimmed as before.
    pos.sample_access = false;
    pos.Rewind();
    int64_t worst = 0;
    for (int64_t i = 0; i < 2 * rate; ++i) {
      int32_t* f = pos.NextSampleFrame();
      ASSERT_NE(f, nullptr);
      for (int k = 0; k < ch; ++k) worst = std::max<int64_t>(worst, std::abs(sample_to_s16(f[k]) - all[static_cast<size_t>(i * ch + k)]));
    }
    EXPECT_EQ(worst, 0) << "after a rewind";
  }
}

// Reading the sound in order opens the file once and positions it at most once a second, whatever the
// order of its index and its length. An index listing the video chunks in reverse leaves the platform's
// demuxer with no sound it can read or position: that sound is silence, found once, not again for every
// second and every sample frame.
TEST(MsPlayer, SoundReadInOrderOpensTheFileOnceWhateverItsIndexOrder) {
  for (const bool reversed : {false, true}) {
    for (const int seconds : {2, 6}) {
      SCOPED_TRACE(std::string(reversed ? "reversed " : "in order ") + std::to_string(seconds) + " s");
      const std::string d = std::to_string(seconds);
      const std::string path =
          make_with_ffmpeg(std::string(reversed ? "reversed" : "ordered") + d + ".avi",
                           {"-f", "lavfi", "-i", "testsrc=size=32x24:rate=10:d=" + d, "-f", "lavfi", "-i",
                            "sine=f=440:r=8000:d=" + d, "-c:v", "mjpeg", "-c:a", "pcm_s16le"});
      if (reversed) {
        ASSERT_TRUE(avitest::reverse_video_index(path));
      }
      msplayer m;
      ASSERT_EQ(m.OpenAudio(path.c_str()), 0);
      ASSERT_EQ(m.SampleAccess(), &m);
      const int64_t total = m.Duration() * m.AudioSampleRate() / 1000000;
      ASSERT_EQ(total, seconds * 8000);
      // Stopped early once the stream is opened again: the count would grow with every frame.
      int64_t n = 0, loud = 0;
      for (; n < total && m.reader.audio_opens < 3; ++n) {
        const int32_t* f = m.NextSampleFrame();
        ASSERT_NE(f, nullptr);
        if (std::abs(sample_to_s16(f[0])) > 1000) ++loud;
      }
      EXPECT_EQ(n, total);
      EXPECT_EQ(m.reader.audio_opens, 1);
      // A second that could not be read is not asked for again for each of its frames.
      EXPECT_LE(m.reader.audio_seek_tries, seconds);
      if (!reversed) {
        EXPECT_GT(loud, total / 4);  // the tone
      }
    }
  }
}

TEST(MsPlayer, DamagedFiles) {
  std::vector<std::string> args = av_source(1.5, 22050, 2);
  for (const char* a : {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"}) args.push_back(a);
  const std::string mov = make_with_ffmpeg("damage.mov", args);
  const std::string mp3 = make_with_ffmpeg("damage.mp3", {"-f", "lavfi", "-i", "sine=r=22050:d=2", "-c:a", "libmp3lame"});
  std::string mov_bytes, mp3_bytes;
  ASSERT_TRUE(qx7test::read_file(mov, &mov_bytes));
  ASSERT_TRUE(qx7test::read_file(mp3, &mp3_bytes));
  std::string noisy = mp3_bytes;
  for (size_t i = 400; i < noisy.size(); i += 97) noisy[i] = static_cast<char>(noisy[i] ^ 0x5A);
  struct damaged {
    const char* name;
    std::string bytes;
  };
  const std::vector<damaged> table = {
      {"garbage.mp3", std::string(6000, '\x33')},
      {"garbage.mov", std::string(6000, '\x00')},
      {"garbage.avi", "RIFF\x10\x00\x00\x00" "AVI " + std::string(3000, '\x41')},
      {"empty.wmv", ""},
      {"cut.mov", mov_bytes.substr(0, mov_bytes.size() / 2)},
      {"head.mov", mov_bytes.substr(0, 200)},
      {"cut.mp3", mp3_bytes.substr(0, mp3_bytes.size() * 2 / 3)},
      {"noisy.mp3", noisy},
  };
  for (const damaged& d : table) {
    SCOPED_TRACE(d.name);
    const std::string path = out_path(d.name);
    ASSERT_TRUE(qx7test::write_file(path, d.bytes));
    msplayer m;
    if (m.OpenVideo(path.c_str()) == 0) {
      for (int64_t t : {0, 500000, 100000000, 200000}) EXPECT_NE(m.GetVideoFrame(t, nullptr), nullptr);
    }
    if (m.OpenAudio(path.c_str()) == 0) {
      for (int i = 0; i < 30000; ++i) ASSERT_NE(m.NextSampleFrame(), nullptr);
      for (int64_t t : {-5, 0, 1900000, 100000000}) EXPECT_NE(m.GetSampleFrameAt(t), nullptr);
    }
  }
}

}  // namespace
