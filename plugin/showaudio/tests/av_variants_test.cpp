// The audio view variants: registration, the child-hosting pattern (the about box without its member
// answers 1), the events view, and the video view: the frame fitted and centred over the waveform as
// ffmpeg decodes it, the progress display of an audio-only file, one remembered position for all views.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/i_array.h"
#include "kernel/kitem.h"
#include "kernel/knamedlist.h"
#include "kernel/knamedvalue.h"
#include "plugin/document_dig/tests/dig_fixture.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/grafix/views/i_folderview.h"
#include "plugin/showaudio/i_av_variants.h"
#include "plugin/showaudio/i_document_audiopeek.h"
#include "plugin/showaudio/showaudio_module.h"
#include "plugin/showaudio/tests/scripted_player.h"
#include "plugin/showaudio/tests/square_wav.h"
#include "plugin/vekaudio/document_audio.h"
#include "plugin/vekaudio/vekaudio_module.h"
#include "sos/vekpix/media/mmstreamio.h"
#include "sos/vekpix/media/wavio.h"
#include "sos/vekpix/ptrarray.h"
#include "tests/support/testsupport.h"

namespace {

using showaudio_test::scripted_player;

// Runs the registrations once and keeps the outcome, leaving at the first that fails. The
// assertion returns only from this function, so each test still checks the view it creates.
void setup() {
  static bool done = [] {
    gtest_testgui::register_classes();
    if (register_vekaudio_module(nullptr) == nullptr) return false;  // the audio read table
    if (register_document_dig_classes() == nullptr || showaudio_module_init(nullptr) == nullptr) return false;
    // The variants are registered here only when the module's own start has not already done so,
    // which avoids registering the same class names twice.
    return find_class("av_video") != nullptr || register_av_variant_classes() == K_OK;
  }();
  ASSERT_TRUE(done);
}

const char* const kVariants[] = {"av_events",      "av_export", "av_kelvano", "av_openfile",
                                 "av_picturedigs", "av_vekout", "av_video"};

TEST(AudioViewVariants, RegisteredFromTheWaveformView) {
  setup();
  for (const char* name : kVariants) {
    a_class* c = find_class(name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_TRUE(c->DerivesFrom("audiovisualization")) << name;
  }
  // These two variants declare a member of their own on top of what they inherit, so the
  // declaration is checked as well as the base class.
  EXPECT_NE(find_class("av_vekout")->FindDeclaration("VEKout", true), nullptr);
  EXPECT_NE(find_class("av_picturedigs")->FindDeclaration("DigMap", true), nullptr);
}

// A screen with one variant over all of it.
struct variant_screen {
  gtest_testgui::tscreen s{320, 200};
  gadget* v = nullptr;
  // Attaching happens inside CreateChild, before the size is set, so a test that needs placed
  // children calls Layout itself. EXPECT is used because gtest's fatal assertions cannot return
  // from a constructor; v may stay null.
  explicit variant_screen(const char* cls) {
    setup();
    v = s.root->CreateChild(s.g, cls, "view");  // attached on creation
    EXPECT_NE(v, nullptr) << cls;
    if (v == nullptr) return;
    (void)v->SetSize(320, 200);
    (void)v->MoveTo(0, 0);
  }
  // A view without a child array counts as having no children.
  int32_t children() { return v->ChildrenArray() ? v->ChildrenArray()->Elements().GetCount() : 0; }
};

TEST(AudioViewVariants, EventsViewIsThePlainBackground) {
  variant_screen vs("av_events");
  ASSERT_NE(vs.v, nullptr);
  EXPECT_EQ(vs.children(), 0);  // none of the waveform view's children
  // A child put in by hand must be gone after the next OnAttach, which shows that attaching clears
  // the children and does not merely add none.
  ASSERT_NE(vs.s.add(vs.v, "stray", 0, 0, 10, 10), nullptr);
  EXPECT_EQ(vs.v->OnAttach(vs.s.g), 0);
  EXPECT_EQ(vs.children(), 0);
  argb bg = 0xFF123456;
  ASSERT_EQ(vs.v->SetBackgroundColor(bg), 0);
  EXPECT_EQ(vs.v->Layout(vs.s.g), 0);
  EXPECT_EQ(vs.v->Draw(vs.s.g), 0);
  // The middle pixel of the 320 × 200 screen.
  const argb got = vs.s.g->GetImage()->Row(100)[160];
  // Compares blue, green and red in turn, each within 2 of the set colour; alpha is left out.
  for (int shift : {0, 8, 16}) EXPECT_NEAR(int(got >> shift & 255), int(bg >> shift & 255), 2) << shift;
  guievent_record tick = gtest_testgui::ev(GE_TICK, 0, 0);
  EXPECT_EQ(vs.v->OnTick(vs.s.g, &tick), 0);
}

TEST(AudioViewVariants, AboutBoxViewHostsItsMemberOrAnswers1) {
  {
    // The inner block ends the first screen before the second is made, so the two cases do not
    // share a view.
    variant_screen vs("av_vekout");
    auto* v = dynamic_cast<av_vekout*>(vs.v);
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->Child(), nullptr);
    EXPECT_TRUE(v->Child()->IsType("vekout"));
    // The hosted child is the member object itself, not a second one made for display.
    EXPECT_EQ(v->Child(), v->GetMember("VEKout"));
    EXPECT_EQ(vs.children(), 1);
    EXPECT_EQ(v->Layout(vs.s.g), 0);
    EXPECT_EQ(gtest_testgui::placed(v->Child()), "0,0,320,200");
  }
  variant_screen vs("av_vekout");
  auto* v = dynamic_cast<av_vekout*>(vs.v);
  ASSERT_NE(v, nullptr);
  // Emptying the member and attaching again reaches the case where there is nothing to host. The
  // old child must be dropped too, and Draw and Layout then answer 1 instead of using it.
  a_ref* member = v->FindMember("VEKout");
  ASSERT_NE(member, nullptr);
  (void)member->Release();
  EXPECT_EQ(v->OnAttach(vs.s.g), 1);
  EXPECT_EQ(v->Child(), nullptr);
  EXPECT_EQ(vs.children(), 0);
  EXPECT_EQ(v->Draw(vs.s.g), 1);
  EXPECT_EQ(v->Layout(vs.s.g), 1);
}


TEST(AudioViewVariants, FileChooserListsTheReadableAudioFiles) {
  variant_screen vs("av_openfile");
  auto* v = dynamic_cast<av_openfile*>(vs.v);
  ASSERT_NE(v, nullptr);
  auto* files = dynamic_cast<folderview*>(v->Child());
  ASSERT_NE(files, nullptr);
  EXPECT_STREQ(files->GetText(), "folderview");
  EXPECT_EQ(v->Layout(vs.s.g), 0);
  // The list fills the whole view, as the about box does in its own.
  EXPECT_EQ(gtest_testgui::placed(files), "0,0,320,200");
  // Each readable extension once, however often the table names it and however often the view attaches.
  EXPECT_EQ(v->OnAttach(vs.s.g), 0);
  // Both sides are gathered as lower-case sets, so the order and case of the extensions do not
  // matter. The set also folds repeats in the table into one entry.
  std::set<std::string> table, filters;
  knamedlist* readable = audio_read_extensions();
  for (int32_t i = 0; i < readable->GetCount(); ++i) {
    std::string e = readable->At(i)->GetName()->GetText();
    for (char& ch : e) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    table.insert(e);
  }
  for (kstring* f : kitems<kstring>(files->Filters())) {
    std::string e = f->GetText();
    for (char& ch : e) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // insert reports false for a value already there, which catches a repeated filter that the set
    // comparison below would hide.
    EXPECT_TRUE(filters.insert(e).second) << e << " twice";
  }
  // Two empty sets would compare equal, so the table must hold something for the next check to
  // mean anything.
  EXPECT_FALSE(table.empty());
  EXPECT_EQ(filters, table);
  // A fixture folder: the sound files pass, in any case, the rest does not.
  const std::string dir = digtest::folder("av_openfile", "list");
  // The last two are near misses: "wav" has no dot and so no extension, and "song.wav.txt" has wav
  // in the middle but ends in txt.
  const std::vector<std::string> names = {"tone.wav", "LOUD.WAV", "take.vekwave", "notes.txt", "cover.xyz",
                                          "wav", "song.wav.txt"};
  std::vector<std::string> shown;
  for (const std::string& n : names) {
    ASSERT_TRUE(qx7test::write_file(dir + "/" + n, "x"));
    // Only the bare name is passed, and every file holds just "x", so the choice rests on the name
    // and not on the content.
    if (files->PassesFilter(n.c_str())) shown.push_back(n);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"tone.wav", "LOUD.WAV", "take.vekwave"}));
}

// ---- av_video -----------------------------------------------------------------------------------------

// A video view of the screen bound to a scripted player of the square-wave file, whose peaks are analysed
// (or, with analysed false, only opened: the analysis is under way).
struct video_screen {
  gtest_testgui::tscreen s{320, 200};
  scripted_player player;
  a_ref peek_ref{A_REF_HERE};
  wavio reader;
  std::vector<av_video*> views;
  std::string dir, wav;
  // All count views are bound to the same player, which is what lets a test watch them share
  // state. With analysed false only OpenSource is called, so the peaks stay unfinished until a
  // test calls OpenPeaks.
  explicit video_screen(const std::string& test, bool analysed = true, int count = 1) {
    setup();
    dir = digtest::folder("av_video", test);
    wav = showaudio_test::write_square(dir + "/square.wav");
    EXPECT_EQ(peek_ref.Construct("document_audiopeek", "AudioPeek", 0, A_REF_HERE), 0);
    auto* doc = dynamic_cast<document_audiopeek*>(peek_ref.member);
    std::atomic<bool> abort{false};
    if (analysed)
      EXPECT_EQ(doc->OpenPeaks(wav.c_str(), &abort), 0);
    else
      EXPECT_NE(doc->OpenSource(wav.c_str()), nullptr);
    EXPECT_EQ(reader.OpenAudio(wav.c_str()), 0);
    player.duration = player.sel_end = reader.Duration();
    player.reader = &reader;
    player.peek = doc;
    for (int i = 0; i < count; ++i) {
      // The number makes each child's name distinct: video0, video1.
      auto* v = dynamic_cast<av_video*>(s.root->CreateChild(s.g, "av_video", ("video" + std::to_string(i)).c_str()));
      EXPECT_NE(v, nullptr);
      if (v == nullptr) return;
      (void)v->SetSize(320, 200);
      (void)v->MoveTo(0, 0);
      v->Bind(&player, wav.c_str());
      EXPECT_EQ(v->Layout(s.g), 0);
      player.views.push_back(v);
      views.push_back(v);
    }
  }
  // Null when creation failed, so tests assert the result before using it.
  av_video* v() { return views.empty() ? nullptr : views[0]; }
};

TEST(AudioViewVariants, VideoViewShowsTheFrameFittedAndCentredAsFfmpegDecodesIt) {
  // The clip and the reference picture both come from ffmpeg, so without it there is nothing to
  // compare with.
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  video_screen vs("frame");
  av_video* v = vs.v();
  ASSERT_NE(v, nullptr);
  const std::string avi = vs.dir + "/clip.avi";
  std::string err;
  ASSERT_EQ(qx7test::run_tool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                               "testsrc=size=640x360:rate=10:duration=2", "-f", "lavfi", "-i",
                               "sine=frequency=440:sample_rate=48000:duration=2", "-c:v", "mjpeg", "-q:v", "2",
                               "-pix_fmt", "yuvj420p", "-c:a", "pcm_s16le", avi},
                              nullptr, &err),
            0)
      << err;
  ownedarray owner;
  mmstreamio* video = create_media_reader(&owner, avi.c_str(), nullptr);
  ASSERT_NE(video, nullptr);
  ASSERT_EQ(video->OpenVideo(avi.c_str()), 0);
  // From here the player offers a video reader, and Draw has a frame to lay over the waveform.
  vs.player.video = video;
  vs.player.position = 1050000;  // within frame 10 at 10 frames per second

  EXPECT_EQ(v->Draw(vs.s.g), 0);
  EXPECT_EQ(v->WaveformDraws(), 1);
  // 640 x 360 fitted into 320 x 200: 320 x 180, centred 10 rows down.
  std::string ref;
  ASSERT_EQ(qx7test::run_tool({"ffmpeg", "-nostdin", "-v", "error", "-i", avi, "-vf", "select=eq(n\\,10),scale=320:180",
                               "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
                              &ref, &err),
            0)
      << err;
  // Three bytes a pixel with no padding between rows, which the offset computed in the loops
  // relies on.
  ASSERT_EQ(ref.size(), 320u * 180 * 3);
  pixelimage* img = vs.s.g->GetImage();
  int64_t total = 0;
  for (int y = 0; y < 180; ++y)
    for (int x = 0; x < 320; ++x) {
      // The reference holds only the 180 frame rows, while the screen has 10 rows above them,
      // hence y + 10.
      const argb p = img->Row(y + 10)[x];
      const uint8_t* q = reinterpret_cast<const uint8_t*>(ref.data()) + (y * 320 + x) * 3;
      // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, matched to the byte order
      // r, g, b of the reference.
      total += std::abs(int((p >> 16) & 255) - q[0]) + std::abs(int((p >> 8) & 255) - q[1]) +
               std::abs(int(p & 255) - q[2]);
    }
  const double mean = static_cast<double>(total) / (320.0 * 180 * 3);
  // A small mean is allowed, since two decoders and scalers need not agree on every pixel.
  EXPECT_LT(mean, 4.0) << "mean difference per channel (of 255) from ffmpeg's scaled frame";
  // Frame 9 differs: the comparison tells frames apart.
  vs.player.position = 950000;
  EXPECT_EQ(v->Draw(vs.s.g), 0);
  // The position 950000 lies in frame 9 at 10 frames per second, yet it is compared with the same
  // frame 10 reference. A total more than twice as large shows that the match above was no
  // accident of similar frames.
  int64_t other = 0;
  for (int y = 0; y < 180; ++y)
    for (int x = 0; x < 320; ++x) {
      const argb p = img->Row(y + 10)[x];
      const uint8_t* q = reinterpret_cast<const uint8_t*>(ref.data()) + (y * 320 + x) * 3;
      other += std::abs(int((p >> 16) & 255) - q[0]) + std::abs(int((p >> 8) & 255) - q[1]) +
               std::abs(int(p & 255) - q[2]);
    }
  EXPECT_GT(other, total * 2);
  // The waveform is drawn once per layout; the rows above and below the frame keep it.
  EXPECT_EQ(v->WaveformDraws(), 1);
  EXPECT_EQ(v->Layout(vs.s.g), 0);
  EXPECT_EQ(v->Draw(vs.s.g), 0);
  // Layout alone makes the waveform due again, once.
  EXPECT_EQ(v->WaveformDraws(), 2);
}

TEST(AudioViewVariants, VideoViewOfAnAudioFileShowsOnlyTheProgressWhileAnalysing) {
  video_screen vs("progress", false);
  av_video* v = vs.v();
  ASSERT_NE(v, nullptr);
  // The screen's bytes before drawing, so that the progress display can be shown to have changed
  // some pixel.
  const std::string before = vs.s.bytes();
  EXPECT_EQ(v->Draw(vs.s.g), 0);
  // Drawing the progress counts as a waveform draw too, which is what the later comparisons rest
  // on.
  EXPECT_EQ(v->WaveformDraws(), 1);
  EXPECT_NE(vs.s.bytes(), before);
  guievent_record tick = gtest_testgui::ev(GE_TICK, 0, 0);
  EXPECT_EQ(v->OnTick(vs.s.g, &tick), 0);  // asks for the progress again, which the pass paints
  // The tick only puts the view on the redraw list; the painting waits for RedrawPass.
  EXPECT_TRUE(const_cast<klist&>(vs.s.g->RedrawList()).Contains(v));
  ASSERT_EQ(vs.s.g->RedrawPass(), K_OK);
  EXPECT_GE(v->WaveformDraws(), 2);
  // Analysed: nothing more is drawn, neither by Draw nor by a tick.
  auto* doc = dynamic_cast<document_audiopeek*>(vs.player.peek);
  std::atomic<bool> abort{false};
  // Runs the analysis to its end on the same document the player already holds, so the view sees
  // the change without a new Bind.
  ASSERT_EQ(doc->OpenPeaks(vs.wav.c_str(), &abort), 0);
  const int64_t draws = v->WaveformDraws();
  const std::string after = vs.s.bytes();
  EXPECT_EQ(v->Draw(vs.s.g), 0);
  EXPECT_EQ(v->OnTick(vs.s.g, &tick), 0);
  // The earlier pass has served the first request, so finding the view here would mean that this
  // tick had asked again.
  EXPECT_FALSE(const_cast<klist&>(vs.s.g->RedrawList()).Contains(v));
  EXPECT_EQ(v->WaveformDraws(), draws);
  // Equal bytes show that nothing was painted at all, which the draw counter alone would not
  // prove.
  EXPECT_EQ(vs.s.bytes(), after);
}

TEST(AudioViewVariants, VideoViewsShareOneRememberedPosition) {
  video_screen vs("shared", true, 2);
  ASSERT_EQ(vs.views.size(), 2u);
  av_video *a = vs.views[0], *b = vs.views[1];
  guievent_record tick = gtest_testgui::ev(GE_TICK, 0, 0);
  vs.player.position = 100000;
  // The first view to tick sees a new position, draws and stores it. The second then finds the
  // stored value equal to the player's and does nothing, so the sum is 1.
  EXPECT_EQ(a->OnTick(vs.s.g, &tick), 0);
  EXPECT_EQ(b->OnTick(vs.s.g, &tick), 0);
  EXPECT_EQ(a->TickDraws() + b->TickDraws(), 1);
  EXPECT_EQ(a->TickDraws(), 1);
  vs.player.position = 200000;
  // The order is reversed this time: whichever view ticks first draws, so b gets this one and a
  // stays at 1.
  EXPECT_EQ(b->OnTick(vs.s.g, &tick), 0);
  EXPECT_EQ(a->OnTick(vs.s.g, &tick), 0);
  EXPECT_EQ(a->TickDraws(), 1);
  EXPECT_EQ(b->TickDraws(), 1);
  EXPECT_EQ(av_video::RememberedPosition(), 200000);
  // Unchanged: no view draws; after InvalidateCaches the next tick draws.
  EXPECT_EQ(a->OnTick(vs.s.g, &tick), 0);
  EXPECT_EQ(b->OnTick(vs.s.g, &tick), 0);
  // One draw each so far, and the two ticks at the unchanged 200000 added none.
  EXPECT_EQ(a->TickDraws() + b->TickDraws(), 2);
  EXPECT_EQ(b->InvalidateCaches(), 0);
  // A negative value is no position in a file, so the next tick finds a difference even though the
  // player has not moved.
  EXPECT_EQ(av_video::RememberedPosition(), -17898);
  // The reset was made through b, yet a draws: the remembered position belongs to the class and
  // not to one view.
  EXPECT_EQ(a->OnTick(vs.s.g, &tick), 0);
  EXPECT_EQ(a->TickDraws(), 2);
  // An inactive player: no tick draws.
  vs.player.active = false;
  // The position does change, so only the inactive player can be what holds the draw back.
  vs.player.position = 300000;
  EXPECT_EQ(a->OnTick(vs.s.g, &tick), 0);
  EXPECT_EQ(a->TickDraws(), 2);
}


}  // namespace
