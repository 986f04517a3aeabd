// The text-editing engine: edit steps on a peer, the peer's display text, and events on a field of a
// screen object.
#include <gtest/gtest.h>

#include <string>

#include "kernel/kresult.h"
#include "plugin/grafix/guievent_record.h"
#include "plugin/grafix/i_color.h"
#include "plugin/grafix/tests/grafix_fixture.h"
#include "plugin/grafix/text_edit_state.h"

namespace {

constexpr uint32_t kEdited = TEXT_EDIT_INVALIDATE | TEXT_EDIT_DIRTY;

// A controller editing a peer of the class without a gadget, the way Refresh leaves it.
struct editing {
  gtest_grafix::made value;
  text_edit_state state;
  explicit editing(const char* peer_class, bool multi_line = false) : value(peer_class) {
    state.peer = value.ref.member;
    state.multi_line = multi_line;
    (void)state.edit_text.SetText(state.peer->GetText());
    state.Split();
  }
  // Each character as typed, with the split the owner's Refresh makes before each event.
  uint32_t type(const std::string& text) {
    uint32_t all = 0;
    for (char c : text) {
      state.Split();
      all |= state.EditChar(c);
    }
    return all;
  }
  uint32_t key(int32_t k) {
    state.Split();
    return state.EditKey(k);
  }
  std::string text() { return state.edit_text.GetText(); }
  std::string peer() { return state.peer->GetText(); }
};

TEST(TextEditSteps, TypingReachesThePeerTrimmedAtOnce) {
  editing e("string");
  EXPECT_EQ(e.type(" "), kEdited);  // a leading blank never enters the text
  EXPECT_EQ(e.text(), "");
  EXPECT_EQ(e.state.cursor, 1);     // ... while the cursor moves on, until the next split
  e.state.Split();
  EXPECT_EQ(e.state.cursor, 0);
  e.type("ab ");
  EXPECT_EQ(e.text(), "ab ");  // the trailing blank stays in the edit text
  EXPECT_EQ(e.peer(), "ab");   // but not in the peer
  e.type("c");
  EXPECT_EQ(e.peer(), "ab c");
  EXPECT_EQ(e.state.cursor, 4);
}

TEST(TextEditSteps, CursorKeysDeleteAndBack) {
  editing e("string");
  e.type("abcd");
  EXPECT_EQ(e.key(GE_KB_HOME), TEXT_EDIT_INVALIDATE);
  EXPECT_EQ(e.state.cursor, 0);
  EXPECT_EQ(e.key(GE_KB_BACK), kEdited);  // nothing before the cursor: nothing goes, still dirty
  EXPECT_EQ(e.text(), "abcd");
  EXPECT_EQ(e.key(GE_KB_LEFT), TEXT_EDIT_INVALIDATE);
  EXPECT_EQ(e.state.cursor, 0);
  e.key(GE_KB_RIGHT);
  e.key(GE_KB_RIGHT);
  EXPECT_EQ(e.key(GE_KB_DEL), kEdited);
  EXPECT_EQ(e.peer(), "abd");
  EXPECT_EQ(e.key(GE_KB_BACK), kEdited);
  EXPECT_EQ(e.peer(), "ad");
  EXPECT_EQ(e.state.cursor, 1);
  e.type("X");
  EXPECT_EQ(e.peer(), "aXd");
  e.key(GE_KB_END);
  EXPECT_EQ(e.state.cursor, 3);
  e.key(GE_KB_RIGHT);
  EXPECT_EQ(e.state.cursor, 3);
  EXPECT_EQ(e.key(GE_KB_DEL), kEdited);  // nothing after the cursor
  EXPECT_EQ(e.peer(), "aXd");
  EXPECT_EQ(e.key(GE_KB_F5), TEXT_EDIT_NOT_TAKEN);
}

TEST(TextEditSteps, ControlCharactersAndLineBreaks) {
  editing single("string");
  single.type("ab");
  EXPECT_EQ(single.type("\t"), 0u);  // taken, inserts nothing
  EXPECT_EQ(single.type(std::string(1, '\x7F')), 0u);
  EXPECT_EQ(single.type(std::string(1, '\xE9')), 0u);
  EXPECT_EQ(single.text(), "ab");
  EXPECT_EQ(single.state.cursor, 2);
  EXPECT_EQ(single.type("\r"), TEXT_EDIT_END | kEdited);  // a line break ends single-line editing
  EXPECT_EQ(single.state.cursor, 0);
  single.key(GE_KB_END);
  EXPECT_EQ(single.key(GE_KB_RETURN), TEXT_EDIT_END | kEdited);
  EXPECT_EQ(single.state.cursor, 0);
  EXPECT_EQ(single.text(), "ab");

  editing multi("string", true);
  multi.type("ab");
  EXPECT_EQ(multi.type("\r"), TEXT_EDIT_INVALIDATE);  // white space that is not typed
  EXPECT_EQ(multi.key(GE_KB_RETURN), kEdited);
  EXPECT_EQ(multi.text(), "ab\n");
  EXPECT_EQ(multi.peer(), "ab\n");  // Return keeps the line feed in the peer
  multi.type("c\n");
  EXPECT_EQ(multi.text(), "ab\nc\n");
  EXPECT_EQ(multi.peer(), "ab\nc");  // a typed line feed is trimmed off the peer's end
}

TEST(TextEditSteps, AColourPeerIsShownButNotTyped) {
  editing e("color");
  dynamic_cast<color*>(e.state.peer)->SetARGB(0xFFFF0000);  // opaque red
  kstring shown;
  ASSERT_EQ(e.state.FormatPeer(&shown), K_OK);
  EXPECT_STREQ(shown.GetText(), "255r.000g.000b.255a");
  const std::string before = e.peer();
  EXPECT_EQ(e.state.SetText("12"), K_FAIL);
  EXPECT_EQ(e.type("1"), kEdited);
  EXPECT_EQ(e.peer(), before);
  EXPECT_EQ(e.state.cursor, 1);  // the cursor still moves
  ASSERT_EQ(e.state.FormatPeer(&shown), K_OK);
  EXPECT_STREQ(shown.GetText(), "255r.000g.000b.255a");
}

TEST(TextEditSteps, FormatPeerTrimsAndNeedsAPeer) {
  editing e("string");
  (void)e.state.peer->SetText("  padded\t ");
  kstring shown;
  ASSERT_EQ(e.state.FormatPeer(&shown), K_OK);
  EXPECT_STREQ(shown.GetText(), "padded");
  EXPECT_EQ(e.state.FormatPeer(nullptr), K_BADARG);
  text_edit_state none;
  EXPECT_EQ(none.FormatPeer(&shown), K_BADARG);
  EXPECT_EQ(none.SetText("x"), K_FAIL);
}

TEST(TextEditSteps, SetTextSkipsLeadingWhiteSpace) {
  editing e("int");
  EXPECT_EQ(e.state.SetText("  42 "), K_OK);
  EXPECT_EQ(e.text(), "42 ");
  EXPECT_EQ(gtest_grafix::int_of(e.state.peer), 42);
  EXPECT_EQ(e.state.SetText(nullptr), K_OK);
  EXPECT_EQ(e.text(), "");
}

}  // namespace
