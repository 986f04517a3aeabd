// String boxes: editing through the test back-end as typed sequences, measuring, the picture cache,
// password and colour peers, the family's texts and the free functions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/ktextutil.h"
#include "plugin/grafix/core/i_color.h"
#include "plugin/grafix/draw/fit_text.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "sos/ktext/kresult.h"

namespace {

using gtest_testgui::ev;
using gtest_testgui::tscreen;

// A screen with one box of the class at (10, 10), 120 × 20.
struct box_screen : tscreen {
  stringbox* box = nullptr;
  explicit box_screen(const char* cls = "stringbox", int32_t w = 200, int32_t h = 100) : tscreen(w, h) {
    box = dynamic_cast<stringbox*>(root->CreateChild(g, cls, "box"));
    EXPECT_NE(box, nullptr) << cls;
    if (!box) return;
    (void)box->SetSize(120, 20);
    (void)box->MoveTo(10, 10);
  }
  std::string peer_text() {
    object* p = box->GetMember("Peer");
    return p ? p->GetText() : "(none)";
  }
  std::string edit_text() { return box->Edit().edit_text.GetText(); }
  bool focused() { return g->GetInputFocus(box) == box; }
};

// One step of a typed sequence: a character, or a named action in angle brackets.
std::vector<guievent_record> events_of(const std::vector<std::string>& steps) {
  std::vector<guievent_record> out;
  for (const std::string& s : steps) {
    if (s == "<click>") {
      out.push_back(ev(GE_MOUSE_DOWN, 20, 15));
      out.push_back(ev(GE_MOUSE_UP, 20, 15));
    } else if (s == "<out>") {
      out.push_back(ev(GE_MOUSE_DOWN, 180, 80));
      out.push_back(ev(GE_MOUSE_UP, 180, 80));
    } else if (s.size() > 1 && s[0] == '<') {
      const struct {
        const char* name;
        int32_t key;
      } keys[] = {{"<ret>", GE_KB_RETURN}, {"<bs>", GE_KB_BACK},     {"<del>", GE_KB_DEL},
                  {"<left>", GE_KB_LEFT},  {"<right>", GE_KB_RIGHT}, {"<home>", GE_KB_HOME},
                  {"<end>", GE_KB_END},    {"<f2>", GE_KB_F2}};
      for (const auto& k : keys)
        if (s == k.name) out.push_back(ev(GE_KEYBOARD, 20, 15, k.key));
    } else {
      out.push_back(ev(GE_ASCII_CHAR, 20, 15, static_cast<unsigned char>(s[0])));
    }
  }
  return out;
}

TEST(StringBox, EditTableAsTypedSequences) {
  struct row {
    const char* start;
    std::vector<std::string> typed;
    const char* edit;
    const char* peer;
    int32_t cursor;
    bool focused;
    bool dirty;
  };
  const row rows[] = {
      {"", {"<click>", " ", "a"}, "a", "a", 1, true, true},              // the leading blank is dropped
      {"", {"<click>", "a", " "}, "a ", "a", 2, true, true},             // a trailing blank stays in the edit
      {"", {"<click>", "a", " ", "b"}, "a b", "a b", 3, true, true},
      {"ab", {"<click>", "<ret>"}, "ab", "ab", 0, false, true},          // Return ends the edit
      {"ab", {"<click>", "\r", "x"}, "ab", "ab", 0, false, true},        // so does a typed line break
      {"ab", {"<click>", "<home>", "<bs>"}, "ab", "ab", 0, true, true},  // Backspace at the start
      {"ab", {"<click>", "<del>"}, "ab", "ab", 2, true, true},           // Delete at the end
      {"abc", {"<click>", "<left>", "<left>", "x"}, "axbc", "axbc", 2, true, true},
      {"abc", {"<click>", "<home>", "<right>", "<del>"}, "ac", "ac", 1, true, true},
      {"abc", {"<click>", "<home>", "<end>", "d"}, "abcd", "abcd", 4, true, true},
      {"abc", {"<click>", "<left>", "<left>", "<left>", "<left>"}, "abc", "abc", 0, true, false},
      {"abc", {"<click>", "\t", "<f2>"}, "abc", "abc", 3, true, false},  // tab and other keys change nothing
      {"abc", {"<click>", "<out>", "x"}, "abc", "abc", 0, false, false}, // a press outside ends the edit
      {"abc", {"x", "<bs>"}, "abc", "abc", 0, false, false},             // not focused: nothing
  };
  for (const row& r : rows) {
    box_screen s;
    std::string label = std::string("start \"") + r.start + "\":";
    for (const std::string& t : r.typed) label += " " + t;
    SCOPED_TRACE(label);
    ASSERT_EQ(s.box->SetBoxText(r.start), K_OK);
    gtest_grafix::made dirty("int");
    (void)s.box->SetDirtyObject(dirty.ref.member);
    dirty.ref.member->SetFlag(OBJ_MODIFIED, false);
    // The peer holds every edit at once: after each step it is the edit text without trailing blanks.
    for (const guievent_record& e : events_of(r.typed)) {
      s.g->Play(e);
      std::string trimmed = s.edit_text();
      while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
      EXPECT_EQ(s.peer_text(), trimmed);
    }
    EXPECT_EQ(s.edit_text(), r.edit);
    EXPECT_EQ(s.peer_text(), r.peer);
    EXPECT_EQ(s.box->Edit().cursor, r.cursor);
    EXPECT_EQ(s.focused(), r.focused);
    EXPECT_EQ(dirty.ref.member->TestFlag(OBJ_MODIFIED), r.dirty);
  }
}

TEST(StringBox, ReadOnlyAndDisabledBoxesRefuseEditing) {
  for (const char* how : {"read-only", "disabled"}) {
    box_screen s;
    ASSERT_EQ(s.box->SetBoxText("abc"), K_OK);
    if (std::strcmp(how, "read-only") == 0)
      s.root->SetFlags(FBIT_READONLY, true);  // read-only from above
    else
      (void)s.box->SetDisabled(true);
    s.g->Play(events_of({"<click>", "x", "<bs>"}));
    EXPECT_EQ(s.edit_text(), "abc") << how;
    EXPECT_FALSE(s.focused()) << how;
    guievent_record e(GE_ASCII_CHAR, 20, 15, 'x');
    EXPECT_EQ(s.box->OnEvent(s.g, &e), K_FAIL) << how;
  }
}

// The box's pixels as bytes, drawn on a black screen.
std::string drawn_bytes(box_screen& s) {
  pixelimage* img = s.g->GetImage();
  const argb black = 0xFF000000u;
  img->Fill(&black);
  s.box->SetColor(0xFFFFFFFFu);
  s.box->SetBackgroundColor(0xFF000000u);
  s.box->SetBackgroundHighlightColor(0xFF000000u);
  EXPECT_EQ(s.box->Draw(s.g), K_OK);
  pixelimage area;
  area.ViewOf(img);
  const intrect r(10, 10, 130, 30);
  (void)area.Crop(&r);
  return image_bytes(&area);
}

bool has_ink(const std::string& bytes) {
  for (size_t i = 0; i + 3 < bytes.size(); i += 4)
    if (bytes[i] || bytes[i + 1] || bytes[i + 2]) return true;
  return false;
}

// An edit that ends with its text as it was (Return, or a click away from the box) draws the box as it
// was before the edit: the caret goes with the edit.
TEST(StringBox, TheCaretGoesWhenTheEditEndsWithItsTextUnchanged) {
  for (const char* end : {"<ret>", "<away>"}) {
    SCOPED_TRACE(end);
    box_screen s;
    ASSERT_EQ(s.box->SetBoxText("abc"), K_OK);
    const std::string before = drawn_bytes(s);
    s.g->Play(events_of({"<click>"}));
    ASSERT_TRUE(s.focused());
    EXPECT_NE(drawn_bytes(s), before);  // the caret
    if (std::strcmp(end, "<away>") == 0)
      s.g->Play({ev(GE_MOUSE_MOVE, 180, 80), ev(GE_MOUSE_DOWN, 180, 80), ev(GE_MOUSE_UP, 180, 80)});
    else
      s.g->Play(events_of({end}));
    ASSERT_FALSE(s.focused());
    EXPECT_EQ(drawn_bytes(s), before);
  }
}

// No member of the family draws or measures a password in clear: two passwords draw alike, and a
// member that shows its peer draws one '*' per character, with the caret among them where the cursor is.
TEST(StringBox, APasswordIsDrawnAndMeasuredAsAsterisks) {
  struct row {
    const char* cls;
    bool shows_peer;
  };
  for (const row& r : {row{"stringbox", true}, row{"statstring", true}, row{"bytebox", true},
                       row{"progbar", true}, row{"tickstring", false}, row{"systime", false}}) {
    SCOPED_TRACE(r.cls);
    box_screen secret(r.cls), other(r.cls), stars(r.cls);
    for (box_screen* s : {&secret, &other}) {
      ASSERT_NE(s->box->GetPeerObject("password"), nullptr);
      ASSERT_TRUE(s->box->IsPasswordPeer());
    }
    ASSERT_EQ(secret.box->GetMember("Peer")->SetText("abc"), K_OK);
    ASSERT_EQ(other.box->GetMember("Peer")->SetText("xyz"), K_OK);
    ASSERT_EQ(stars.box->GetMember("Peer")->SetText("***"), K_OK);
    for (box_screen* s : {&secret, &other, &stars}) (void)s->box->Edit().Attach(s->box);
    int32_t w1 = 0, w2 = 0, w3 = 0;
    ASSERT_TRUE(secret.box->GetNeededWidth(secret.g, &w1));
    ASSERT_TRUE(other.box->GetNeededWidth(other.g, &w2));
    ASSERT_TRUE(stars.box->GetNeededWidth(stars.g, &w3));
    EXPECT_EQ(w1, w2);
    const std::string a = drawn_bytes(secret), b = drawn_bytes(other), c = drawn_bytes(stars);
    EXPECT_TRUE(a == b);
    if (r.shows_peer) {
      EXPECT_EQ(w1, w3);
      EXPECT_TRUE(a == c);
    }
    if (std::strcmp(r.cls, "stringbox") == 0) {
      EXPECT_TRUE(has_ink(a));
      // Editing, with the cursor after the first character.
      for (box_screen* s : {&secret, &stars}) {
        ASSERT_EQ(s->g->SetInputFocus(true, s->box), K_OK);
        s->box->Edit().cursor = 1;
      }
      EXPECT_TRUE(drawn_bytes(secret) == drawn_bytes(stars));
      EXPECT_EQ(secret.peer_text(), "abc");  // the value itself stays as it is
    }
  }
}

TEST(StringBox, AColourPeerShowsItsTextAndRefusesSetText) {
  box_screen s, plain;
  ASSERT_NE(s.box->GetPeerObject("color"), nullptr);
  auto* c = dynamic_cast<color*>(s.box->GetMember("Peer"));
  ASSERT_NE(c, nullptr);
  c->SetARGB(0xFFFF0000u);
  kstring text;
  ASSERT_EQ(s.box->GetText(&text), K_OK);
  EXPECT_STREQ(text.GetText(), "255r.000g.000b.255a");
  EXPECT_EQ(s.box->SetBoxText("000r.255g.000b.255a"), K_FAIL);
  ASSERT_EQ(s.box->GetText(&text), K_OK);
  EXPECT_STREQ(text.GetText(), "255r.000g.000b.255a");
  // Drawn as that text.
  ASSERT_EQ(plain.box->SetBoxText("255r.000g.000b.255a"), K_OK);
  EXPECT_TRUE(drawn_bytes(s) == drawn_bytes(plain));
}

TEST(StringBox, MeasuringEmptyBoxes) {
  box_screen s;
  ASSERT_EQ(s.box->SetBoxText(""), K_OK);
  int32_t w = 0, text_w = 0, h = 0;
  ASSERT_TRUE(s.box->GetTextWidth(s.g, &text_w, "XXXX"));
  ASSERT_TRUE(s.box->GetNeededHeight(s.g, &h));
  ASSERT_TRUE(s.box->GetNeededWidth(s.g, &w));
  EXPECT_EQ(w, std::max(text_w, 4 * h) + 2);
  EXPECT_TRUE(s.box->IsHighlightable());
  s.box->SetFlags(FBIT_READONLY, true);
  ASSERT_TRUE(s.box->GetNeededWidth(s.g, &w));
  EXPECT_EQ(w, text_w + 2);
  EXPECT_FALSE(s.box->IsHighlightable());
  // A longer text is measured on itself.
  ASSERT_EQ(s.box->SetBoxText("a much longer text than four"), K_OK);
  ASSERT_TRUE(s.box->GetTextWidth(s.g, &text_w, "a much longer text than four"));
  ASSERT_TRUE(s.box->GetNeededWidth(s.g, &w));
  EXPECT_EQ(w, text_w + 2);
}

TEST(StringBox, ThePictureCacheHoldsWhileTheTextStays) {
  box_screen s;
  ASSERT_EQ(s.box->SetBoxText("cached"), K_OK);
  (void)s.box->Draw(s.g);
  const int64_t first = s.box->GetRenderCount();
  EXPECT_EQ(first, 1);
  (void)s.box->Draw(s.g);
  (void)s.box->Draw(s.g);
  EXPECT_EQ(s.box->GetRenderCount(), first);
  ASSERT_EQ(s.box->SetBoxText("changed"), K_OK);
  (void)s.box->Draw(s.g);
  EXPECT_EQ(s.box->GetRenderCount(), first + 1);
  // The peer changed behind the box's back is shown as well.
  (void)s.box->GetMember("Peer")->SetText("from a script");
  (void)s.box->Draw(s.g);
  EXPECT_EQ(s.edit_text(), "from a script");
  // Without a pixel target nothing is drawn.
  gtest_grafix::made lone("stringbox");
  EXPECT_EQ(lone.as<stringbox>()->Draw(nullptr), K_OK);
}

// A fitted read-only box (a message) draws a text wider than the room it shows of itself shortened to
// that room, up to the nearest edge of the box, its ancestors and the screen, a path in its middle and
// the reason kept; the box's text stays whole. An unfitted box draws the whole text, running off.
TEST(StringBox, AFittedBoxDrawsALongMessageShortenedToTheRoomItShows) {
  box_screen s("stringbox", 600, 100);
  s.box->SetFlags(FBIT_READONLY, true);
  const std::string message =
      "cannot open \"/work/build/test-output/a_folder_named_at_length_as_users_name_theirs/another/level/of/folders/"
      "Documents/notes.txt/out.avi\": not a folder";
  ASSERT_EQ(s.box->SetBoxText(message.c_str()), K_OK);
  ASSERT_EQ(s.box->Draw(s.g), K_OK);
  font* f = s.box->Edit().peer_font;
  ASSERT_NE(f, nullptr);
  // As wide as its whole text, the box runs past the screen's right edge.
  ASSERT_EQ(s.box->SetSize(f->TextWidth(message.c_str()) + 10, 20), K_OK);
  ASSERT_EQ(s.box->Draw(s.g), K_OK);
  EXPECT_EQ(s.box->GetDrawnText(), message);
  EXPECT_EQ(s.box->GetFittedRoom(), -1);
  s.box->SetFitted(true);
  ASSERT_EQ(s.box->Draw(s.g), K_OK);
  auto check = [&](int32_t room) {
    const std::string drawn = s.box->GetDrawnText();
    EXPECT_EQ(s.box->GetFittedRoom(), room);
    EXPECT_LE(f->TextWidth(drawn.c_str()), room) << drawn;
    EXPECT_EQ(drawn.rfind("cannot open \"", 0), 0u) << drawn;
    EXPECT_NE(drawn.find("/out.avi\": not a folder"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find(kFitEllipsis), std::string::npos) << drawn;
    kstring whole;
    ASSERT_EQ(s.box->GetText(&whole), K_OK);
    EXPECT_EQ(std::string(whole.GetText()), message);
  };
  ASSERT_GT(f->TextWidth(message.c_str()), 600 - 10);
  check(600 - 10);  // the screen's edge
  // Inside a narrower parent, the parent's edge.
  gadget* holder = s.root->CreateChild(s.g, "gadget", "holder");
  ASSERT_NE(holder, nullptr);
  ASSERT_EQ(holder->SetSize(520, 30), K_OK);
  ASSERT_EQ(holder->MoveTo(5, 50), K_OK);
  auto* inner = dynamic_cast<stringbox*>(holder->CreateChild(s.g, "stringbox", "inner"));
  ASSERT_NE(inner, nullptr);
  inner->SetFlags(FBIT_READONLY, true);
  inner->SetFitted(true);
  ASSERT_EQ(inner->SetBoxText(message.c_str()), K_OK);
  ASSERT_EQ(inner->SetSize(f->TextWidth(message.c_str()) + 10, 20), K_OK);
  ASSERT_EQ(inner->MoveTo(20, 5), K_OK);
  ASSERT_EQ(inner->Draw(s.g), K_OK);
  EXPECT_EQ(inner->VisibleTextRoom(), 520 - 20);
  EXPECT_LE(f->TextWidth(inner->GetDrawnText()), 520 - 20) << inner->GetDrawnText();
  EXPECT_NE(std::string(inner->GetDrawnText()).find("/out.avi\": not a folder"), std::string::npos)
      << inner->GetDrawnText() << " in " << f->TextWidth(inner->GetDrawnText());
  // A text that fits is drawn as it is.
  ASSERT_EQ(s.box->SetBoxText("done."), K_OK);
  ASSERT_EQ(s.box->Draw(s.g), K_OK);
  EXPECT_STREQ(s.box->GetDrawnText(), "done.");
}

// A row short of room (a path in an editable box between a label and a button): the editable boxes give
// up what the row lacks, each in proportion to what it needs beyond its least width (an empty box's),
// so that every part lies in the row; a read-only box gives nothing; a row that fits is laid out as
// ever. The box being edited scrolls its text so that the caret stays in the room it shows, and draws
// it from its start again once the edit ends; its text stays whole.
TEST(StringBox, InARowShortOfRoomAnEditableBoxGivesUpTheExcessAndScrollsWhileEdited) {
  tscreen s(400, 60);
  gadget* row = s.root->AddRow(s.g, 1);
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(row->SetSize(400, 30), K_OK);
  stringbox* label = add_stringbox(s.g, row, "string", "label", "Save As:", true);
  stringbox* path = add_stringbox(s.g, row, "string", "path", "/tmp/a.qx7", false);
  stringbox* other = add_stringbox(s.g, row, "string", "other", "x", false);
  stringbox* button = add_stringbox(s.g, row, "string", "button", "Save", true);
  ASSERT_TRUE(label && path && other && button);
  const std::vector<stringbox*> parts = {label, path, other, button};
  auto need = [&](stringbox* b) {
    int32_t w = 0;
    EXPECT_TRUE(b->GetNeededWidth(s.g, &w));
    return w;
  };
  auto width = [](gadget* b) {
    gfxrect r;
    b->GetRect(&r);
    return r.Width();
  };
  // The parts side by side from the row's left edge (the row is aligned left).
  auto side_by_side = [&] {
    int32_t x = 0;
    for (stringbox* b : parts) {
      EXPECT_EQ(b->X(), x) << b->GetText();
      x += width(b);
    }
    return x;
  };
  int32_t least = 0, text_w = 0, h = 0;
  EXPECT_FALSE(label->GetLeastWidth(s.g, &least));
  ASSERT_TRUE(path->GetTextWidth(s.g, &text_w, "XXXX"));
  ASSERT_TRUE(path->GetNeededHeight(s.g, &h));
  ASSERT_TRUE(path->GetLeastWidth(s.g, &least));
  EXPECT_EQ(least, std::max(text_w, 4 * h) + 2);

  // It fits: each part at its needed width.
  ASSERT_EQ(row->Layout(s.g), K_OK);
  for (stringbox* b : parts) EXPECT_EQ(width(b), need(b)) << b->GetText();
  EXPECT_LT(side_by_side(), 400);

  // A long path: it gives up the excess; "x" needs no more than its least width and gives nothing.
  const std::string long_path =
      "/home/someone/Documents/a_folder_named_at_length_as_users_name_theirs/another/level/of/folders/film.qx7";
  ASSERT_EQ(path->SetBoxText(long_path.c_str()), K_OK);
  const int32_t path_need = need(path);
  const int32_t excess = need(label) + path_need + need(other) + need(button) - 400;
  ASSERT_GT(excess, 0);
  ASSERT_EQ(row->Layout(s.g), K_OK);
  EXPECT_EQ(width(path), path_need - excess);
  for (stringbox* b : {label, other, button}) EXPECT_EQ(width(b), need(b)) << b->GetText();
  EXPECT_EQ(side_by_side(), 400);

  // Two long texts: each gives in proportion to what it has beyond its least width.
  const std::string other_text = "/home/someone/Documents/another_clip_of_a_long_name.avi";
  ASSERT_EQ(other->SetBoxText(other_text.c_str()), K_OK);
  const int32_t other_need = need(other);
  const int32_t both_excess = need(label) + path_need + other_need + need(button) - 400;
  ASSERT_EQ(row->Layout(s.g), K_OK);
  const int64_t path_can = path_need - least, other_can = other_need - least;
  const int32_t path_share = static_cast<int32_t>(path_can * both_excess / (path_can + other_can));
  EXPECT_NEAR(width(path), path_need - path_share, 1);
  EXPECT_EQ(width(path) + width(other), path_need + other_need - both_excess);
  EXPECT_EQ(side_by_side(), 400);

  // Read-only, the long boxes keep their widths and the row runs past its room, as a row of parts
  // that cannot scroll does.
  path->SetFlags(FBIT_READONLY, true);
  other->SetFlags(FBIT_READONLY, true);
  ASSERT_EQ(row->Layout(s.g), K_OK);
  EXPECT_EQ(width(path), need(path));
  EXPECT_GT(side_by_side(), 400);
  path->SetFlags(FBIT_READONLY, false);
  other->SetFlags(FBIT_READONLY, false);
  ASSERT_EQ(other->SetBoxText("x"), K_OK);
  ASSERT_EQ(row->Layout(s.g), K_OK);
  ASSERT_EQ(width(path), path_need - excess);

  // Edited: clicked into (the caret at the end) the text scrolls to show its end with the caret at the
  // room's right edge; a step left keeps the scroll; Home brings the start back, End the end again;
  // Return ends the edit and the text is drawn from its start, whole.
  font* f = path->GetFont();
  ASSERT_NE(f, nullptr);
  const int32_t room = path->VisibleTextRoom();
  ASSERT_LT(room, f->TextWidth(long_path.c_str()));
  const int32_t end_scroll = f->TextWidth(long_path.c_str()) + 1 - room;
  gfxrect on_screen;
  ASSERT_EQ(path->GetScreenRect(&on_screen), K_OK);
  const int32_t x = (on_screen.left + on_screen.right) / 2, y = (on_screen.top + on_screen.bottom) / 2;
  s.g->Play({ev(GE_MOUSE_DOWN, x, y), ev(GE_MOUSE_UP, x, y)});
  ASSERT_EQ(s.g->GetInputFocus(path), path);
  EXPECT_EQ(path->GetScroll(), end_scroll);
  const std::vector<std::pair<int32_t, int32_t>> steps = {
      {GE_KB_LEFT, end_scroll}, {GE_KB_HOME, 0}, {GE_KB_RIGHT, 0}, {GE_KB_END, end_scroll}, {GE_KB_RETURN, 0}};
  for (const auto& [key, scroll] : steps) {
    s.g->Play(ev(GE_KEYBOARD, x, y, key));
    EXPECT_EQ(path->GetScroll(), scroll) << "key " << key;
  }
  EXPECT_NE(s.g->GetInputFocus(path), path);
  kstring whole;
  ASSERT_EQ(path->GetText(&whole), K_OK);
  EXPECT_EQ(std::string(whole.GetText()), long_path);
  EXPECT_EQ(path->GetDrawnText(), long_path);
}

// ---- the family ---------------------------------------------------------------------------------------

TEST(StringBoxFamily, ByteCounts) {
  struct row {
    int64_t count;
    const char* text;
  };
  const row rows[] = {{0, "0B"},
                      {1024, "1024B"},
                      {1025, "1.001K"},
                      {1048576, "1024.000K"},
                      {1048577, "1.000M"},
                      {1073741824, "1024.000M"},
                      {1073741825, "1.000G"},
                      {-5, "-5B"},
                      {INT64_C(5000000000), "4.657G"},
                      {INT64_C(-5000000000), "-705032704B"}};  // the low 32 bits
  box_screen s("bytebox");
  auto* b = dynamic_cast<bytebox*>(s.box);
  ASSERT_NE(b, nullptr);
  for (const row& r : rows) {
    ASSERT_EQ(b->SetByteCount(r.count), K_OK);
    EXPECT_EQ(s.peer_text(), r.text) << r.count;
  }
  ASSERT_EQ(b->SetByteCount(INT64_C(4294967297)), K_OK);
  (void)b->Layout(s.g);
  EXPECT_STREQ(b->GetCaption(), "Precise #of Bytes = 1");
  EXPECT_STREQ(b->GetHelpText(), "Precise #of Bytes = 1");
}

TEST(StringBoxFamily, TicksAndTheirSplit) {
  struct row {
    int64_t ticks;
    const char* text;
  };
  const row rows[] = {{0, "0:00:00:000"},
                      {3723004005, "1:02:03:004"},
                      {90000000000, "25:00:00:000"},  // hours run past a day
                      {999, "0:00:00:000"}};          // microseconds are dropped
  box_screen s("tickstring");
  auto* t = dynamic_cast<tickstring*>(s.box);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->TestFlags(FBIT_READONLY));
  for (const row& r : rows) {
    ASSERT_EQ(t->SetTime(r.ticks), K_OK);
    EXPECT_EQ(s.peer_text(), r.text) << r.ticks;
  }
  // A time object becomes the peer and keeps its value; the box shows it.
  gtest_grafix::made value("long");
  ASSERT_EQ(value.ref.member->SetText("3723004005"), K_OK);
  EXPECT_EQ(t->ShowObjectTime(value.ref.member), K_OK);
  EXPECT_STREQ(value.ref.member->GetText(), "3723004005");
  kstring shown;
  ASSERT_EQ(t->FormatShown(&shown), K_OK);
  EXPECT_STREQ(shown.GetText(), "1:02:03:004");
  EXPECT_EQ(t->ShowObjectTime(nullptr), K_BADARG);
  EXPECT_EQ(t->GetTime(), 0);

}

// A time box shows every digit of the hours: a film whose header claims 2^31 - 1 frames at 25 a second
// lasts 23,860 hours, which "000:00:00:000" is too narrow for; centred in that width the box showed
// "3860:55:45:88". Times up to 999 hours keep that width; a longer one, shown or announced as the
// longest the box will show, asks for the width of its own text (its digits measured as zeros).
TEST(StringBoxFamily, ATimeOfThousandsOfHoursKeepsEveryDigitAndItsBoxIsWideEnough) {
  struct row {
    int64_t ticks;
    const char* text;
    bool usual_width;
  };
  const row rows[] = {
      {0, "0:00:00:000", true},
      {59990000, "0:00:59:990", true},
      {INT64_C(1036800000000), "288:00:00:000", true},                   // 288 hours
      {INT64_C(1000000000000), "277:46:40:000", true},                   // the longest a project keeps
      {INT64_C(2147483647) * 40000, "23860:55:45:880", false},           // 2^31 - 1 frames at 25 a second
      {INT64_MAX, "2562047788:00:54:775", false},                        // hours past 32 bits
  };
  box_screen s("tickstring");
  auto* t = dynamic_cast<tickstring*>(s.box);
  ASSERT_NE(t, nullptr);
  int32_t usual = 0;
  ASSERT_TRUE(t->GetTextWidth(s.g, &usual, "000:00:00:000"));
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    ASSERT_EQ(t->SetTime(r.ticks), K_OK);
    EXPECT_EQ(s.peer_text(), r.text);
    kstring shown;
    ASSERT_EQ(t->FormatShown(&shown), K_OK);
    EXPECT_STREQ(shown.GetText(), r.text);
    int32_t need = 0, text_width = 0;
    ASSERT_TRUE(t->GetNeededWidth(s.g, &need));
    ASSERT_TRUE(t->GetTextWidth(s.g, &text_width, r.text));
    if (r.usual_width) {
      EXPECT_EQ(need, usual);
    } else {
      EXPECT_GT(need, usual);
      EXPECT_GE(need, text_width);
    }
    // A box showing 0 that is told the longest time it will show is as wide.
    ASSERT_EQ(t->SetTime(0), K_OK);
    t->SetLongestTime(r.ticks);
    int32_t announced = 0;
    ASSERT_TRUE(t->GetNeededWidth(s.g, &announced));
    EXPECT_EQ(announced, need);
    t->SetLongestTime(0);
  }
}

TEST(StringBoxFamily, ProgressBarCoversTheDoneColumns) {
  box_screen s("progbar");
  auto* p = dynamic_cast<progbar*>(s.box);
  ASSERT_NE(p, nullptr);
  (void)p->SetSize(101, 20);
  ASSERT_EQ(p->SetProgress(0.5), K_OK);
  EXPECT_EQ(s.peer_text(), "0.500");
  p->SetHighlightColor(0xFFFF0000u);
  p->SetBackgroundHighlightColor(0xFF0000FFu);
  ASSERT_EQ(p->Draw(s.g), K_OK);
  pixelimage* img = s.g->GetImage();
  // An opaque colour blended with weight 255 leaves at most one step of what was there.
  auto red = [&](int32_t x, int32_t y) { return (img->Row(y)[x] >> 16 & 0xFF) >= 0xFE && (img->Row(y)[x] & 0xFF) <= 1; };
  auto blue = [&](int32_t x, int32_t y) { return (img->Row(y)[x] & 0xFF) >= 0xFE && (img->Row(y)[x] >> 16 & 0xFF) <= 1; };
  for (int32_t y : {10, 29}) {
    EXPECT_TRUE(red(10 + 0, y));
    EXPECT_TRUE(red(10 + 49, y));
    EXPECT_TRUE(blue(10 + 50, y));
    EXPECT_TRUE(blue(10 + 100, y));
  }
  for (double f : {-1.0, 2.0}) {
    ASSERT_EQ(p->SetProgress(f), K_OK);
    EXPECT_EQ(s.peer_text(), f < 0 ? "0.000" : "1.000");
  }
  EXPECT_TRUE(p->TestFlags(FBIT_READONLY));
  EXPECT_FALSE(p->TestFlags(FBIT_DRAGGABLE));
}

TEST(StringBoxFamily, NeededWidthsOfFixedTexts) {
  struct row {
    const char* cls;
    const char* sample;
  };
  for (const row& r : {row{"bytebox", "000000000000"}, row{"progbar", "0.00000000"}, row{"tickstring", "000:00:00:000"}}) {
    box_screen s(r.cls);
    int32_t w = 0, expected = 0;
    ASSERT_TRUE(s.box->GetTextWidth(s.g, &expected, r.sample));
    ASSERT_TRUE(s.box->GetNeededWidth(s.g, &w));
    EXPECT_EQ(w, expected) << r.cls;
  }
}

// ---- building string boxes ----------------------------------------------------------------------------

TEST(StringBox, AddStringBox) {
  tscreen s;
  EXPECT_EQ(add_stringbox(s.g, nullptr, "string", "a", "x", false), nullptr);
  EXPECT_EQ(add_stringbox(s.g, s.root, "string", "", "x", false), nullptr);
  EXPECT_EQ(add_stringbox(s.g, s.root, "string", "a", "", false), nullptr);
  struct row {
    const char* value_class;
    const char* peer_class;
  };
  int n = 0;
  for (const row& r : {row{"", "string"}, row{"nosuchclass", "string"}, row{"int", "string"},
                       row{"password", "password"}, row{"vendorname", "vendorname"}}) {
    stringbox* b = add_numbered_stringbox(s.g, s.root, r.value_class, n++, "  hello", true);
    ASSERT_NE(b, nullptr) << r.value_class;
    EXPECT_STREQ(b->GetText(), ("sb" + std::to_string(n - 1)).c_str());
    object* peer = b->GetMember("Peer");
    ASSERT_NE(peer, nullptr);
    EXPECT_STREQ(peer->GetClass()->GetName(), r.peer_class) << r.value_class;
    EXPECT_STREQ(peer->GetText(), "hello");
    EXPECT_TRUE(b->TestFlags(FBIT_READONLY));
    EXPECT_EQ(b->GetFlagWord() & FBIT_BG_MASK, 0u);
  }
  // An existing child of the name is reused.
  stringbox* again = add_stringbox(s.g, s.root, "string", "sb0", "again", false);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again, s.root->FindChild("sb0"));
  EXPECT_FALSE(again->TestFlags(FBIT_READONLY));
  // The gadget's own operations build the same boxes.
  gadget* viaGadget = s.root->AddNumberedStringBox(s.g, 9, "string", "nine", false);
  ASSERT_NE(viaGadget, nullptr);
  EXPECT_STREQ(viaGadget->GetMember("Peer")->GetText(), "nine");
}

}  // namespace
