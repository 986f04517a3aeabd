// GUI event records: construction and copying, the key predicates, and the event script classes.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "kernel/a_ref.h"
#include "kernel/i_enum.h"
#include "kernel/knamedlist.h"
#include "kernel/kresult.h"
#include "plugin/grafix/core/guievent_record.h"
#include "plugin/grafix/tests/grafix_fixture.h"

namespace {

using predicate = bool (guievent_record::*)(gui*) const;

// Pairs a predicate with its name, so that a failed comparison prints names instead of positions
// in a table.
struct named_predicate {
  const char* name;
  predicate is;
};

// The order here is the order of the names in accepted_by, so an expected list with two names must
// follow it: IsEscape before IsEscapeOrBang. A predicate left out of this table is not checked by
// any row.
const named_predicate predicates[] = {
    {"IsF1", &guievent_record::IsF1},
    {"IsF5", &guievent_record::IsF5},
    {"IsEscape", &guievent_record::IsEscape},
    {"IsDelete", &guievent_record::IsDelete},
    {"IsHome", &guievent_record::IsHome},
    {"IsEnd", &guievent_record::IsEnd},
    {"IsPageUp", &guievent_record::IsPageUp},
    {"IsPageDown", &guievent_record::IsPageDown},
    {"IsPlus", &guievent_record::IsPlus},
    {"IsEnter", &guievent_record::IsEnter},
    {"IsMinus", &guievent_record::IsMinus},
    {"IsSlash", &guievent_record::IsSlash},
    {"IsPlayKey", &guievent_record::IsPlayKey},
    {"IsDot", &guievent_record::IsDot},
    {"IsEscapeOrBang", &guievent_record::IsEscapeOrBang},
    {"IsLeft", &guievent_record::IsLeft},
    {"IsUp", &guievent_record::IsUp},
    {"IsRight", &guievent_record::IsRight},
    {"IsDown", &guievent_record::IsDown},
    {"IsKeyA", &guievent_record::IsKeyA},
    {"IsKeyI", &guievent_record::IsKeyI},
    {"IsKeyO", &guievent_record::IsKeyO},
    {"IsMarkStartKey", &guievent_record::IsMarkStartKey},
    {"IsMarkEndKey", &guievent_record::IsMarkEndKey},
};

// The names of the predicates that accept the event.
std::vector<std::string> accepted_by(const guievent_record& e) {
  // The predicates are called with a null gui, so the expected lists rest on the event record
  // alone.
  std::vector<std::string> out;
  for (const named_predicate& p : predicates)
    if ((e.*p.is)(nullptr)) out.emplace_back(p.name);
  return out;
}

using names = std::vector<std::string>;

}  // namespace

// A row names all predicates of the table that accept the event. The others must refuse it, so a
// predicate that begins to accept too much fails here as well.
TEST(GuiEvent, PredicatesAcceptReleasesCharactersAndFoldedLetters) {
  struct row {
    int32_t type, value;
    names accepted;
  };
  // The type decides how a value is read. As a character, 10 means page down, 9 does too and 8
  // means page up; as key codes the same numbers are GE_KB_UP, GE_KB_BACK and GE_KB_DEL. In the
  // row with 0x100 + 'p' the value is 0x170, whose low byte 0x70 is 'p' again.
  const row rows[] = {
      {GE_KEYBOARD, GE_KB_HOME, {"IsHome"}},
      {GE_KEYBOARD_DOWN, GE_KB_HOME, {}},  // a press is not a release
      {GE_ASCII_CHAR, 10, {"IsPageDown"}},
      {GE_ASCII_CHAR, 9, {"IsPageDown"}},
      {GE_ASCII_CHAR, 8, {"IsPageUp"}},
      {GE_KEYBOARD, GE_KB_PAGEDOWN, {"IsPageDown"}},
      {GE_ASCII_CHAR, 'P', {"IsPlayKey"}},
      {GE_ASCII_CHAR, 'p', {"IsPlayKey"}},
      {GE_ASCII_CHAR, '>', {"IsPlayKey"}},
      {GE_ASCII_CHAR, 0x100 + 'p', {"IsPlayKey"}},  // only the low byte counts for letters
      {GE_KEYBOARD, GE_KB_F5, {"IsF5"}},
      {GE_KEYBOARD, GE_KB_F1, {"IsF1"}},
      {GE_KEYBOARD, GE_KB_ESC, {"IsEscape", "IsEscapeOrBang"}},
      {GE_ASCII_CHAR, '!', {"IsEscapeOrBang"}},
      {GE_KEYBOARD, GE_KB_DEL, {"IsDelete"}},
      {GE_ASCII_CHAR, '{', {"IsHome"}},
      {GE_ASCII_CHAR, '}', {"IsEnd"}},
      {GE_KEYBOARD, GE_KB_END, {"IsEnd"}},
      {GE_KEYBOARD, GE_KB_KP_PLUS, {"IsPlus"}},
      {GE_ASCII_CHAR, '+', {"IsPlus"}},
      {GE_KEYBOARD, GE_KB_RETURN, {"IsEnter"}},
      {GE_KEYBOARD, GE_KB_KP_ENTER, {"IsEnter"}},
      {GE_ASCII_CHAR, '-', {"IsMinus"}},
      {GE_KEYBOARD, GE_KB_KP_DIVIDE, {"IsSlash"}},
      {GE_ASCII_CHAR, '.', {"IsDot"}},
      {GE_KEYBOARD, GE_KB_KP4, {"IsLeft"}},
      {GE_KEYBOARD, GE_KB_LEFT, {"IsLeft"}},
      {GE_KEYBOARD, GE_KB_KP8, {"IsUp"}},
      {GE_KEYBOARD, GE_KB_RIGHT, {"IsRight"}},
      {GE_KEYBOARD, GE_KB_KP2, {"IsDown"}},
      {GE_ASCII_CHAR, 'A', {"IsKeyA"}},
      {GE_ASCII_CHAR, 'i', {"IsKeyI"}},
      {GE_ASCII_CHAR, 'O', {"IsKeyO"}},
      {GE_ASCII_CHAR, 'B', {"IsMarkStartKey"}},
      {GE_ASCII_CHAR, '(', {"IsMarkStartKey"}},
      {GE_ASCII_CHAR, 'F', {"IsMarkEndKey"}},
      {GE_ASCII_CHAR, ']', {"IsMarkEndKey"}},
      {GE_KEYBOARD, 'p', {}},  // a key code is no letter
      {GE_ASCII_CHAR, GE_KB_HOME, {}},
      {GE_KEYBOARD, GE_KB_KP5, {}},
  };
  for (const row& r : rows) {
    // The 1 and 2 are the mouse position, which plays no part in the expected lists.
    const guievent_record e(r.type, 1, 2, r.value);
    EXPECT_EQ(accepted_by(e), r.accepted) << "type " << r.type << " value " << r.value;
  }
  EXPECT_TRUE(accepted_by(guievent_record()).empty());  // type 0
}

TEST(GuiEvent, RecordsStampTheTimeAndCopyEveryField) {
  // Taken before the record is built and in whole seconds. The stamp may be equal or later, so the
  // check below is a lower bound; asking for equality would fail whenever the second turns in
  // between.
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  const guievent_record blank;
  EXPECT_EQ(blank.type, 0);
  EXPECT_EQ(blank.value, 0);
  EXPECT_EQ(blank.mouse.x, 0);
  EXPECT_GE(blank.time_stamp, before);

  guievent_record e(GE_MOUSEWHEEL, 640, 480, -240);
  // A time long past replaces the stamp, so a copy that took the current time instead of the
  // source's would be noticed.
  e.time_stamp = 12345;
  guievent_record copy(e);
  EXPECT_EQ(copy.type, GE_MOUSEWHEEL);
  EXPECT_EQ(copy.time_stamp, 12345);
  EXPECT_EQ(copy.mouse.x, 640);
  EXPECT_EQ(copy.mouse.y, 480);
  EXPECT_EQ(copy.value, -240);

  // A dropped file's path reaches the receiver whole, also through a queued copy.
  std::string path = "/home/user/Pictures/a long name with blanks.png";
  // Declared outside the block because it must outlive the record it is assigned from. When the
  // path is read, that record has been destroyed and the sender's string overwritten, so the
  // queued record needs a text of its own.
  guievent_record queued;
  {
    const guievent_record dropped = guievent_record::FileDropped(5, 6, path.c_str());
    queued.Assign(dropped);
  }
  // The new text has the same length, so the string can reuse its buffer; a record that had merely
  // kept the pointer would then read a row of 'x'.
  path.assign(path.size(), 'x');  // the sender's text is gone
  EXPECT_EQ(queued.type, GE_FILE_DROPPED);
  EXPECT_STREQ(queued.DroppedPath(), "/home/user/Pictures/a long name with blanks.png");
  EXPECT_EQ(queued.mouse.x, 5);
}

TEST(GuiEvent, ScriptClassesCarryTheNamedCodesAndKeyTexts) {
  gtest_grafix::setup();
  // Collects the constants in the order they are visited. The callback answers false to let the
  // visit go on; the complete lists below depend on that.
  auto values_of = [](const char* class_name) {
    names out;
    visit_constants(find_class(class_name), "enumid", [&](const char* name, num* v) {
      // Joining name and value lets one comparison check the names, the numbers and their order
      // together.
      out.push_back(std::string(name) + "=" + std::to_string(v->GetInt()));
      return false;
    });
    return out;
  };
  // The numbers have a gap: 7 has no constant here. GE_FILE_DROPPED, which the records use, is not
  // among the script's names either.
  EXPECT_EQ(values_of("guieventtype"),
            (names{"GE_MOUSE_MOVE=1", "GE_MOUSE_DOWN=2", "GE_MOUSE_UP=3", "GE_ASCII_CHAR=4", "GE_ABORT=5",
                   "GE_UI_DIMS=6", "GE_KEYBOARD=8", "GE_KEYBOARD_DOWN=9", "GE_MOUSEWHEEL=10", "GE_TICK=11"}));
  const names keys = values_of("guieventkey");
  // This has to stop the test on failure, as the next check steps 17 entries into the list. The 28
  // are those 17 up to GE_KB_F1 and 11 more to GE_KB_F12: 18 + 11 = 29.
  ASSERT_EQ(keys.size(), 28u);
  // The order is not numeric: GE_KB_RETURN=5 comes after GE_KB_PAGEDOWN=17, so sorting the
  // constants by value would break this.
  EXPECT_EQ((names{keys.begin(), keys.begin() + 17}),
            (names{"GE_KB_INVALID=0", "GE_KB_ESC=1", "GE_KB_DEL=8", "GE_KB_BACK=9", "GE_KB_UP=10", "GE_KB_DOWN=11",
                   "GE_KB_LEFT=12", "GE_KB_RIGHT=13", "GE_KB_HOME=14", "GE_KB_END=15", "GE_KB_PAGEUP=16",
                   "GE_KB_PAGEDOWN=17", "GE_KB_RETURN=5", "GE_KB_CONTROL=2", "GE_KB_SHIFT=3", "GE_KB_MENU=4",
                   "GE_KB_F1=18"}));
  EXPECT_EQ(keys.back(), "GE_KB_F12=29");

  a_class* key = find_class("guieventkey");
  struct text_row {
    int32_t code;
    const char* text;
  };
  for (const text_row& t : {text_row{0, "Invalid"}, text_row{2, "CTRL"}, text_row{5, "RET"}, text_row{16, "PAGE-UP"},
                            text_row{17, "PAGE-DOWN"}, text_row{29, "F12"}}) {
    kstring text;
    // The table is keyed by the code written in decimal: 16 is looked up as "16" and gives
    // "PAGE-UP".
    ASSERT_EQ(key->TextTable().Get(std::to_string(t.code).c_str(), &text), K_OK) << t.code;
    EXPECT_STREQ(text.GetText(), t.text);
  }
  // The keypad codes tried here have no text. The table answers K_NOTFOUND and guievent_key_text a
  // null pointer, which a caller must check before using it as a string.
  kstring none;
  EXPECT_EQ(key->TextTable().Get(std::to_string(GE_KB_KP5).c_str(), &none), K_NOTFOUND);
  EXPECT_EQ(guievent_key_text(GE_KB_KP_ENTER), nullptr);

  a_ref ev(A_REF_HERE);
  ASSERT_EQ(ev.Construct("guievent", "e", 0, A_REF_HERE), K_OK);
  // The asserts on the members stop the test before a null pointer is followed. Both members are
  // objects in their own right: the type belongs to the enum class, and the position has members
  // such as X.
  ASSERT_NE(ev.member->GetMember("EventType"), nullptr);
  EXPECT_TRUE(ev.member->GetMember("EventType")->IsType("guieventtype"));
  ASSERT_NE(ev.member->GetMember("MousePosition"), nullptr);
  EXPECT_NE(ev.member->GetMember("MousePosition")->GetMember("X"), nullptr);
  EXPECT_EQ(ev.member->SetMemberInt("EventValue", 42), K_OK);
  EXPECT_EQ(ev.member->GetMemberInt("EventValue", 0), 42);
}
