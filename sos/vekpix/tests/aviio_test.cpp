// Tests of the AVI writer: the header bytes, frame rates, streams, the index, write failures and the size
// limit, and files of every codec read back by ffprobe and ffmpeg.
#include "sos/vekpix/media/aviio.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sos/vekpix/ptrarray.h"
#include "tests/support/leakcheck.h"
#include "tests/support/testsupport.h"

namespace {

// Exercises the AVI writer by making files in the test output folder and checking them in two
// ways: by fixed byte offsets in the finished file, and by decoding with outside tools. Most tests
// go through write_avi, which runs one export in the order the writer expects: codec, properties,
// Create, then for each frame its audio samples followed by its picture, and Close last. Tests of
// refusals, limits and memory drive aviio directly, since they must stop or look in the middle of
// that order. Return codes are 0 for success.
std::string out_path(const std::string& name) { return qx7test::output_dir("aviio") + "/" + name; }

// The bytes go through uint8_t so that values above 127 do not sign-extend, and the top byte is
// widened to uint32_t before its shift so that it cannot overflow an int. The caller makes sure
// that at + 3 lies inside the string.
uint32_t le32_at(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

// A smooth moving picture with an alpha ramp: frame k shifts the gradients by k.
void make_frame(pixelimage* img, int k) {
  // Red and green divide by more than the width and height, so they do not wrap for k up to 20: at
  // width 640, x = 639 and k = 20 give 679 × 255 / 680 = 254. Blue and alpha can pass 255 and wrap
  // through the mask. Alpha does not depend on k.
  for (int y = 0; y < img->height; ++y)
    for (int x = 0; x < img->width; ++x) {
      const uint32_t r = static_cast<uint32_t>((x + 2 * k) * 255 / (img->width + 40)) & 255;
      const uint32_t g = static_cast<uint32_t>((y + k) * 255 / (img->height + 20)) & 255;
      const uint32_t b = static_cast<uint32_t>(((x + y) / 4 + k) & 255);
      const uint32_t a = static_cast<uint32_t>((x / 3 + y / 5) & 255);
      img->Row(y)[x] = a << 24 | r << 16 | g << 8 | b;
    }
}

// What one test file holds. The frame rate also sets how many audio samples go with each frame,
// and 0 channels asks for a file without sound.
struct avi_spec {
  std::string codec;
  int width, height;
  double fps;
  int channels;
  int frames;
};

// Writes a whole file and returns the first nonzero code, or what Close returns; -1 means that the
// picture could not be allocated. samples_after adds sample frames behind the last picture, which
// no later frame can carry.
int write_avi(const std::string& path, const avi_spec& s, int samples_after = 0) {
  aviio w;
  w.SetCodec(s.codec.c_str());
  (void)w.properties.Set("JPEGQuality", "90");
  (void)w.properties.Set("Title", "codec test");
  int rc = w.Create(path.c_str(), s.channels, 48000, 16, s.width, s.height, s.fps);
  if (rc != 0) return rc;
  pixelimage img;
  if (img.Allocate(s.width, s.height) != 0) return -1;
  sample_frame f{};
  // The fraction is dropped: 25 fps gives 1920 samples a frame, 29.97 gives 1601, so the sound of
  // such a file ends slightly before its picture.
  const int per_frame = static_cast<int>(48000 / s.fps);
  int n = 0;
  for (int k = 0; k < s.frames; ++k) {
    for (int i = 0; i < per_frame; ++i, ++n) {
      // The 16-bit sample sits in the upper half of the 32-bit value. Channels are set 4096 apart
      // so that they differ, and c stops at 16, however many channels are asked for.
      for (int c = 0; c < s.channels && c < 16; ++c) f.value[c] = (n * 64 + c * 4096) << 16;
      if ((rc = w.WriteSampleFrame(f.value)) != 0) return rc;
    }
    make_frame(&img, k);
    if ((rc = w.PutVideoFrame(&img)) != 0) return rc;
  }
  for (int i = 0; i < samples_after; ++i)
    if ((rc = w.WriteSampleFrame(f.value)) != 0) return rc;
  return w.Close();
}

TEST(AviWriter, HeaderBytesOfA25FpsFileWithAudio) {
  const std::string path = out_path("header.avi");
  ASSERT_EQ(write_avi(path, {"mjpg", 640, 480, 25.0, 2, 2}), 0);
  std::string b;
  ASSERT_TRUE(qx7test::read_file(path, &b));
  ASSERT_GT(b.size(), 400u);
  EXPECT_EQ(b.substr(0, 4), "RIFF");
  // A RIFF size leaves out the eight bytes of the tag and the size itself.
  EXPECT_EQ(le32_at(b, 4), b.size() - 8);
  // The header list size 0x14a is 330 and counts from "hdrl" at 20, so the list ends at 350, where
  // the next LIST is checked below.
  EXPECT_EQ(b.substr(8, 16), std::string("AVI LIST") + std::string("\x4a\x01\0\0", 4) + "hdrl");
  EXPECT_EQ(b.substr(24, 4), "avih");
  EXPECT_EQ(le32_at(b, 28), 56u);
  EXPECT_EQ(le32_at(b, 32), 40000u);     // microseconds per frame
  // Picture and sound together: 640 × 480 × 3 × 25 = 23040000, plus 48000 × 4 = 192000.
  EXPECT_EQ(le32_at(b, 36), 23232000u);  // max bytes per second
  EXPECT_EQ(le32_at(b, 44), 0x810u);     // trust chunk types, has index
  EXPECT_EQ(le32_at(b, 48), 2u);         // total frames
  EXPECT_EQ(le32_at(b, 56), 2u);         // streams
  EXPECT_EQ(le32_at(b, 60), 921600u);
  EXPECT_EQ(le32_at(b, 64), 640u);
  EXPECT_EQ(le32_at(b, 68), 480u);
  EXPECT_EQ(b.substr(88, 4), "LIST");
  // Counted from 96, so the video stream's list ends at 230, where the audio stream's list begins;
  // its 112 bytes from 238 lead to 350 in the same way.
  EXPECT_EQ(le32_at(b, 92), 134u);
  EXPECT_EQ(b.substr(96, 12), std::string("strlstrh") + std::string("\x38\0\0\0", 4));
  EXPECT_EQ(b.substr(108, 8), "vidsMJPG");
  EXPECT_EQ(le32_at(b, 128), 1u);   // scale
  EXPECT_EQ(le32_at(b, 132), 25u);  // rate
  EXPECT_EQ(le32_at(b, 140), 2u);   // length
  EXPECT_EQ(le32_at(b, 156), 0u);
  // The rectangle's corners are 16-bit values: right 640 in the low half, bottom 480 in the high
  // half.
  EXPECT_EQ(le32_at(b, 160), 480u << 16 | 640u);
  EXPECT_EQ(b.substr(164, 4), "strf");
  EXPECT_EQ(le32_at(b, 168), 40u);
  EXPECT_EQ(b.substr(188, 4), "MJPG");
  // The chunk size 10 includes the closing zero of the nine-letter name.
  EXPECT_EQ(b.substr(212, 18), std::string("strn\x0a\0\0\0vek Video\0", 18));
  EXPECT_EQ(b.substr(230, 4), "LIST");
  EXPECT_EQ(le32_at(b, 234), 112u);
  EXPECT_EQ(b.substr(250, 8), std::string("auds\0\0\0\0", 8));
  // Sound is counted in sample frames: rate divided by scale, 192000 / 4, gives back 48000 a
  // second.
  EXPECT_EQ(le32_at(b, 270), 4u);       // scale
  EXPECT_EQ(le32_at(b, 274), 192000u);  // rate
  EXPECT_EQ(le32_at(b, 282), 3840u);    // length: 2 × 1920 sample frames
  EXPECT_EQ(le32_at(b, 294), 4u);       // sample size
  EXPECT_EQ(b.substr(306, 8), std::string("strf\x12\0\0\0", 8));
  EXPECT_EQ(b.substr(332, 18), std::string("strn\x0a\0\0\0vek Audio\0", 18));
  EXPECT_EQ(b.substr(350, 4), "LIST");
  EXPECT_EQ(b.substr(358, 4), "movi");
  // Audio first waits for its frame: 00dc, then 01wb.
  EXPECT_EQ(b.substr(362, 4), "00dc");
  // A chunk with an odd size is followed by one pad byte that its size does not count, so the next
  // chunk starts at 370 + first + (first & 1).
  const uint32_t first = le32_at(b, 366);
  EXPECT_EQ(b.substr(370 + first + (first & 1), 4), "01wb");
  EXPECT_EQ(le32_at(b, 374 + first + (first & 1)), 1920u * 4);
  const size_t idx = b.find("idx1");
  ASSERT_NE(idx, std::string::npos);
  // Two frames, each with one video and one audio chunk, make four entries of 16 bytes.
  EXPECT_EQ(le32_at(b, idx + 4), 4u * 16);
  EXPECT_EQ(b.substr(idx + 8, 4), "00dc");
  EXPECT_EQ(le32_at(b, idx + 12), 0x10u);
  EXPECT_EQ(le32_at(b, idx + 16), 4u);  // from "movi" to the first chunk
  EXPECT_EQ(le32_at(b, idx + 20), first);
  EXPECT_NE(b.find("INFO", idx), std::string::npos);
}

TEST(AviWriter, FrameRatesAndGeometry) {
  // Microseconds are rounded to the nearest: 1000000 / 29.97 = 33366.7 becomes 33367. Decimal
  // rates such as 29.97 must come out as the exact fraction 30000/1001, the same as when the
  // fraction itself is given.
  struct {
    double fps;
    uint32_t usec, rate, scale;
  } rates[] = {{25.0, 40000, 25, 1},          {29.97, 33367, 30000, 1001}, {30000.0 / 1001, 33367, 30000, 1001},
               {23.976, 41708, 24000, 1001},  {59.94, 16683, 60000, 1001}, {12.5, 80000, 25, 2},
               {1.0, 1000000, 1, 1},          {100.0, 10000, 100, 1}};
  for (const auto& r : rates) {
    const std::string path = out_path("rate.avi");
    ASSERT_EQ(write_avi(path, {"mjpg", 16, 16, r.fps, 0, 1}), 0) << r.fps;
    std::string b;
    ASSERT_TRUE(qx7test::read_file(path, &b));
    EXPECT_EQ(le32_at(b, 32), r.usec) << r.fps;
    EXPECT_EQ(le32_at(b, 128), r.scale) << r.fps;
    EXPECT_EQ(le32_at(b, 132), r.rate) << r.fps;
  }
  aviio w;
  w.SetCodec("mjpg");
  const std::string path = out_path("bad.avi");
  // Arguments that cannot make a file give 32, while a path that cannot be opened gives 1. The
  // table above shows that 1 and 100 fps are still accepted.
  EXPECT_EQ(w.Create(path.c_str(), 2, 48000, 16, 640, 480, 0.5), 32);
  EXPECT_EQ(w.Create(path.c_str(), 2, 48000, 16, 640, 480, 120), 32);
  EXPECT_EQ(w.Create(path.c_str(), 2, 48000, 16, 1, 480, 25), 32);
  EXPECT_EQ(w.Create("", 2, 48000, 16, 640, 480, 25), 32);
  EXPECT_EQ(w.Create("/nonexistent-folder/x.avi", 2, 48000, 16, 640, 480, 25), 1);
  w.SetCodec("iyuv");
  // Planar YUV rounds the width down to a multiple of 4, so 3 becomes 0.
  EXPECT_EQ(w.Create(path.c_str(), 2, 48000, 16, 3, 480, 25), 32);  // nothing left after rounding
}

TEST(AviWriter, StreamsIndexAndTrailingAudio) {
  // 16 channels or a rate below 400: one stream, no audio chunks.
  for (auto [channels, rate] : {std::pair{16, 48000}, std::pair{2, 300}}) {
    const std::string path = out_path("noaudio.avi");
    aviio w;
    w.SetCodec("mjpg");
    ASSERT_EQ(w.Create(path.c_str(), channels, rate, 16, 32, 32, 25), 0);
    pixelimage img;
    ASSERT_EQ(img.Allocate(32, 32), 0);
    sample_frame f{};
    // The samples are accepted without an error although the file has no audio stream, so a caller
    // need not treat such files differently.
    EXPECT_EQ(w.WriteSampleFrame(f.value), 0);
    ASSERT_EQ(w.PutVideoFrame(&img), 0);
    ASSERT_EQ(w.Close(), 0);
    std::string b;
    ASSERT_TRUE(qx7test::read_file(path, &b));
    EXPECT_EQ(le32_at(b, 56), 1u);
    // With no audio stream list, the movi list takes the place at 230 that the audio list has in a
    // file with sound.
    EXPECT_EQ(b.substr(230, 4), "LIST");
    EXPECT_EQ(b.substr(238, 4), "movi");
    EXPECT_EQ(b.find("01wb"), std::string::npos);
  }
  // Zero frames: an empty movi list, no index, flags without the index bit.
  {
    const std::string path = out_path("empty.avi");
    aviio w;
    w.SetCodec("mpng");
    ASSERT_EQ(w.Create(path.c_str(), 0, 0, 16, 32, 32, 25), 0);
    ASSERT_EQ(w.Close(), 0);
    std::string b;
    ASSERT_TRUE(qx7test::read_file(path, &b));
    // Only the trust bit 0x800 is left; 0x10 would promise an index that the file does not have.
    EXPECT_EQ(le32_at(b, 44), 0x800u);
    // The list size of 4 covers just the word "movi".
    EXPECT_EQ(le32_at(b, 234), 4u);
    EXPECT_EQ(b.find("idx1"), std::string::npos);
  }
  // Planar YUV: "iyuv" handler, "IYUV" compression, "00db" chunks of w × h × 3 / 2 bytes.
  {
    const std::string path = out_path("iyuv.avi");
    // 64 × 48 × 3 / 2 = 4608 bytes a frame. The 100 extra samples come after the picture and so
    // have to wait for Close.
    ASSERT_EQ(write_avi(path, {"i420", 64, 48, 25, 2, 1}, 100), 0);
    std::string b;
    ASSERT_TRUE(qx7test::read_file(path, &b));
    EXPECT_EQ(b.substr(112, 4), "iyuv");
    EXPECT_EQ(b.substr(188, 4), "IYUV");
    EXPECT_EQ(le32_at(b, 60), 64u * 48 * 3 / 2);
    EXPECT_EQ(b.substr(362, 4), "00db");
    EXPECT_EQ(le32_at(b, 366), 64u * 48 * 3 / 2);
    // The samples written after the last frame end up in a last "01wb" chunk before the index.
    const size_t idx = b.find("idx1");
    // The search runs backwards from the index, because the index repeats the chunk names and a
    // search from the end of the file would stop there.
    const size_t last = b.rfind("01wb", idx);
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(le32_at(b, last + 4), 100u * 4);
    // One picture, its 1920 samples, and the 100 left over: three chunks, and an audio length of
    // 2020.
    EXPECT_EQ(le32_at(b, idx + 4), 3u * 16);
    EXPECT_EQ(le32_at(b, 282), 1920u + 100u);
  }
}

TEST(AviWriter, RefusesFramesItCannotWriteWhole) {
  const std::string path = out_path("refuse.avi");
  aviio w;
  w.SetCodec("mjpg");
  pixelimage img;
  ASSERT_EQ(img.Allocate(32, 32), 0);
  EXPECT_EQ(w.PutVideoFrame(&img), 1);  // not open
  ASSERT_EQ(w.Create(path.c_str(), 0, 0, 16, 32, 32, 25), 0);
  pixelimage other;
  ASSERT_EQ(other.Allocate(16, 32), 0);
  EXPECT_EQ(w.PutVideoFrame(&other), 1);
  EXPECT_EQ(w.PutVideoFrame(nullptr), 1);
  ASSERT_EQ(w.PutVideoFrame(&img), 0);
  // The refused calls neither count as frames nor spoil the export: the one good frame is counted
  // and Close succeeds.
  EXPECT_EQ(w.video_frames, 1);
  ASSERT_EQ(w.Close(), 0);
}

// A write error (the file size limit of the process) ends the export with an error, not success.
TEST(AviWriter, WriteErrorIsReported) {
  const std::string path = out_path("short.avi");
  // The size limit holds for a whole process, so a child takes it and the other tests keep writing
  // freely.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Without this the signal would end the child at the limit; ignored, it lets the write fail
    // with an error that the writer can report.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {20000, 20000};
    setrlimit(RLIMIT_FSIZE, &lim);
    // Each exit code from 10 to 15 names the step that went wrong. The lambda also destroys the
    // writer and the image on return, before the leak check runs.
    const int code = [&] {
      aviio w;
      w.SetCodec("mpng");
      if (w.Create(path.c_str(), 2, 48000, 16, 64, 64, 25) != 0) return 10;
      pixelimage img;
      if (img.Allocate(64, 64) != 0) return 11;
      int rc = 0;
      int k = 0;
      for (; k < 100 && rc == 0; ++k) {
        make_frame(&img, k * 7);
        rc = w.PutVideoFrame(&img);
      }
      if (rc == 0) return 12;                         // the limit was never met
      if (w.PutVideoFrame(&img) == 0) return 13;      // later frames fail too
      // The loop adds one to k after the failing frame too: if the third frame fails, k is 3 and
      // two frames count.
      if (w.video_frames != k - 1) return 14;         // the failed frame is not counted
      return w.Close() != 0 ? 0 : 15;                 // and closing reports it
    }();
    qx7test::check_leaks_now();  // the failed export left nothing behind (_exit skips the check)
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child ended by a signal fails here, apart from one that returns a step's code.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Near 4 GiB the writer stops with MEDIA_TOO_LARGE and still leaves a complete file (sparse here).
TEST(AviWriter, StopsBeforeFourGiB) {
  const std::string path = out_path("large.avi");
  {
    // The inner scope destroys the writer before the file is opened for reading.
    aviio w;
    w.SetCodec("mjpg");
    ASSERT_EQ(w.Create(path.c_str(), 2, 48000, 16, 32, 32, 25), 0);
    pixelimage img;
    ASSERT_EQ(img.Allocate(32, 32), 0);
    ASSERT_EQ(w.PutVideoFrame(&img), 0);
    // Jump close to the limit: the gap stays a hole in the file.
    ASSERT_EQ(w.file.Seek(static_cast<int64_t>(RIFF_FILE_LIMIT) - 200, 0), 0);
    sample_frame f{};
    // Little has really been written, so the refusal must follow from the file position after the
    // jump. The state then sticks: samples and Close return the same code.
    EXPECT_EQ(w.PutVideoFrame(&img), MEDIA_TOO_LARGE);
    EXPECT_EQ(w.WriteSampleFrame(f.value), MEDIA_TOO_LARGE);
    EXPECT_EQ(w.Close(), MEDIA_TOO_LARGE);
  }
  std::string head;
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char buf[8];
  ASSERT_EQ(fread(buf, 1, 8, f), 8u);
  fseeko(f, 0, SEEK_END);
  const int64_t size = ftello(f);
  fclose(f);
  EXPECT_LT(size, int64_t{0xFFFFFFFF});
  // The size in the header must match the real length even though the export was cut off;
  // otherwise readers would take the file for damaged.
  EXPECT_EQ(le32_at(std::string(buf, 8), 4), static_cast<uint32_t>(size - 8));
  std::remove(path.c_str());
}

// Once the sizes are stable a frame touches no fresh memory: the encoders, their scratch and the
// image's output buffer are reused (a fresh 640 × 480 frame would be some 300 pages).
TEST(AviWriter, SteadyFramesTouchNoFreshMemory) {
#ifdef QX7_SANITIZED
  GTEST_SKIP() << "a sanitizer's shadow memory and quarantine touch fresh pages";
#endif
  // The codecs take different paths through the encoder, so each one is measured with a writer of
  // its own.
  for (const char* codec : {"mjpg", "mpng", "iyuv", "mvjp"}) {
    aviio w;
    w.SetCodec(codec);
    const std::string path = out_path("steady.avi");
    ASSERT_EQ(w.Create(path.c_str(), 2, 48000, 16, 640, 480, 25), 0);
    pixelimage img;
    ASSERT_EQ(img.Allocate(640, 480), 0);
    sample_frame f{};
    // An ASSERT inside a lambda leaves the lambda and not the test, so the loops below go on after
    // a failure. The 1920 samples are one frame's share of 48000 at 25 fps.
    auto frame = [&](int k) {
      for (int i = 0; i < 1920; ++i) ASSERT_EQ(w.WriteSampleFrame(f.value), 0);
      make_frame(&img, k);
      ASSERT_EQ(w.PutVideoFrame(&img), 0);
    };
    // The first three frames let buffers grow to their lasting size and are left out of the count.
    for (int k = 0; k < 3; ++k) frame(k);
    struct rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    for (int k = 3; k < 9; ++k) frame(k);
    getrusage(RUSAGE_SELF, &after);
    // The bound covers six frames together, so fewer than ten page faults a frame on average. One
    // fresh 640 × 480 picture of 4-byte pixels, 1228800 bytes, would already take 300 pages of
    // 4096.
    EXPECT_LT(after.ru_minflt - before.ru_minflt, 60) << codec;
    ASSERT_EQ(w.Close(), 0);
  }
}

TEST(AviWriter, RegistryAndCodecList) {
  ownedarray owner;
  mmstreamio* m = create_media_writer(&owner, "clip.qxv", nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->GetClassName(), "aviio");
  // Neither the extension nor the class name depends on upper or lower case.
  m = create_media_reader(&owner, "clip.AVI", "AVIIO");
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->GetClassName(), "aviio");
  stringdict descriptions;
  EXPECT_EQ(get_codec_descriptions(&descriptions), 5);
  dynstring text;
  ASSERT_EQ(descriptions.Get("mpng", &text), 0);
  EXPECT_STREQ(text.GetText(), "QX7 motion-PNG (save alpha)");
  aviio a;
  EXPECT_STREQ(a.VideoCodecs()[1], "mjpg");
  // Codec names match in any case, and "yv12" or an empty name falls to planar YUV.
  // CodecFourcc(true) gives the form seen as the compression at offset 188 of a file,
  // CodecFourcc(false) the handler at 112; Motion JPEG uses capitals for both.
  for (auto [codec, upper, lower, chunk] :
       std::vector<std::tuple<const char*, const char*, const char*, const char*>>{
           {"MJPG", "MJPG", "MJPG", "00dc"}, {"mpng", "MPNG", "mpng", "00dc"}, {"mVjp", "MVJP", "mvjp", "00dc"},
           {"yv12", "IYUV", "iyuv", "00db"}, {"", "IYUV", "iyuv", "00db"}}) {
    a.SetCodec(codec);
    EXPECT_EQ(a.CodecFourcc(true), text_to_fourcc(upper)) << codec;
    EXPECT_EQ(a.CodecFourcc(false), text_to_fourcc(lower)) << codec;
    EXPECT_STREQ(a.VideoChunkId(), chunk) << codec;
  }
  a.SetCodec("iyuv");
  EXPECT_EQ(a.FrameSizeBytes(640, 480), 460800);
}

// Every codec, with and without audio, at two sizes and rates: ffprobe sees the right stream, ffmpeg
// decodes it without a word, and the decoded pictures match the source within the codec's loss.
TEST(AviWriter, FilesReadByFfmpeg) {
  if (!qx7test::have_tool("ffprobe") || !qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  struct {
    const char* codec;
    const char* name;  // ffprobe's codec name
    int tolerance;     // largest mean difference per channel in 1/100 steps; 0 means identical bytes
  } codecs[] = {{"mjpg", "mjpeg", 250}, {"mpng", "png", 0}, {"mvjp", "mjpeg", 250}, {"iyuv", "rawvideo", 250}};
  struct {
    int width, height;
    double fps;
    const char* rate;
  } shapes[] = {{640, 480, 25.0, "25/1"}, {642, 480, 29.97, "30000/1001"}};
  const int frames = 6;
  for (const auto& c : codecs)
    for (const auto& s : shapes)
      for (int channels : {0, 2}) {
        const std::string label = std::string(c.codec) + "-" + std::to_string(s.width) + "-" + std::to_string(channels);
        const std::string path = out_path(label + ".avi");
        ASSERT_EQ(write_avi(path, {c.codec, s.width, s.height, s.fps, channels, frames}), 0) << label;
        const bool planar = std::string(c.codec) == "iyuv";
        // Planar YUV keeps multiples of 4: a width of 642 is stored as 640, while the other codecs
        // keep their size.
        const int w = planar ? s.width & ~3 : s.width, h = planar ? s.height & ~3 : s.height;
        std::string out, err;
        ASSERT_EQ(qx7test::run_tool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                                     "stream=codec_name,width,height,r_frame_rate,nb_read_frames", "-of",
                                     "default=nw=1", path},
                                    &out, &err),
                  0)
            << label << err;
        EXPECT_EQ(out, std::string("codec_name=") + c.name + "\nwidth=" + std::to_string(w) + "\nheight=" +
                           std::to_string(h) + "\nr_frame_rate=" + s.rate + "\nnb_read_frames=" +
                           std::to_string(frames) + "\n")
            << label;
        EXPECT_EQ(err, "") << label;
        if (channels > 0) {
          ASSERT_EQ(qx7test::run_tool({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                       "stream=codec_name,channels,sample_rate", "-of", "default=nw=1", path},
                                      &out),
                    0);
          // ffprobe prints the fields in its own order, not in the order of the request.
          EXPECT_EQ(out, "codec_name=pcm_s16le\nsample_rate=48000\nchannels=2\n") << label;
        }
        ASSERT_EQ(qx7test::run_tool({"ffmpeg", "-v", "error", "-i", path, "-f", "null", "-"}, &out, &err), 0);
        EXPECT_EQ(out + err, "") << label;

        // Decoded frames against the source (the middle of it for planar YUV; MVJP is stored upside down).
        ASSERT_EQ(qx7test::run_tool({"ffmpeg", "-v", "error", "-i", path, "-map", "0:v", "-f", "rawvideo", "-pix_fmt",
                                     "bgra", "-"},
                                    &out, &err),
                  0)
            << err;
        // Checked before the pointer arithmetic below, which reads w × h × 4 bytes for each frame.
        ASSERT_EQ(out.size(), static_cast<size_t>(w) * h * 4 * frames) << label;
        pixelimage src;
        ASSERT_EQ(src.Allocate(s.width, s.height), 0);
        // The rounded-off columns are split between both sides: 642 stored as 640 starts at source
        // column 1.
        const int left = (s.width - w) / 2, top = (s.height - h) / 2;
        const bool flipped = std::string(c.codec) == "mvjp";
        for (int k = 0; k < frames; ++k) {
          make_frame(&src, k);
          const uint8_t* got = reinterpret_cast<const uint8_t*>(out.data()) + static_cast<size_t>(k) * w * h * 4;
          int64_t total = 0;
          bool same = true;
          for (int y = 0; y < h; ++y) {
            const int sy = flipped ? h - 1 - y : y;
            for (int x = 0; x < w; ++x) {
              const uint32_t p = src.Row(top + sy)[left + x];
              const uint8_t* q = got + (static_cast<size_t>(y) * w + x) * 4;
              // The sum covers blue, green and red but not alpha, which the lossy codecs do not
              // keep. The byte comparison below includes alpha, and it works because a
              // little-endian ARGB pixel lies in memory as bgra.
              for (int ch = 0; ch < 3; ++ch) total += std::abs(static_cast<int>((p >> (8 * ch)) & 255) - q[ch]);
              if (std::memcmp(&p, q, 4) != 0) same = false;
            }
          }
          if (c.tolerance == 0) {
            EXPECT_TRUE(same) << label << " frame " << k;
          } else {
            // The mean in hundredths: 640 × 480 × 3 = 921600 values with a total difference of
            // 2304000 give 250, or 2.5 levels, which still passes.
            EXPECT_LE(total * 100 / (static_cast<int64_t>(w) * h * 3), c.tolerance) << label << " frame " << k;
          }
        }
      }
}

}  // namespace
