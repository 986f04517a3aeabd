// The export engine, run on the editor's worker from a stand-in export page: what outside tools read in
// each codec's file, audio sample for sample, a mono clip in both channels, the settings it refuses and
// those it takes, the range and the frame steps, the preview, the still image, a cancel, failures that
// leave a former file alone, and an export of a project of many clips that opens the readers of the clips
// at its times only.
// The files stay under build/test-output/ (the kernel's home there is the documents folder).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "kernel/i_array.h"
#include "plugin/mmeditor/jobs/preview_file.h"
#include "plugin/mmeditor/pages/i_mmimport.h"
#include "plugin/mmeditor/pages/i_mmtrack.h"
#include "plugin/mmeditor/project/project_file.h"
#include "plugin/mmeditor/tests/export_fixture.h"
#include "plugin/showaudio/i_document_audiopeek.h"
#include "sos/vekpix/fdstream.h"
#include "sos/vekpix/imagio/imagio_png.h"
#include "sos/vekpix/media/reader_pool.h"

namespace {

using namespace extest;
constexpr const char* kSuite = "export";

// Sample frames of the file's first audio stream, decoded by ffmpeg (16-bit: 2 bytes per value).
int64_t decoded_samples(const std::string& path, int channels) {
  std::string raw;
  if (qx7test::run_tool({"ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0", "-f", "s16le", "-"}, &raw) != 0) return -1;
  return static_cast<int64_t>(raw.size()) / (2 * channels);
}

std::string day_folder() {
  kstring f;
  EXPECT_EQ(make_export_folder(&f), K_OK);
  return f.GetText();
}

std::string text_of(const char* key) { return class_text(find_class("mmo_export"), key); }

// A 720 × 576 clip of two seconds with sound, its picture and its sound under the project's root.
struct clip_project {
  export_editor x;
  std::string clip;
  editoritem* video = nullptr;
  editoritem* audio = nullptr;
  explicit clip_project(const std::string& dir, double seconds = 2, int w = 720, int h = 576) {
    clip = make_clip(dir + "/clip.avi", w, h, seconds);
    const ticks length = static_cast<ticks>(std::llround(seconds * kSecond));
    video = x.AddClip("dig_video", clip, length);
    audio = x.AddClip("dig_audio", clip, length);
  }
  // The export button after a strip's preview button: the clip's strip, previewed (the file name
  // given is not used).
  void AsPreview() {
    x.page->strip = export_editor::StripOf(video);
    x.page->preview = true;
    x.page->file = "ignored";
  }
};

TEST(Export, EachCodecWritesAFileOutsideToolsReadWithEveryFrameStepAndEverySample) {
  if (!qx7test::have_tool("ffmpeg") || !qx7test::have_tool("ffprobe")) GTEST_SKIP() << "ffmpeg missing";
  const std::string dir = fresh_folder(kSuite, "codecs");
  clip_project p(dir);
  export_editor& x = p.x;
  // The size typed is rounded down to a multiple of 4.
  x.page->width = "721";
  x.page->height = "577";
  const struct {
    const char* codec;
    const char* probe_name;
    const char* tag;
  } cases[] = {{"mjpg", "mjpeg", "MJPG"}, {"iyuv", "rawvideo", "IYUV"}, {"mpng", "png", "MPNG"}, {"mvjp", "", "MVJP"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codec);
    // A bare name goes into the day's export folder, with ".avi" appended.
    x.page->file = std::string("codec_") + c.codec;
    ASSERT_EQ(x.Export(c.codec), K_OK);
    EXPECT_EQ(x.Info(), text_of("done_good"));
    EXPECT_EQ(x.progress()->GetResult(), 0);
    const std::string out = day_folder() + "codec_" + c.codec + ".avi";
    EXPECT_EQ(std::string(export_job()->GetPath()), "");  // the run's fields are emptied at its end
    ASSERT_TRUE(fs::is_regular_file(out)) << out;
    const std::string v = probe(out, "v:0", "codec_name,codec_tag_string,width,height,r_frame_rate,nb_read_frames");
    if (*c.probe_name) {
      EXPECT_NE(v.find(std::string("codec_name=") + c.probe_name + "\n"), std::string::npos) << v;
    }
    EXPECT_NE(v.find(std::string("codec_tag_string=") + c.tag + "\n"), std::string::npos) << v;
    EXPECT_NE(v.find("width=720\nheight=576\n"), std::string::npos) << v;
    EXPECT_NE(v.find("r_frame_rate=25/1\n"), std::string::npos) << v;
    EXPECT_NE(v.find("nb_read_frames=50\n"), std::string::npos) << v;
    const std::string a = probe(out, "a:0", "codec_name,sample_rate,channels,bits_per_sample");
    EXPECT_EQ(a, "codec_name=pcm_s16le\nsample_rate=48000\nchannels=2\nbits_per_sample=16\n");
    EXPECT_EQ(decoded_samples(out, 2), 96000);
    std::string tags;
    qx7test::run_tool({"ffprobe", "-v", "error", "-show_entries", "format_tags", "-of", "default=nw=1", out}, &tags);
    EXPECT_NE(tags.find(std::string("software=") + x.e->GetProductName() + " v0.960"), std::string::npos) << tags;
    EXPECT_NE(tags.find(" v0.960"), std::string::npos) << tags;
    if (*c.probe_name) {
      EXPECT_EQ(decode_errors(out), "");
      // Frame for frame the clip's picture: the frames are in step with the source.
      EXPECT_GT(exstub::video_psnr(out, p.clip), 25.0);
    }
    EXPECT_EQ(temp_files_of(out), 0);
  }
}

TEST(Export, AnAudioOnlyExportEqualsItsSourceSampleForSample) {
  if (!qx7test::have_tool("python3")) GTEST_SKIP() << "python3 missing";
  const std::string dir = fresh_folder(kSuite, "audio_only");
  const std::string source = satest::python_wav(dir + "/source.wav", 48000 + 4800);
  export_editor x;
  x.AddClip("dig_audio", source, kSecond + kSecond / 10);
  x.page->video = false;
  x.page->file = "tone";  // ".wav" appended: no video
  ASSERT_EQ(x.Export(), K_OK);
  ASSERT_EQ(x.Info(), text_of("done_good"));
  const std::string out = day_folder() + "tone.wav";
  ASSERT_TRUE(fs::is_regular_file(out)) << out;
  const std::string compare =
      "import sys, wave\n"
      "a, b = wave.open(sys.argv[1]), wave.open(sys.argv[2])\n"
      "print(a.getnchannels(), a.getsampwidth(), a.getframerate(), a.getnframes(), b.getnframes(),\n"
      "      a.readframes(a.getnframes()) == b.readframes(b.getnframes()))\n";
  std::string said;
  ASSERT_EQ(qx7test::run_tool({"python3", "-c", compare, out, source}, &said), 0);
  EXPECT_EQ(said, "2 2 48000 52800 52800 True\n");
  if (qx7test::have_tool("soxi")) {
    std::string header;
    ASSERT_EQ(qx7test::run_tool({"soxi", "-c", out}, &header), 0);
    std::string more;
    for (const char* flag : {"-r", "-b", "-s"}) {
      ASSERT_EQ(qx7test::run_tool({"soxi", flag, out}, &more), 0);
      header += more;
    }
    EXPECT_EQ(header, "2\n48000\n16\n52800\n");
  }
}

// The sound of a file's first audio stream as 16-bit values, decoded by ffmpeg; empty when it cannot be.
std::string decoded_sound(const std::string& path) {
  std::string raw;
  if (qx7test::run_tool({"ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0", "-f", "s16le", "-"}, &raw) != 0) return "";
  return raw;
}

// The root mean square of 16-bit values.
double rms_of(const std::string& raw) {
  const size_t n = raw.size() / 2;
  double sum = 0;
  for (size_t i = 0; i < n; i++) {
    int16_t v;
    std::memcpy(&v, raw.data() + 2 * i, 2);
    sum += static_cast<double>(v) * v;
  }
  return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

// A clip whose sound has one channel is heard in both channels of the export, a WAV file and an AVI
// file alike: a mono WAV file at 48 and at 22.05 kHz, and the mono sound of an AVI file (read by the
// platform player).
TEST(Export, AMonoClipIsHeardInBothChannels) {
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const std::string dir = fresh_folder(kSuite, "mono");
  const struct {
    const char* name;
    int rate;
  } sources[] = {{"mono48.wav", 48000}, {"mono22.wav", 22050}, {"mono.avi", 48000}};
  for (const auto& s : sources) {
    SCOPED_TRACE(s.name);
    const std::string source = dir + "/" + s.name;
    std::vector<std::string> make = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "sine=frequency=440:sample_rate=" + std::to_string(s.rate) + ":duration=2"};
    if (fs::path(source).extension() == ".avi")
      for (const char* a : {"-f", "lavfi", "-i", "testsrc2=s=64x48:r=25:d=2", "-c:v", "mjpeg"}) make.push_back(a);
    for (const char* a : {"-ac", "1", "-c:a", "pcm_s16le"}) make.push_back(a);
    make.push_back(source);
    ASSERT_EQ(qx7test::run_tool(make), 0);
    export_editor x;
    x.AddClip("dig_audio", source, 2 * kSecond);
    for (const bool video : {false, true}) {
      x.page->video = video;
      x.page->file = fs::path(source).stem().string() + (video ? "_film" : "_sound");
      ASSERT_EQ(x.Export(), K_OK);
      ASSERT_EQ(x.Info(), text_of("done_good"));
      const std::string out = day_folder() + x.page->file + (video ? ".avi" : ".wav");
      const std::string raw = decoded_sound(out);
      ASSERT_EQ(raw.size(), size_t{2 * 48000 * 2 * 2}) << out;
      std::string left, right;
      for (size_t i = 0; i < raw.size(); i += 4) {
        left.append(raw, i, 2);
        right.append(raw, i + 2, 2);
      }
      EXPECT_GT(rms_of(left), 1000.0) << out;
      EXPECT_TRUE(left == right) << out << ": left " << rms_of(left) << ", right " << rms_of(right);
    }
  }
}

// The file opened on the import page as the program opens its argument and, once the page has applied
// it, its selection added to the project at time 0 (as the import button does).
void import_into_project(export_editor& x, const std::string& path) {
  MMImport* import = x.e->GetImportView();
  ASSERT_NE(import, nullptr);
  {
    scopedlock lock(&x.a.g->GuiLock());
    ASSERT_EQ(x.e->LoadProject(path.c_str()), K_OK);  // not a project: the import page opens it
  }
  ASSERT_TRUE(poll_until(
      [&] {
        x.Tick();
        scopedlock lock(&x.a.g->GuiLock());
        return import->IsMediaReady() && import->HasAudio() && !import->IsBusy() &&
               import->AppliedCount() == import->OpenedCount() && import->CurrentVideoDig() != nullptr;
      },
      20ms, 20s));
  scopedlock lock(&x.a.g->GuiLock());
  x.e->SetCurrentTime(0);
  ASSERT_EQ(x.e->AddSelectionToProject(x.a.g), K_OK);
  x.e->GetProjectView()->UpdateAllTiming();  // as the time line's next layout does
}

TEST(Export, AClipImportedWithPictureAndSoundIsHeardOnceAndSeen) {
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const std::string dir = fresh_folder(kSuite, "imported");
  const std::string clip = make_clip(dir + "/clip.avi", 720, 576, 2);  // the mixer's frame size
  export_editor x;
  ASSERT_NO_FATAL_FAILURE(import_into_project(x, clip));
  editoritem* top = x.e->GetProjectView()->GetProjectItem();
  const std::vector<editoritem*> tops = edtest::child_items(top);
  ASSERT_EQ(tops.size(), 1u);
  ASSERT_NE(tops[0]->GetMixer(), nullptr);
  ASSERT_EQ(edtest::child_items(tops[0]).size(), 2u);

  // The mixer exported alone: its sound is the file's, sample for sample, not the sum of its two clips.
  export_editor::settings_guard keep(x.page);
  x.page->strip = export_editor::StripOf(tops[0]);
  x.page->video = false;
  x.page->file = "imported";  // ".wav" appended: no video
  ASSERT_EQ(x.Export(), K_OK);
  ASSERT_EQ(x.Info(), text_of("done_good"));
  const std::string out = day_folder() + "imported.wav";
  ASSERT_TRUE(fs::is_regular_file(out)) << out;
  const std::string source = decoded_sound(clip), sound = decoded_sound(out);
  ASSERT_EQ(source.size(), 2u * 2 * 96000);
  ASSERT_EQ(sound.size(), source.size());
  EXPECT_NEAR(rms_of(sound) / rms_of(source), 1.0, 0.001);
  EXPECT_TRUE(sound == source);

  // The picture is still the clip's.
  x.page->video = true;
  x.page->file = "imported";
  ASSERT_EQ(x.Export("mjpg"), K_OK);
  ASSERT_EQ(x.Info(), text_of("done_good"));
  const std::string movie = day_folder() + "imported.avi";
  ASSERT_TRUE(fs::is_regular_file(movie)) << movie;
  EXPECT_GT(exstub::video_psnr(movie, clip), 25.0);
  EXPECT_TRUE(decoded_sound(movie) == source);

  // The picture is the picture clip's alone: made fully transparent there, it is gone from the mixer
  // (the sound clip draws no copy of it), and the sound stays.
  timevanda* picture = nullptr;
  for (editoritem* child : edtest::child_items(tops[0]))
    if (timevanda* item = child->GetItemObject(); item && item->IsType("dig_video")) picture = item;
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(picture->SetKeyframe(0, "qx7_OutputOpacity", -1), K_OK);
  x.page->file = "imported_hidden";
  ASSERT_EQ(x.Export("mjpg"), K_OK);
  ASSERT_EQ(x.Info(), text_of("done_good"));
  const std::string hidden = day_folder() + "imported_hidden.avi";
  ASSERT_TRUE(fs::is_regular_file(hidden)) << hidden;
  EXPECT_LT(exstub::video_psnr(hidden, clip), 15.0);
  EXPECT_TRUE(decoded_sound(hidden) == source);
}

// A project of many clips of one file as the import page makes them (each a mixer holding the file's
// picture clip and its sound clip, two seconds each, one after the other), opened from its file, with a
// pool that keeps four readers: an export of a second across two of the clips opens the readers of those
// two and no others, and writes their pictures and their sound.
TEST(Export, AnExportOfAProjectOfManyClipsOpensTheReadersOfTheClipsAtItsTimesOnly) {
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  register_classes();
  const std::string dir = fresh_folder(kSuite, "many_clips");
  const std::string clip = make_clip(dir + "/take.avi", 64, 48, 2);
  constexpr int kClips = 200;
  constexpr ticks kClip = 2 * kSecond;
  const std::string project = dir + "/many.qx7";
  {
    std::vector<std::unique_ptr<a_ref>> refs;
    auto made = [&](const char* class_name, ticks mix) -> timevanda* {
      refs.push_back(std::make_unique<a_ref>(A_REF_HERE));
      if (refs.back()->Construct(class_name, "item", 0, A_REF_HERE) != K_OK) return nullptr;
      auto* item = dynamic_cast<timevanda*>(refs.back()->member);
      if (item && (item->SetMemberLong("MixPoint", mix) != K_OK || item->SetMemberLong("ContentLength", kClip) != K_OK))
        return nullptr;
      return item;
    };
    timevanda* root = made("MediaMixer", 0);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->SetMemberLong("ContentLength", kClips * kClip), K_OK);
    for (int i = 0; i < kClips; i++) {
      timevanda* group = made("MediaMixer", i * kClip);
      timevanda* picture = made("dig_video", 0);
      timevanda* sound = made("dig_audio", 0);
      ASSERT_TRUE(group && picture && sound);
      for (timevanda* c : {picture, sound}) ASSERT_EQ(c->SetMemberString("digfilename", clip.c_str()), K_OK);
      ASSERT_EQ(picture->SetMuteAudio(true), K_OK);
      ASSERT_EQ(sound->SetMuteVideo(true), K_OK);
      ASSERT_EQ(sound->SetMuteAudio(false), K_OK);
      auto* children = dynamic_cast<array*>(group->GetMember("TimeChildren"));
      auto* top = dynamic_cast<array*>(root->GetMember("TimeChildren"));
      ASSERT_TRUE(children && top);
      ASSERT_EQ(children->AddObject(picture), K_OK);
      ASSERT_EQ(children->AddObject(sound), K_OK);
      ASSERT_EQ(top->AddObject(group), K_OK);
    }
    ASSERT_EQ(write_project_file(project.c_str(), root), K_OK);
  }
  export_editor x;
  const uint64_t analyses = audio_peek_opens_ended();
  {
    scopedlock lock(&x.a.g->GuiLock());
    ASSERT_EQ(x.e->LoadProject(project.c_str()), K_OK);
  }
  // The file's peaks are made in the background (their reads are not the export's).
  ASSERT_TRUE(poll_until([&] { return audio_peek_opens_ended() > analyses; }, 5ms, 60s));
  export_editor::settings_guard keep(x.page);
  x.page->strip = export_editor::StripOf(x.e->GetProjectView()->GetProjectItem());
  ASSERT_NE(x.page->strip, nullptr);
  x.page->width = "64";
  x.page->height = "48";
  x.page->file = "many_clips";
  x.page->selection_start = kClips / 2 * kClip + kClip - kSecond / 2;
  x.page->selection_end = x.page->selection_start + kSecond;
  {
    // The editor's own picture shows the same time meanwhile.
    scopedlock lock(&x.a.g->GuiLock());
    x.e->SetCurrentTime(x.page->selection_start);
  }
  struct pool_limit {
    int32_t former = set_pooled_reader_limit(4);
    ~pool_limit() { (void)set_pooled_reader_limit(former); }
  } limit;
  const uint64_t opens = pooled_reader_opens();
  ASSERT_EQ(x.Export("iyuv"), K_OK);
  ASSERT_EQ(x.Info(), text_of("done_good"));
  EXPECT_LE(pooled_reader_opens() - opens, 4u);  // two clips' picture and sound
  const std::string movie = day_folder() + "many_clips.avi";
  ASSERT_TRUE(fs::is_regular_file(movie)) << movie;
  EXPECT_EQ(probe(movie, "v:0", "nb_read_frames"), "nb_read_frames=25\n");
  const std::string sound = decoded_sound(movie), source = decoded_sound(clip);
  ASSERT_EQ(sound.size(), 2u * 2 * 48000);
  EXPECT_NEAR(rms_of(sound) / rms_of(source), 1.0, 0.01);
}

// The length of a media file as ffprobe reads it, in microseconds; -1 when it cannot.
int64_t probed_length(const std::string& path) {
  std::string out;
  if (qx7test::run_tool({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path}, &out) != 0)
    return -1;
  return std::llround(std::atof(out.c_str()) * 1e6);
}

// Clips of parts of a second, and one shorter than a second, keep their whole length from the import
// page through the time line's strip to the exported movie.
TEST(Export, AnImportedClipKeepsItsWholeLengthOnItsStripAndInTheMovie) {
  if (!qx7test::have_tool("ffmpeg") || !qx7test::have_tool("ffprobe")) GTEST_SKIP() << "ffmpeg missing";
  const std::string dir = fresh_folder(kSuite, "lengths");
  constexpr ticks kFrame = kSecond / 25;
  for (double seconds : {4.56, 1.5, 0.6}) {
    const std::string name = "length" + std::to_string(std::llround(seconds * 100));
    SCOPED_TRACE(name);
    const ticks length = std::llround(seconds * kSecond);
    const std::string clip = make_clip(dir + "/" + name + ".avi", 320, 240, seconds);
    ASSERT_NEAR(probed_length(clip), length, kFrame);
    export_editor x;
    ASSERT_NO_FATAL_FAILURE(import_into_project(x, clip));
    EXPECT_NEAR(x.e->GetImportView()->Duration(), length, kFrame);
    const std::vector<editoritem*> tops = edtest::child_items(x.e->GetProjectView()->GetProjectItem());
    ASSERT_EQ(tops.size(), 1u);
    const std::vector<editoritem*> clips = edtest::child_items(tops[0]);
    ASSERT_EQ(clips.size(), 2u);
    for (editoritem* c : clips) EXPECT_NEAR(c->GetItemObject()->GetContentLength(), length, kFrame);
    // The mixer's strip shows where it ends: its whole length after its start at 0.
    viewedititem* strip = export_editor::StripOf(tops[0]);
    ASSERT_NE(strip, nullptr);
    {
      scopedlock lock(&x.a.g->GuiLock());
      x.e->Layout(x.a.g);
      strip->Draw(x.a.g);
    }
    ASSERT_NE(strip->GetEndBox(), nullptr);
    EXPECT_NEAR(strip->GetEndBox()->GetTime(), length, kFrame);

    // The mixer exported with picture and sound lasts as long.
    x.page->strip = strip;
    x.page->width = "320";
    x.page->height = "240";
    x.page->file = name;
    ASSERT_EQ(x.Export("mjpg"), K_OK);
    ASSERT_EQ(x.Info(), text_of("done_good"));
    const std::string movie = day_folder() + name + ".avi";
    ASSERT_TRUE(fs::is_regular_file(movie)) << movie;
    EXPECT_NEAR(probed_length(movie), length, kFrame);
    EXPECT_NEAR(decoded_samples(movie, 2), length * 48000 / kSecond, 48000 / 25);
  }
}

TEST(Export, BadSettingsGiveTheirMessageAndWriteNothing) {
  const std::string dir = fresh_folder(kSuite, "refused");
  export_editor x;
  const std::string silent = satest::python_wav(dir + "/s.wav", 4800);
  x.AddClip("dig_audio", silent, kSecond / 10);
  struct refusal {
    std::string* field;
    const char* value;
    const char* key;
  };
  t_export_page* page = x.page;
  const refusal cases[] = {
      {&page->width, "7", "err_badwidth"},        {&page->width, "32001", "err_badwidth"},
      {&page->width, "wide", "err_badwidth"},     {&page->height, "7", "err_badheight"},
      {&page->height, "32001", "err_badheight"},  {&page->fps, "0", "err_badfps"},
      {&page->fps, "-25", "err_badfps"},          {&page->fps, "100.5", "err_badfps"},
      {&page->fps, "fast", "err_badfps"},         {&page->channels, "0", "err_badchans"},
      {&page->channels, "16", "err_badchans"},    {&page->file, "  ", "err_exfile_missing"},
  };
  const std::string target = dir + "/refused.avi";
  for (const refusal& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.value);
    export_editor::settings_guard keep(page);
    page->file = target;
    *c.field = c.value;
    ASSERT_EQ(x.Export(), K_OK);
    EXPECT_EQ(x.Info(), text_of(c.key));
    EXPECT_EQ(x.progress()->GetResult(), 1);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(temp_files_of(target), 0);
  }
  // Nothing to export, no time line, no source: the configuration is invalid.
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    export_editor::settings_guard keep(page);
    page->file = target;
    if (i == 0) page->audio = page->video = false;
    if (i == 1) page->has_timeline = false;
    if (i == 2) page->strip = nullptr;
    ASSERT_EQ(x.Export(), K_OK);
    EXPECT_EQ(x.Info(), text_of("err_bad_config"));
    EXPECT_FALSE(fs::exists(target));
  }
  // A folder that does not exist cannot take the file, and the system says so.
  page->file = dir + "/no/such/folder/out.avi";
  ASSERT_EQ(x.Export(), K_OK);
  EXPECT_EQ(x.Info(), text_of("err_cannotopen") + std::string(" \"") + page->file + "\": no such file or folder");
}

// A project's times are bounded as it loads, but their sums can still pass what 64 bits hold (or the
// sample count of a range would): the export computes its range checked and refuses one it cannot
// hold, writing nothing.
TEST(Export, ARangeBeyondWhatItsSampleCountHoldsIsRefused) {
  const std::string dir = fresh_folder(kSuite, "far");
  const std::string silent = satest::python_wav(dir + "/s.wav", 4800);
  const struct {
    const char* what;
    ticks at, length;
  } cases[] = {
      {"the start plus the length", INT64_MAX - kSecond, 2 * kSecond},
      {"the length times the sample rate", 0, 1000000000000000LL},
  };
  for (const auto& [what, at, length] : cases) {
    SCOPED_TRACE(what);
    export_editor x;
    x.AddClip("dig_audio", silent, kSecond / 10);  // the root's earliest child stays at 0
    editoritem* far = x.AddClip("dig_audio", silent, length, at);
    x.page->strip = export_editor::StripOf(far);
    x.page->video = false;
    x.page->file = dir + "/far.wav";
    ASSERT_EQ(x.Export(), K_OK);
    EXPECT_EQ(x.Info(), text_of("err_badrange"));
    EXPECT_EQ(x.progress()->GetResult(), 1);
    EXPECT_FALSE(fs::exists(x.page->file));
    EXPECT_EQ(temp_files_of(x.page->file), 0);
  }
}

TEST(Export, TheLimitsAreTakenAndTheRateReachesThePreferences) {
  if (!qx7test::have_tool("ffprobe")) GTEST_SKIP() << "ffprobe missing";
  const std::string dir = fresh_folder(kSuite, "limits");
  // Clips of a second or less are stretched when they enter the project: this one is longer, and the
  // export is cut to its first fifth of a second.
  const std::string clip = make_clip(dir + "/clip.avi", 64, 48, 1.2);
  export_editor x;
  x.AddClip("dig_video", clip, 6 * kSecond / 5);
  x.AddClip("dig_audio", clip, 6 * kSecond / 5);
  x.page->selection_end = kSecond / 5;
  const struct {
    const char* w;
    const char* h;
    const char* fps;
    const char* channels;
    const char* size;
  } cases[] = {{"8", "8", "100", "15", "width=8\nheight=8\n"}, {"1001", " 577 ", "12.5", "1", "width=1000\nheight=576\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.w);
    x.page->file = dir + "/limits_" + c.w + ".avi";
    x.page->width = c.w;
    x.page->height = c.h;
    x.page->fps = c.fps;
    x.page->channels = c.channels;
    ASSERT_EQ(x.Export(), K_OK);
    ASSERT_EQ(x.Info(), text_of("done_good"));
    EXPECT_NE(probe(x.page->file, "v:0", "width,height").find(c.size), std::string::npos);
    EXPECT_NE(probe(x.page->file, "a:0", "channels").find(std::string("channels=") + c.channels), std::string::npos);
    // The accepted rate is the page class's "DefaultExportFPS", and it is saved with the class.
    a_class* cls = x.page->GetClass();
    EXPECT_DOUBLE_EQ(default_export_fps(cls), std::atof(c.fps));
    ASSERT_EQ(cls->SaveStaticMember("DefaultExportFPS"), K_OK);
    ASSERT_EQ(store_default_export_fps(cls, 1), K_OK);
    ASSERT_EQ(cls->LoadStaticMember("DefaultExportFPS"), K_OK);
    EXPECT_DOUBLE_EQ(default_export_fps(cls), std::atof(c.fps));
  }
  // A stored rate of 0 is shown as 15, and 15 is stored.
  ASSERT_EQ(store_default_export_fps(x.page->GetClass(), 0), K_OK);
  EXPECT_DOUBLE_EQ(default_export_fps(x.page->GetClass()), 15);
  EXPECT_DOUBLE_EQ(default_export_fps(x.page->GetClass()), 15);
}

TEST(Export, ASelectionInsideTheItemCutsItsRangeAndAnAudioOnlyExportCanStartAtZero) {
  const std::string dir = fresh_folder(kSuite, "range");
  export_editor x;
  const std::string sound = satest::python_wav(dir + "/s.wav", 96000);
  // The root starts with its earliest child: a short one at 0 keeps the clip at 0.5 s.
  x.AddClip("dig_audio", sound, kSecond / 10, 0);
  editoritem* clip = x.AddClip("dig_audio", sound, 2 * kSecond, kSecond / 2);  // 0.5 s to 2.5 s
  x.page->strip = export_editor::StripOf(clip);
  x.page->video = false;
  x.page->file = dir + "/range.wav";
  const struct {
    ticks s0, s1;
    bool from_start;
    ticks start, end;
  } cases[] = {
      {kSecond, 2 * kSecond, false, kSecond, 2 * kSecond},              // inside: the selection
      {0, kSecond, false, kSecond / 2, kSecond},                         // overlapping the start
      {3 * kSecond, 4 * kSecond, false, kSecond / 2, 5 * kSecond / 2},  // outside: unchanged
      {kSecond, kSecond, false, kSecond / 2, 5 * kSecond / 2},          // empty: unchanged
      {0, 0, true, 0, 5 * kSecond / 2},                                 // from the time line's start
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.s0) + ".." + std::to_string(c.s1));
    x.page->selection_start = c.s0;
    x.page->selection_end = c.s1;
    x.page->from_start = c.from_start;
    ASSERT_EQ(x.Export(), K_OK);
    ASSERT_EQ(x.Info(), text_of("done_good"));
    EXPECT_EQ(export_job()->GetRangeStart(), c.start);
    EXPECT_EQ(export_job()->GetRangeEnd(), c.end);
    EXPECT_EQ(export_job()->GetSamplesWritten(), (c.end - c.start) * 48000 / kSecond);
  }
}

TEST(Export, EveryFrameStepGivesAFrameRenderedAtItsSampleOneMicrosecondLate) {
  if (!qx7test::have_tool("ffprobe")) GTEST_SKIP() << "ffprobe missing";
  const std::string dir = fresh_folder(kSuite, "steps");
  const std::string clip = make_clip(dir + "/clip.avi", 64, 48, 2);
  export_editor x;
  x.AddClip("dig_video", clip, 2 * kSecond);
  x.AddClip("dig_audio", clip, 2 * kSecond);
  x.page->width = "64";
  x.page->height = "48";
  const struct {
    const char* fps;
    ticks s0, s1;
    int64_t steps;
    const char* rate;
    int64_t num, den;  // frame k at sample floor(k × 48,000 × den / num)
  } cases[] = {{"25", 0, 2 * kSecond, 50, "25/1", 25, 1},
               {"25", kSecond / 2, kSecond + kSecond / 2, 25, "25/1", 25, 1},
               {"29.97", 0, kSecond, 30, "30000/1001", 30000, 1001}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fps) + " from " + std::to_string(c.s0));
    x.page->fps = c.fps;
    x.page->selection_start = c.s0;
    x.page->selection_end = c.s1;
    x.page->file = dir + "/steps.avi";
    ASSERT_EQ(x.Export(), K_OK);
    ASSERT_EQ(x.Info(), text_of("done_good"));
    mmo_export* job = export_job();
    EXPECT_EQ(job->GetFramesTotal(), c.steps);
    EXPECT_EQ(job->GetFramesWritten(), c.steps);
    const std::vector<ticks>& times = job->GetFrameTimes();
    ASSERT_EQ(static_cast<int64_t>(times.size()), c.steps);
    EXPECT_EQ(times[0], c.s0 + 1);
    for (int64_t k = 0; k < c.steps; k++) {
      const int64_t sample = k * 48000 * c.den / c.num;
      ASSERT_EQ(times[static_cast<size_t>(k)], c.s0 + sample * 1000000 / 48000 + 1) << k;
    }
    const std::string v = probe(x.page->file, "v:0", "r_frame_rate,nb_read_frames");
    EXPECT_EQ(v, std::string("r_frame_rate=") + c.rate + "\nnb_read_frames=" + std::to_string(c.steps) + "\n");
    EXPECT_EQ(decoded_samples(x.page->file, 2), (c.s1 - c.s0) * 48000 / kSecond);
  }
}

TEST(Export, APreviewIsPlanarYuvAtAFifthOfTheSizeAndFifteenFramesASecondAndIsOpened) {
  if (!qx7test::have_tool("ffprobe")) GTEST_SKIP() << "ffprobe missing";
  const std::string dir = fresh_folder(kSuite, "preview");
  edtest::recorded_opener opener("export_preview");
  clip_project p(dir, 1.2, 1920, 1080);
  export_editor& x = p.x;
  p.AsPreview();
  ASSERT_EQ(x.Export(), K_OK);
  ASSERT_EQ(x.Info(), text_of("done_good"));
  kstring where;
  ASSERT_EQ(preview_path(&where), K_OK);
  const std::string out = where.GetText();
  EXPECT_EQ(out, documents() + "vek/preview/qx7_preview.avi");
  const std::string v = probe(out, "v:0", "codec_tag_string,width,height,r_frame_rate,nb_read_frames");
  EXPECT_EQ(v, "codec_tag_string=IYUV\nwidth=240\nheight=132\nr_frame_rate=15/1\nnb_read_frames=18\n");
  EXPECT_EQ(decoded_samples(out, 2), 57600);  // the clip's file has sound, and the preview keeps it
  EXPECT_EQ(decode_errors(out), "");
  // The page shows the preview's choice; the opener got the file.
  EXPECT_EQ(x.page->preview_shown, 1);
  EXPECT_EQ(x.page->width + "x" + x.page->height + "@" + x.page->fps, "240x135@15");
  const std::vector<std::string> opened = opener.Lines(1);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], out);
}

// Without a program to open it, a preview is not "successfully completed" for nothing: the last line
// says that no player was found and where the preview was written.
TEST(Export, APreviewWithoutAPlayerSaysWhereItWasWritten) {
  const std::string dir = fresh_folder(kSuite, "preview_no_player");
  qx7test::env_guard env;
  env.set("QX7_OPENER", (dir + "/no-such-opener").c_str());
  clip_project p(dir, 1.2, 640, 360);
  export_editor& x = p.x;
  p.AsPreview();
  ASSERT_EQ(x.Export(), K_OK);
  kstring where;
  ASSERT_EQ(preview_path(&where), K_OK);
  EXPECT_TRUE(fs::is_regular_file(where.GetText()));
  EXPECT_EQ(x.Info(), text_of("done_noplayer") + " \"" + where.GetText() + "\"");
}

TEST(Export, APngNameSavesTheCurrentFrameAtTheBoxSizeAndWithoutVideoExportsSound) {
  if (!qx7test::have_tool("ffprobe")) GTEST_SKIP() << "ffprobe missing";
  const std::string dir = fresh_folder(kSuite, "still");
  clip_project p(dir, 1.2);
  export_editor& x = p.x;
  x.page->file = "still.png";
  x.page->width = "320";
  x.page->height = "240";
  x.page->now = kSecond / 5;
  const std::string out = day_folder() + "still.png";
  fs::remove(out);
  {
    scopedlock lock(&x.a.g->GuiLock());
    EXPECT_EQ(export_still(x.e, x.page, x.page->GetClass()), K_OK);
  }
  ASSERT_TRUE(fs::is_regular_file(out));
  EXPECT_EQ(probe(out, "v:0", "codec_name,width,height,pix_fmt"), "codec_name=png\nwidth=320\nheight=240\npix_fmt=rgba\n");
  if (qx7test::have_tool("identify")) {
    std::string said;
    ASSERT_EQ(qx7test::run_tool({"identify", "-format", "%m %w %h %z", out}, &said), 0);
    EXPECT_EQ(said, "PNG 320 240 8");
  }
  kstring status;
  ASSERT_EQ(x.e->GetStatusText()->GetText(&status), K_OK);
  EXPECT_EQ(std::string(status.GetText()), out);
  // A size the work image cannot have gives the page's message and writes nothing.
  fs::remove(out);
  x.page->width = "7";
  {
    scopedlock lock(&x.a.g->GuiLock());
    EXPECT_EQ(export_still(x.e, x.page, x.page->GetClass()), K_OK);
  }
  EXPECT_FALSE(fs::exists(out));
  ASSERT_EQ(x.e->GetStatusText()->GetText(&status), K_OK);
  EXPECT_STREQ(status.GetText(), "no imagery available for this track.");
  // Not an image name, or no video: no still; the export of sound gets ".wav" appended.
  x.page->width = "320";
  x.page->file = "still.avi";
  EXPECT_EQ(export_still(x.e, x.page, x.page->GetClass()), K_FAIL);
  x.page->file = "still.png";
  x.page->video = false;
  EXPECT_EQ(export_still(x.e, x.page, x.page->GetClass()), K_FAIL);
  ASSERT_EQ(x.Export(), K_OK);
  EXPECT_EQ(x.Info(), text_of("done_good"));
  EXPECT_TRUE(fs::is_regular_file(day_folder() + "still.png.wav"));
}

// The smallest alpha of a PNG file's pixels, or -1 when it cannot be read.
int smallest_alpha(const std::string& path) {
  fdstream in;
  imagio_png png;
  pixelimage img;
  if (in.OpenRead(path.c_str()) != VX_OK || png.Load(&img, &in) != VX_OK) return -1;
  int least = 255;
  for (int32_t y = 0; y < img.height; y++)
    for (int32_t x = 0; x < img.width; x++) least = std::min<int>(least, static_cast<int>(img.Row(y)[x] >> 24));
  return least;
}

// A still shows the frame as the movie does: a clip is opaque, and so is a second one dissolving over
// it at half its opacity (each layer laid over an opaque one leaves it opaque).
TEST(Export, AStillOfOpaqueLayersIsOpaque) {
  const std::string dir = fresh_folder(kSuite, "opaque_still");
  clip_project p(dir, 1.2, 64, 48);
  export_editor& x = p.x;
  // The project as large as its clips: nothing of it is left uncovered (what is stays transparent).
  ASSERT_EQ(x.e->GetProjectRoot()->SetMemberInt("Width", 64), K_OK);
  ASSERT_EQ(x.e->GetProjectRoot()->SetMemberInt("Height", 48), K_OK);
  x.page->file = "opaque.png";
  x.page->width = "64";
  x.page->height = "48";
  x.page->now = kSecond / 2;
  const std::string out = day_folder() + "opaque.png";
  auto still = [&] {
    fs::remove(out);
    scopedlock lock(&x.a.g->GuiLock());
    EXPECT_EQ(export_still(x.e, x.page, x.page->GetClass()), K_OK);
  };
  still();
  EXPECT_EQ(smallest_alpha(out), 255);
  const std::string second = make_clip(dir + "/second.avi", 64, 48, 1.2);
  editoritem* over = x.AddClip("dig_video", second, static_cast<ticks>(1.2 * kSecond));
  ASSERT_NE(over, nullptr);
  ASSERT_EQ(over->GetItemObject()->SetKeyframe(0, "qx7_OutputOpacity", -0.5), K_OK);
  still();
  EXPECT_EQ(smallest_alpha(out), 255);
}

TEST(Export, ACancelMidExportLeavesAValidShorterFile) {
  if (!qx7test::have_tool("ffprobe")) GTEST_SKIP() << "ffprobe missing";
  const std::string dir = fresh_folder(kSuite, "cancel");
  clip_project p(dir);
  export_editor& x = p.x;
  x.page->file = dir + "/cancelled.avi";
  MMProgress* page = x.progress();
  bool cancelled = false;
  ASSERT_EQ(x.Export("mjpg",
                     [&] {
                       if (!cancelled && page->GetState() == job_channel::kRunning && page->GetBar()->GetProgress() > 0.2) {
                         scopedlock lock(&x.a.g->GuiLock());
                         page->Input(page->GetCancelButton());
                         cancelled = true;
                       }
                     }),
            K_OK);
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(x.Info(), text_of("done_good"));
  EXPECT_EQ(page->GetResult(), 0);
  const int64_t frames = export_job()->GetFramesWritten();
  EXPECT_GT(frames, 0);
  EXPECT_LT(frames, 50);
  EXPECT_EQ(probe(x.page->file, "v:0", "nb_read_frames"), "nb_read_frames=" + std::to_string(frames) + "\n");
  EXPECT_EQ(decoded_samples(x.page->file, 2), export_job()->GetSamplesWritten());
  EXPECT_EQ(decode_errors(x.page->file), "");
  EXPECT_EQ(temp_files_of(x.page->file), 0);
}

// The arrange page shows the run's frames in the time line's place: the first one already while the
// codec is asked for, the last one written at the end. The last report counts the whole, and the status
// line keeps it: frames for a movie, seconds for a sound file.
TEST(Export, TheArrangePageShowsTheFramesAndTheLastReportCountsTheWhole) {
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const std::string dir = fresh_folder(kSuite, "feedback");
  export_editor x;
  // Red for two seconds, then blue for two, each filling the 64 × 48 frame.
  x.AddClip("dig_video", edtest::media_clip(dir + "/red.avi", "red", 2), 2 * kSecond, 0);
  x.AddClip("dig_video", edtest::media_clip(dir + "/blue.avi", "blue", 2), 2 * kSecond, 2 * kSecond);
  {
    scopedlock lock(&x.a.g->GuiLock());
    ASSERT_EQ(x.e->GetProjectRoot()->SetMemberInt("Width", 64), K_OK);
    ASSERT_EQ(x.e->GetProjectRoot()->SetMemberInt("Height", 48), K_OK);
  }
  x.page->width = "64";
  x.page->height = "48";
  auto* arrange = dynamic_cast<mmtratab*>(x.e->GetStripPages());
  ASSERT_NE(arrange, nullptr);
  auto middle = [&] {
    const argb* p = arrange->FramePixels();
    return p ? p[24 * 64 + 32] & 0xFFFFFFu : 0x12345678u;
  };
  auto status = [&] {
    kstring text;
    return x.e->GetStatusText() && x.e->GetStatusText()->GetText(&text) == K_OK ? std::string(text.GetText()) : "";
  };
  const struct {
    bool video;
    const char* file;
    const char* last;
  } cases[] = {{true, "feedback", "F=100/100 T=4.00s/4s C=100.0%"}, {false, "feedback_sound", "4.00s/ 4s  100.0%"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    x.page->video = c.video;
    x.page->file = c.file;
    bool asked = false, shown_while_asked = false;
    argb while_asked = 0;
    ASSERT_EQ(x.Export("iyuv",
                       [&] {
                         if (asked || x.channel().GetState() != job_channel::kPrompting || !x.channel().IsPromptShown())
                           return;
                         asked = true;
                         shown_while_asked = arrange->IsFrameShown();
                         while_asked = middle();
                       }),
              K_OK);
    EXPECT_EQ(x.Info(), text_of("done_good"));
    EXPECT_EQ(status(), c.last);
    if (!c.video) continue;
    ASSERT_TRUE(asked);
    EXPECT_TRUE(shown_while_asked) << "the time line's pane shows nothing while the codec is asked for";
    // The colours come back through the decoder's colour conversion within a few steps.
    auto is = [](argb p, int shift) {
      return ((p >> shift) & 0xFF) > 200 && ((p >> (16 - shift)) & 0xFF) < 40 && ((p >> 8) & 0xFF) < 40;
    };
    EXPECT_TRUE(is(while_asked, 16)) << "not red: " << std::hex << while_asked;
    // The last frame handed over is the last one written: blue.
    EXPECT_TRUE(is(middle(), 0)) << "not blue: " << std::hex << middle();
  }
}

// A failed export leaves the former file as it was and says why.
TEST(Export, AFailedExportLeavesTheFormerFileAsItWas) {
  const std::string dir = fresh_folder(kSuite, "failed");
  clip_project p(dir, 1.2);
  export_editor& x = p.x;
  const std::string target = dir + "/kept.avi";
  ASSERT_TRUE(qx7test::write_file(target, "the former file"));
  x.page->file = target;
  // The file may not grow past 64 KiB: a frame's write fails (the signal that would end the
  // program is ignored for the time of the test).
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto previous = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const kresult r = x.Export("iyuv");
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
  signal(SIGXFSZ, previous);
  ASSERT_EQ(r, K_OK);
  EXPECT_EQ(x.Info(), text_of("done_bad") + std::string(" file too large"));
  EXPECT_EQ(x.progress()->GetResult(), 1);
  std::string kept;
  ASSERT_TRUE(qx7test::read_file(target, &kept));
  EXPECT_EQ(kept, "the former file");
  EXPECT_EQ(temp_files_of(target), 0);

  // A folder where the file should go: the rename fails, the export ends badly, nothing is left.
  const std::string folder = dir + "/a_folder.avi";
  fs::create_directories(folder + "/inside");
  x.page->file = folder;
  ASSERT_EQ(x.Export("mjpg"), K_OK);
  EXPECT_EQ(x.Info(), text_of("done_bad") + std::string(" is a folder"));
  EXPECT_TRUE(fs::is_directory(folder + "/inside"));
  EXPECT_EQ(temp_files_of(folder), 0);
}

// An export sweeps its folder of the temporary files that ended runs of ours left there, and of nothing
// else: a user's files whose names end like a temporary file's stay, old or not, whatever process
// number they seem to carry.
TEST(Export, AnExportSweepsOnlyOurOwnLeftoversFromItsFolder) {
  const std::string dir = fresh_folder(kSuite, "user_temps");
  clip_project p(dir, 1.2);
  export_editor& x = p.x;
  // A folder no write of this run has been in yet: its first write sweeps it.
  const std::string folder = dir + "/films";
  fs::create_directories(folder);
  const std::string ended = "999999999";  // above any process number the system gives
  const std::vector<std::string> users = {"holiday.tmp1.1", "notes.avi.tmp99999.3", "take.tmp2024.12",
                                          "out.avi.tmp" + ended + ".4"};
  const std::string ours = ".qx7-out.avi.tmp" + ended + ".4";
  const time_t long_ago = time(nullptr) - 3600;
  const struct timespec times[2] = {{long_ago, 0}, {long_ago, 0}};
  for (const std::string& name : users) {
    ASSERT_TRUE(qx7test::write_file(folder + "/" + name, "the user's " + name));
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder + "/" + name).c_str(), times, 0), 0);
  }
  ASSERT_TRUE(qx7test::write_file(folder + "/" + ours, "half"));
  x.page->file = folder + "/out.avi";
  ASSERT_EQ(x.Export("iyuv"), K_OK);
  EXPECT_EQ(x.Info(), text_of("done_good"));
  EXPECT_TRUE(fs::is_regular_file(folder + "/out.avi"));
  for (const std::string& name : users) {
    std::string kept;
    EXPECT_TRUE(qx7test::read_file(folder + "/" + name, &kept)) << name;
    EXPECT_EQ(kept, "the user's " + name);
  }
  EXPECT_FALSE(fs::exists(folder + "/" + ours));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names.size(), users.size() + 1) << "the export left a file of its own";
}

TEST(Export, SourceAndSettingsAreRefusedOnlyWhileTheExportRuns) {
  const std::string dir = fresh_folder(kSuite, "busy");
  clip_project p(dir, 1.2);
  export_editor& x = p.x;
  mmo_export* job = export_job();
  ASSERT_NE(job, nullptr);
  // Pending (queued, not taken): the source and settings may change, and queuing again replaces.
  x.page->file = dir + "/busy.avi";
  {
    scopedlock held(&editor_job_lock());  // the worker cannot take the job meanwhile
    ASSERT_EQ(queue_export(x.e, x.page, x.page), K_OK);
    EXPECT_EQ(job->SetSource(export_editor::StripOf(p.video)), K_OK);
    EXPECT_EQ(queue_export(x.e, x.page, x.page), K_OK);
    EXPECT_EQ(x.e->Jobs().GetPending(), job);
  }
  // Running (waiting for its codec): both are refused, and so is queuing it again.
  ASSERT_TRUE(poll_until(
      [&] {
        x.Tick();
        return x.channel().IsPromptShown();
      },
      5ms, 10s));
  EXPECT_TRUE(job->IsRunning());
  EXPECT_EQ(job->SetSource(export_editor::StripOf(p.audio)), K_EXISTS);
  EXPECT_EQ(job->TakeSettings(x.page, "x"), K_EXISTS);
  {
    scopedlock lock(&x.a.g->GuiLock());
    EXPECT_EQ(queue_export(x.e, x.page, x.page), K_EXISTS);
    x.progress()->Input(x.progress()->GetCancelButton());
  }
  ASSERT_TRUE(poll_until(
      [&] {
        x.Tick();
        return !job->IsRunning() && x.page->ended > 0;
      },
      5ms, 10s));
  EXPECT_EQ(x.Info(), text_of("done_bad"));  // no codec chosen
  EXPECT_FALSE(fs::exists(x.page->file));
  EXPECT_EQ(job->GetItem(), nullptr);  // the source is let go of at the end
}

}  // namespace
