// document_audiopeek: caches of python-made WAV files equal to an independent python model byte for byte,
// the cache's freshness and replacement rules, peaks from the cache and from the samples, the drawings,
// and the shared list of peak documents; sound at other rates than 48 kHz through every reader, files
// claiming more than an overview holds, films claiming far more than the sound they hold, and files
// whose open waits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "kernel/a_ref.h"
#include "plugin/document_dig/tests/dig_fixture.h"
#include "plugin/grafix/a_grafix.h"
#include "sos/ktext/kpoll.h"
#include "plugin/showaudio/i_document_audiopeek.h"
#include "plugin/showaudio/showaudio_module.h"
#include "plugin/showaudio/tests/gated_player.h"
#include "plugin/showaudio/tests/square_wav.h"
#include "sos/ktext/kpoll.h"
#include "sos/vekpix/fdstream.h"
#include "sos/vekpix/imagio/imagio_png.h"
#include "sos/vekpix/media/aviio.h"
#include "sos/vekpix/media/mmstreamio.h"
#include "sos/vekpix/media/open_aside.h"
#include "sos/vekpix/media/peak_level.h"
#include "sos/vekpix/media/wavio.h"
#include "tests/support/testsupport.h"

namespace {

void setup() {
  static bool done = [] {
    (void)ktest::the_kernel();
    return register_document_dig_classes() != nullptr && register_grafix_plugin() != nullptr &&
           showaudio_module_init(nullptr) != nullptr;
  }();
  ASSERT_TRUE(done);
}

std::string slurp(const std::string& path) {
  std::string s;
  EXPECT_TRUE(qx7test::read_file(path, &s)) << path;
  return s;
}

struct timespec mtime_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mtim;
}

// A replaced cache is a new file: its inode tells a rewrite that a coarse clock gives the same time.
ino_t inode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Sets a file's modification time to now plus seconds.
void touch(const std::string& path, int seconds) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  now.tv_sec += seconds;
  struct timespec times[2] = {now, now};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The named WAV files and their expected caches ("NAME.expect"), made by the python model in a fresh
// folder of the test's own (each test runs in a process of its own, several at once); "" without python.
std::string model_files(const std::string& test, const std::vector<std::string>& names) {
  if (!qx7test::have_tool("python3")) return std::string();
  const std::string dir = digtest::folder("audiopeek", test);
  std::vector<std::string> argv = {"python3", qx7test::source_path("plugin/showaudio/tests/data/peak_model.py"), dir};
  argv.insert(argv.end(), names.begin(), names.end());
  std::string out, err;
  return qx7test::run_tool(argv, &out, &err) == 0 ? dir : std::string();
}

// One model file in the test's folder: its path, or "" without python.
std::string model_copy(const std::string& test, const std::string& name) {
  const std::string dir = model_files(test, {name});
  return dir.empty() ? dir : dir + "/" + name;
}

#define NEED(path) \
  if ((path).empty()) GTEST_SKIP() << "python3 is not installed"

struct doc_holder {
  a_ref ref{A_REF_HERE};
  document_audiopeek* doc = nullptr;
  doc_holder() {
    EXPECT_EQ(ref.Construct("document_audiopeek", "peaks", 0, A_REF_HERE), 0);
    doc = dynamic_cast<document_audiopeek*>(ref.member);
  }
};

const char* const kModelFiles[] = {"square_mono_2040ms.wav", "square_stereo_2054ms.wav",
                                   "square_stereo_2060ms_44k.wav", "noise_stereo_350ms.wav", "wide_mono_300ms.wav"};

TEST(AudioPeek, RegisteredWithItsExtension) {
  setup();
  a_class* c = find_class("document_audiopeek");
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->DerivesFrom("document_image"));
  kstring name;
  ASSERT_EQ(find_document_class_by_extension(".qx7peek", &name), 0);
  EXPECT_STREQ(name.GetText(), "document_audiopeek");
  doc_holder h;
  ASSERT_NE(h.doc, nullptr);
  EXPECT_STREQ(h.doc->GetDefaultExtension(), ".qx7peek");
}

// Every cache byte: the peak sections as python's max |s| >> 23 per bucket, the band records as the
// model's window sums; the sizes as the format table gives them.
TEST(AudioPeek, CachesEqualThePythonModel) {
  setup();
  const std::string dir = model_files("equal", {});
  NEED(dir);
  for (const char* name : kModelFiles) {
    const std::string wav = dir + "/" + name;
    doc_holder h;
    std::atomic<bool> abort{false};
    ASSERT_EQ(h.doc->OpenPeaks(wav.c_str(), &abort), 0) << name;
    EXPECT_EQ(h.doc->Progress(), 1.0);
    const std::string got = slurp(wav + ".qx7peek");
    const std::string want = slurp(wav + ".expect");
    const int64_t d = h.doc->Duration();
    const int64_t c = h.doc->Channels();
    const int64_t n = d * 500 / 1000000;
    EXPECT_EQ(static_cast<int64_t>(got.size()), ((n > 1024 ? 1024 : 0) + n) * c + d / 10000 * c * 10) << name;
    ASSERT_EQ(got.size(), want.size()) << name;
    size_t first = 0;
    while (first < got.size() && got[first] == want[first]) first++;
    EXPECT_EQ(first, got.size()) << name << ": first difference at byte " << first;
  }
}

TEST(AudioPeek, SecondOpenKeepsTheCacheAndNewerMediaIsAnalysedAgain) {
  setup();
  const std::string wav = model_copy("fresh", "noise_stereo_350ms.wav");
  NEED(wav);
  const std::string cache = wav + ".qx7peek";
  std::atomic<bool> abort{false};
  {
    doc_holder h;
    ASSERT_EQ(h.doc->OpenPeaks(wav.c_str(), &abort), 0);
  }
  const std::string bytes = slurp(cache);
  const timespec written = mtime_of(cache);
  const ino_t written_inode = inode_of(cache);
  {
    // Loaded, even without an abort flag (which never analyses).
    doc_holder h;
    ASSERT_EQ(h.doc->OpenPeaks(wav.c_str(), nullptr), 0);
    EXPECT_EQ(h.doc->Progress(), 1.0);
    EXPECT_TRUE(same_time(mtime_of(cache), written));
    EXPECT_EQ(slurp(cache), bytes);
  }
  touch(wav, 5);
  {
    doc_holder h;
    EXPECT_EQ(h.doc->OpenPeaks(wav.c_str(), nullptr), 1);  // out of date, and no analysis asked for
    ASSERT_EQ(h.doc->OpenPeaks(wav.c_str(), &abort), 0);
    EXPECT_NE(inode_of(cache), written_inode);  // written anew (a clock tick can outlast the analysis)
    EXPECT_EQ(slurp(cache), bytes);
  }
  // An abort returns 1 and leaves the cache as it was.
  touch(wav, 10);
  const timespec before = mtime_of(cache);
  {
    doc_holder h;
    std::atomic<bool> stop{true};
    EXPECT_EQ(h.doc->OpenPeaks(wav.c_str(), &stop), 1);
    EXPECT_LT(h.doc->Progress(), 1.0);
    EXPECT_TRUE(same_time(mtime_of(cache), before));
    EXPECT_EQ(slurp(cache), bytes);
  }
  doc_holder h;
  EXPECT_EQ(h.doc->OpenPeaks("", &abort), 9);
  EXPECT_EQ(h.doc->OpenPeaks(nullptr, &abort), 9);
  EXPECT_EQ(h.doc->OpenPeaks((wav + ".missing").c_str(), &abort), 1);
}

TEST(AudioPeek, CutCachesLoadWrongSizesAreRebuilt) {
  setup();
  const std::string wav = model_copy("cut", "noise_stereo_350ms.wav");
  NEED(wav);
  const std::string cache = wav + ".qx7peek";
  const std::string want = slurp(wav + ".expect");
  const size_t level_bytes = 175 * 2;  // 500 peaks per second, two channels
  std::atomic<bool> abort{false};
  const size_t band_bytes = 35 * 20;  // a record of ten bytes per channel every 10 ms
  ASSERT_EQ(want.size(), level_bytes + band_bytes);
  {
    // Without its last band record (a writer that never closed the last step): loaded as it is (not
    // rewritten), the missing step reads as zeros.
    ASSERT_TRUE(qx7test::write_file(cache, want.substr(0, want.size() - 20)));
    touch(cache, 5);
    const timespec cut = mtime_of(cache);
    doc_holder h;
    ASSERT_EQ(h.doc->OpenPeaks(wav.c_str(), &abort), 0);
    EXPECT_TRUE(same_time(mtime_of(cache), cut));
    EXPECT_EQ(0, memcmp(h.doc->Cache().BandLevelsAt(95000), want.data() + level_bytes + 9 * 20, 20));
    const uint8_t* missing = h.doc->Cache().BandLevelsAt(345000);
    for (int i = 0; i < 20; i++) EXPECT_EQ(missing[i], 0);
  }
  // Cut further into the band section or part of a record, too short for its levels, or longer than
  // the format allows, whatever its bytes: not this file's layout, analysed and written anew.
  std::string flipped = want.substr(0, level_bytes + 20 * 10 + 7);
  for (char& c : flipped) c = static_cast<char>(c ^ 0x5A);
  for (const std::string& wrong : {want.substr(0, want.size() - 21), want.substr(0, want.size() - 40), flipped,
                                   want.substr(0, level_bytes - 1), want + "x", std::string()}) {
    ASSERT_TRUE(qx7test::write_file(cache, wrong));
    touch(cache, 5);
    doc_holder h;
    ASSERT_EQ(h.doc->OpenPeaks(wav.c_str(), &abort), 0);
    EXPECT_EQ(slurp(cache), want) << wrong.size();
  }
}

// 2 s of stereo at 48 kHz (or `seconds` at `rate`): a 440 Hz tone swelling from silence to about -4 dBFS
// on the left, the same at half the level on the right, so that neighbouring peaks and the two channels
// all differ; the last 20 ms are silent, so that what the readers give past the end (a WAV reader its last
// frame again, the others silence), which the band analyser's look-ahead reaches, is silence for all.
// Written once as a WAV file and once as an AVI file (25 small motion-JPEG frames a second, one audio
// chunk each).
void write_swell(const std::string& wav, const std::string& avi, int rate = 48000, int seconds = 2) {
  wavio w;
  aviio a;
  a.SetCodec("mjpg");
  ASSERT_EQ(w.Create(wav.c_str(), 2, rate, 16, 0, 0, 0), 0);
  ASSERT_EQ(a.Create(avi.c_str(), 2, rate, 16, 32, 24, 25.0), 0);
  pixelimage img;
  ASSERT_EQ(img.Allocate(32, 24), 0);
  int32_t f[16] = {};
  const int frames = rate * seconds, sounding = frames - rate / 50, per_picture = rate / 25;
  for (int i = 0; i < frames; i++) {
    const double level =
        i < sounding ? 0.63 * i / static_cast<double>(frames) * std::sin(2.0 * M_PI * 440.0 * i / rate) : 0.0;
    f[0] = sample_from_s16(static_cast<int16_t>(std::lround(level * 32767.0)));
    f[1] = sample_from_s16(static_cast<int16_t>(std::lround(level * 16383.0)));
    ASSERT_EQ(w.WriteSampleFrame(f), 0);
    ASSERT_EQ(a.WriteSampleFrame(f), 0);
    if (i % per_picture == per_picture - 1) {
      const argb grey = 0xFF000000u | (static_cast<uint32_t>(i / per_picture * 5) & 0xFFu) * 0x010101u;
      img.Fill(&grey);
      ASSERT_EQ(a.PutVideoFrame(&img), 0);
    }
  }
  ASSERT_EQ(w.Close(), 0);
  ASSERT_EQ(a.Close(), 0);
}

// The bytes of the AVI file at avi with its main header's frame count and its picture stream's length
// (the first stream's) set to frames; "" when the file has not that layout.
std::string film_claiming(const std::string& avi, uint32_t frames) {
  std::string film = slurp(avi);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) film[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  const size_t avih = film.find("avih"), strh = film.find("strh");
  if (avih == std::string::npos || strh == std::string::npos || film.compare(strh + 8, 4, "vids") != 0) return "";
  put32(avih + 8 + 16, frames);
  put32(strh + 8 + 32, frames);
  return film;
}

// The AVI module under an extension of its own (it writes nothing), counting the sample frames read
// from it, in order or at a time.
class counted_avi : public aviio {
 public:
  static std::atomic<int64_t>& Read() {
    static std::atomic<int64_t> frames{0};
    return frames;
  }
  const char* GetClassName() const override { return "counted_avi"; }
  const char** ReadExtensions() override {
    static const char* extensions[] = {".counted", nullptr};
    return extensions;
  }
  const char** WriteExtensions() override { return None(); }
  const char** ReadMimeTypes() override { return None(); }
  const char** WriteMimeTypes() override { return None(); }
  mmstreamio* CreateInstance() override { return new (std::nothrow) counted_avi(); }
  int32_t* NextSampleFrame() override {
    Read()++;
    return aviio::NextSampleFrame();
  }
  int32_t* GetSampleFrameAt(int64_t time_us) override {
    Read()++;
    return aviio::GetSampleFrameAt(time_us);
  }

 private:
  static const char** None() {
    static const char* none[] = {nullptr};
    return none;
  }
};

void register_counted_avi() {
  static counted_avi prototype;
  static const bool registered = register_media_module(&prototype) == VX_OK;
  ASSERT_TRUE(registered);
}

// The sound of an AVI file, read by whichever reader the program picks for it (the platform player for
// ".avi", the AVI module for ".qxv"), gives the cache of the same sound as a WAV file byte for byte: the
// peak levels and the band records. With ffmpeg, also a file pair as ffmpeg writes it.
TEST(AudioPeek, AviSoundGivesTheCacheOfTheSameSoundAsWav) {
  setup();
  const std::string dir = digtest::folder("audiopeek", "avi");
  struct pair {
    std::string media, wav, reader;
  };
  std::vector<pair> pairs = {{dir + "/swell.avi", dir + "/swell.wav", "msplayer"},
                             {dir + "/swell.qxv", dir + "/swell.wav", "aviio"}};
  write_swell(pairs[0].wav, pairs[0].media);
  std::filesystem::copy_file(pairs[0].media, pairs[1].media);
  if (qx7test::have_tool("ffmpeg")) {
    const std::string avi = dir + "/loud.avi", wav = dir + "/loud.wav";
    // ffmpeg's tone is at 1/8 of full scale and its stereo copy at 1/√2 of that: 17 dB more brings it to
    // about -4 dBFS; a short fade ends it in silence as above.
    const std::vector<std::string> sound = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=2",
                                            "-af", "volume=17dB,afade=t=out:st=1.97:d=0.01", "-ac", "2",
                                            "-c:a", "pcm_s16le"};
    std::vector<std::string> make_avi = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         "testsrc2=s=64x48:r=25:d=2"};
    make_avi.insert(make_avi.end(), sound.begin(), sound.end());
    make_avi.insert(make_avi.end(), {"-c:v", "mjpeg", avi});
    std::vector<std::string> make_wav = {"ffmpeg", "-v", "error", "-y"};
    make_wav.insert(make_wav.end(), sound.begin(), sound.end());
    make_wav.push_back(wav);
    std::string err;
    ASSERT_EQ(qx7test::run_tool(make_avi, nullptr, &err), 0) << err;
    ASSERT_EQ(qx7test::run_tool(make_wav, nullptr, &err), 0) << err;
    pairs.push_back({avi, wav, "msplayer"});
  }
  for (const pair& p : pairs) {
    SCOPED_TRACE(p.media);
    std::atomic<bool> abort{false};
    doc_holder sound, film;
    ASSERT_EQ(sound.doc->OpenPeaks(p.wav.c_str(), &abort), 0);
    ASSERT_EQ(film.doc->OpenPeaks(p.media.c_str(), &abort), 0);
    ASSERT_NE(film.doc->GetSource(), nullptr);
    EXPECT_STREQ(film.doc->GetSource()->GetClassName(), p.reader.c_str());
    EXPECT_EQ(film.doc->Duration(), 2000000);
    EXPECT_EQ(film.doc->Duration(), sound.doc->Duration());
    EXPECT_EQ(film.doc->Channels(), 2);
    const std::string want = slurp(p.wav + ".qx7peek"), got = slurp(p.media + ".qx7peek");
    // Not silence: the loudest detail peak of the left channel (-4 dBFS is 0.63 of full scale, byte 161).
    uint8_t loudest = 0;
    for (size_t i = 0; i < 1000 * 2 && i < want.size(); i += 2) loudest = std::max(loudest, static_cast<uint8_t>(want[i]));
    EXPECT_GE(loudest, 155);
    ASSERT_EQ(got.size(), want.size());
    size_t first = 0;
    while (first < got.size() && got[first] == want[first]) first++;
    EXPECT_EQ(first, got.size()) << "first difference at byte " << first << " of " << got.size();
  }
}

// 4 s of sound at 44.1 and at 22.05 kHz, as a WAV file and as an AVI file read by the platform player
// (".avi") and by the AVI module (".qxv"): whichever reader gives the frames, each is analysed at its
// time. Every cache is the WAV file's byte for byte; the peaks and the band records reach the sound's end
// (20 ms before 4 s), and the waveform drawn over the 4 s, as the time line, the import page and the
// track editor draw it, is the sound's up to its last columns.
TEST(AudioPeek, SoundAtOtherRatesSpansItsWholeLengthThroughEveryReader) {
  setup();
  for (const int rate : {44100, 22050}) {
    SCOPED_TRACE(rate);
    const std::string dir = digtest::folder("audiopeek", "rate_" + std::to_string(rate));
    const std::string wav = dir + "/swell.wav", avi = dir + "/swell.avi", qxv = dir + "/swell.qxv";
    write_swell(wav, avi, rate, 4);
    std::filesystem::copy_file(avi, qxv);
    const struct {
      std::string path;
      const char* reader;
    } files[] = {{wav, "wavio"}, {avi, "msplayer"}, {qxv, "aviio"}};
    std::string want;  // the WAV file's cache, made first
    for (const auto& f : files) {
      SCOPED_TRACE(f.path);
      std::atomic<bool> abort{false};
      doc_holder h;
      ASSERT_EQ(h.doc->OpenPeaks(f.path.c_str(), &abort), K_OK);
      mmstreamio* reader = h.doc->GetSource();
      ASSERT_NE(reader, nullptr);
      EXPECT_STREQ(reader->GetClassName(), f.reader);
      EXPECT_EQ(reader->AudioSampleRate(), rate);
      EXPECT_EQ(h.doc->Duration(), 4000000);
      // 100 peaks a second: the left channel near -4 dBFS (byte 160) towards the end, silent in its last
      // 20 ms.
      std::vector<uint8_t> peaks(2 * 400);
      ASSERT_EQ(h.doc->GetPeaks(reader, 0, 4000000, peaks.data(), 800), K_OK);
      for (int column : {370, 390, 397}) EXPECT_GT(peaks[2 * column], 130) << column;
      EXPECT_EQ(peaks[2 * 399], 0);
      // The band records of the last steps that sound.
      for (int64_t t : {3900000, 3970000}) {
        const uint8_t* bands = h.doc->Cache().BandLevelsAt(t);
        EXPECT_GT(*std::max_element(bands, bands + 10), 0) << t;
      }
      // 440 columns over the 4 s: the left channel's band (rows 0 to 19, framed by its first and last)
      // drawn higher than its middle line up to its last columns.
      pixelimage img;
      ASSERT_EQ(img.Allocate(440, 40), 0);
      ASSERT_EQ(h.doc->DrawWaveform(reader, &img, 0, 4000000, -1, 0, 0, nullptr, nullptr), K_OK);
      int last = -1;
      for (int x = 0; x < 440; x++) {
        int drawn = 0;
        for (int y = 1; y < 19; y++) drawn += img.Row(y)[x] != h.doc->wave_bg ? 1 : 0;
        if (drawn > 2) last = x;
      }
      EXPECT_GE(last, 432);
      if (f.path == wav) {
        want = slurp(wav + PEAK_CACHE_EXTENSION);
        continue;
      }
      const std::string got = slurp(f.path + PEAK_CACHE_EXTENSION);
      ASSERT_EQ(got.size(), want.size());
      size_t first = 0;
      while (first < got.size() && got[first] == want[first]) first++;
      EXPECT_EQ(first, got.size()) << "first difference at byte " << first << " of " << got.size();
    }
  }
}

// An AVI file whose header claims 2^31 - 1 frames (the most its signed fields hold; two seconds of sound
// and small pictures) lasts 2.7 years by its header: its peak overview passes the format's sizes and is
// refused before anything is made for it (no level reserved and cleared), whichever reader takes it.
TEST(AudioPeek, AFilmClaimingMoreFramesThanTheOverviewHoldsIsRefusedBeforeAnythingIsMade) {
  setup();
  const std::string dir = digtest::folder("audiopeek", "claims");
  write_swell(dir + "/swell.wav", dir + "/swell.avi");
  const std::string film = film_claiming(dir + "/swell.avi", 0x7FFFFFFFu);
  ASSERT_FALSE(film.empty());
  for (const char* ext : {".avi", ".qxv"}) {
    SCOPED_TRACE(ext);
    const std::string path = dir + "/claims" + ext;
    ASSERT_TRUE(qx7test::write_file(path, film));
    std::atomic<bool> abort{false};
    doc_holder peaks;
    ASSERT_NE(peaks.doc->OpenSource(path.c_str()), nullptr);
    EXPECT_GT(peaks.doc->Duration(), int64_t{2} * 365 * 24 * 3600 * 1000000);  // over two years
    const long long before = qx7test::resident_bytes();
    EXPECT_EQ(peaks.doc->OpenPeaks(path.c_str(), &abort), K_FAIL);
    EXPECT_LT(qx7test::resident_bytes() - before, 64LL << 20);
    EXPECT_EQ(peaks.doc->Cache().LevelCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(path + PEAK_CACHE_EXTENSION));
  }
}

// A film whose header claims 26,000,000 frames (twelve days at 25 a second, within the overview's sizes)
// holding two seconds of sound, read by the platform player and by the AVI module (and, with ffmpeg, an
// MPEG-4 film of ffmpeg's): the analysis reads the sound there is and ends with it. Its cache is the one
// of the same sound in a WAV file byte for byte (kilobytes, not the claim's gigabytes), the memory it
// takes follows the sound, and the next open loads that cache. The document keeps the claimed length;
// peaks over it are silence past the sound, found without reading there.
TEST(AudioPeek, AFilmClaimingMillionsOfFramesIsAnalysedForTheSoundItHolds) {
  setup();
  gatetest::register_gated_player();
  register_counted_avi();
  const std::string dir = digtest::folder("audiopeek", "lying");
  const int64_t claimed = int64_t{26000000} * 40000;  // µs
  struct film {
    std::string path, wav;
    std::function<int64_t()> frames_read;
  };
  gatetest::gate& gate = gatetest::the_gate();
  write_swell(dir + "/swell.wav", dir + "/swell.avi");
  std::vector<film> films = {{dir + "/swell.gated", dir + "/swell.wav", [&] { return gate.passed.load(); }},
                             {dir + "/swell.counted", dir + "/swell.wav", [] { return counted_avi::Read().load(); }}};
  std::vector<std::string> sources = {dir + "/swell.avi", dir + "/swell.avi"};
  if (qx7test::have_tool("ffmpeg")) {
    const std::vector<std::string> sound = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=2",
                                            "-af", "volume=17dB", "-ac", "2", "-c:a", "pcm_s16le"};
    std::vector<std::string> make_avi = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         "testsrc2=s=64x48:r=25:d=2"};
    make_avi.insert(make_avi.end(), sound.begin(), sound.end());
    make_avi.insert(make_avi.end(), {"-c:v", "mpeg4", dir + "/tone.avi"});
    std::vector<std::string> make_wav = {"ffmpeg", "-v", "error", "-y"};
    make_wav.insert(make_wav.end(), sound.begin(), sound.end());
    make_wav.push_back(dir + "/tone.wav");
    std::string err;
    ASSERT_EQ(qx7test::run_tool(make_avi, nullptr, &err), 0) << err;
    ASSERT_EQ(qx7test::run_tool(make_wav, nullptr, &err), 0) << err;
    films.push_back({dir + "/tone.gated", dir + "/tone.wav", [&] { return gate.passed.load(); }});
    sources.push_back(dir + "/tone.avi");
  }
  for (size_t i = 0; i < films.size(); i++) {
    const film& f = films[i];
    SCOPED_TRACE(f.path);
    const std::string bytes = film_claiming(sources[i], 26000000u);
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(qx7test::write_file(f.path, bytes));
    std::atomic<bool> abort{false};
    doc_holder sound;
    ASSERT_EQ(sound.doc->OpenPeaks(f.wav.c_str(), &abort), K_OK);
    ASSERT_EQ(sound.doc->Duration(), 2000000);

    // The analysis runs on a thread of its own (the gate lets it read); it must end by itself before it
    // has read far past the sound or taken memory in proportion to the claim.
    gate.Close();
    gate.Open();
    counted_avi::Read() = 0;
    doc_holder peaks;
    const long long before = qx7test::resident_bytes();
    std::atomic<bool> returned{false};
    kresult rc = K_FAIL;
    std::thread analysis([&] {
      rc = peaks.doc->OpenPeaks(f.path.c_str(), &abort);
      returned.store(true);
    });
    const int64_t sound_frames = 96000;
    (void)poll_until(
        [&] {
          return returned.load() || f.frames_read() > 20 * sound_frames ||
                 qx7test::resident_bytes() - before > (256LL << 20);
        },
        std::chrono::milliseconds(5), std::chrono::seconds(300));
    const bool ended = returned.load();
    abort.store(true);
    analysis.join();
    EXPECT_TRUE(ended) << "the analysis went on past the sound: " << f.frames_read() << " frames read, "
                       << ((qx7test::resident_bytes() - before) >> 20) << " MiB more resident";
    if (!ended) continue;
    ASSERT_EQ(rc, K_OK);
    EXPECT_LT(qx7test::resident_bytes() - before, 64LL << 20);
    EXPECT_LT(f.frames_read(), 4 * sound_frames);
    EXPECT_EQ(peaks.doc->Duration(), claimed);
    EXPECT_EQ(peaks.doc->Cache().Duration(), 2000000);
    const std::string want = slurp(f.wav + PEAK_CACHE_EXTENSION), got = slurp(f.path + PEAK_CACHE_EXTENSION);
    EXPECT_EQ(got.size(), 2u * (1000 + 2000));  // two channels: 500 peaks and 100 band records a second
    EXPECT_TRUE(got == want) << got.size() << " bytes against " << want.size();

    // Peaks over the whole claim, and its drawing: the sound in the first column, silence after it, and
    // nothing read for them.
    mmstreamio* reader = peaks.doc->GetSource();
    ASSERT_NE(reader, nullptr);
    const int64_t read_before = f.frames_read();
    std::vector<uint8_t> whole(2 * 500), start(2 * 500);
    ASSERT_EQ(peaks.doc->GetPeaks(reader, 0, claimed, whole.data(), 1000), K_OK);
    EXPECT_GT(whole[0], 100);
    EXPECT_EQ(std::count(whole.begin() + 2, whole.end(), 0), 998);
    pixelimage img;
    ASSERT_EQ(img.Allocate(200, 40), 0);
    EXPECT_EQ(peaks.doc->DrawWaveform(reader, &img, 0, claimed, 0, 0, 0, nullptr, nullptr), K_OK);
    EXPECT_EQ(f.frames_read(), read_before);
    // A view from inside the sound past its end: the sound's peaks up to its end (a cache this short
    // answers only for the whole sound: these come from the samples), then silence.
    ASSERT_EQ(peaks.doc->GetPeaks(reader, 1000000, 3000000, start.data(), 1000), K_OK);
    ASSERT_EQ(sound.doc->GetPeaks(sound.doc->GetSource(), 1000000, 2000000, whole.data(), 500), K_OK);
    EXPECT_TRUE(std::equal(whole.begin(), whole.begin() + 500, start.begin()));
    EXPECT_EQ(std::count(start.begin() + 500, start.end(), 0), 500);

    // The next open loads the cache as it is (with no abort flag nothing else could make the peaks).
    const struct timespec written = mtime_of(f.path + PEAK_CACHE_EXTENSION);
    doc_holder again;
    ASSERT_EQ(again.doc->OpenPeaks(f.path.c_str(), nullptr), K_OK);
    EXPECT_TRUE(same_time(mtime_of(f.path + PEAK_CACHE_EXTENSION), written));
    EXPECT_EQ(again.doc->Duration(), claimed);
    EXPECT_EQ(again.doc->Cache().Duration(), 2000000);
    ASSERT_EQ(again.doc->GetPeaks(again.doc->GetSource(), 1000000, 3000000, whole.data(), 1000), K_OK);
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), start.begin()));
  }
}

// An open of the file that waits for good (a pipe whose writer never comes) ends on the abort flag; the
// open given up ends by itself once the pipe lets it go on.
TEST(AudioPeek, AnOpenThatWaitsEndsOnTheAbort) {
  setup();
  const std::string pipe = digtest::folder("audiopeek", "never") + "/never.wav";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const int32_t opens_before = opens_aside_running();
  std::atomic<bool> abort{false}, returned{false};
  doc_holder peaks;
  kresult rc = K_OK;
  std::thread analysis([&] {
    rc = peaks.doc->OpenPeaks(pipe.c_str(), &abort);
    returned.store(true);
  });
  const bool waits = poll_until([] { return qx7test::threads_waiting_in_pipe_open() > 0; },
                                std::chrono::milliseconds(5), std::chrono::seconds(60));
  abort.store(true);
  const bool ended = poll_until([&] { return returned.load(); }, std::chrono::milliseconds(5), std::chrono::seconds(60));
  // Whatever happened, every open of the pipe is let go on (a writer that comes and leaves at once).
  (void)poll_until(
      [&] {
        (void)qx7test::write_to_pipe(pipe, "");
        return returned.load() && opens_aside_running() <= opens_before;
      },
      std::chrono::milliseconds(5), std::chrono::seconds(60));
  analysis.join();
  EXPECT_TRUE(waits);
  EXPECT_TRUE(ended) << "the abort waited for the file's writer";
  EXPECT_EQ(rc, K_FAIL);
  EXPECT_EQ(opens_aside_running(), opens_before);
}

// A file whose rate no audio of ours has (a 40 KB WAV at 1 Hz claims eleven hours) is refused before it
// is analysed: no document, and no cache written beside it. The lowest rate the audio layer takes is
// analysed as any other.
TEST(AudioPeek, RatesTheAudioLayerCannotPlayAreRefused) {
  setup();
  const std::string dir = digtest::folder("audiopeek", "rates");
  auto le = [](uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  for (const uint32_t rate : {1u, 399u, 400u}) {
    SCOPED_TRACE(rate);
    const uint32_t data = 40000;  // mono 16-bit: 20,000 frames
    std::string samples(data, '\0');
    for (uint32_t i = 0; i < data; i += 2) samples[i + 1] = static_cast<char>(i % 64);
    const std::string wav = dir + "/rate" + std::to_string(rate) + ".wav";
    ASSERT_TRUE(qx7test::write_file(wav, "RIFF" + le(36 + data, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(rate, 4) +
                                             le(rate * 2, 4) + le(2, 2) + le(16, 2) + "data" + le(data, 4) + samples));
    std::atomic<bool> abort{false};
    a_ref holder(A_REF_HERE);
    document_audiopeek* doc = open_audio_peek(&holder, wav.c_str(), &abort);
    EXPECT_EQ(doc != nullptr, rate >= 400);
    struct stat st {};
    const bool written = ::stat((wav + ".qx7peek").c_str(), &st) == 0;
    EXPECT_EQ(written, rate >= 400);
    if (written) {
      EXPECT_LT(st.st_size, 10 * static_cast<off_t>(data));
    }
  }
}

TEST(AudioPeek, PlantedLinkIsReplacedNotFollowed) {
  setup();
  const std::string wav = model_copy("link", "wide_mono_300ms.wav");
  NEED(wav);
  const std::string cache = wav + ".qx7peek";
  const std::string target = wav + ".precious";
  ASSERT_TRUE(qx7test::write_file(target, "keep me"));
  ASSERT_EQ(::chmod(target.c_str(), 06755), 0);
  ASSERT_EQ(::symlink(target.c_str(), cache.c_str()), 0);
  const mode_t mask = ::umask(022);
  ::umask(mask);
  touch(target, 5);
  std::atomic<bool> abort{false};
  doc_holder h;
  ASSERT_EQ(h.doc->OpenPeaks(wav.c_str(), &abort), 0);
  struct stat st {};
  ASSERT_EQ(::lstat(cache.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0666u & ~unsigned(mask));  // the umask's, not the link target's
  EXPECT_EQ(slurp(target), "keep me");
  EXPECT_EQ(slurp(cache), slurp(wav + ".expect"));
}

// Peaks from the cache, from the samples, and refused.
TEST(AudioPeek, GetPeaksFromCacheAndSamples) {
  setup();
  const std::string wav = model_copy("peaks", "wide_mono_300ms.wav");
  NEED(wav);
  std::atomic<bool> abort{false};
  doc_holder h;
  ASSERT_EQ(h.doc->OpenPeaks(wav.c_str(), &abort), 0);
  wavio reader;
  ASSERT_EQ(reader.OpenAudio(wav.c_str()), 0);
  const int64_t d = reader.Duration();  // 300 ms, one level of 150 peaks
  ASSERT_EQ(d, 300000);
  // Expected from the samples: the frames of each 1/n of [start, end).
  auto from_samples = [&](int64_t start, int64_t end, int n) {
    std::vector<uint8_t> out(n);
    const int64_t w = d * 48000 / 1000000, s = w * start / d, e = w * end / d;
    for (int j = 0; j < n; j++) {
      int32_t best = 0;
      for (int64_t k = s + (e - s) * j / n; k < s + (e - s) * (j + 1) / n; k++) {
        const int32_t v = reader.GetSampleFrameAt(k * 1000000 / 48000)[0];
        best = std::max(best, v == INT32_MIN ? INT32_MAX : (v < 0 ? -v : v));
      }
      out[j] = static_cast<uint8_t>(best >> 23);
    }
    return out;
  };
  const std::string want = slurp(wav + ".expect");
  struct row {
    const char* what;
    int64_t start, end;
    int n;
    bool with_reader;
    int result;
    bool from_cache;
  } rows[] = {
      {"whole file, every stored peak", 0, d, 150, false, 0, true},
      {"whole file from the cache without a reader", 0, d, 50, false, 0, true},
      {"a part: from the samples", 50000, 150000, 40, true, 0, false},
      {"a part without a reader", 50000, 150000, 40, false, 1, false},
      {"501 per second: from the samples", 0, 100000, 51, true, 0, false},
      {"finer than the frames: one frame each", 83000, 83100, 20, true, 0, false},
      {"past the duration", 0, d + 1, 10, true, 1, false},
      {"empty range", 1000, 1000, 10, true, 1, false},
  };
  for (const row& r : rows) {
    std::vector<uint8_t> buf(r.n, 77);
    const int32_t rc = h.doc->GetPeaks(r.with_reader ? &reader : nullptr, r.start, r.end, buf.data(), r.n);
    ASSERT_EQ(rc, r.result) << r.what;
    if (rc != 0) continue;
    if (r.from_cache) {
      std::vector<uint8_t> expect(r.n);
      for (int i = 0; i < r.n; i++) {
        uint8_t best = 0;
        for (int k = 150 * i / r.n; k < 150 * (i + 1) / r.n; k++) best = std::max<uint8_t>(best, want[k]);
        expect[i] = best;
      }
      EXPECT_EQ(buf, expect) << r.what;
    } else if (r.end - r.start >= 5 && (r.end - r.start) * 48 / 1000 >= r.n) {
      EXPECT_EQ(buf, from_samples(r.start, r.end, r.n)) << r.what;
    } else {
      for (int i = 0; i < r.n; i++) {
        const int32_t v = reader.GetSampleFrameAt(r.start + (r.end - r.start) * i / r.n)[0];
        EXPECT_EQ(buf[i], (v == INT32_MIN ? INT32_MAX : (v < 0 ? -v : v)) >> 23) << r.what << " " << i;
      }
    }
  }
  // The frame at -2^31 (frame 4000, 83,333 us) gives 255.
  uint8_t loud = 0;
  ASSERT_EQ(h.doc->GetPeaks(&reader, 83300, 83400, &loud, 1), 0);
  EXPECT_EQ(loud, 255);
}

TEST(AudioPeek, TimeToX) {
  struct row {
    int64_t start, end, t;
    int32_t width;
    int32_t result, x;
  } rows[] = {
      {0, 1000, 0, 100, 0, 0},     {0, 1000, 999, 100, 0, 99},   {0, 1000, 1000, 100, 1, -1},
      {0, 1000, -1, 100, 1, -1},   {500, 1500, 750, 10, 0, 2},   {0, 3, 1, 2147483647, 0, 715827882},
      {0, 2, 1, -7, 0, -3},        {0, 1, 0, 0, 0, 0},
  };
  for (const row& r : rows) {
    int32_t x = -1;
    EXPECT_EQ(time_to_x(r.start, r.end, r.t, r.width, &x), r.result) << r.t;
    EXPECT_EQ(x, r.x) << r.t;
  }
  EXPECT_EQ(time_to_x(0, 2, 1, 0, nullptr), 0);
}

TEST(AudioPeek, SharedDocumentsByResolvedPath) {
  setup();
  const std::string wav = model_copy("shared", "wide_mono_300ms.wav");
  NEED(wav);
  const std::string dir = std::filesystem::path(wav).parent_path().string();
  std::filesystem::copy_file(wav, dir + "/WIDE_MONO_300MS.wav");
  std::atomic<bool> abort{false};
  a_ref a{A_REF_HERE}, b{A_REF_HERE}, c{A_REF_HERE};
  document_audiopeek* one = open_audio_peek(&a, wav.c_str(), &abort);
  ASSERT_NE(one, nullptr);
  // Another spelling of the same file shares the document; a file named in other case is another file.
  document_audiopeek* again = open_audio_peek(&b, (dir + "/./wide_mono_300ms.wav").c_str(), &abort);
  EXPECT_EQ(again, one);
  document_audiopeek* other = open_audio_peek(&c, (dir + "/WIDE_MONO_300MS.wav").c_str(), &abort);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, one);
  EXPECT_EQ(b.member, one);
  a_ref d{A_REF_HERE};
  EXPECT_EQ(open_audio_peek(&d, (dir + "/missing.wav").c_str(), &abort), nullptr);
  EXPECT_EQ(open_audio_peek(&d, dir.c_str(), &abort), nullptr);
  EXPECT_EQ(open_audio_peek(nullptr, wav.c_str(), &abort), nullptr);
}


// A document opened on its worker: while the analysis runs it answers at once as one without peaks (no
// call waits for the worker); it goes on while any holder keeps it, and the last holder's release cancels
// it, leaving no cache. Asked again, it is made anew; a holder that only loads a cache finds none.
TEST(AudioPeek, ADocumentOpenedOnItsWorkerAnswersAtOnceAndItsLastReleaseCancels) {
  setup();
  gatetest::register_gated_player();
  const std::string dir = digtest::folder("audiopeek", "worker");
  const std::string path = dir + "/square.gated";
  std::filesystem::copy_file(showaudio_test::write_square(path + ".wav"), path,
                             std::filesystem::copy_options::overwrite_existing);
  const std::string cache = path + PEAK_CACHE_EXTENSION;
  auto ended = [](document_audiopeek* d) {
    using namespace std::chrono_literals;
    return poll_until([&] { return d->BackgroundState() != document_audiopeek::BACKGROUND_RUNNING; }, 10ms, 60s);
  };
  gatetest::gate& gate = gatetest::the_gate();
  gate.Close();
  a_ref a{A_REF_HERE}, b{A_REF_HERE}, c{A_REF_HERE};
  document_audiopeek* doc = open_audio_peek_in_background(&a, path.c_str(), true);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(open_audio_peek_in_background(&b, path.c_str(), true), doc);
  EXPECT_EQ(doc->BackgroundState(), document_audiopeek::BACKGROUND_RUNNING);
  EXPECT_EQ(doc->GetSource(), nullptr);
  uint8_t peaks[20] = {};
  wavio reader;
  ASSERT_EQ(reader.OpenAudio((path + ".wav").c_str()), 0);
  EXPECT_EQ(doc->GetPeaks(&reader, 0, 500000, peaks, 20), K_FAIL);
  pixelimage img;
  ASSERT_EQ(img.Allocate(40, 20), 0);
  EXPECT_EQ(doc->DrawWaveform(&reader, &img, 0, 1000000, 0, 0, 0, nullptr, nullptr), K_OK);  // the progress
  doc->SetChannelRange(0, 3, 9);  // not kept: the open sets every range back
  // One holder lets go: the other still waits for the peaks.
  release_audio_peek(&a);
  EXPECT_FALSE(a.IsAttached());
  gate.Open();
  ASSERT_TRUE(ended(doc));
  EXPECT_EQ(doc->BackgroundState(), document_audiopeek::BACKGROUND_COMPLETE);
  EXPECT_FALSE(gate.read_on_caller.load());
  EXPECT_NE(doc->GetSource(), nullptr);
  EXPECT_EQ(doc->GetPeaks(&reader, 0, 500000, peaks, 20), K_OK);
  EXPECT_EQ(peaks[0], 128);
  EXPECT_EQ(peaks[1], 64);
  EXPECT_EQ(doc->RangeHigh(0), 255);
  EXPECT_TRUE(std::filesystem::exists(cache));
  release_audio_peek(&b);

  // Complete peaks stay complete; a cache-only holder of a file without a cache is told no peaks.
  std::filesystem::remove(cache);
  EXPECT_EQ(open_audio_peek_in_background(&a, path.c_str(), false), doc);
  EXPECT_EQ(doc->BackgroundState(), document_audiopeek::BACKGROUND_COMPLETE);
  release_audio_peek(&a);
  const std::string other = dir + "/other.gated";
  std::filesystem::copy_file(path, other, std::filesystem::copy_options::overwrite_existing);
  gate.Close();
  document_audiopeek* second = open_audio_peek_in_background(&a, other.c_str(), false);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(ended(second));
  EXPECT_EQ(second->BackgroundState(), document_audiopeek::BACKGROUND_FAILED);
  EXPECT_EQ(second->GetSource(), nullptr);
  // Analysis asked for, and every holder gone before it ends: cancelled, no cache.
  EXPECT_EQ(open_audio_peek_in_background(&b, other.c_str(), true), second);
  EXPECT_EQ(open_audio_peek_in_background(&c, other.c_str(), true), second);
  release_audio_peek(&a);
  release_audio_peek(&b);
  EXPECT_EQ(second->BackgroundState(), document_audiopeek::BACKGROUND_RUNNING);
  release_audio_peek(&c);
  gate.Open();
  ASSERT_TRUE(ended(second));
  EXPECT_EQ(second->BackgroundState(), document_audiopeek::BACKGROUND_FAILED);
  EXPECT_LT(gate.passed.load(), 48000 / 2);
  EXPECT_FALSE(std::filesystem::exists(other + PEAK_CACHE_EXTENSION));
  // Asked again: made anew.
  EXPECT_EQ(open_audio_peek_in_background(&a, other.c_str(), true), second);
  ASSERT_TRUE(ended(second));
  EXPECT_EQ(second->BackgroundState(), document_audiopeek::BACKGROUND_COMPLETE);
  EXPECT_TRUE(std::filesystem::exists(other + PEAK_CACHE_EXTENSION));
}

// The analyses of documents in the background run two at a time, however many documents are opened at
// once; the others wait their turn and all end complete.
TEST(AudioPeek, AnalysesOnWorkersTakeTurns) {
  setup();
  gatetest::register_gated_player();
  using namespace std::chrono_literals;
  const std::string dir = digtest::folder("audiopeek", "turns");
  const std::string wav = showaudio_test::write_square(dir + "/square.wav");
  gatetest::gate& gate = gatetest::the_gate();
  gate.Close();
  std::vector<std::unique_ptr<a_ref>> holders;
  std::vector<document_audiopeek*> docs;
  for (int i = 0; i < 4; i++) {
    const std::string path = dir + "/clip" + std::to_string(i) + ".gated";
    std::filesystem::copy_file(wav, path, std::filesystem::copy_options::overwrite_existing);
    holders.push_back(std::make_unique<a_ref>(A_REF_HERE));
    docs.push_back(open_audio_peek_in_background(holders.back().get(), path.c_str(), true));
    ASSERT_NE(docs.back(), nullptr);
  }
  ASSERT_TRUE(poll_until([&] { return gate.Waiting() == 2; }, 10ms, 60s));
  EXPECT_FALSE(poll_until([&] { return gate.Waiting() > 2; }, 10ms, 2s));
  gate.Open();
  for (document_audiopeek* d : docs) {
    ASSERT_TRUE(poll_until([&] { return d->BackgroundState() != document_audiopeek::BACKGROUND_RUNNING; }, 10ms, 60s));
    EXPECT_EQ(d->BackgroundState(), document_audiopeek::BACKGROUND_COMPLETE);
  }
  EXPECT_EQ(gate.MostWaiting(), 2);
  for (auto& h : holders) release_audio_peek(h.get());
}

// The threads of this process now.
int thread_count() {
  std::error_code ec;
  int n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    n++;
  return n;
}

// The address space of this process now (VmSize), in MiB.
long long address_space_mib() {
  std::string status;
  if (!qx7test::read_file("/proc/self/status", &status)) return -1;
  const size_t at = status.find("VmSize:");
  return at == std::string::npos ? -1 : std::atoll(status.c_str() + at + 7) / 1024;
}

// Many documents opened in the background at once (a project of many small files) hold no more threads
// than the opens that run, two at a time, and once their opens have ended the threads that ran them hold
// nothing more: no thread's stack stays behind per document (8 MiB of address space each, which a
// project of thousands of files cannot have). What the opens cost follows the work under way, never the
// number of documents.
TEST(AudioPeek, EndedOpensInTheBackgroundLeaveNoThreads) {
  setup();
  using namespace std::chrono_literals;
  constexpr int kDocs = 200;
  const std::string dir = digtest::folder("audiopeek", "threads");
  const std::string wav = showaudio_test::write_square(dir + "/square.wav");
  std::vector<std::string> paths;
  for (int i = 0; i < kDocs; i++) {
    paths.push_back(dir + "/clip" + std::to_string(i) + ".wav");
    std::filesystem::copy_file(wav, paths.back(), std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(paths.back() + PEAK_CACHE_EXTENSION);
  }
  const int threads_before = thread_count();
  const long long space_before = address_space_mib();
  const uint64_t ended_before = audio_peek_opens_ended();
  int most = threads_before;
  std::vector<std::unique_ptr<a_ref>> holders;
  std::vector<document_audiopeek*> docs;
  for (const std::string& path : paths) {
    holders.push_back(std::make_unique<a_ref>(A_REF_HERE));
    docs.push_back(open_audio_peek_in_background(holders.back().get(), path.c_str(), true));
    ASSERT_NE(docs.back(), nullptr) << path;
    most = std::max(most, thread_count());
  }
  ASSERT_TRUE(poll_until(
      [&] {
        most = std::max(most, thread_count());
        return audio_peek_opens_ended() - ended_before >= static_cast<uint64_t>(kDocs);
      },
      10ms, 120s));
  for (document_audiopeek* d : docs) EXPECT_EQ(d->BackgroundState(), document_audiopeek::BACKGROUND_COMPLETE);
  for (const std::string& path : paths) EXPECT_TRUE(std::filesystem::exists(path + PEAK_CACHE_EXTENSION)) << path;
  // Two opens at a time, each on its thread, whose file may be opened on a thread of its own (open_aside).
  EXPECT_LE(most, threads_before + 2 * 2);
  EXPECT_TRUE(poll_until([&] { return thread_count() <= threads_before; }, 10ms, 60s))
      << thread_count() - threads_before << " threads more than before the opens";
  // A thread's stack kept per document (8 MiB each) would be far more than what the ended opens keep:
  // the documents' peaks of 1 s, and the memory pools and stacks of the few threads that ran them.
  EXPECT_LT(address_space_mib() - space_before, kDocs * 8 / 2) << "MiB more address space than before the opens";
  for (auto& h : holders) release_audio_peek(h.get());
}

using showaudio_test::write_square;

void save_png(const pixelimage& img, const std::string& path) {
  fdstream out;
  ASSERT_EQ(out.OpenWrite(path.c_str()), 0);
  imagio_png png;
  EXPECT_EQ(png.Save(const_cast<pixelimage*>(&img), &out, 0), 0);
  (void)out.CloseFile();
}

argb blend(argb colour, argb pixel, int w) {
  argb out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t c = (colour >> shift) & 0xFF, p = (pixel >> shift) & 0xFF;
    out |= ((c * w + p * (255 - w)) >> 8) << shift;
  }
  return out;
}

struct draw_fixture {
  std::string wav;
  doc_holder h;
  wavio reader;
  pixelimage img;
  explicit draw_fixture(const std::string& test) {
    wav = write_square(digtest::folder("audiopeek", test) + "/square.wav");
    std::atomic<bool> abort{false};
    EXPECT_EQ(h.doc->OpenPeaks(wav.c_str(), &abort), 0);
    EXPECT_EQ(reader.OpenAudio(wav.c_str()), 0);
    document_audiopeek* d = h.doc;
    d->wave_bg = 0xFF000000;
    d->wave_fg = 0xFF00C000;
    d->wave_bg_selected = 0x80000080;
    d->wave_fg_selected = 0xFFFFFF00;
    d->frame_colour = 0xFFFF0000;
    d->wave_position_narrow = 0xFFFFFFFF;
    d->wave_position_wide = 0x40FF00FF;
  }
};

// Columns worked out by hand for a 40 x 20 image of the one-second file: channel 0 (byte 128) in rows
// 0..9 with its wave in rows 2..6, channel 1 (byte 64) in rows 10..19 with its wave in rows 14..15, frame
// lines at 0, 9, 10 and 19; the selection 250..500 ms is columns 10..19; channel 0's range marks (64, 192)
// are rows 2..3 and 6..7; the position at 75 ms is column 3, so the marker covers columns 0..18.
TEST(AudioPeek, DrawWaveformColumns) {
  setup();
  draw_fixture f("draw");
  document_audiopeek* d = f.h.doc;
  ASSERT_EQ(f.img.Allocate(40, 20), 0);
  d->SetChannelRange(0, 192, 64);
  EXPECT_EQ(d->RangeLow(0), 64);
  EXPECT_EQ(d->RangeHigh(0), 64);
  d->SetChannelRange(-3, 64, 192);
  ASSERT_EQ(d->DrawWaveform(&f.reader, &f.img, 0, 1000000, 75000, 250000, 500000, nullptr, nullptr), 0);
  save_png(f.img, qx7test::output_dir("audiopeek") + "/waveform.png");
  argb mid = 0x7F000000u;
  for (int shift = 0; shift < 24; shift += 8)
    mid |= ((((d->wave_fg >> shift) & 0xFF) * 127 + ((d->wave_bg >> shift) & 0xFF) * 128) >> 8) << shift;
  for (int x = 0; x < 40; x++) {
    const bool selected = x >= 10 && x < 20;
    for (int y = 0; y < 20; y++) {
      argb want = d->wave_bg;
      if (selected) want = blend(d->wave_bg_selected, want, 0x80);
      const bool wave = (y >= 2 && y <= 6) || (y >= 14 && y <= 15);
      if (wave) want = blend(selected ? d->wave_fg_selected : d->wave_fg, want, 255);
      if (y == 0 || y == 9 || y == 10 || y == 19) want = blend(d->frame_colour, want, 255);
      if (y == 2 || y == 3 || y == 6 || y == 7) want = blend(mid, want, 127);
      if (x == 3) want = blend(d->wave_position_narrow, want, 255);
      else if (x <= 18) want = blend(d->wave_position_wide, want, 0x40);
      ASSERT_EQ(f.img.Row(y)[x], want) << "column " << x << " row " << y;
    }
  }
  // A position outside the view draws no marker; the position column is reported instead of drawn.
  pixelimage plain;
  ASSERT_EQ(plain.Allocate(40, 20), 0);
  ASSERT_EQ(d->DrawWaveform(&f.reader, &plain, 0, 1000000, 1000000, 0, 1000000, nullptr, nullptr), 0);
  int32_t column = -1;
  ASSERT_EQ(d->DrawWaveform(&f.reader, &f.img, 0, 1000000, 1000000, 0, 1000000, &column, nullptr), 0);
  EXPECT_EQ(column, -1);
  EXPECT_EQ(0, memcmp(plain.Row(0), f.img.Row(0), 40 * 4));
  ASSERT_EQ(d->DrawWaveform(&f.reader, &f.img, 0, 1000000, 75000, 0, 1000000, &column, nullptr), 0);
  EXPECT_EQ(column, 3);
  for (int y = 0; y < 20; y++) ASSERT_EQ(0, memcmp(plain.Row(y), f.img.Row(y), 40 * 4)) << y;
}

// Views reaching past either end of the file: the waveform only in the file's columns, the position in
// image columns of the whole view.
TEST(AudioPeek, DrawWaveformPastTheFileEnds) {
  setup();
  draw_fixture f("draw_ends");
  document_audiopeek* d = f.h.doc;
  ASSERT_EQ(f.img.Allocate(40, 20), 0);
  struct row {
    int64_t start, end, position;
    int first, last;  // the columns that show the file
    int32_t column;
  } rows[] = {
      {500000, 1500000, 750000, 0, 19, 10},
      {-500000, 500000, 250000, 20, 39, 30},
      {-500000, 1500000, 500000, 10, 29, 20},
  };
  for (const row& r : rows) {
    int32_t column = -1;
    ASSERT_EQ(d->DrawWaveform(&f.reader, &f.img, r.start, r.end, r.position, 0, 0, &column, nullptr), 0);
    EXPECT_EQ(column, r.column) << r.start;
    for (int x = 0; x < 40; x++) {
      const bool inside = x >= r.first && x <= r.last;
      // Row 4 is inside channel 0's wave; outside the file it keeps the background.
      EXPECT_EQ(f.img.Row(4)[x], inside ? blend(d->wave_fg, d->wave_bg, 255) : d->wave_bg) << r.start << " " << x;
    }
  }
  save_png(f.img, qx7test::output_dir("audiopeek") + "/waveform_ends.png");
  // Nothing to draw with: 1.
  EXPECT_EQ(d->DrawWaveform(&f.reader, nullptr, 0, 1000000, 0, 0, 0, nullptr, nullptr), 1);
  EXPECT_EQ(d->DrawWaveform(nullptr, &f.img, 0, 1000000, 0, 0, 0, nullptr, nullptr), 1);
}

TEST(AudioPeek, DrawBandLevelsAndProgress) {
  setup();
  const std::string wav = model_copy("bands", "noise_stereo_350ms.wav");
  NEED(wav);
  doc_holder h;
  document_audiopeek* d = h.doc;
  wavio reader;
  ASSERT_EQ(reader.OpenAudio(wav.c_str()), 0);
  // Before the peaks are complete: the progress display (nothing done yet: all background).
  pixelimage img;
  ASSERT_EQ(img.Allocate(12, 224), 0);
  d->wave_bg = 0xFF101010;
  ASSERT_EQ(d->DrawWaveform(&reader, &img, 0, 350000, 0, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(img.Row(100)[11], d->wave_bg);
  EXPECT_EQ(d->DrawProgress(nullptr), 1);
  std::atomic<bool> abort{false};
  ASSERT_EQ(d->OpenPeaks(wav.c_str(), &abort), 0);
  d->wave_bg = 0xFF101010;
  d->wave_position_wide = 0xFF00FFFF;
  img.Fill(&d->wave_bg);
  ASSERT_EQ(d->DrawBandLevels(&reader, &img, 123456), 0);
  save_png(img, qx7test::output_dir("audiopeek") + "/bands.png");
  const uint8_t* bytes = d->Cache().BandLevelsAt(123456);
  // Two channels of 112 rows: y0 = 6, y1 = 106 after the 5-row insets; bar j spans rows 7 + 10j .. 15 + 10j.
  for (int k = 0; k < 2; k++)
    for (int j = 0; j < 10; j++) {
      const intrect& r = d->BarRectangles()[k * 10 + j];
      const int top = k * 112 + 6 + 10 * j + 1;
      EXPECT_EQ(r.y1, top);
      EXPECT_EQ(r.y2, top + 8);
      int len = 10 * bytes[k * 10 + j] / 255;
      len = len > 0 ? std::min(16 * len, 10) : 0;
      EXPECT_EQ(r.x2, len > 0 ? 1 + len : 11) << k << " " << j;
      for (int x = 0; x < 12; x++)
        EXPECT_EQ(img.Row(top)[x], x >= 1 && x < 1 + len ? d->wave_position_wide : d->wave_bg) << k << j << x;
    }
  // A square image gets no bars and succeeds.
  pixelimage square;
  ASSERT_EQ(square.Allocate(10, 10), 0);
  square.Fill(&d->wave_bg);
  ASSERT_EQ(d->DrawBandLevels(&reader, &square, 123456), 0);
  for (int y = 0; y < 10; y++)
    for (int x = 0; x < 10; x++) ASSERT_EQ(square.Row(y)[x], d->wave_bg);
  // Band levels outside the recorded steps are zeros (the last step, 340..350 ms, is recorded).
  EXPECT_NE(0, memcmp(d->Cache().BandLevelsAt(345000), d->Cache().BandLevelsAt(-1), 20));
  for (int64_t t : {int64_t{-1}, int64_t{350001}, int64_t{350000}}) {
    const uint8_t* z = d->Cache().BandLevelsAt(t);
    for (int i = 0; i < 20; i++) EXPECT_EQ(z[i], 0) << t;
  }
}

}  // namespace
