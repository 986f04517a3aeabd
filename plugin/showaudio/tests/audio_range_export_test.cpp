// audio_range_export: ranges of python-made WAV files exported with and without normalisation and fades,
// read back by python's wave module and soxi; bad ranges, sources that cannot be opened or fail half-way,
// outputs that cannot be written; the gain and fade rules at their limits.
#include "plugin/showaudio/audio_range_export.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <limits>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/i_document.h"
#include "sos/ktext/kresult.h"
#include "kernel/tests/kernel_fixture.h"
#include "plugin/vekaudio/document_mswav.h"
#include "plugin/vekaudio/vekaudio_module.h"
#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;

// A WAV document that stops giving frames after a number of fetches, as a file that breaks half-way.
class failing_wav : public document_mswav {
 public:
  static inline int64_t fetches_left = 0;
  int32_t* GetSampleFrameAt(int64_t time_us) override {
    if (fetches_left <= 0) return nullptr;
    --fetches_left;
    return document_mswav::GetSampleFrameAt(time_us);
  }
};

object* failing_wav_factory() { return new (std::nothrow) failing_wav(); }

// A WAV document of a class of its own: the export takes its frames one by one, as from any document.
class plain_wav : public document_mswav {};

object* plain_wav_factory() { return new (std::nothrow) plain_wav(); }

void setup() {
  static const bool done = [] {
    ktest::the_kernel();
    if (!register_vekaudio_module(nullptr)) return false;
    if (!register_class("failing_wav", "document_mswav", failing_wav_factory)) return false;
    if (!register_class("plain_wav", "document_mswav", plain_wav_factory)) return false;
    if (register_document_extension(".plainwav", "plain_wav") != K_OK) return false;
    return register_document_extension(".failwav", "failing_wav") == K_OK;
  }();
  ASSERT_TRUE(done);
}

std::string out_dir() { return qx7test::output_dir("audio_range_export"); }
std::string tool() { return qx7test::source_path("plugin/showaudio/tests/data/wavtool.py"); }

// A WAV file made by python (see wavtool.py for KIND and VALUE); made once, by whichever of the tests
// running side by side comes first (each writes its own part file and renames it into place).
std::string source(const std::string& name, int channels, int rate, int width, int frames, const std::string& kind,
                   const std::string& value) {
  const std::string path = out_dir() + "/" + name;
  if (!fs::exists(path)) {
    const std::string part = path + ".part" + std::to_string(getpid());
    std::string err;
    EXPECT_EQ(qx7test::run_tool({"python3", tool(), "make", part, std::to_string(channels),
                                 std::to_string(rate), std::to_string(width), std::to_string(frames), kind, value},
                                nullptr, &err),
              0)
        << err;
    fs::rename(part, path);
  }
  return path;
}

// What python's wave module reads: channels, width, rate, frames, then one row per request.
struct wav_facts {
  std::vector<int64_t> head;
  std::vector<std::vector<int64_t>> rows;
};

wav_facts read_wav(const std::string& path, const std::vector<std::string>& requests) {
  std::vector<std::string> argv = {"python3", tool(), "read", path};
  argv.insert(argv.end(), requests.begin(), requests.end());
  std::string out, err;
  EXPECT_EQ(qx7test::run_tool(argv, &out, &err), 0) << err;
  wav_facts facts;
  std::istringstream lines(out);
  std::string line;
  bool first = true;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<int64_t> row;
    for (int64_t v; words >> v;) row.push_back(v);
    if (first) facts.head = row;
    else facts.rows.push_back(row);
    first = false;
  }
  return facts;
}

std::string soxi(const char* option, const std::string& path) {
  std::string out;
  EXPECT_EQ(qx7test::run_tool({"soxi", option, path}, &out), 0);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The sources of the table.
std::string stereo8192() { return source("stereo8192.wav", 2, 48000, 2, 192000, "const", "8192,-8192"); }
std::string mono_ramp44() { return source("monoramp44.wav", 1, 44100, 2, 88200, "ramp", "1"); }
std::string stereo_2e30() { return source("stereo2e30.wav", 2, 48000, 4, 48000, "const", "1073741824,-1073741824"); }
std::string quiet() { return source("quiet.wav", 1, 48000, 2, 48000, "const", "7"); }
std::string lowest_and_2e29() { return source("lowest.wav", 2, 48000, 4, 48000, "const", "min,536870912"); }
std::string mono10000() { return source("mono10000.wav", 1, 48000, 2, 144000, "const", "10000"); }

// A frame (or "from:to" span, where `want` bounds every |sample| as {lowest, highest}) and its samples.
struct check {
  std::string at;
  std::vector<int64_t> want;
  int64_t tolerance = 0;
};

struct range_case {
  const char* name;
  std::string (*source)();
  int channels, rate;
  int64_t start, end;
  double fade_in, fade_out;
  bool normalize;
  int64_t frames;
  std::vector<check> checks;
};

// The ramp's sample at output frame i of a range from `start` at 44.1 kHz: the source frame under the
// start, then every frame after it in turn.
int64_t ramp44(int64_t start, int64_t i) {
  const int64_t index = start * 44100 / 1000000 + i;
  return index % 20000 - 10000;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(AudioRangeExport, RangesReadBackByPython) {
  setup();
  if (!qx7test::have_tool("python3")) GTEST_SKIP() << "python3 missing";
  const std::vector<range_case> cases = {
      {"plain stereo", stereo8192, 2, 48000, 1000000, 3000000, 0, 0, false, 96000,
       {{"0", {8192, -8192}}, {"95999", {8192, -8192}}, {"0:96000", {8192, 8192}}}},
      // Normalised to 32767, faded in from silence over 0.5 s and out to silence over the last 0.5 s. A
      // 16-bit sample s reads as s in both halves, so -8192 is a little quieter than 8192 (-32764).
      {"fades and normalisation", stereo8192, 2, 48000, 1000000, 3000000, 0.5, 0.5, true, 96000,
       {{"0", {0, 0}},
        {"12000", {16383, -16382}},
        {"24000:72001", {32764, 32767}},
        {"84000", {16383, -16382}},
        {"95999", {0, 0}, 2}}},
      {"mono ramp at 44.1 kHz", mono_ramp44, 1, 44100, 500000, 1500000, 0, 0, false, 44100,
       {{"0", {ramp44(500000, 0)}}, {"1", {ramp44(500000, 1)}}, {"7", {ramp44(500000, 7)}},
        {"44099", {ramp44(500000, 44099)}}}},
      {"peak 2^30 lifted by about 2", stereo_2e30, 2, 48000, 0, 1000000, 0, 0, true, 48000,
       {{"0:48000", {32767, 32768}}}},
      {"peak 2^30 kept without normalisation", stereo_2e30, 2, 48000, 0, 1000000, 0, 0, false, 48000,
       {{"0", {16384, -16384}}}},
      {"near silence keeps gain 1", quiet, 1, 48000, 0, 1000000, 0, 0, true, 48000, {{"0:48000", {7, 7}}}},
      // The most negative sample is no peak: 2^29 is the loudest and is lifted to full scale.
      {"lowest sample left out of the peak", lowest_and_2e29, 2, 48000, 0, 1000000, 0, 0, true, 48000,
       {{"0", {-32768, 32767}}}},
      // 2 s + 1 s pass 2/3 of 3 s: both fades become 1 s.
      {"over-long fades limited together", mono10000, 1, 48000, 0, 3000000, 2, 1, false, 144000,
       {{"0", {0}}, {"24000", {5000}, 1}, {"48000:96001", {10000, 10000}}, {"120000", {5000}, 1},
        {"143999", {0}, 1}}},
      {"huge fades clamped, then limited", mono10000, 1, 48000, 0, 3000000, 1e300, kInf, false, 144000,
       {{"0", {0}}, {"24000", {5000}, 1}, {"48000:96001", {10000, 10000}}}},
      {"NaN and negative fades are none", mono10000, 1, 48000, 0, 3000000, kNaN, -5, false, 144000,
       {{"0:144000", {10000, 10000}}}},
      {"range ending at the file's end", mono10000, 1, 48000, 2000000, 3000000, 0, 0, false, 48000,
       {{"47999", {10000}}}},
  };
  int n = 0;
  for (const range_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = out_dir() + "/range" + std::to_string(n++) + ".wav";
    audio_range_settings s{c.start, c.end, c.fade_in, c.fade_out, c.normalize};
    ASSERT_EQ(export_audio_range(c.source().c_str(), out.c_str(), s, nullptr, nullptr), K_OK);
    std::vector<std::string> at;
    for (const check& k : c.checks) at.push_back(k.at);
    const wav_facts f = read_wav(out, at);
    ASSERT_EQ(f.head, (std::vector<int64_t>{c.channels, 2, c.rate, c.frames}));
    ASSERT_EQ(f.rows.size(), c.checks.size());
    for (size_t i = 0; i < c.checks.size(); ++i) {
      const check& k = c.checks[i];
      SCOPED_TRACE(k.at);
      if (k.at.find(':') != std::string::npos) {
        for (int ch = 0; ch < c.channels; ++ch) {
          EXPECT_GE(f.rows[i][2 * ch], k.want[0]);
          EXPECT_LE(f.rows[i][2 * ch + 1], k.want[1]);
        }
      } else {
        ASSERT_EQ(f.rows[i].size(), k.want.size());
        for (size_t ch = 0; ch < k.want.size(); ++ch) EXPECT_NEAR(f.rows[i][ch], k.want[ch], k.tolerance);
      }
    }
  }
  if (!qx7test::have_tool("soxi")) return;
  const std::string faded = out_dir() + "/range1.wav";
  EXPECT_EQ(soxi("-c", faded), "2");
  EXPECT_EQ(soxi("-r", faded), "48000");
  EXPECT_EQ(soxi("-b", faded), "16");
  EXPECT_EQ(soxi("-s", faded), "96000");
}

// A range exported at the source's own rate holds the source's frames one after another, none repeated
// or skipped, whether the range starts on a frame's first microsecond or inside a frame.
TEST(AudioRangeExport, EveryFrameOfTheRangeOnceAndInOrder) {
  setup();
  if (!qx7test::have_tool("python3")) GTEST_SKIP() << "python3 missing";
  const std::string ramp = source("stereoramp48.wav", 2, 48000, 2, 96000, "ramp", "1");
  struct {
    int64_t start, end, first;  // the range, and the source frame of its first output frame
  } const cases[] = {{0, 1000000, 0}, {500000, 1000000, 24000}, {500010, 700010, 24000}, {20, 120, 0}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    const std::string out = out_dir() + "/everyframe" + std::to_string(n++) + ".wav";
    audio_range_settings s{c.start, c.end, 0, 0, false};
    ASSERT_EQ(export_audio_range(ramp.c_str(), out.c_str(), s, nullptr, nullptr), K_OK);
    const int64_t frames = (c.end - c.start) * 48000 / 1000000;
    const wav_facts f = read_wav(out, {"0-" + std::to_string(frames)});
    ASSERT_EQ(f.head, (std::vector<int64_t>{2, 2, 48000, frames}));
    ASSERT_EQ(f.rows.size(), 1u);
    ASSERT_EQ(f.rows[0].size(), static_cast<size_t>(2 * frames));
    int64_t wrong = 0, first_wrong = -1;
    for (int64_t i = 0; i < frames; ++i) {
      const int64_t want = (c.first + i) % 20000 - 10000;
      if (f.rows[0][2 * i] != want || f.rows[0][2 * i + 1] != want + 1) {
        if (first_wrong < 0) first_wrong = i;
        ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << "first at output frame " << first_wrong;
  }
}

// Nothing left beside the target but the target itself (no temporary files).
std::vector<std::string> folder_listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string fresh_folder(const std::string& name) {
  const std::string dir = out_dir() + "/" + name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(AudioRangeExport, BadRangesAnswer9AndTouchNothing) {
  setup();
  const std::string dir = fresh_folder("badrange");
  const std::string out = dir + "/out.wav";
  for (auto [start, end] : std::vector<std::pair<int64_t, int64_t>>{{-1, 100}, {0, -1}, {5, 5}, {10, 5}}) {
    audio_range_settings s{start, end, 0, 0, false};
    EXPECT_EQ(export_audio_range("/nonexistent.wav", out.c_str(), s, nullptr, nullptr), K_BADARG);
  }
  EXPECT_TRUE(folder_listing(dir).empty());
}

TEST(AudioRangeExport, FailuresKeepTheOldTargetAndLeaveNoTemporaryFile) {
  setup();
  if (!qx7test::have_tool("python3")) GTEST_SKIP() << "python3 missing";
  const std::string dir = fresh_folder("failures");
  const std::string out = dir + "/out.wav";
  const std::string text = dir + "/text.wav";
  ASSERT_TRUE(qx7test::write_file(text, "not a sound at all"));
  // A source that gives up after a second of frames: as a ".failwav" it opens through its own class.
  const std::string broken = dir + "/broken.failwav";
  fs::copy_file(stereo8192(), broken);
  struct attempt {
    const char* name;
    std::string source;
    int64_t start, end;
    bool normalize;
  } attempts[] = {
      {"missing source", dir + "/missing.wav", 0, 1000, false},
      {"a folder", dir, 0, 1000, false},
      {"no sound", text, 0, 1000, false},
      {"range past the end", stereo8192(), 3000000, 4000001, false},
      {"start at the end", stereo8192(), 4000000, 4000010, false},
      {"fails half-way while writing", broken, 0, 3000000, false},
      {"fails half-way while scanning", broken, 0, 3000000, true},
  };
  for (const attempt& a : attempts) {
    SCOPED_TRACE(a.name);
    ASSERT_TRUE(qx7test::write_file(out, "old"));
    failing_wav::fetches_left = 48000;
    audio_range_settings s{a.start, a.end, 0, 0, a.normalize};
    EXPECT_EQ(export_audio_range(a.source.c_str(), out.c_str(), s, nullptr, nullptr), K_FAIL);
    std::string bytes;
    ASSERT_TRUE(qx7test::read_file(out, &bytes));
    EXPECT_EQ(bytes, "old");
    EXPECT_EQ(folder_listing(dir), (std::vector<std::string>{"broken.failwav", "out.wav", "text.wav"}));
  }
  // The same broken source, with frames enough, saves.
  failing_wav::fetches_left = INT64_MAX;
  audio_range_settings s{0, 3000000, 0, 0, true};
  EXPECT_EQ(export_audio_range(broken.c_str(), out.c_str(), s, nullptr, nullptr), K_OK);
  EXPECT_EQ(read_wav(out, {}).head, (std::vector<int64_t>{2, 2, 48000, 144000}));
}

TEST(AudioRangeExport, AWriteFailureIsNoSuccess) {
  setup();
  if (!qx7test::have_tool("python3")) GTEST_SKIP() << "python3 missing";
  const std::string src = stereo8192();
  const std::string dir = fresh_folder("writefail");
  const std::string out = dir + "/out.wav";
  // Files may grow to 100 KB only: the writes past it fail (EFBIG) rather than raise a signal.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto* previous = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 100000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  audio_range_settings s{0, 4000000, 0, 0, false};
  const int32_t result = export_audio_range(src.c_str(), out.c_str(), s, nullptr, nullptr);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(result, K_FAIL);
  EXPECT_TRUE(folder_listing(dir).empty());
}

TEST(AudioRangeExport, ProgressEvery256FramesInTwoPassesWhenNormalising) {
  setup();
  if (!qx7test::have_tool("python3")) GTEST_SKIP() << "python3 missing";
  const std::string out = fresh_folder("progress") + "/out.wav";
  for (bool normalize : {false, true}) {
    SCOPED_TRACE(normalize);
    std::vector<double> told;
    audio_range_settings s{0, 1000000, 0, 0, normalize};
    auto note = [](void* context, double f) { static_cast<std::vector<double>*>(context)->push_back(f); };
    ASSERT_EQ(export_audio_range(quiet().c_str(), out.c_str(), s, note, &told), K_OK);
    // 48,000 frames: frames 0, 256, ..., 47872 are 188 per pass, then 1 at the end.
    const size_t per_pass = 188;
    ASSERT_EQ(told.size(), (normalize ? 2 : 1) * per_pass + 1);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_EQ(told.back(), 1.0);
    const double written_from = normalize ? 0.25 : 0.0, written_to = normalize ? 0.85 : 0.95;
    EXPECT_EQ(told[told.size() - per_pass - 1], written_from);
    EXPECT_NEAR(told[told.size() - 2], 47872.0 / 48000 * (written_to - written_from) + written_from, 1e-12);
    if (normalize) {
      EXPECT_NEAR(told[per_pass - 1], 47872.0 / 48000 * 0.25, 1e-12);
    }
  }
}

TEST(AudioRangeExport, GainOnlyForPeaksBetweenQuietAndFullScale) {
  const struct {
    int64_t peak;
    double gain;
  } cases[] = {
      {0, 1.0},
      {524286, 1.0},
      {524287, 2147483642.0 / 524287},
      {int64_t{1} << 30, 2147483642.0 / 1073741824},
      {2147483641, 2147483642.0 / 2147483641},
      {2147483642, 1.0},
      {INT32_MAX, 1.0},
  };
  for (const auto& c : cases) EXPECT_EQ(audio_export_gain(c.peak), c.gain) << c.peak;
  // The gain lifts the peak to full scale and never past it.
  for (int64_t peak : {int64_t{524287}, int64_t{1000003}, int64_t{1} << 30, int64_t{2147483641}}) {
    const double g = audio_export_gain(peak);
    EXPECT_LE(audio_export_sample(static_cast<int32_t>(peak), g, 0, 10, 0, 0), AUDIO_EXPORT_FULL_SCALE);
    EXPECT_GE(audio_export_sample(static_cast<int32_t>(peak), g, 0, 10, 0, 0), AUDIO_EXPORT_FULL_SCALE - 1);
  }
  EXPECT_EQ(audio_export_sample(INT32_MIN, 2.0, 0, 10, 0, 0), INT32_MIN);
}

TEST(AudioRangeExport, FadesClampedLimitedAndExactForLongRanges) {
  const int64_t s = 1000000;
  const struct {
    double in, out;
    int64_t len, fin, fout;
  } fades[] = {
      {2, 1, 3 * s, s, s},                        // the sum passes 2/3 of the range
      {0.5, 0.25, 3 * s, s / 2, s / 4},           // within 2/3: kept
      {1.1f, 0, 3 * s, 1100000, 0},               // a float member's value, truncated
      {kNaN, -1, 3 * s, 0, 0},                    // no fade
      {kInf, 1e300, 3 * s, s, s},                 // each clamped to the range, then limited
      {-kInf, 0.5, 3 * s, 0, s / 2},
      {1e300, 1e300, INT64_MAX, 3074457345618258602, 3074457345618258602},  // no overflow on the longest range
  };
  for (const auto& f : fades) {
    int64_t fin = -1, fout = -1;
    audio_export_fades(f.in, f.out, f.len, &fin, &fout);
    EXPECT_EQ(fin, f.fin) << f.in << " " << f.out;
    EXPECT_EQ(fout, f.fout) << f.in << " " << f.out;
  }
  // A 10-hour range with 3-hour fades: x t passes 64 bits; the factor still runs smoothly 0..1.
  const int64_t len = 36000 * s, fin = 10800 * s, fout = 10800 * s;
  for (const int64_t t : {int64_t{0}, fin / 2, fin - 1, fin, len - fout - 1, len - fout, len - fout / 4, len - 1}) {
    const int32_t got = audio_export_sample(INT32_MAX, 1.0, t, len, fin, fout);
    double factor = 1.0;
    if (t < fin) factor = static_cast<double>(t) / fin;
    else if (t >= len - fout) factor = static_cast<double>(len - t) / fout;
    EXPECT_NEAR(got, INT32_MAX * factor, 1.0) << t;
  }
  EXPECT_EQ(audio_export_sample(INT32_MIN, 1.0, fin / 2, len, fin, fout), INT32_MIN / 2);
  // Ordinary ranges keep the plain 64-bit values.
  EXPECT_EQ(audio_export_sample(1000000, 1.0, 333, 3 * s, s, s), int64_t{1000000} * 333 / s);
  EXPECT_EQ(audio_export_sample(-1000000, 1.0, 3 * s - 333, 3 * s, s, s), int64_t{-1000000} * 333 / s);
}

// WAV to WAV at one rate goes in runs of frames; the bytes must be those of the frame-by-frame export
// (a source of a class of its own), with and without normalisation, fades and offsets.
TEST(AudioRangeExport, RunsWriteTheBytesOfTheFrameByFrameExport) {
  setup();
  if (!qx7test::have_tool("python3")) GTEST_SKIP() << "python3 missing";
  const std::string dir = fresh_folder("runs");
  const struct {
    std::string (*source)();
    audio_range_settings settings;
  } table[] = {
      {stereo8192, {0, 4000000, 0, 0, false}},
      {stereo8192, {123457, 3654321, 0.7, 1.1, true}},
      {mono_ramp44, {33, 1999999, 0.25, 0.5, true}},
      {mono_ramp44, {500000, 1500000, 0, 0.3, false}},
      {stereo_2e30, {0, 1000000, 0.1, 0.1, true}},
      {lowest_and_2e29, {1, 999999, 0.2, 0, true}},
      {quiet, {0, 1000000, 0.5, 0.5, true}},
  };
  for (const auto& c : table) {
    const std::string src = c.source();
    SCOPED_TRACE(src);
    const std::string plain = dir + "/source.plainwav";
    fs::copy_file(src, plain, fs::copy_options::overwrite_existing);
    ASSERT_EQ(export_audio_range(src.c_str(), (dir + "/runs.wav").c_str(), c.settings, nullptr, nullptr), K_OK);
    ASSERT_EQ(export_audio_range(plain.c_str(), (dir + "/frames.wav").c_str(), c.settings, nullptr, nullptr), K_OK);
    std::string runs, frames;
    ASSERT_TRUE(qx7test::read_file(dir + "/runs.wav", &runs));
    ASSERT_TRUE(qx7test::read_file(dir + "/frames.wav", &frames));
    // The files carry the time they were made ("ICRD"): the two may be a second apart.
    for (std::string* b : {&runs, &frames}) {
      const size_t at = b->rfind("ICRD");
      ASSERT_NE(at, std::string::npos);
      const size_t size = static_cast<uint8_t>((*b)[at + 4]) | static_cast<size_t>(static_cast<uint8_t>((*b)[at + 5])) << 8;
      ASSERT_LE(at + 8 + size, b->size());
      b->replace(at + 8, size, std::string(size, '\0'));
    }
    EXPECT_GT(runs.size(), 1000u);
    size_t differ = 0;
    while (differ < std::min(runs.size(), frames.size()) && runs[differ] == frames[differ]) ++differ;
    EXPECT_TRUE(runs == frames) << "sizes " << runs.size() << " and " << frames.size() << ", first difference at "
                                << differ;
  }
}

}  // namespace
