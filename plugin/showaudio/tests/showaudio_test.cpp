// showaudio: registration, the parts, opening files, the transport's enabled state, keys, selections
// and digs through the test back-end.
#include "plugin/showaudio/i_showaudio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/widgets/i_slider.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/showaudio/tests/showaudio_fixture.h"

namespace {

using satest::player_screen;

TEST(ShowAudio, ModuleRegistersItsClassesInOrder) {
  satest::setup();
  a_class* c = showaudio_module_init(nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->GetName(), "showaudio");
  EXPECT_EQ(showaudio_module_init(nullptr), c);
  EXPECT_TRUE(c->DerivesFrom("showdocument"));
  for (const char* v : {"av_events", "av_video", "av_openfile", "av_export", "av_picturedigs", "av_kelvano",
                        "av_vekout", "av_audio"}) {
    a_class* vc = find_class(v);
    ASSERT_NE(vc, nullptr) << v;
    EXPECT_TRUE(vc->DerivesFrom("audiovisualization")) << v;
  }
  ASSERT_NE(find_class("choice_audiodevice"), nullptr);
  EXPECT_TRUE(find_class("choice_audiodevice")->DerivesFrom("choice"));
  ASSERT_NE(find_class("dig_audio"), nullptr);
  kobjlist views;
  ASSERT_EQ(find_document_views("document_audio", &views), K_OK);
  bool found = false;
  for (kstring* s : kitems<kstring>(views)) found = found || std::string(s->GetText()) == "showaudio";
  EXPECT_TRUE(found);
  for (const char* m : {"AudioPeek", "ViewSelect", "Toolbar", "Device", "PlayPause", "Stop", "Beginning", "End",
                        "Exit", "Dig", "NextDig", "SelectBeginning", "SelectEnd", "Timebar", "Position", "TimeLine",
                        "Duration", "Statusbar", "Filename", "Filesize", "Status"})
    EXPECT_NE(c->FindDeclaration(m, true), nullptr) << m;
  kstring help;
  ASSERT_EQ(c->GetText("Undig")->GetMemberString("Text", &help, ""), K_OK);
  EXPECT_STREQ(help.GetText(), "no-mo-dig-this");
  ASSERT_EQ(c->GetText("Stop")->GetMemberString("Text", &help, ""), K_OK);
  EXPECT_STREQ(help.GetText(), "stop that noise!");
}

TEST(ShowAudio, AttachBuildsTheViewsAndStartsTwoWorkers) {
  player_screen ps;
  ASSERT_NE(ps.p, nullptr);
  EXPECT_EQ(ps.p->ViewCount(), 5);  // open-file, main, video, picture digs, export
  ASSERT_NE(ps.p->GetMainView(), nullptr);
  EXPECT_STREQ(ps.p->GetMainView()->GetClass()->GetName(), "audiovisualization");
  EXPECT_EQ(ps.p->GetShownView(), ps.p->GetMainView());
  ASSERT_NE(ps.p->GetTimeLine(), nullptr);
  EXPECT_EQ(ps.p->GetTimeLine()->GetHorizontalTotal(), 0);  // no file: duration 0
  ASSERT_NE(ps.p->GetDeviceChooser(), nullptr);
  EXPECT_NE(ps.p->GetDeviceChooser()->GetCurrentDevice(), nullptr);
  // Attaching again stops the workers first and starts two new ones.
  ASSERT_EQ(ps.p->OnAttach(ps.s.g), K_OK);
  EXPECT_EQ(ps.p->ThreadCount(), 2);
}

enum class read_result { none, right, wrong };
struct swap_reads {
  int64_t reads = 0, wrong = 0;
};

// Has the opener take a and b in turn, 30 times, from a thread of its own, while this thread (the GUI's)
// reads through `read` and ticks between its rounds of reads: the reads made and the wrong ones.
template <class Read>
swap_reads swap_files_while_reading(player_screen& ps, const std::string& a, const std::string& b, Read read) {
  std::atomic<bool> done{false};
  std::thread files([&] {
    for (int i = 0; i < 30; i++) {
      const int64_t before = ps.p->OpenedCount();
      (void)ps.p->OpenFile(i % 2 ? a.c_str() : b.c_str());
      if (!satest::wait_for([&] { return ps.p->OpenedCount() > before; }, 10)) break;
    }
    done.store(true);
  });
  swap_reads n;
  while (!done.load()) {
    for (int i = 0; i < 200; i++) {
      const read_result r = read();
      if (r == read_result::none) continue;
      n.wrong += r == read_result::wrong;
      n.reads++;
    }
    ps.tick();  // the retired readers go here, on the reading thread
  }
  files.join();
  return n;
}

// The opener replaces the reader again and again while the GUI thread reads it, as a view drawing does:
// the reader the GUI holds is never freed under it (the old one goes at the GUI's next tick).
TEST(ShowAudio, TheOpenerNeverFreesTheReaderTheGuiThreadReads) {
  player_screen ps;
  ASSERT_NE(ps.p, nullptr);
  const std::string dir = digtest::folder("showaudio", "reader_swap");
  const std::string a = satest::python_wav(dir + "/a.wav", 4800, 2);
  const std::string b = satest::python_wav(dir + "/b.wav", 9600, 1);
  ASSERT_TRUE(ps.open(a));
  const swap_reads n = swap_files_while_reading(ps, a, b, [&] {
    mmstreamio* r = ps.p->GetAudioReader();
    if (!r) return read_result::none;
    const int channels = r->AudioChannels();
    const int64_t d = r->Duration();
    return (channels == 2 && d == 100000) || (channels == 1 && d == 200000) ? read_result::right : read_result::wrong;
  });
  EXPECT_GT(n.reads, 0);
  EXPECT_EQ(n.wrong, 0);
}

// The same for the picture: a file with no sound is shown through the video reader, which the opener
// replaces as it does the sound's.
TEST(ShowAudio, TheOpenerNeverFreesTheVideoReaderTheGuiThreadReads) {
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  player_screen ps;
  ASSERT_NE(ps.p, nullptr);
  const std::string dir = digtest::folder("showaudio", "video_reader_swap");
  const std::string a = dir + "/a.avi", b = dir + "/b.avi";
  for (const auto& [path, size] : {std::pair{a, "64x48"}, std::pair{b, "32x16"}}) {
    std::string err;
    ASSERT_EQ(qx7test::run_tool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                 std::string("testsrc=size=") + size + ":rate=10:duration=1", "-c:v", "mjpeg",
                                 "-pix_fmt", "yuvj420p", path},
                                nullptr, &err),
              0)
        << err;
  }
  ASSERT_TRUE(ps.open(a));
  const swap_reads n = swap_files_while_reading(ps, a, b, [&] {
    mmstreamio* r = ps.p->GetVideoReader();
    if (!r) return read_result::none;
    const int w = r->VideoWidth(), h = r->VideoHeight();
    return (w == 64 && h == 48) || (w == 32 && h == 16) ? read_result::right : read_result::wrong;
  });
  EXPECT_GT(n.reads, 0);
  EXPECT_EQ(n.wrong, 0);
}

}  // namespace

namespace {

using satest::wait_for;

std::string folder(const std::string& test) { return digtest::folder("showaudio", test); }

// A key through the screen's dispatcher, with the pointer over the player's status row.
void press(player_screen& ps, int32_t type, int32_t value) {
  gfxpoint at{ps.p->GetTimeLine() ? 5 : 0, 395};
  guievent_record e(type, at.x, at.y, value);
  (void)ps.s.g->HandleWindowEvent(&e);
}

// Seeks and waits until the player thread has taken the seek.
void seek(player_screen& ps, int64_t t) {
  ps.p->SeekTo(t);
  ASSERT_TRUE(wait_for([&] { return ps.p->Command() == SA_CMD_NONE && ps.p->GetPosition() == t; }, 5));
}

std::string walk(const std::string& vekdig) {
  std::string out;
  EXPECT_EQ(qx7test::run_tool({"python3", qx7test::source_path("plugin/document_dig/tests/data/vekdig_walk.py"), vekdig},
                              &out),
            0);
  return out;
}

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

TEST(ShowAudioKeys, MarkStartAndEndSelectAndMoveThePosition) {
  player_screen ps;
  ASSERT_NE(ps.p, nullptr);
  ASSERT_TRUE(ps.open(satest::python_wav(folder("marks") + "/ten.wav", 10 * 48000)));
  struct row {
    const char* what;
    int64_t start_at, end_at;
    int64_t sel_start, sel_end, position;
  } rows[] = {
      {"'s' at 3 s, 'e' at 5 s", 3000000, 5000000, 3000000, 5000000, 5000000},
      {"'e' at 2 s after 's' at 3 s", 3000000, 2000000, 2000000, 2000000, 2000000},
  };
  for (const row& r : rows) {
    seek(ps, r.start_at);
    press(ps, GE_ASCII_CHAR, 's');
    seek(ps, r.end_at);
    press(ps, GE_ASCII_CHAR, 'e');
    EXPECT_TRUE(ps.p->SelectionActive()) << r.what;
    EXPECT_EQ(ps.p->GetSelectionStart(), r.sel_start) << r.what;
    EXPECT_EQ(ps.p->GetSelectionEnd(), r.sel_end) << r.what;
    EXPECT_TRUE(wait_for([&] { return ps.p->Command() == SA_CMD_NONE && ps.p->GetPosition() == r.position; }, 5))
        << r.what << ": " << ps.p->GetPosition();
  }
}

TEST(ShowAudioKeys, F5AndEscapeSelectAllAndClearTheSliderMarks) {
  player_screen ps;
  ASSERT_NE(ps.p, nullptr);
  ASSERT_TRUE(ps.open(satest::python_wav(folder("f5") + "/ten.wav", 10 * 48000)));
  slider* tl = ps.p->GetTimeLine();
  ASSERT_NE(tl, nullptr);
  for (int32_t key : {GE_KB_F5, GE_KB_ESC}) {
    ASSERT_EQ(ps.p->SetSelection(3000000, 5000000), K_OK);
    ps.tick();
    EXPECT_EQ(tl->GetMarkedStart(), 3000000) << key;
    EXPECT_EQ(tl->GetMarkedEnd(), 5000000) << key;
    press(ps, GE_KEYBOARD, key);
    EXPECT_EQ(ps.p->GetSelectionStart(), 0) << key;
    EXPECT_EQ(ps.p->GetSelectionEnd(), ps.p->Duration()) << key;
    ps.tick();
    EXPECT_EQ(tl->GetMarkedEnd(), tl->GetMarkedStart()) << key;
  }
}

TEST(ShowAudioKeys, DWritesOneDigBesideTheFileAndDAgainRemovesIt) {
  player_screen ps;
  ASSERT_NE(ps.p, nullptr);
  const std::string wav = satest::python_wav(folder("dig") + "/ten.wav", 10 * 48000);
  const std::string vekdig = wav + ".vekdig";
  ASSERT_TRUE(ps.open(wav));
  ASSERT_EQ(ps.p->SetSelection(1000000, 4000000), K_OK);
  press(ps, GE_ASCII_CHAR, 'd');
  EXPECT_TRUE(ps.p->IsDug());
  ASSERT_TRUE(std::filesystem::exists(vekdig));
  std::string w = walk(vekdig);
  EXPECT_EQ(count_of(w, "entry dig_audio"), 1) << w;
  EXPECT_NE(w.find("digstarttime=1000000"), std::string::npos) << w;
  EXPECT_NE(w.find("digendtime=4000000"), std::string::npos) << w;
  // Dig on a dug selection changes nothing; 'd' again removes it; Undig then finds nothing.
  EXPECT_EQ(ps.p->Dig(ps.s.g), K_OK);
  EXPECT_EQ(count_of(walk(vekdig), "entry dig_audio"), 1);
  press(ps, GE_ASCII_CHAR, 'd');
  EXPECT_FALSE(ps.p->IsDug());
  w = walk(vekdig);
  EXPECT_EQ(count_of(w, "entry "), 0) << w;
  EXPECT_EQ(ps.p->Undig(ps.s.g), K_NOTFOUND);
}

TEST(ShowAudioKeys, AnOpenedFileSelectsItsFirstDigAndPageDownCycles) {
  player_screen ps;
  ASSERT_NE(ps.p, nullptr);
  const std::string wav = satest::python_wav(folder("nextdig") + "/ten.wav", 10 * 48000);
  ASSERT_TRUE(ps.open(wav));
  ASSERT_EQ(ps.p->SetSelection(1000000, 2000000), K_OK);
  ASSERT_EQ(ps.p->Dig(ps.s.g), K_OK);
  ASSERT_EQ(ps.p->SetSelection(6000000, 9000000), K_OK);
  ASSERT_EQ(ps.p->Dig(ps.s.g), K_OK);
  EXPECT_EQ(ps.p->DigEntryCount(), 2);
  ASSERT_EQ(ps.p->SetSelection(0, ps.p->Duration()), K_OK);

  player_screen again;
  ASSERT_NE(again.p, nullptr);
  ASSERT_TRUE(again.open(wav));
  EXPECT_EQ(again.p->GetSelectionStart(), 1000000);
  EXPECT_EQ(again.p->GetSelectionEnd(), 2000000);
  press(again, GE_KEYBOARD, GE_KB_PAGEDOWN);
  EXPECT_EQ(again.p->GetSelectionStart(), 6000000);
  EXPECT_EQ(again.p->GetSelectionEnd(), 9000000);
  press(again, GE_KEYBOARD, GE_KB_PAGEDOWN);
  EXPECT_EQ(again.p->GetSelectionStart(), 1000000);
  EXPECT_EQ(again.p->GetSelectionEnd(), 2000000);
}

// A film whose header claims 2^31 - 1 frames at 25 a second lasts 23,860 hours by it: the player's
// times keep every digit of its length, and each box is as wide as its time (the length showed as
// "3860:55:45:88", centred in a box for "000:00:00:000").
TEST(ShowAudioKeys, AFilmClaimingThousandsOfHoursShowsEveryDigitOfItsTimes) {
  player_screen ps(960, 600);
  ASSERT_NE(ps.p, nullptr);
  const std::string dir = folder("claims");
  std::string film;
  ASSERT_TRUE(qx7test::read_file(satest::small_avi(dir + "/two.avi", 2 * 48000), &film));
  // The main header's frame count and the picture stream's length.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) film[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  const size_t avih = film.find("avih"), strh = film.find("strh");
  ASSERT_NE(avih, std::string::npos);
  ASSERT_EQ(film.compare(strh + 8, 4, "vids"), 0);
  put32(avih + 8 + 16, 0x7FFFFFFFu);
  put32(strh + 8 + 32, 0x7FFFFFFFu);
  const std::string path = dir + "/claims.avi";
  ASSERT_TRUE(qx7test::write_file(path, film));
  ASSERT_TRUE(ps.open(path));
  const int64_t length = INT64_C(2147483647) * 40000;
  ASSERT_EQ(ps.p->Duration(), length);
  ASSERT_EQ(ps.p->SetSelection(0, length), K_OK);
  seek(ps, length);
  {
    scopedlock lock(&ps.s.g->GuiLock());
    ASSERT_EQ(ps.p->GetViewSelect()->SelectView(ps.s.g, ps.p->GetMainView()), ps.p->GetMainView());  // the waveform
  }
  ps.tick();
  ps.s.g->Play(gtest_testgui::ev(GE_UI_DIMS, 960, 600));  // laid out and drawn as the window is
  ps.tick();
  // The slider stands at the end and reads the end back: its steps times the length pass 64 bits.
  EXPECT_EQ(ps.p->SliderTime(), length);
  // The player's times, and the waveform view's (its view's start, span and end).
  const struct {
    object* owner;
    const char* name;
    const char* text;
  } boxes[] = {{ps.p, "Position", "23860:55:45:880"},     {ps.p, "Duration", "23860:55:45:880"},
               {ps.p, "SelectBeginning", "0:00:00:000"},  {ps.p, "SelectEnd", "23860:55:45:880"},
               {ps.p->GetMainView(), "TicksLeft", "0:00:00:000"}, {ps.p->GetMainView(), "TickPos", "23860:55:45:880"},
               {ps.p->GetMainView(), "TicksRight", "23860:55:45:880"}};
  for (const auto& b : boxes) {
    SCOPED_TRACE(b.name);
    auto* box = dynamic_cast<tickstring*>(b.owner->GetMember(b.name));
    ASSERT_NE(box, nullptr);
    kstring shown;
    ASSERT_EQ(box->FormatShown(&shown), K_OK);
    EXPECT_STREQ(shown.GetText(), b.text);
    gfxrect rect;
    ASSERT_EQ(box->GetScreenRect(&rect), K_OK);
    EXPECT_GE(rect.Width(), box->GetFont()->TextWidth(shown.GetText()));
  }
}

TEST(ShowAudioKeys, TheTransportIsEnabledAboveOneSecondOnly) {
  struct row {
    int frames;
    bool enabled;
  } rows[] = {{48000, false}, {48000 + 480, true}};
  for (const row& r : rows) {
    player_screen ps;
    ASSERT_NE(ps.p, nullptr);
    ASSERT_TRUE(ps.open(satest::python_wav(folder("short") + "/f" + std::to_string(r.frames) + ".wav", r.frames)));
    ASSERT_EQ(ps.p->Draw(ps.s.g), K_OK);
    for (const char* part : {"PlayPause", "Stop", "TimeLine", "Dig"})
      EXPECT_EQ(dynamic_cast<gadget*>(ps.p->GetMember(part))->IsDisabled(), !r.enabled) << part << " " << r.frames;
    EXPECT_FALSE(dynamic_cast<gadget*>(ps.p->GetMember("Device"))->IsDisabled());
  }
}

// The gui draws a view's position cursor over whatever is in front: a player whose page goes to the
// back (its view selector deselects it) takes the cursor with it, and brings it back when it is shown.
TEST(ShowAudioKeys, ThePositionCursorIsShownOnlyWhileThePlayerIs) {
  player_screen ps;
  ASSERT_NE(ps.p, nullptr);
  ASSERT_TRUE(ps.open(satest::python_wav(folder("cursor") + "/two.wav", 2 * 48000)));
  auto* cursor = dynamic_cast<sprite*>(ps.p->GetMainView()->GetMember("SpritePos"));
  ASSERT_NE(cursor, nullptr);
  auto drawn = [&] {
    ps.tick();
    (void)ps.p->Draw(ps.s.g);
    return cursor->active;
  };
  ASSERT_TRUE(satest::wait_for(drawn, 10));
  ASSERT_EQ(ps.p->OnSelect(ps.s.g, false), K_OK);
  EXPECT_FALSE(cursor->active);
  ASSERT_EQ(ps.p->OnSelect(ps.s.g, true), K_OK);
  EXPECT_TRUE(satest::wait_for(drawn, 10));
}

TEST(ShowAudioKeys, ADocumentOpensItsPathAndAFileNoModuleReadsLeavesNoFile) {
  player_screen ps;
  ASSERT_NE(ps.p, nullptr);
  const std::string dir = folder("document");
  const std::string wav = satest::python_wav(dir + "/two.wav", 2 * 48000);
  a_ref doc{A_REF_HERE};
  ASSERT_EQ(doc.Construct("document", "doc", 0, A_REF_HERE), K_OK);
  ASSERT_EQ(doc.member->SetText(wav.c_str()), K_OK);
  const int64_t before = ps.p->OpenedCount();
  EXPECT_EQ(ps.p->SetDocument(doc.member), doc.member);
  ASSERT_TRUE(wait_for([&] { return ps.p->OpenedCount() > before; }, 5));
  ps.tick();
  EXPECT_EQ(ps.p->Duration(), 2000000);
  EXPECT_EQ(ps.p->MediaPath(), wav);
  auto* size = dynamic_cast<bytebox*>(ps.p->GetMember("Filesize"));
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->GetByteCount(), static_cast<int64_t>(std::filesystem::file_size(wav)));

  ASSERT_TRUE(qx7test::write_file(dir + "/junk.wav", "not a sound at all"));
  EXPECT_FALSE(ps.open(dir + "/junk.wav") && ps.p->HasAudio());
  EXPECT_FALSE(ps.p->HasAudio());
  EXPECT_EQ(ps.p->GetAudioReader(), nullptr);
  EXPECT_EQ(ps.p->Duration(), 0);
}

// A file no module reads stays named in the status bar with the reason, until a readable file opens.
TEST(ShowAudioKeys, ARefusedFileIsNamedWithTheReason) {
  player_screen ps;
  ASSERT_NE(ps.p, nullptr);
  const std::string dir = folder("refused");
  ASSERT_TRUE(qx7test::write_file(dir + "/junk.wav", "not a sound at all"));
  const std::string slow = dir + "/one-hertz.wav";  // a rate the audio layer cannot play
  ASSERT_EQ(qx7test::run_tool({"python3", "-c",
                               "import sys, wave\n"
                               "w = wave.open(sys.argv[1], 'wb')\n"
                               "w.setnchannels(1); w.setsampwidth(2); w.setframerate(1)\n"
                               "w.writeframes(bytes(2000)); w.close()\n",
                               slow}),
            0);
  auto shown = [&](const char* part) {
    kstring text;
    if (auto* box = dynamic_cast<stringbox*>(ps.p->GetMember(part))) (void)box->GetText(&text);
    return std::string(text.GetText() ? text.GetText() : "");
  };
  for (const std::string& name : {std::string("junk.wav"), std::string("one-hertz.wav")}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(ps.open(dir + "/" + name));
    ps.tick();
    EXPECT_FALSE(ps.p->HasAudio());
    EXPECT_EQ(ps.p->RefusedPath(), dir + "/" + name);
    EXPECT_EQ(shown("Filename"), name);
    EXPECT_EQ(shown("Status"), "cannot be read as sound or video");
  }
  ASSERT_TRUE(ps.open(satest::python_wav(dir + "/two.wav", 2 * 48000)));
  ps.tick();
  EXPECT_EQ(ps.p->RefusedPath(), "");
  EXPECT_EQ(shown("Filename"), "two.wav");
  EXPECT_NE(shown("Status"), "cannot be read as sound or video");
}

TEST(ShowAudioKeys, AnAudioClipCarriesTheSelection) {
  player_screen ps;
  ASSERT_NE(ps.p, nullptr);
  const std::string wav = satest::python_wav(folder("clip") + "/ten.wav", 10 * 48000);
  ASSERT_TRUE(ps.open(wav));
  struct row {
    bool select;
    int64_t offset, length;
  } rows[] = {{false, 0, 10000000}, {true, 2000000, 3000000}};
  for (const row& r : rows) {
    if (r.select) { ASSERT_EQ(ps.p->SetSelection(2000000, 5000000), K_OK); }
    a_ref clip{A_REF_HERE};
    object* c = ps.p->MakeAudioClip(&clip);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->GetClass()->GetName(), "dig_audio");
    EXPECT_STREQ(clip.GetName(), "ten.wav");
    EXPECT_EQ(c->GetMemberLong("FileDuration", -1), 10000000);
    EXPECT_EQ(c->GetMemberLong("ContentOffset", -1), r.offset);
    EXPECT_EQ(c->GetMemberLong("ContentLength", -1), r.length);
    kstring path;
    ASSERT_EQ(c->GetMemberString("digfilename", &path, ""), K_OK);
    EXPECT_EQ(std::string(path.GetText()), wav);
  }
  a_ref none{A_REF_HERE};
  EXPECT_EQ(ps.p->MakeVideoClip(&none), nullptr);  // no picture track
}

}  // namespace
