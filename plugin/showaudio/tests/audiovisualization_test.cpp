// audiovisualization: the visible range, times and channel levels under the pointer (tiny canvases too),
// keys, wheel and drags through a scripted player, and a moving position that redraws only the cursor.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "plugin/document_dig/tests/dig_fixture.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/showaudio/i_audiovisualization.h"
#include "plugin/showaudio/i_document_audiopeek.h"
#include "plugin/showaudio/showaudio_module.h"
#include "plugin/showaudio/tests/scripted_player.h"
#include "plugin/showaudio/tests/square_wav.h"
#include "plugin/vekaudio/document_audio.h"
#include "plugin/vekaudio/vekaudio_module.h"
#include "sos/vekpix/media/sample_frame.h"
#include "sos/vekpix/media/wavio.h"
#include "sos/vekpix/mutex.h"

namespace {

using gtest_testgui::ev;

// The static initialiser runs the registrations once per process, and later calls only check the
// stored result. The chain stops at the first null, so document_dig is registered before vekaudio
// and vekaudio before showaudio. A failed ASSERT_TRUE leaves only this function, so callers still
// check for null themselves.
void setup() {
  static bool done = [] {
    gtest_testgui::register_classes();
    return register_document_dig_classes() != nullptr && register_vekaudio_module(nullptr) != nullptr &&
           showaudio_module_init(nullptr) != nullptr;
  }();
  ASSERT_TRUE(done);
}

using showaudio_test::scripted_player;
using showaudio_test::write_square;

// A screen of 320 × 200 with the view over all of it, bound to a scripted player of a one-second file.
struct view_screen {
  // The player keeps plain pointers to the reader, the peak document and the view, which is why
  // they all live side by side in one struct for the length of a test.
  gtest_testgui::tscreen s{320, 200};
  scripted_player player;
  a_ref peek_ref{A_REF_HERE};
  wavio reader;
  audiovisualization* v = nullptr;
  std::string wav;
  // Uses EXPECT instead of ASSERT because gtest's fatal assertions cannot return from a
  // constructor. After a failure v may be null, so each test asserts it before use.
  explicit view_screen(const std::string& test) {
    setup();
    wav = write_square(digtest::folder("audiovisualization", test) + "/square.wav");
    EXPECT_EQ(peek_ref.Construct("document_audiopeek", "AudioPeek", 0, A_REF_HERE), 0);
    auto* doc = dynamic_cast<document_audiopeek*>(peek_ref.member);
    // The flag stays false, so the analysis is not asked to stop and the peaks are complete before
    // the view is made.
    std::atomic<bool> abort{false};
    EXPECT_EQ(doc->OpenPeaks(wav.c_str(), &abort), 0);
    EXPECT_EQ(reader.OpenAudio(wav.c_str()), 0);
    // The selection ends at the file's end, so the tests start without a narrowed end.
    player.duration = player.sel_end = reader.Duration();
    player.reader = &reader;
    player.peek = doc;
    v = dynamic_cast<audiovisualization*>(s.root->CreateChild(s.g, "av_audio", "view"));
    EXPECT_NE(v, nullptr);
    if (v == nullptr) return;
    player.views.push_back(v);
    (void)v->SetSize(320, 200);
    (void)v->MoveTo(0, 0);
    // Binding comes before Layout, so the first layout already has the player and the path.
    v->Bind(&player, wav.c_str());
    EXPECT_EQ(v->Layout(s.g), 0);
  }
};

TEST(AudioVisualization, RegisteredWithItsMembers) {
  setup();
  a_class* c = find_class("audiovisualization");
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->DerivesFrom("gadget"));
  a_class* a = find_class("av_audio");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->DerivesFrom("audiovisualization"));
  // The names are looked up on the base class, not on av_audio, so each must be declared at or
  // above audiovisualization. Streaming m names the one that is missing.
  for (const char* m : {"Canvas", "InfoTop", "InfoBot", "MarginLeft", "MarginRight", "Toolbar", "TicksLeft", "TickPos",
                        "TicksRight", "Left", "Right", "Beginning", "End", "ShowLeft", "LeftSwitch", "ShowRight",
                        "RightSwitch", "SpritePos", "SpriteSel"})
    EXPECT_NE(c->FindDeclaration(m, true), nullptr) << m;
}

// The audio document follows the bound path: kept while the path stays, made anew for another audio
// file, none for a path that is no audio file (or none), and a file again after that.
TEST(AudioVisualization, AudioDocumentFollowsThePath) {
  setup();
  gtest_grafix::made m("av_audio");
  auto* v = m.as<audiovisualization>();
  ASSERT_NE(v, nullptr);
  const std::string dir = digtest::folder("audiovisualization", "AudioDocumentFollowsThePath");
  const std::string first = write_square(dir + "/first.wav"), second = write_square(dir + "/second.wav");
  const std::string text = dir + "/notes.txt";
  FILE* f = fopen(text.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("no audio\n", f);
  fclose(f);
  scripted_player p;

  // Before any Bind there is no path, and the getter must answer null.
  EXPECT_EQ(v->GetAudioDocument(), nullptr) << "unbound";
  v->Bind(&p, first.c_str());
  document_audio* a = v->GetAudioDocument();
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->IsType("document_audio"));
  EXPECT_STREQ(a->GetName(), first.c_str());
  EXPECT_EQ(v->GetAudioDocument(), a) << "the same path keeps its document";
  ASSERT_EQ(a->OpenAudioFile(first.c_str()), 0);
  EXPECT_EQ(a->ChannelCount(), 2);
  // Opening the file through the returned document must not make the view replace it: the pointer
  // is still the same.
  EXPECT_EQ(v->GetAudioDocument(), a) << "still held once read";

  v->Bind(&p, second.c_str());
  document_audio* b = v->GetAudioDocument();
  ASSERT_NE(b, nullptr);
  // The name is compared, not the pointer with a: a new document could be placed at the address of
  // a released one.
  EXPECT_STREQ(b->GetName(), second.c_str());
  EXPECT_EQ(v->GetAudioDocument(), b);

  // Four ways to have no audio: an existing text file, a wav that was never written, an empty
  // path, and the folder itself.
  for (const std::string& none : {text, dir + "/missing.wav", std::string(), dir}) {
    v->Bind(&p, none.c_str());
    EXPECT_EQ(v->GetAudioDocument(), nullptr) << "'" << none << "'";
  }
  // Coming back from a null document must build one again. The name shows it belongs to the first
  // file and not to the second.
  v->Bind(&p, first.c_str());
  document_audio* again = v->GetAudioDocument();
  ASSERT_NE(again, nullptr);
  EXPECT_STREQ(again->GetName(), first.c_str());
}

TEST(AudioVisualization, ComputeView) {
  setup();
  gtest_grafix::made m("av_audio");
  auto* v = m.as<audiovisualization>();
  ASSERT_NE(v, nullptr);
  scripted_player p;
  // No such file is written; the rows need only the numbers the player reports.
  v->Bind(&p, "x.wav");
  struct row {
    const char* what;
    // Times are in microseconds, so 60000000 is one minute and zoom 0.1 shows 6000000 of it.
    int64_t duration;
    double zoom;
    int64_t position;
    bool looping;
    int64_t sel_start, sel_end;
    // The expected range is duration times zoom wide, centred, then shifted to stay inside the
    // file. At 59 s the centred range would be 56 s to 62 s, so it moves back to 54 s to 60 s. For
    // the short looped selection the centre is 11 s, which gives 8 s to 14 s.
    int64_t start, end;
  } rows[] = {
      {"1 s in at zoom 0.1", 60000000, 0.1, 1000000, false, 0, 60000000, 0, 6000000},
      {"59 s in", 60000000, 0.1, 59000000, false, 0, 60000000, 54000000, 60000000},
      {"30 s in", 60000000, 0.1, 30000000, false, 0, 60000000, 27000000, 33000000},
      {"looping a 2 s selection: its middle", 60000000, 0.1, 40000000, true, 10000000, 12000000, 8000000, 14000000},
      {"looping a selection wider than the view: the position", 60000000, 0.1, 40000000, true, 0, 20000000, 37000000,
       43000000},
      {"the deepest zoom keeps 10 us", 60000000, 1e-12, 30000000, false, 0, 60000000, 29999995, 30000005},
      {"zoom above 1", 60000000, 3.0, 30000000, false, 0, 60000000, 0, 60000000},
      {"a file under 10 us: zoom 1", 7, 0.001, 3, false, 0, 7, 0, 7},
      {"an empty file", 0, 0.5, 0, false, 0, 0, 0, 0},
  };
  // The player and view are shared by the rows, so every field is set again each time; otherwise a
  // looping flag or selection would carry over into the next row.
  for (const row& r : rows) {
    p.duration = r.duration;
    p.position = r.position;
    p.looping = r.looping;
    p.sel_start = r.sel_start;
    p.sel_end = r.sel_end;
    v->SetZoom(r.zoom);
    v->ComputeView();
    EXPECT_EQ(v->ViewStart(), r.start) << r.what;
    EXPECT_EQ(v->ViewEnd(), r.end) << r.what;
    // Guards the rows with a tiny or zero duration, where dividing by the duration could leave
    // infinity or NaN in the zoom.
    EXPECT_TRUE(std::isfinite(v->Zoom())) << r.what;
  }
}

TEST(AudioVisualization, XToTimeAndYToChannelLevel) {
  view_screen vs("pointer");
  audiovisualization* v = vs.v;
  ASSERT_NE(v, nullptr);
  v->SetZoom(1);
  v->ComputeView();  // [0, 1 s]
  // The offset of 10, 20 makes sure the canvas origin is subtracted: x 60 is column 50 of 100,
  // hence 500000.
  v->SetCanvasArea(10, 20, 100, 100);
  struct xrow {
    // Points outside are held to the canvas: 5 counts as the first column, and 500 as the last,
    // column 99, which starts at 990000 and not at the full second.
    int32_t x;
    int64_t t;
  } xs[] = {{10, 0}, {60, 500000}, {5, 0}, {109, 990000}, {500, 990000}};
  for (const xrow& r : xs) EXPECT_EQ(v->XToTime(r.x), r.t) << r.x;
  v->SetCanvasArea(10, 20, 0, 100);
  // With no width there are no columns to divide by; the answer is the middle of the view.
  EXPECT_EQ(v->XToTime(40), 500000);

  struct yrow {
    const char* what;
    int32_t height, y;
    // Result 0 means the row lies inside a channel, 1 that it does not; channel and level are
    // filled in both cases. With height 100 each channel has 50 rows, 25 on either side of its
    // centre. Row 12 is 13 rows above centre 25, so 13 * 255 / 25 = 132; row 99 is 24 rows below
    // centre 75, giving 244.
    int32_t result, channel, level;
  } ys[] = {
      {"first row below channel 0's centre", 100, 25, 0, 0, 0},
      {"half way up channel 0's upper half", 100, 12, 0, 0, 132},
      {"channel 1's centre", 100, 75, 0, 1, 0},
      {"the bottom row of channel 1", 100, 99, 0, 1, 244},
      {"above the canvas", 100, 0, 1, 0, 255},
      {"below the canvas", 100, 100, 1, 1, 255},
      {"three rows", 3, 1, 0, 0, 0},
      {"two rows: half bands of no height", 2, 1, 0, 1, 0},
      {"one row: nothing inside", 1, 0, 1, 0, 255},
      {"no height", 0, 0, 1, 0, 255},
  };
  for (const yrow& r : ys) {
    // The top is 0 here, so y is the canvas row itself.
    v->SetCanvasArea(10, 0, 100, r.height);
    // Neither -1 nor the 7 below is an expected answer in the table, so an output left unwritten
    // shows up as a failure.
    int32_t channel = -1;
    uint8_t level = 7;
    EXPECT_EQ(v->YToChannelLevel(r.y, &channel, &level, 255), r.result) << r.what;
    EXPECT_EQ(channel, r.channel) << r.what;
    EXPECT_EQ(level, r.level) << r.what;
  }
  // Without an open reader: 1.
  vs.player.reader = nullptr;
  v->SetCanvasArea(10, 0, 100, 100);
  int32_t channel = -1;
  uint8_t level = 0;
  EXPECT_EQ(v->YToChannelLevel(50, &channel, &level, 255), 1);
}

TEST(AudioVisualization, KeysAndWheel) {
  view_screen vs("keys");
  audiovisualization* v = vs.v;
  ASSERT_NE(v, nullptr);
  scripted_player& p = vs.player;
  gui* g = vs.s.g;
  const int64_t d = p.duration;
  // Calls the view's own OnEvent directly, so the answer is the view's: 0 for a key it handled.
  auto send = [&](int32_t type, int32_t value) {
    guievent_record e = ev(type, 5, 5, value);
    return v->OnEvent(g, &e);
  };
  // Half zoom leaves room to see a step in either direction.
  v->SetZoom(0.5);
  p.position = 400000;
  EXPECT_EQ(send(GE_KEYBOARD, GE_KB_HOME), 0);
  EXPECT_EQ(p.position, 0);
  EXPECT_EQ(send(GE_KEYBOARD, GE_KB_END), 0);
  EXPECT_EQ(p.position, d);
  EXPECT_EQ(send(GE_KEYBOARD, GE_KB_UP), 0);
  // One step divides or multiplies the zoom by 1.09: 0.5 becomes about 0.4587.
  EXPECT_DOUBLE_EQ(v->Zoom(), 0.5 / 1.09);
  EXPECT_EQ(send(GE_ASCII_CHAR, 'o'), 0);
  // Dividing and then multiplying by 1.09 need not round back to exactly 0.5, hence the tolerance.
  EXPECT_NEAR(v->Zoom(), 0.5, 1e-12);
  EXPECT_EQ(send(GE_ASCII_CHAR, '+'), 0);
  EXPECT_DOUBLE_EQ(v->Zoom(), 0.5 / 1.09);
  p.position = 300000;
  EXPECT_EQ(send(GE_ASCII_CHAR, 's'), 0);
  EXPECT_EQ(p.sel_start, 300000);
  p.position = 700000;
  EXPECT_EQ(send(GE_ASCII_CHAR, ']'), 0);
  EXPECT_EQ(p.sel_end, 700000);
  EXPECT_EQ(send(GE_ASCII_CHAR, 'a'), 0);
  EXPECT_EQ(p.sel_start, 0);
  // Selecting all ends one microsecond before the duration, while Escape below puts the end on the
  // duration itself.
  EXPECT_EQ(p.sel_end, d - 1);
  EXPECT_EQ(send(GE_KEYBOARD, GE_KB_ESC), 0);
  EXPECT_EQ(v->Zoom(), 1.0);
  EXPECT_EQ(p.sel_end, d);
  // The wheel: 60 does nothing, 240 zooms in twice, -120 zooms out once (never past 1).
  v->SetZoom(0.5);
  EXPECT_EQ(send(GE_MOUSEWHEEL, 60), 0);
  EXPECT_EQ(v->Zoom(), 0.5);
  EXPECT_EQ(send(GE_MOUSEWHEEL, 240), 0);
  EXPECT_NEAR(v->Zoom(), 0.5 / (1.09 * 1.09), 1e-12);
  // Also shows that the earlier 60 is not saved up: 60 + 240 would leave 60 over, and -120 would
  // then come to only -60, which is no step.
  EXPECT_EQ(send(GE_MOUSEWHEEL, -120), 0);
  EXPECT_NEAR(v->Zoom(), 0.5 / 1.09, 1e-12);
  v->SetZoom(1);
  EXPECT_EQ(send(GE_MOUSEWHEEL, -360), 0);
  // Three steps out from 1 must land on exactly 1, so no tolerance is used.
  EXPECT_EQ(v->Zoom(), 1.0);
  // ScrollRight at the end: the position stays at the duration, the view zooms out.
  v->SetZoom(0.5);
  p.position = d;
  EXPECT_EQ(send(GE_KEYBOARD, GE_KB_RIGHT), 0);
  EXPECT_EQ(p.position, d);
  EXPECT_NEAR(v->Zoom(), 0.5 * 1.09, 1e-12);
  // Other keys go on to the gadget's handling.
  EXPECT_NE(send(GE_ASCII_CHAR, 'q'), 0);
}

TEST(AudioVisualization, ClicksDragsAndShiftDrags) {
  view_screen vs("drags");
  audiovisualization* v = vs.v;
  ASSERT_NE(v, nullptr);
  scripted_player& p = vs.player;
  auto* doc = dynamic_cast<document_audiopeek*>(p.peek);
  v->SetZoom(1);
  v->ComputeView();
  // The view covers one second over 100 columns, so a column is 10000 microseconds and x 25 means
  // 250000.
  v->SetCanvasArea(0, 0, 100, 100);  // two channels of 50 rows
  a_ref tool_ref{A_REF_HERE};
  ASSERT_EQ(tool_ref.Construct("dragtool_rect", "tool", 0, A_REF_HERE), 0);
  auto* tool = dynamic_cast<dragtool*>(tool_ref.member);
  ASSERT_NE(tool, nullptr);
  // The tool names its gadget twice, as a plain pointer and as an attached reference; both are set
  // to the view before Input is called.
  tool->drag_gadget = v;
  ASSERT_EQ(tool->gadget_ref.Attach(v, "gadget"), 0);
  // Hands the view the start and current points in a single Input call, with no steps between. The
  // tool comes back when the view took the input.
  auto drag = [&](int x1, int y1, int x2, int y2) {
    tool->start = gfxpoint{x1, y1};
    tool->current = gfxpoint{x2, y2};
    return v->Input(tool);
  };
  // Goes through the gui's Play, because Input receives only the tool and the held keys have to
  // come from the gui. GE_KEYBOARD releases the key that GE_KEYBOARD_DOWN pressed.
  auto hold = [&](int32_t key, bool down) {
    vs.s.g->Play(ev(down ? GE_KEYBOARD_DOWN : GE_KEYBOARD, 0, 0, key));
  };
  // A click sets the position, a drag the selection.
  EXPECT_EQ(drag(25, 10, 25, 10), tool);
  EXPECT_EQ(p.position, 250000);
  // Dragged from right to left: the ends are put in order, so the start is 200000 and the end
  // 600000.
  EXPECT_EQ(drag(60, 10, 20, 40), tool);
  EXPECT_EQ(p.sel_start, 200000);
  EXPECT_EQ(p.sel_end, 600000);
  // Kept as a base, so that the check further down counts only what the modified drags invalidate.
  const int invalidations = p.invalidations;
  EXPECT_GE(invalidations, 2);
  // Shift: from the first row below channel 0's centre (level 0) down to row 37 of channel 0.
  hold(GE_KB_SHIFT, true);
  (void)drag(50, 25, 50, 37);
  EXPECT_EQ(doc->RangeLow(0), 0);
  // Row 37 is 12 rows from the centre at row 25: 12 * 255 / 25 = 122.
  EXPECT_EQ(doc->RangeHigh(0), 12 * 255 / 25);
  // Across both channels: each gets its own level as low and high.
  (void)drag(50, 5, 50, 70);
  // Row 5 lies 20 rows above the centre, which gives 204, for both low and high because the drag
  // ends in the other channel.
  EXPECT_EQ(doc->RangeLow(0), 20 * 255 / 25);
  EXPECT_EQ(doc->RangeHigh(0), 20 * 255 / 25);
  EXPECT_EQ(doc->RangeLow(1), 5 * 255 / 25);  // row 70: 5 rows above channel 1's centre line
  EXPECT_EQ(doc->RangeHigh(1), 5 * 255 / 25);
  // A Shift click: one channel at one level; the position stays.
  (void)drag(70, 12, 70, 12);
  EXPECT_EQ(doc->RangeLow(0), 13 * 255 / 25);
  EXPECT_EQ(p.position, 250000);
  hold(GE_KB_SHIFT, false);
  // Alt alone sets nothing.
  hold(GE_KB_MENU, true);
  (void)drag(90, 10, 90, 10);
  // Column 90 would have been 900000 had Alt been ignored.
  EXPECT_EQ(p.position, 250000);
  hold(GE_KB_MENU, false);
  EXPECT_GT(p.invalidations, invalidations);
  // Without a peak document the input is not the view's.
  p.peek = nullptr;
  (void)drag(10, 10, 10, 10);
  // Column 10 would have set 100000; the old position shows that nothing was applied.
  EXPECT_EQ(p.position, 250000);
}

TEST(AudioVisualization, MovingPositionRedrawsOnlyTheCursor) {
  view_screen vs("cursor");
  audiovisualization* v = vs.v;
  ASSERT_NE(v, nullptr);
  scripted_player& p = vs.player;
  gui* g = vs.s.g;
  auto* pos = v->GetSpriteMember("SpritePos");
  ASSERT_NE(pos, nullptr);
  // At zoom 1 the view is the whole file wherever the position is, so moving it cannot scroll the
  // view and force a new waveform.
  v->SetZoom(1);
  p.position = 100000;
  ASSERT_EQ(v->DrawCanvas(g), 0);
  // The counter is compared by difference from here on, since only its lower bound is known at
  // this point.
  const int64_t draws = v->WaveformDraws();
  EXPECT_GE(draws, 1);
  EXPECT_TRUE(pos->active);
  const int32_t x0 = pos->draw_point.x;
  for (int64_t t : {200000, 500000, 900000}) {
    p.position = t;
    ASSERT_EQ(v->DrawCanvas(g), 0);
  }
  // Three moves of the position, no new waveform; the cursor sprite alone has moved to the right.
  EXPECT_EQ(v->WaveformDraws(), draws);
  EXPECT_GT(pos->draw_point.x, x0);
  // A changed view draws again; InvalidateCaches forces it.
  ASSERT_EQ(v->ZoomIn(g), 0);
  ASSERT_EQ(v->DrawCanvas(g), 0);
  // Exactly one more: the changed range is drawn once.
  EXPECT_EQ(v->WaveformDraws(), draws + 1);
  (void)v->InvalidateCaches();
  ASSERT_EQ(v->DrawCanvas(g), 0);
  // The view has not changed since the last draw, so this extra waveform comes from
  // InvalidateCaches alone.
  EXPECT_EQ(v->WaveformDraws(), draws + 2);
  // The whole Draw with its panels and tick strings, and a Tick while the player is shown.
  EXPECT_EQ(v->Draw(g), 0);
  guievent_record tick = ev(GE_TICK, 0, 0);
  EXPECT_EQ(v->OnTick(g, &tick), 0);
  (void)vs.s.g->Present();
  vs.s.g->WriteShownPng("audiovisualization", "view.png");
  // Without a reader the canvas answers 1 and the cursor is left alone.
  p.reader = nullptr;
  EXPECT_EQ(v->DrawCanvas(g), 1);
}

}  // namespace
