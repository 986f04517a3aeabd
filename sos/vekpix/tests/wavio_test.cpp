// Tests of the WAV module: the written layout, reading back, files made by sox, outside readers, and
// damaged or hostile headers.
#include "sos/vekpix/media/wavio.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/memstream.h"
#include "tests/support/testsupport.h"

namespace {

std::string out_path(const std::string& name) { return qx7test::output_dir("wavio") + "/" + name; }

// Writes frames of a ramp: channel c of frame i is (i * 37 + c * 1000) in the high half.
kresult write_ramp(const std::string& path, int channels, int rate, int bits, int frames) {
  wavio w;
  kresult rc = w.Create(path.c_str(), channels, rate, bits, 0, 0, 0);
  if (rc != 0) return rc;
  sample_frame f{};
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c)
      f.value[c] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int16_t>(i * 37 + c * 1000)) << 16) + c;
    if ((rc = w.WriteSampleFrame(f.value)) != 0) return rc;
  }
  return w.Close();
}

std::string le16(int v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string le32(uint32_t v) { return le16(static_cast<int>(v & 0xFFFF)) + le16(static_cast<int>(v >> 16)); }

// A WAV file image: the fmt body as given, then a data chunk of n bytes (or the given samples)
// declared as declared.
std::string wav_bytes(const std::string& fmt, uint32_t declared, uint32_t n, const std::string& samples = "") {
  std::string data = samples.empty() ? std::string(n, '\x11') : samples;
  std::string body = "WAVE" + std::string("fmt ") + le32(static_cast<uint32_t>(fmt.size())) + fmt +
                     (fmt.size() % 2 ? std::string(1, '\0') : std::string()) + "data" + le32(declared) + data;
  return "RIFF" + le32(static_cast<uint32_t>(body.size())) + body;
}
std::string fmt16(int tag, int ch, int rate, int align, int bits) {
  return le16(tag) + le16(ch) + le32(static_cast<uint32_t>(rate)) +
         le32(static_cast<uint32_t>(rate) * static_cast<uint32_t>(align)) + le16(align) + le16(bits);
}

kresult open_memory(wavio* w, const std::string& bytes, dynstring* holder) {
  (void)holder->Clear();
  if (!bytes.empty()) (void)holder->Write(bytes.data(), bytes.size(), nullptr);
  return w->OpenAudioStream(holder);
}

TEST(WavWriter, LayoutOfAStereo16BitFile) {
  const std::string path = out_path("stereo16.wav");
  ASSERT_EQ(write_ramp(path, 2, 48000, 16, 1000), 0);
  std::string bytes;
  ASSERT_TRUE(qx7test::read_file(path, &bytes));
  ASSERT_GE(bytes.size(), 46u + 4000u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(4, 4), le32(static_cast<uint32_t>(bytes.size() - 8)));
  EXPECT_EQ(bytes.substr(8, 12), std::string("WAVEfmt ") + le32(18));
  const uint8_t want_fmt[] = {0x01, 0x00, 0x02, 0x00, 0x80, 0xBB, 0x00, 0x00, 0x00,
                              0xEE, 0x02, 0x00, 0x04, 0x00, 0x10, 0x00, 0x12, 0x00};
  EXPECT_EQ(bytes.substr(20, 18), std::string(reinterpret_cast<const char*>(want_fmt), 18));
  EXPECT_EQ(bytes.substr(38, 8), "data" + le32(4000));
  // Frame 1, channel 1: the high half of the value, little-endian.
  EXPECT_EQ(bytes.substr(46 + 6, 2), le16(37 + 1000));
  // The INFO list follows the samples.
  EXPECT_EQ(bytes.substr(46 + 4000, 4), "LIST");
}

// An export killed half-way leaves its temporary file: the next write of the same target removes it
// once it has lain untouched for a while, and leaves a file that is still being written.
// The first write in a folder sweeps the leftovers of rewrites that ended runs left there (of any
// target, a process that has ended or no change for ten minutes); a running process's fresh file stays.
TEST(WavWriter, StaleTemporaryFilesOfTheTargetAreRemoved) {
  const std::string dir = out_path("stale");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string target = dir + "/stale.wav";
  const std::string stale = dir + "/.qx7-stale.wav.tmp999999999.3", running = dir + "/.qx7-stale.wav.tmp1.0",
                    other = dir + "/.qx7-other.wav.tmp999999999.3", old_running = dir + "/.qx7-other.wav.tmp1.4";
  for (const std::string& f : {stale, running, other, old_running}) ASSERT_TRUE(qx7test::write_file(f, "half"));
  const timespec old_times[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, old_running.c_str(), old_times, 0), 0);
  ASSERT_EQ(write_ramp(target, 1, 48000, 16, 100), 0);
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(running));  // process 1 runs, and the file is fresh
  EXPECT_FALSE(std::filesystem::exists(other));
  EXPECT_FALSE(std::filesystem::exists(old_running));
}

TEST(WavWriter, CreateRefusesWhatItCannotWrite) {
  wavio w;
  EXPECT_EQ(w.Create("", 2, 48000, 16, 0, 0, 0), 32);
  EXPECT_EQ(w.Create(out_path("x.wav").c_str(), 17, 48000, 16, 0, 0, 0), 32);
  EXPECT_EQ(w.Create(out_path("x.wav").c_str(), 2, 48000, 24, 0, 0, 0), 32);
  EXPECT_EQ(w.Create("/nonexistent-folder/x.wav", 2, 48000, 16, 0, 0, 0), 1);
  EXPECT_EQ(w.state, 0);
}

TEST(WavWriter, OutsideReadersSeeTheFormat) {
  if (!qx7test::have_tool("soxi") || !qx7test::have_tool("python3")) GTEST_SKIP() << "soxi or python3 missing";
  for (int bits : {16, 32}) {
    const std::string path = out_path("outside" + std::to_string(bits) + ".wav");
    ASSERT_EQ(write_ramp(path, 3, 44100, bits, 4410), 0);
    std::string out;
    ASSERT_EQ(qx7test::run_tool({"python3", "-c",
                                 "import wave,sys; w=wave.open(sys.argv[1]); "
                                 "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())",
                                 path},
                                &out),
              0);
    EXPECT_EQ(out, "3 " + std::to_string(bits / 8) + " 44100 4410\n");
    for (auto [flag, want] : std::vector<std::pair<std::string, std::string>>{
             {"-c", "3"}, {"-r", "44100"}, {"-b", std::to_string(bits)}, {"-s", "4410"}, {"-e", "Signed Integer PCM"}}) {
      ASSERT_EQ(qx7test::run_tool({"soxi", flag, path}, &out), 0);
      EXPECT_EQ(out, want + "\n") << flag;
    }
  }
}

TEST(WavReader, ReadsBackWhatWasWritten) {
  for (int bits : {16, 32}) {
    const std::string path = out_path("back" + std::to_string(bits) + ".wav");
    ASSERT_EQ(write_ramp(path, 2, 48000, bits, 50000), 0);
    wavio r;
    ASSERT_EQ(r.OpenAudio(path.c_str()), 0);
    EXPECT_EQ(r.FrameCount(), 50000);
    EXPECT_EQ(r.AudioChannels(), 2);
    EXPECT_EQ(r.AudioSampleRate(), 48000);
    EXPECT_EQ(r.Duration(), 50000LL * 1000000 / 48000);
    for (int64_t i : {0, 1, 47999, 48000, 49999, 3}) {
      const int32_t* f = r.GetSampleFrame(i);
      ASSERT_NE(f, nullptr) << i;
      const int32_t hi = static_cast<int16_t>(i * 37 + 1000);
      if (bits == 16)
        EXPECT_EQ(f[1], sample_from_s16(static_cast<int16_t>(hi))) << i;
      else
        EXPECT_EQ(f[1], static_cast<int32_t>(static_cast<uint32_t>(hi) << 16) + 1) << i;
    }
    EXPECT_EQ(r.GetSampleFrame(50000), nullptr);
    EXPECT_EQ(r.GetSampleFrame(-1), nullptr);
    EXPECT_NE(r.GetSampleFrame(49999), nullptr);
  }
}

TEST(WavReader, StepsAnyRateOnThe48kTimeBase) {
  const std::string path = out_path("rate44100.wav");
  ASSERT_EQ(write_ramp(path, 1, 44100, 16, 44100 * 2), 0);
  wavio r;
  ASSERT_EQ(r.OpenAudio(path.c_str()), 0);
  std::set<int32_t> seen;
  for (int i = 0; i < 48000; ++i) {
    const int32_t* f = r.NextSampleFrame();
    ASSERT_NE(f, nullptr);
    seen.insert(f[0]);
  }
  // The ramp repeats every 65536 / gcd steps, so the first second's 44,100 frames are all distinct.
  EXPECT_EQ(seen.size(), 44100u);
  r.Rewind();
  EXPECT_EQ(r.NextSampleFrame()[0], sample_from_s16(0));
}

// Stepping a file on the 48 kHz time base gives output frame n the file's frame n * rate / 48000: at 48 kHz
// every frame once and in order (a detour through whole microseconds once gave frame 6k twice and
// skipped 6k+5), at 96 kHz every second frame, at 24 kHz each frame twice.
TEST(WavReader, StepsEveryFrameOnceAtTheTimeBaseRate) {
  for (int rate : {48000, 96000, 24000}) {
    const std::string path = out_path("steps" + std::to_string(rate) + ".wav");
    ASSERT_EQ(write_ramp(path, 2, rate, 32, 20000), 0);
    wavio r;
    ASSERT_EQ(r.OpenAudio(path.c_str()), 0);
    for (int64_t n = 0; n < 9000; ++n) {
      const int32_t* f = r.NextSampleFrame();
      ASSERT_NE(f, nullptr);
      const int64_t k = n * rate / 48000;
      ASSERT_EQ(f[0], static_cast<int32_t>(static_cast<uint32_t>(static_cast<int16_t>(k * 37)) << 16))
          << "rate " << rate << ", output frame " << n;
    }
  }
}

// Runs of frames into channel rows give exactly what frame-by-frame stepping gives, whatever the rate
// (blocks of one second, so small rates cross many), the channels, the sample size and the run lengths,
// mixed with single steps, after a Rewind and past the end (the last frame repeated).
TEST(WavReader, RunsOfFramesMatchSingleSteps) {
  const int32_t runs[] = {1, 7, 4096, 333, 50000, 2, 511};
  for (bool wide : {true, false})
  for (int rate : {48000, 44100, 96000, 8000, 401})
    for (int channels : {1, 2, 3})
      for (int bits : {16, 32}) {
        set_media_vector_samples(wide);
        SCOPED_TRACE(wide ? "vectorised" : "plain");
        const int frames = rate * 2 + 123;
        const std::string path = out_path("runs" + std::to_string(rate) + "_" + std::to_string(channels) + "_" +
                                          std::to_string(bits) + ".wav");
        ASSERT_EQ(write_ramp(path, channels, rate, bits, frames), 0);
        wavio single, runner;
        ASSERT_EQ(single.OpenAudio(path.c_str()), 0);
        ASSERT_EQ(runner.OpenAudio(path.c_str()), 0);
        const int64_t total = static_cast<int64_t>(frames) * 48000 / rate + 9000;
        for (int pass = 0; pass < 2; ++pass) {
          single.Rewind();
          runner.Rewind();
          std::vector<std::vector<int32_t>> rows(channels, std::vector<int32_t>(50000));
          std::vector<int32_t*> planes;
          for (auto& r : rows) planes.push_back(r.data());
          int64_t n = 0;
          for (int i = 0; n < total; ++i) {
            const std::string where = "rate " + std::to_string(rate) + ", channels " + std::to_string(channels) +
                                      ", bits " + std::to_string(bits) + ", pass " + std::to_string(pass) +
                                      ", output frame ";
            if (i % 3 == 2) {
              // A single step in between.
              const int32_t* a = single.NextSampleFrame();
              const int32_t* b = runner.NextSampleFrame();
              for (int c = 0; c < channels; ++c) ASSERT_EQ(a[c], b[c]) << where << n;
              ++n;
              continue;
            }
            const int32_t count = runs[i % 7];
            ASSERT_EQ(runner.NextSampleFrames(planes.data(), count), count);
            for (int32_t k = 0; k < count; ++k, ++n) {
              const int32_t* a = single.NextSampleFrame();
              for (int c = 0; c < channels; ++c) ASSERT_EQ(rows[c][k], a[c]) << where << n << ", channel " << c;
            }
          }
        }
      }
  set_media_vector_samples(true);
  wavio closed;
  int32_t row[4];
  int32_t* planes[1] = {row};
  EXPECT_EQ(closed.NextSampleFrames(planes, 4), 0);
}

// sox converts a 16-bit ramp into each format; every format must give the same samples back.
TEST(WavReader, ReadsFilesMadeBySox) {
  if (!qx7test::have_tool("sox")) GTEST_SKIP() << "sox missing";
  const std::string src = out_path("sox-source.wav");
  ASSERT_EQ(write_ramp(src, 2, 48000, 16, 3000), 0);
  struct {
    std::vector<std::string> args;
    int want_rc;
  } cases[] = {
      {{"-b", "16", "-e", "signed-integer"}, 0},
      {{"-b", "32", "-e", "signed-integer"}, 0},
      {{"-b", "32", "-e", "floating-point"}, 0},
      {{"-b", "8", "-e", "unsigned-integer"}, 31},
      {{"-b", "24", "-e", "signed-integer"}, 31},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string dst = out_path("sox" + std::to_string(n++) + ".wav");
    std::vector<std::string> argv = {"sox", "-D", src};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.push_back(dst);
    std::string err;
    ASSERT_EQ(qx7test::run_tool(argv, nullptr, &err), 0) << err;
    wavio r;
    ASSERT_EQ(r.OpenAudio(dst.c_str()), c.want_rc) << c.args[1];
    if (c.want_rc != 0) {
      EXPECT_EQ(r.state, 0);
      continue;
    }
    ASSERT_EQ(r.FrameCount(), 3000);
    for (int64_t i : {0, 1, 1234, 2999}) {
      const int32_t* f = r.GetSampleFrame(i);
      ASSERT_NE(f, nullptr);
      for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ(f[ch] >> 16, static_cast<int16_t>(i * 37 + ch * 1000)) << c.args[1] << " " << i;
    }
  }
}

TEST(WavReader, ConvertsFloatSamples) {
  const float v[] = {1.0f, -1.0f, 0.5f, 3.0f};
  std::string data(reinterpret_cast<const char*>(v), sizeof v);
  std::string bytes = wav_bytes(fmt16(3, 1, 8000, 4, 32), 16, 0, data);
  wavio r;
  dynstring holder;
  ASSERT_EQ(open_memory(&r, bytes, &holder), 0);
  const int32_t want[] = {INT32_MAX, INT32_MIN, 1073741824, INT32_MAX};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.GetSampleFrame(i)[0], want[i]);
}

TEST(WavReader, RefusesDamagedAndHostileHeaders) {
  const std::string good_fmt = fmt16(1, 2, 48000, 4, 16);
  struct {
    const char* what;
    std::string bytes;
    int want;  // open result; 0 means it opens (with the frames present)
    int frames;
  } cases[] = {
      {"good", wav_bytes(good_fmt, 400, 400), 0, 100},
      {"empty", "", 1, 0},
      {"not riff", "RIFX" + wav_bytes(good_fmt, 400, 400).substr(4), 1, 0},
      {"not wave", "RIFF" + le32(4) + "AVI ", 1, 0},
      {"no data chunk", "RIFF" + le32(4 + 8 + 16) + "WAVEfmt " + le32(16) + good_fmt, 1, 0},
      {"fmt too short", wav_bytes(good_fmt.substr(0, 12), 400, 400), 31, 0},
      {"no channels", wav_bytes(fmt16(1, 0, 48000, 4, 16), 400, 400), 31, 0},
      {"17 channels", wav_bytes(fmt16(1, 17, 48000, 34, 16), 400, 400), 31, 0},
      {"65535 channels", wav_bytes(fmt16(1, 65535, 48000, 65534, 16), 400, 400), 31, 0},
      {"block align too small", wav_bytes(fmt16(1, 2, 48000, 1, 16), 400, 400), 31, 0},
      {"block align too large", wav_bytes(fmt16(1, 2, 48000, 4000, 16), 400, 400), 31, 0},
      {"no block align", wav_bytes(fmt16(1, 2, 48000, 0, 16), 400, 400), 31, 0},
      {"rate 0", wav_bytes(fmt16(1, 2, 0, 4, 16), 400, 400), 31, 0},
      {"rate 1 (a short file claiming hours)", wav_bytes(fmt16(1, 2, 1, 4, 16), 400, 400), 31, 0},
      {"rate 399", wav_bytes(fmt16(1, 2, 399, 4, 16), 400, 400), 31, 0},
      {"rate huge", wav_bytes(fmt16(1, 2, 2000000000, 4, 16), 400, 400), 31, 0},
      {"rate negative", wav_bytes(fmt16(1, 2, -48000, 4, 16), 400, 400), 31, 0},
      {"8 bits", wav_bytes(fmt16(1, 2, 48000, 2, 8), 400, 400), 31, 0},
      {"24 bits", wav_bytes(fmt16(1, 2, 48000, 6, 24), 400, 400), 31, 0},
      {"0 bits", wav_bytes(fmt16(1, 2, 48000, 0, 0), 400, 400), 31, 0},
      {"data longer than its RIFF", wav_bytes(good_fmt, 4000, 400), 1, 0},
      {"truncated in memory", wav_bytes(good_fmt, 4000, 4000).substr(0, 44 + 400), 1, 0},
      {"data size negative", wav_bytes(good_fmt, 0xFFFFFFF0u, 400), 1, 0},
      {"odd data", wav_bytes(good_fmt, 401, 401), 0, 100},
  };
  // Every cut of the good file opens or is refused, and never reads past what is there.
  const std::string good = cases[0].bytes;
  for (const auto& c : cases) {
    wavio r;
    dynstring holder;
    EXPECT_EQ(open_memory(&r, c.bytes, &holder), c.want) << c.what;
    EXPECT_EQ(r.FrameCount(), c.frames) << c.what;
    if (c.want == 0) {
      EXPECT_NE(r.GetSampleFrame(c.frames - 1), nullptr) << c.what;
      EXPECT_EQ(r.GetSampleFrame(c.frames), nullptr) << c.what;
    } else {
      EXPECT_EQ(r.state, 0) << c.what;
    }
  }
  for (size_t cut = 0; cut < good.size(); cut += 7) {
    wavio r;
    dynstring holder;
    const int rc = open_memory(&r, good.substr(0, cut), &holder);
    if (rc == 0) {
      EXPECT_LE(r.FrameCount() * 4 + 44, static_cast<int64_t>(cut));
      if (r.FrameCount() > 0) {
        EXPECT_NE(r.GetSampleFrame(r.FrameCount() - 1), nullptr);
      }
    }
  }
}

// A file cut short reads the frames that are there.
TEST(WavReader, TruncatedFileReadsWhatIsThere) {
  const std::string path = out_path("truncated.wav");
  ASSERT_TRUE(qx7test::write_file(path, wav_bytes(fmt16(1, 2, 48000, 4, 16), 4000, 4000).substr(0, 44 + 402)));
  wavio r;
  ASSERT_EQ(r.OpenAudio(path.c_str()), 0);
  EXPECT_EQ(r.FrameCount(), 100);
  EXPECT_NE(r.GetSampleFrame(99), nullptr);
  EXPECT_EQ(r.GetSampleFrame(100), nullptr);
  EXPECT_EQ(r.Duration(), 100LL * 1000000 / 48000);
}

TEST(WavReader, MissingFileAndEmptyPath) {
  wavio r;
  EXPECT_EQ(r.OpenAudio(""), 32);
  EXPECT_NE(r.OpenAudio("/nonexistent/x.wav"), 0);
  EXPECT_EQ(r.state, 0);
}

}  // namespace
