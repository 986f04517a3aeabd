// Tests of the audio documents: time and frame arithmetic, the extension tables, WAV documents, the
// 48 kHz sample source, and the background conversion into the data folder's cache.
#include "plugin/vekaudio/document_audio.h"
#include "plugin/vekaudio/vekaudio_module.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "kernel/a_ref.h"
#include "kernel/i_document.h"
#include "kernel/kernel.h"
#include "kernel/knamedlist.h"
#include "kernel/tests/kernel_fixture.h"
#include "plugin/vekaudio/document_mswav.h"
#include "plugin/vekaudio/document_sampstreams.h"
#include "sos/vekpix/media/mmstreamio.h"
#include "sos/vekpix/media/wavio.h"
#include "sos/vekpix/ptrarray.h"
#include "sos/ktext/kpoll.h"
#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;

// Drives the audio document classes through the kernel's class registry and checks their results
// against files with known contents. doc_ref makes sure the module is registered, constructs a
// document by class name and releases it at the end of its scope. Conversion runs in the
// background, so the tests check state, frame count and cache after wait_open, while the return
// code of the open tells a started conversion (K_STARTED) from a reused cache (0). The conversion
// tests share one cache folder inside the kernel's data folder, and two of them delete it first so
// that a cache from an earlier run cannot answer the open.
std::string out_path(const std::string& name) { return qx7test::output_dir("audio_documents") + "/" + name; }

// Registers the module once per process: the static initialiser runs at the first call, and later
// calls test the stored result. The kernel is brought up before the registration. This is a
// separate void function because ASSERT_TRUE returns from the function it stands in, which a
// constructor does not allow; after a failure the caller therefore carries on.
void setup() {
  static const bool done = [] {
    ktest::the_kernel();
    return register_vekaudio_module(nullptr) != nullptr;
  }();
  ASSERT_TRUE(done);
}

// A reference to a new document of the class.
struct doc_ref {
  a_ref ref{A_REF_HERE};
  explicit doc_ref(const char* cls) {
    setup();
    EXPECT_EQ(ref.Construct(cls, "d", 0, A_REF_HERE), 0);
  }
  ~doc_ref() { (void)ref.Release(); }
  template <class T>
  T* as() {
    // The cast is checked at run time, so asking for a class the document does not derive from
    // gives null. A document_audioconvert can be asked for as document_mswav, as the cache path
    // tests do.
    return dynamic_cast<T*>(ref.member);
  }
};

// A WAV file of a stereo ramp at the rate: channel c of frame i holds (i + c * 7) in the high half.
void write_wav(const std::string& path, int rate, int frames) {
  wavio w;
  ASSERT_EQ(w.Create(path.c_str(), 2, rate, 16, 0, 0, 0), 0);
  sample_frame f{};
  for (int i = 0; i < frames; ++i) {
    // The sum is cut to 16 bits and shifted as unsigned, so large values never shift a negative
    // number. Channel 1 of frame 300 holds 307 << 16. From frame 32,768 on, channel 0 reads back
    // as negative, and a reader has to mask the shifted value with 0xFFFF to get the index again.
    for (int c = 0; c < 2; ++c) f.value[c] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(i + c * 7)) << 16);
    ASSERT_EQ(w.WriteSampleFrame(f.value), 0);
  }
  ASSERT_EQ(w.Close(), 0);
}

// Waits until a background open has ended.
bool wait_open(document_audio* d) {
  // Looks every 10 ms and gives up after 30 s, so a stuck conversion fails the test instead of
  // hanging it.
  return poll_until([d] { return !d->BackgroundRunning(); }, std::chrono::milliseconds(10), std::chrono::seconds(30));
}

std::string cache_folder() {
  return std::string(get_kernel()->DataFolder()) + "cache/audio";
}

// Covers the base class first, which has no file format of its own and refuses to open or create,
// then a WAV document through load, sample source, close and writing.
TEST(AudioDocuments, TimeAndFrameArithmetic) {
  doc_ref plain("document_audio");
  document_audio* d = plain.as<document_audio>();
  EXPECT_EQ(d->FrameToTime(96000), 2000000);  // rate 0 counts as 48,000
  EXPECT_EQ(d->TimeToFrame(1500000), 0);
  EXPECT_EQ(d->OpenAudioFile("x"), 1);
  EXPECT_EQ(d->Create("x", 2, 48000, 16), 1);
  EXPECT_EQ(d->GetSampleFrame(3), nullptr);

  const std::string path = out_path("ramp44.wav");
  write_wav(path, 44100, 44100);
  doc_ref wav("document_mswav");
  document_mswav* w = wav.as<document_mswav>();
  ASSERT_EQ(w->Load(path.c_str()), 0);
  EXPECT_EQ(w->GetState(), DOCAUDIO_READING);
  EXPECT_EQ(w->GetOpenComplete(), 1.0);
  EXPECT_EQ(w->SampleRate(), 44100);
  // 1.5 s * 44,100 = 66,150, which lies past the file's 44,100 frames: the conversion is plain
  // arithmetic and is not limited to the frame count.
  EXPECT_EQ(w->TimeToFrame(1500000), 66150);
  EXPECT_EQ(w->FrameToTime(44100), 1000000);
  EXPECT_EQ(w->FrameCount(), 44100);
  int32_t* f = w->GetSampleFrame(300);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f[1] >> 16, 307);

  // The sample source gives 48,000 frames per second of document time, the frame at or before each
  // instant, and its own (zeroed) frame after the end.
  w->source.Rewind();
  EXPECT_EQ(w->source.ChannelCount(), 2);
  int repeats = 0, last = -1;
  for (int n = 0; n < 48000; ++n) {
    int32_t* s = w->source.NextSampleFrame();
    ASSERT_NE(s, nullptr);
    const int index = (s[0] >> 16) & 0xFFFF;  // the ramp passes 32,767
    const int64_t instant = static_cast<int64_t>(n) * 1000000 / 48000;  // whole microseconds
    // The expected index must round in the same two steps as the source, first to whole
    // microseconds, then to a frame. At n = 160 the instant is 3,333 us and 3,333 * 44,100 /
    // 1,000,000 gives frame 146, while a direct 160 * 44,100 / 48,000 would give 147.
    ASSERT_EQ(index, static_cast<int>(instant * 44100 / 1000000)) << n;
    ASSERT_GE(index, last);
    if (index == last) ++repeats;
    last = index;
  }
  // 48,000 calls share at most 44,100 different frames, so at least 3,900 calls must return the
  // same frame as the call before.
  EXPECT_GE(repeats, 48000 - 44100);
  w->source.current_sample.value[0] = 0;
  // The 48,001st call stands at 1,000,000 us, which is frame 44,100, one past the last. The source
  // still returns a frame there, not null, so the result can be indexed directly.
  EXPECT_EQ(w->source.NextSampleFrame()[0], 0);
  ASSERT_EQ(w->Close(), 0);
  EXPECT_EQ(w->source.ChannelCount(), 0);

  // Writing through the WAV module.
  const std::string written = out_path("written.wav");
  ASSERT_EQ(w->Create(written.c_str(), 2, 48000, 16), 0);
  EXPECT_EQ(w->GetState(), DOCAUDIO_WRITING);
  for (int i = 0; i < 480; ++i) ASSERT_EQ(w->WriteSampleFrame(), 0);
  ASSERT_EQ(w->Close(), 0);
  // 24 bits are refused with 1. The file written just before must survive the refusal, which the
  // Load and the count of 480 below confirm.
  EXPECT_EQ(w->Create(written.c_str(), 2, 48000, 24), 1);
  ASSERT_EQ(w->Load(written.c_str()), 0);
  EXPECT_EQ(w->FrameCount(), 480);
}

TEST(AudioDocuments, ExtensionTables) {
  setup();
  // Result 9 marks a call that cannot be entered: here neither reading nor writing is asked for,
  // then the class name is empty, then the extension is empty.
  EXPECT_EQ(register_audio_extension("document_mswav", ".x", false, false), 9);
  EXPECT_EQ(register_audio_extension("", ".x", true, false), 9);
  EXPECT_EQ(register_audio_extension("document_mswav", "", true, true), 9);
  kstring cls;
  EXPECT_EQ(audio_read_extensions()->Get(".vekwave", &cls), 0);
  EXPECT_STREQ(cls.GetText(), "document_sampstreams");
  EXPECT_EQ(audio_write_extensions()->Get(".vekwave", &cls), 0);
  EXPECT_EQ(audio_read_extensions()->Get(".wav", &cls), 0);
  EXPECT_STREQ(cls.GetText(), "document_mswav");
  // WAV is entered for reading alone, although document_mswav can write when Create is called on
  // it directly.
  EXPECT_NE(audio_write_extensions()->Get(".wav", &cls), 0);

  // WAV in any case stays with the WAV document; the rest go to the conversion.
  EXPECT_EQ(register_convertible_extensions(" .zzq\t.WAV .Wav\n.zzr "), 2);
  // The count of 2 stands for .zzq and .zzr: spaces, tabs and line ends all separate names, and
  // both spellings of WAV are passed over. The lookup compares case exactly, so .WAV is not found
  // (7) while .wav still leads to the WAV document.
  EXPECT_EQ(find_document_class_by_extension(".zzq", &cls), 0);
  EXPECT_STREQ(cls.GetText(), "document_audioconvert");
  EXPECT_EQ(find_document_class_by_extension(".WAV", &cls), 7);
  EXPECT_EQ(find_document_class_by_extension(".wav", &cls), 0);
  EXPECT_STREQ(cls.GetText(), "document_mswav");
  EXPECT_EQ(audio_read_extensions()->Get(".zzr", &cls), 0);
  EXPECT_STREQ(cls.GetText(), "document_audioconvert");

  // Every media read extension other than WAV opens as a converted document.
  dynstring list;
  ASSERT_EQ(append_media_read_extensions(&list), 0);
  const std::string text = list.GetText();
  // Cuts the list at single spaces. An empty piece, from a doubled or trailing space, is skipped
  // below, and after the last name at lies past the size, which ends the loop.
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string ext = text.substr(at, end - at);
    at = end + 1;
    if (ext.empty() || ext == ".wav") continue;
    EXPECT_EQ(find_document_class_by_extension(ext.c_str(), &cls), 0) << ext;
    EXPECT_STREQ(cls.GetText(), "document_audioconvert") << ext;
  }
}

TEST(AudioDocuments, OpenByExtensionAndMimeType) {
  setup();
  const std::string wav = out_path("open.wav");
  write_wav(wav, 48000, 100);
  const std::string own = out_path("open.vekaudio");
  {
    // The inner scope closes and releases the writer before the file is opened again through the
    // extension table. Ten mono 8-bit frames are enough, as the rows ask just for a frame count
    // above 0.
    doc_ref s("document_sampstreams");
    ASSERT_EQ(s.as<document_sampstreams>()->Create(own.c_str(), 1, 8000, 8), 0);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(s.as<document_sampstreams>()->WriteSampleFrame(), 0);
    ASSERT_EQ(s.as<document_sampstreams>()->Close(), 0);
  }
  struct row {
    std::string path;
    const char* cls;
    const char* mime;
  };
  const row rows[] = {
      {wav, "document_mswav", "audio/ms-wave"},
      {own, "document_sampstreams", "application/octet-stream"},
  };
  for (const row& r : rows) {
    a_ref ref(A_REF_HERE);
    // open_document picks the class by extension and constructs the document; reading the file is
    // the separate Load below. The MIME type is asked for in between, so it has to come from the
    // class and not from loaded contents.
    object* d = open_document(&ref, r.path.c_str());
    ASSERT_NE(d, nullptr) << r.path;
    EXPECT_STREQ(d->GetClass()->GetName(), r.cls);
    a_ref type("string", "t", 0, A_REF_HERE);
    ASSERT_EQ(dynamic_cast<document*>(d)->GetMimeType(type.member), 0);
    EXPECT_STREQ(type.member->GetText(), r.mime);
    EXPECT_EQ(dynamic_cast<document*>(d)->Load(r.path.c_str()), 0) << r.path;
    EXPECT_GT(dynamic_cast<document_audio*>(d)->FrameCount(), 0);
    (void)type.Release();
    (void)ref.Release();
  }
  doc_ref conv("document_audioconvert");
  a_ref type("string", "t", 0, A_REF_HERE);
  ASSERT_EQ(conv.as<document_audio>()->GetMimeType(type.member), 0);
  EXPECT_STREQ(type.member->GetText(), "application/audioconvert");
  (void)type.Release();
}

// Converts source through a converted document: 27 and a background open, or 0 from a fresh cache.
int open_converted(doc_ref& d, const std::string& source) {
  auto* c = d.as<document_audioconvert>();
  const int rc = c->OpenAudioFile(source.c_str());
  // The return code is taken before the wait because it belongs to the call itself. When a fresh
  // cache was used nothing runs in the background, and the wait ends at its first look.
  EXPECT_TRUE(wait_open(c));
  return rc;
}

// Checks the cache of source without going through the document that made it: a new document
// supplies the path, and a plain wavio reads the file. Call it once the conversion has ended.
void expect_cached_wav(const std::string& source, int rate, int channels, int frames) {
  doc_ref d("document_audioconvert");
  kstring cache;
  ASSERT_EQ(d.as<document_mswav>()->GetCachePath(source.c_str(), &cache), 0);
  const std::string path = cache.GetText();
  // rfind with start position 0 can match at the very beginning only, so this is a test that the
  // path starts with the cache folder.
  EXPECT_EQ(path.rfind(cache_folder(), 0), 0u) << path;
  EXPECT_FALSE(fs::exists(source + ".wav")) << "a cache beside the user's file";
  ASSERT_TRUE(fs::exists(path)) << path;
  wavio w;
  ASSERT_EQ(w.OpenAudio(path.c_str()), 0);
  EXPECT_EQ(w.AudioSampleRate(), rate);
  EXPECT_EQ(w.AudioChannels(), channels);
  EXPECT_EQ(w.bits, 16);
  EXPECT_EQ(w.FrameCount(), frames);
}

TEST(AudioDocuments, ConvertedFileIsCachedInTheDataFolderAndReused) {
  setup();
  // A WAV file under another extension's document: the conversion reads it through the registry.
  const std::string source = out_path("convert_me.wav");
  write_wav(source, 44100, 22050);
  // With the folder gone the first open has no cache to find and must start a conversion.
  fs::remove_all(cache_folder());
  // A cache is fresh when it is stamped later than its source: the file system stamps times by its
  // clock's tick, so each write below lies a few ticks after the one before.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  {
    doc_ref d("document_audioconvert");
    auto* c = d.as<document_audioconvert>();
    EXPECT_EQ(open_converted(d, source), K_STARTED);
    EXPECT_EQ(c->GetState(), DOCAUDIO_READING);
    EXPECT_EQ(c->GetOpenComplete(), 1.0);
    EXPECT_EQ(c->SampleRate(), 44100);
    EXPECT_EQ(c->FrameCount(), 22050);
    int32_t* f = c->GetSampleFrame(22049);
    ASSERT_NE(f, nullptr);
    // The last frame is compared, channel 1 holding 22,049 + 7 = 22,056, so a conversion that lost
    // or shifted frames on the way would show here.
    EXPECT_EQ(f[1] >> 16, 22049 + 7);
    EXPECT_EQ(c->source_rate, 44100);
    // 22,050 frames at 44,100 per second last half a second, given in microseconds.
    EXPECT_EQ(c->OutputDuration(), 500000);
  }
  expect_cached_wav(source, 44100, 2, 22050);
  // Conversion must leave no temporary file behind once it has ended; the whole folder is searched
  // because the temporary name is not known here.
  for (const auto& e : fs::directory_iterator(cache_folder()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();

  // A second document finds the fresh cache at once.
  {
    doc_ref d("document_audioconvert");
    // The result 0 means the document is already open when the call returns, so no wait is needed
    // before its state is checked.
    EXPECT_EQ(d.as<document_audioconvert>()->OpenAudioFile(source.c_str()), 0);
    EXPECT_EQ(d.as<document_audioconvert>()->GetState(), DOCAUDIO_READING);
    EXPECT_FALSE(d.as<document_audioconvert>()->BackgroundRunning());
  }
  // A source newer than its cache is converted again.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // The new source is shorter, 4,410 frames instead of 22,050, so the frame count shows whether
  // the old cache was used by mistake.
  write_wav(source, 44100, 4410);
  {
    doc_ref d("document_audioconvert");
    EXPECT_EQ(open_converted(d, source), K_STARTED);
    EXPECT_EQ(d.as<document_audioconvert>()->FrameCount(), 4410);
  }
  expect_cached_wav(source, 44100, 2, 4410);
}

TEST(AudioDocuments, OggBecomesACachedWavInTheDataFolder) {
  setup();
  ownedarray owner;
  if (create_media_reader(&owner, "probe.ogg", nullptr) == nullptr) GTEST_SKIP() << "no Ogg reader registered";
  if (!qx7test::have_tool("sox")) GTEST_SKIP() << "sox not installed";
  const std::string song = out_path("song.ogg");
  std::string out, err;
  // With -n sox takes no input file, and synth 1 sine 440 makes one second of tone, hence about
  // 44,100 frames below.
  ASSERT_EQ(qx7test::run_tool({"sox", "-n", "-r", "44100", "-c", "2", song, "synth", "1", "sine", "440"}, &out, &err), 0)
      << err;
  fs::remove_all(cache_folder());
  int64_t frames = 0;
  {
    a_ref ref(A_REF_HERE);
    object* d = open_document(&ref, song.c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->GetClass()->GetName(), "document_audioconvert");
    auto* c = dynamic_cast<document_audioconvert*>(d);
    EXPECT_EQ(c->Load(song.c_str()), K_STARTED);
    ASSERT_TRUE(wait_open(c));
    EXPECT_EQ(c->GetOpenComplete(), 1.0);
    EXPECT_EQ(c->GetState(), DOCAUDIO_READING);
    EXPECT_EQ(c->SampleRate(), 44100);
    EXPECT_EQ(c->ChannelCount(), 2);
    frames = c->FrameCount();
    // A compressed file need not decode to exactly 44,100 frames, so a margin of 2,048 is allowed.
    // The count found here is kept and must then match the cache and the second open exactly.
    EXPECT_NEAR(static_cast<double>(frames), 44100.0, 2048.0);
    (void)ref.Release();
  }
  expect_cached_wav(song, 44100, 2, static_cast<int>(frames));
  // The cache is what soxi reads: 16-bit samples at the source's rate and channel count.
  doc_ref probe("document_audioconvert");
  kstring cache;
  ASSERT_EQ(probe.as<document_mswav>()->GetCachePath(song.c_str(), &cache), 0);
  ASSERT_EQ(qx7test::run_tool({"soxi", "-r", cache.GetText()}, &out, &err), 0) << err;
  EXPECT_EQ(std::stoi(out), 44100);
  ASSERT_EQ(qx7test::run_tool({"soxi", "-b", cache.GetText()}, &out, &err), 0) << err;
  EXPECT_EQ(std::stoi(out), 16);
  // A second open reuses the cache at once.
  a_ref again(A_REF_HERE);
  auto* c = dynamic_cast<document_audioconvert*>(open_document(&again, song.c_str()));
  // The cast of a null document is null too, so this one check covers both a failed open and a
  // wrong class.
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Load(song.c_str()), 0);
  EXPECT_EQ(c->FrameCount(), frames);
  (void)again.Release();
}

TEST(AudioDocuments, FailedConversionLeavesNoCacheAndTouchesNoUserFile) {
  setup();
  const std::string source = out_path("broken.wav");
  qx7test::write_file(source, "RIFF this is not a wave file at all");
  // A file of the user's beside the source, named as the old cache was.
  qx7test::write_file(source + ".wav", "mine");
  doc_ref d("document_audioconvert");
  auto* c = d.as<document_audioconvert>();
  // The open still reports K_STARTED, because the bad contents are met during the background work.
  // The failure shows afterwards, as a closed state and a completion of 0.
  EXPECT_EQ(open_converted(d, source), K_STARTED);
  EXPECT_EQ(c->GetState(), DOCAUDIO_CLOSED);
  EXPECT_EQ(c->GetOpenComplete(), 0.0);
  kstring cache;
  ASSERT_EQ(c->GetCachePath(source.c_str(), &cache), 0);
  EXPECT_FALSE(fs::exists(cache.GetText()));
  std::string mine;
  ASSERT_TRUE(qx7test::read_file(source + ".wav", &mine));
  EXPECT_EQ(mine, "mine");

  // A missing source and an empty path are refused by the call itself with 9, unlike the broken
  // file above, which gets as far as a conversion.
  EXPECT_EQ(c->OpenAudioFile(out_path("missing.ogg").c_str()), 9);
  EXPECT_EQ(c->OpenInBackground(""), 9);
}

TEST(AudioDocuments, CachesOfSameNamedFilesAreApart) {
  setup();
  doc_ref d("document_audioconvert");
  kstring a, b;
  fs::create_directories(out_path("one"));
  fs::create_directories(out_path("two"));
  qx7test::write_file(out_path("one/song.ogg"), "x");
  qx7test::write_file(out_path("two/song.ogg"), "y");
  ASSERT_EQ(d.as<document_mswav>()->GetCachePath(out_path("one/song.ogg").c_str(), &a), 0);
  ASSERT_EQ(d.as<document_mswav>()->GetCachePath(out_path("two/song.ogg").c_str(), &b), 0);
  // The two sources differ in their folder alone, so the folder must influence the cache name. The
  // name still contains the source's file name followed by a dot, which keeps a cache
  // recognisable.
  EXPECT_STRNE(a.GetText(), b.GetText());
  EXPECT_NE(std::string(a.GetText()).find("song.ogg."), std::string::npos);
}

}  // namespace
