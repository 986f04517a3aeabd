// The text-editing engine: edit steps on a peer, the peer's display text, and events on a field of a
// screen object.
#include <gtest/gtest.h>

#include <string>

#include "kernel/kresult.h"
#include "plugin/grafix/core/guievent_record.h"
#include "plugin/grafix/core/i_color.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/gadget/text_edit_state.h"
#include "plugin/grafix/tests/grafix_fixture.h"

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

// A field on a screen: a gadget whose peer is edited, with a dirty object bound.
struct field {
  gtest_grafix::made screen{"gui"};
  gtest_grafix::made root{"gadget"};
  gtest_grafix::made value;
  gtest_grafix::made dirty{"string"};
  gadget* g = nullptr;
  text_edit_state edit;

  explicit field(const char* peer_class = "string") : value(peer_class) {
    gui* s = screen.as<gui>();
    EXPECT_EQ(s->AllocatePixels(200, 100), K_OK);
    EXPECT_EQ(s->AppendChild(root.as<gadget>()), K_OK);
    (void)root.as<gadget>()->SetSize(200, 100);
    g = root.as<gadget>()->CreateChild(s, "gadget", "field");
    (void)g->MoveTo(10, 10);
    (void)g->SetSize(80, 20);
    EXPECT_EQ(g->SetPeer(value.ref.member), K_OK);
    EXPECT_EQ(g->SetDirtyObject(dirty.ref.member), K_OK);
    EXPECT_EQ(edit.Attach(g), K_OK);
  }
  gui* screen_of() { return screen.as<gui>(); }
  int32_t send(int32_t type, int32_t value_or_key, int32_t x = 5, int32_t y = 5) {
    guievent_record e(type, x, y, value_or_key);
    return edit.HandleEvent(screen_of(), &e);
  }
  int32_t type(const std::string& text) {
    int32_t worst = K_OK;
    for (char c : text) worst |= send(GE_ASCII_CHAR, static_cast<unsigned char>(c));
    return worst;
  }
  int32_t key(int32_t k) { return send(GE_KEYBOARD, k); }
  bool focused() { return screen_of()->GetInputFocus(nullptr) == g; }
  std::string peer() { return value.ref.member->GetText(); }
};

TEST(TextEditEvents, AReleaseInsideStartsEditingAndEveryEditReachesThePeer) {
  field f;
  EXPECT_EQ(f.type("a"), K_FAIL);  // no focus: no typing
  EXPECT_EQ(f.send(GE_MOUSE_MOVE, 0), K_FAIL);
  EXPECT_EQ(f.send(GE_MOUSE_DOWN, 0), K_FAIL);  // a press inside is the release's business
  EXPECT_EQ(f.send(GE_MOUSE_UP, 0), K_OK);
  EXPECT_TRUE(f.focused());
  EXPECT_EQ(f.send(GE_MOUSE_DOWN, 0), K_OK);
  EXPECT_EQ(f.send(GE_MOUSE_MOVE, 0), K_OK);  // the holder of the focus takes every event
  EXPECT_EQ(f.type(" ab "), K_OK);
  EXPECT_EQ(f.peer(), "ab");
  EXPECT_STREQ(f.edit.edit_text.GetText(), "ab ");
  EXPECT_TRUE(f.dirty.ref.member->TestFlag(OBJ_MODIFIED));
  int32_t listed = -1;
  EXPECT_EQ(const_cast<klist&>(f.screen_of()->RedrawList()).IndexOf(f.g->GetRedrawRoot(f.screen_of()), &listed), K_OK);
  // Keys act on release.
  EXPECT_EQ(f.send(GE_KEYBOARD_DOWN, GE_KB_HOME), K_OK);
  EXPECT_EQ(f.edit.cursor, 3);
  EXPECT_EQ(f.key(GE_KB_HOME), K_OK);
  EXPECT_EQ(f.edit.cursor, 0);
  EXPECT_EQ(f.key(GE_KB_BACK), K_OK);  // nothing before the cursor
  EXPECT_EQ(f.peer(), "ab");
  f.type("X");
  EXPECT_EQ(f.peer(), "Xab");
  f.key(GE_KB_END);
  f.type("Y");
  EXPECT_EQ(f.peer(), "Xab Y");
  f.key(GE_KB_LEFT);
  f.key(GE_KB_LEFT);
  EXPECT_EQ(f.edit.cursor, 3);
  f.key(GE_KB_BACK);
  EXPECT_EQ(f.peer(), "Xa Y");
  f.key(GE_KB_RIGHT);
  f.key(GE_KB_DEL);
  EXPECT_STREQ(f.edit.edit_text.GetText(), "Xa ");
  EXPECT_EQ(f.peer(), "Xa");  // Delete and Back hand the peer the trimmed text, as typing does
  f.key(GE_KB_END);
  f.key(GE_KB_DEL);
  EXPECT_EQ(f.peer(), "Xa");  // at the end: nothing to delete
  EXPECT_EQ(f.type("\t"), K_OK);  // control character 9: taken, nothing inserted
  EXPECT_STREQ(f.edit.edit_text.GetText(), "Xa ");
  EXPECT_EQ(f.key(GE_KB_F5), K_FAIL);
  // Return ends single-line editing.
  EXPECT_EQ(f.key(GE_KB_RETURN), K_OK);
  EXPECT_FALSE(f.focused());
  EXPECT_EQ(f.type("z"), K_FAIL);
  EXPECT_EQ(f.peer(), "Xa");
}

TEST(TextEditEvents, AClickOutsideEndsEditing) {
  for (const int32_t type : {GE_MOUSE_DOWN, GE_MOUSE_UP}) {
    field f;
    ASSERT_EQ(f.send(GE_MOUSE_UP, 0), K_OK);
    f.type("abc");
    ASSERT_TRUE(f.focused());
    EXPECT_EQ(f.send(type, 0, 150, 80), K_OK) << type;
    EXPECT_FALSE(f.focused()) << type;
    EXPECT_EQ(f.edit.cursor, 0);
    EXPECT_EQ(f.type("d"), K_FAIL);
    EXPECT_EQ(f.peer(), "abc");
    // Back in: the cursor goes to the end of the text.
    ASSERT_EQ(f.send(GE_MOUSE_UP, 0), K_OK);
    EXPECT_EQ(f.edit.cursor, 3);
  }
}

TEST(TextEditEvents, AColourPeerIsShownAndRefusesTyping) {
  field f("color");
  dynamic_cast<color*>(f.value.ref.member)->SetARGB(0xFFFF0000);
  kstring shown;
  ASSERT_EQ(f.edit.FormatPeer(&shown), K_OK);
  EXPECT_STREQ(shown.GetText(), "255r.000g.000b.255a");
  const std::string before = f.peer();
  ASSERT_EQ(f.send(GE_MOUSE_UP, 0), K_OK);
  f.type("12");
  f.key(GE_KB_BACK);
  EXPECT_EQ(f.peer(), before);
}

TEST(TextEditEvents, AReadOnlyOrDisabledFieldTakesNothing) {
  for (const bool on_parent : {false, true}) {
    field f;
    gadget* locked = on_parent ? f.root.as<gadget>() : f.g;
    (void)locked->SetFlags(FBIT_READONLY, true);
    EXPECT_EQ(f.send(GE_MOUSE_UP, 0), K_FAIL);
    EXPECT_EQ(f.send(GE_MOUSE_DOWN, 0), K_FAIL);
    EXPECT_FALSE(f.focused());
  }
  field f;
  ASSERT_EQ(f.send(GE_MOUSE_UP, 0), K_OK);
  (void)f.g->SetDisabled(true);
  EXPECT_EQ(f.type("a"), K_FAIL);
  EXPECT_EQ(f.send(GE_MOUSE_DOWN, 0, 150, 80), K_FAIL);
  EXPECT_TRUE(f.focused());  // unchanged
  EXPECT_EQ(f.peer(), "");
}

TEST(TextEditEvents, AttachMakesAStringPeerWhereThereIsNoValue) {
  gtest_grafix::made root("gadget");
  gadget* child = root.as<gadget>()->CreateChild(nullptr, "gadget", "child");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->GetMember("Peer"), root.as<gadget>());  // the parent, as AddChild leaves it
  text_edit_state edit;
  ASSERT_EQ(edit.Attach(child), K_OK);
  ASSERT_NE(edit.peer, nullptr);
  EXPECT_TRUE(edit.peer->IsType("string"));
  EXPECT_EQ(child->GetMember("Peer"), edit.peer);
  EXPECT_FALSE(edit.multi_line);
  EXPECT_EQ(edit.Refresh(), K_OK);
  EXPECT_EQ(edit.length, 0);
  text_edit_state none;
  EXPECT_EQ(none.Attach(nullptr), K_FAIL);
  EXPECT_EQ(none.Refresh(), K_FAIL);
  guievent_record e(GE_ASCII_CHAR, 0, 0, 'a');
  EXPECT_EQ(none.HandleEvent(nullptr, &e), K_FAIL);
}

}  // namespace
