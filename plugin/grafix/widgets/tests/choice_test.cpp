// choice and choice_enum: wrap-around selection, input by text, the display map, the layout of the
// arrows and the text, keys, the read-only part, string lists from a class, a caller or a peer's class
// choices, and the choice class map with its enum choice.
#include <string>

#include "kernel/i_array.h"
#include "kernel/i_enum.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/grafix/widgets/i_choice.h"
#include "plugin/grafix/widgets/i_stringbox.h"

namespace {

using gtest_grafix::made;
using gtest_testgui::ev;
using gtest_testgui::tscreen;

// A peer that counts the inputs it is given.
class t_choice_peer : public gadget {
 public:
  // The input comes back unchanged and only the count moves, so a test can compare the count with
  // the number of selections it made.
  object* Input(object* input) override {
    inputs++;
    return input;
  }
  int32_t inputs = 0;
};

// The choice_screen constructor calls this, and the tests that build their own screen call it
// themselves, because the class names used below must exist before anything is constructed from
// them.
void register_test_classes() {
  gtest_testgui::register_classes();  // the kernel and the plug-in first
  // The lambda runs on the first call only, so a second choice_screen in the same process does not
  // register the classes or add the values and choices again. Later calls just check the stored
  // result.
  static const bool done = [] {
    bool ok = register_class("t_choice_peer", "gadget", [] { return static_cast<object*>(new t_choice_peer()); });
    a_class* mode = register_class("t_mode", "enum", nullptr);
    ok = ok && mode && add_enum_value(mode, "Off", 0) && add_enum_value(mode, "On", 1) && add_enum_value(mode, "Auto", 2);
    a_class* colour = register_class("t_colour", "string", nullptr);
    ok = ok && colour && colour->AddChoice("red") == K_OK && colour->AddChoice("green") == K_OK &&
         colour->AddChoice("blue") == K_OK;
    // The spelling and order here make the sorting test meaningful. Without regard to case the
    // order is t_sbase, t_Sub_a, t_sub_b; by character code the capital S would put t_Sub_a first,
    // and by registration t_sub_b would come second.
    ok = ok && register_class("t_sbase", "object", nullptr) && register_class("t_sub_b", "t_sbase", nullptr) &&
         register_class("t_Sub_a", "t_sbase", nullptr);
    return ok;
  }();
  EXPECT_TRUE(done);
}

using gtest_testgui::placed;

// A 200 × 20 choice on a test screen with a counting peer and the given elements.
struct choice_screen {
  tscreen s{300, 100};
  choice* c = nullptr;
  // Declared after the screen, so this reference is destroyed before the screen and its gadget
  // tree are.
  a_ref peer_ref{A_REF_HERE};
  t_choice_peer* peer = nullptr;
  // The choice is placed at 10,10, yet the layout test expects part rectangles that start at 0:
  // those are relative to the choice, not to the screen. The peer is set before the elements are
  // added, and both steps must succeed.
  explicit choice_screen(std::initializer_list<const char*> elements = {}) {
    register_test_classes();
    c = dynamic_cast<choice*>(s.root->CreateChild(s.g, "choice", "c"));
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(peer_ref.Construct("t_choice_peer", "peer", 0, A_REF_HERE), K_OK);
    peer = dynamic_cast<t_choice_peer*>(peer_ref.member);
    if (!c || !peer) return;
    (void)c->SetSize(200, 20);
    (void)c->MoveTo(10, 10);
    EXPECT_EQ(c->SetPeer(peer), K_OK);
    for (const char* e : elements) EXPECT_EQ(c->AddString(e), K_OK) << e;
  }
  // Reads what the user sees, from the string box in the middle. A part of another type or a
  // failed read gives "?", which then fails the comparison in the test instead of crashing it.
  std::string shown() {
    kstring text;
    auto* box = dynamic_cast<stringbox*>(c->GetChoicePart());
    if (!box || box->GetText(&text) != K_OK) return "?";
    return text.GetText();
  }
  // Reads the value the choice holds, which can differ from shown(): with "0" mapped to "Off" this
  // gives "0" while shown() gives "Off".
  std::string current() {
    kstring text;
    (void)c->GetChoice(&text);
    return text.GetText();
  }
};

TEST(Choice, SelectionWrapsAroundTheList) {
  choice_screen t({"a", "b", "c"});
  choice* c = t.c;
  enum op { next, previous, first, last };
  struct row {
    const char* from;
    op how;
    const char* to;
  };
  // Each row sets its own starting text, so the rows do not depend on each other. A text that is
  // not in the list, such as "zz" or "", goes to the first element on next and to the last on
  // previous. "A" counts as not found and so leads to "a"; a match without regard to case would
  // have led to "b".
  const row rows[] = {
      {"c", next, "a"},     {"a", next, "b"},      {"zz", next, "a"},  {"zz", previous, "c"},
      {"a", previous, "c"}, {"c", previous, "b"},  {"b", first, "a"},  {"b", last, "c"},
      {"", next, "a"},      {"A", next, "a"},  // the current text is compared exactly
  };
  int32_t told = 0;
  for (const row& r : rows) {
    (void)c->SetChoice(r.from);
    const int32_t got = r.how == next ? c->SelectNext(t.s.g)
                        : r.how == previous ? c->SelectPrevious(t.s.g)
                        : r.how == first ? c->SelectFirst(t.s.g)
                                         : c->SelectLast(t.s.g);
    EXPECT_EQ(got, K_OK);
    EXPECT_EQ(t.current(), r.to) << r.from << " " << r.how;
    EXPECT_EQ(t.shown(), r.to);
    // One input per row also shows that SetChoice does not reach the peer: ten rows give ten
    // inputs, not twenty.
    EXPECT_EQ(t.peer->inputs, ++told);  // the peer hears of every selection
  }
  // Nothing to read: nothing changes.
  EXPECT_EQ(c->ClearStrings(), K_OK);
  // With an empty list the step fails, the text stays at "a" from the last row and the peer hears
  // nothing.
  EXPECT_EQ(c->SelectNext(t.s.g), K_FAIL);
  EXPECT_EQ(t.current(), "a");
  EXPECT_EQ(t.peer->inputs, told);
}

TEST(Choice, TheArrowsAndTextsOfThePartsSelect) {
  choice_screen t({"Beta", "Alpha", "Gamma"});
  choice* c = t.c;
  (void)c->SetChoice("Beta");
  // Handing a choice its own arrow part as input is what a click on the arrow amounts to. The
  // elements keep the order in which they were added: "Alpha" follows "Beta" here, while a sorted
  // list would give "Gamma".
  EXPECT_EQ(c->Input(c->GetNextPart()), c->GetNextPart());
  EXPECT_EQ(t.current(), "Alpha");
  EXPECT_EQ(c->Input(c->GetPreviousPart()), c->GetPreviousPart());
  EXPECT_EQ(t.current(), "Beta");
  made typed("string");
  (void)typed.ref.member->SetText("  ALPHA ");
  // Input by text ignores outer blanks and case, unlike the exact comparison that SelectNext
  // makes, and the choice takes the list's spelling "Alpha" rather than the typed one.
  EXPECT_EQ(c->Input(typed.ref.member), typed.ref.member);
  EXPECT_EQ(t.current(), "Alpha");
  (void)typed.ref.member->SetText("delta");  // no such element: nothing changes
  // The input is returned even when nothing matches, so the return value does not tell whether the
  // selection changed.
  EXPECT_EQ(c->Input(typed.ref.member), typed.ref.member);
  EXPECT_EQ(t.current(), "Alpha");
  EXPECT_EQ(c->Input(nullptr), nullptr);
}

TEST(Choice, TheDisplayMapShowsAnotherTextForTheValue) {
  choice_screen t({"0", "1"});
  choice* c = t.c;
  // The map changes only what is shown. A value without an entry, like "1" below, is shown as it
  // is.
  ASSERT_EQ(c->DisplayMap().Set("0", "Off"), K_OK);
  (void)c->SetChoice("0");
  EXPECT_EQ(t.shown(), "Off");
  EXPECT_EQ(t.current(), "0");
  (void)c->SelectNext(t.s.g);
  EXPECT_EQ(t.shown(), "1");
  // The widest text counts the display texts too.
  ASSERT_EQ(c->DisplayMap().Set("1", "  a much longer text  "), K_OK);
  font* f = c->GetFont();
  ASSERT_NE(f, nullptr);
  int32_t w = 0;
  ASSERT_TRUE(c->GetNeededWidth(t.s.g, &w));
  // The text is measured without its outer blanks. The four font heights are the room for two
  // arrows of two heights each: at a height of 14 that adds 56 pixels.
  EXPECT_EQ(w, f->TextWidth("a much longer text") + 4 * f->GetHeight());
}

TEST(Choice, LayoutGivesTheArrowsTwiceTheFontHeightOrHidesThem) {
  choice_screen t({"only"});
  choice* c = t.c;
  EXPECT_EQ(t.current(), "");
  ASSERT_EQ(c->Layout(t.s.g), K_OK);
  EXPECT_EQ(t.current(), "only");  // an empty choice takes the first element
  EXPECT_EQ(placed(c->GetChoicePart()), "0,0,200,20");
  gfxrect r;
  // With a single element there is nothing to step to, so both arrows get an invalid rectangle and
  // the text part takes the full width.
  EXPECT_FALSE(c->GetPreviousPart()->GetRect(&r)->IsValid());
  EXPECT_FALSE(c->GetNextPart()->GetRect(&r)->IsValid());
  ASSERT_EQ(c->AddString("second"), K_OK);
  ASSERT_EQ(c->Layout(t.s.g), K_OK);
  // At a font height of 14 this is 28: the left arrow covers 0 to 28, the text 28 to 172 and the
  // right arrow 172 to 200.
  const int32_t a = 2 * c->GetFont()->GetHeight();
  EXPECT_EQ(placed(c->GetPreviousPart()), "0,0," + std::to_string(a) + ",20");
  EXPECT_EQ(placed(c->GetNextPart()), std::to_string(200 - a) + ",0,200,20");
  EXPECT_EQ(placed(c->GetChoicePart()), std::to_string(a) + ",0," + std::to_string(200 - a) + ",20");
  EXPECT_STREQ(c->GetPreviousPart()->GetHelpText(), "Select Previous Choice");
  EXPECT_STREQ(c->GetNextPart()->GetHelpText(), "Select Next Choice");
  EXPECT_STREQ(c->GetChoicePart()->GetHelpText(), "Current Selection/Choice");
}

TEST(Choice, PageHomeAndEndKeysSelect) {
  choice_screen t({"a", "b", "c", "d"});
  choice* c = t.c;
  (void)c->SetChoice("b");
  struct row {
    guievent_record e;
    int32_t result;
    const char* to;
  };
  // The rows run in sequence, each starting where the one before ended: b, c, d, a, d, c, a, d, a,
  // d. The third and fourth steps wrap around the ends. The last two rows are refused and leave
  // "d": the up key does not select, and Home acts as GE_KEYBOARD but not as GE_KEYBOARD_DOWN.
  const row rows[] = {
      {ev(GE_KEYBOARD, 0, 0, GE_KB_PAGEDOWN), K_OK, "c"}, {ev(GE_ASCII_CHAR, 0, 0, 9), K_OK, "d"},
      {ev(GE_ASCII_CHAR, 0, 0, 10), K_OK, "a"},           {ev(GE_KEYBOARD, 0, 0, GE_KB_PAGEUP), K_OK, "d"},
      {ev(GE_ASCII_CHAR, 0, 0, 8), K_OK, "c"},            {ev(GE_KEYBOARD, 0, 0, GE_KB_HOME), K_OK, "a"},
      {ev(GE_ASCII_CHAR, 0, 0, '}'), K_OK, "d"},          {ev(GE_ASCII_CHAR, 0, 0, '{'), K_OK, "a"},
      {ev(GE_KEYBOARD, 0, 0, GE_KB_END), K_OK, "d"},      {ev(GE_KEYBOARD, 0, 0, GE_KB_UP), K_FAIL, "d"},
      {ev(GE_KEYBOARD_DOWN, 0, 0, GE_KB_HOME), K_FAIL, "d"},
  };
  for (const row& r : rows) {
    // OnEvent takes a pointer to a record it may change, so it gets a copy of the constant row.
    guievent_record e(r.e);
    EXPECT_EQ(c->OnEvent(t.s.g, &e), r.result) << r.e.type << ":" << r.e.value;
    EXPECT_EQ(t.current(), r.to) << r.e.type << ":" << r.e.value;
  }
}

TEST(Choice, TheChoicePartTakesNoTyping) {
  choice_screen t({"a", "b"});
  choice* c = t.c;
  // Layout must come first: it gives the text part its rectangle for the click below and fills the
  // empty choice with "a".
  ASSERT_EQ(c->Layout(t.s.g), K_OK);
  EXPECT_TRUE(c->TestFlags(FBIT_READONLY));
  EXPECT_TRUE(c->GetChoicePart()->IsReadOnly());
  gfxrect r;
  (void)c->GetChoicePart()->GetScreenRect(&r);
  // The middle of the text part lies between the arrows, so the click cannot step the selection.
  const int32_t x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  t.s.g->Play({ev(GE_MOUSE_MOVE, x, y), ev(GE_MOUSE_DOWN, x, y), ev(GE_MOUSE_UP, x, y)});
  // The click gives no gadget the input focus, so the character and the backspace played next
  // change neither the value nor the shown text.
  EXPECT_EQ(t.s.g->GetInputFocus(nullptr), nullptr);
  t.s.g->Play({ev(GE_ASCII_CHAR, x, y, 'x'), ev(GE_KEYBOARD, x, y, GE_KB_BACK)});
  EXPECT_EQ(t.current(), "a");
  EXPECT_EQ(t.shown(), "a");
  // Attaching again sets the flag again.
  c->SetFlags(FBIT_READONLY, false);
  ASSERT_EQ(c->OnAttach(t.s.g), K_OK);
  EXPECT_TRUE(c->TestFlags(FBIT_READONLY | FBIT_ROW));
}

TEST(Choice, ListsFromAClassACallerOrThePeersClassChoices) {
  choice_screen t;
  choice* c = t.c;
  EXPECT_EQ(c->SetStrings(""), K_BADARG);
  EXPECT_EQ(c->SetStrings("t_no_such_class"), K_NOTFOUND);
  ASSERT_EQ(c->SetStrings("t_sbase"), K_OK);
  // The list holds the named class and its two subclasses, three in all. Refreshing also gives the
  // empty choice its first element, both as value and as shown text.
  ASSERT_EQ(c->RefreshStrings(), K_OK);
  ASSERT_EQ(c->GetCachedCount(), 3);
  EXPECT_EQ(t.current(), "t_sbase");
  EXPECT_EQ(t.shown(), "t_sbase");
  (void)c->SelectNext(t.s.g);
  EXPECT_EQ(t.current(), "t_Sub_a");  // sorted by name without regard to case
  EXPECT_EQ(c->AddString(""), K_BADARG);

  // A caller's array.
  a_ref list(A_REF_HERE);
  ASSERT_EQ(list.Construct("string", "list", 1, A_REF_HERE), K_OK);
  for (const char* e : {"x", "y"}) (void)dynamic_cast<array*>(list.member)->CreateElement("string", 0)->SetText(e);
  made plain("string");
  // Only an array is accepted as a list; a plain string object is refused and the earlier list
  // stays in use until the next call.
  EXPECT_EQ(c->SetStringsArray(plain.ref.member), K_BADARG);
  ASSERT_EQ(c->SetStringsArray(list.member), K_OK);
  (void)c->SelectFirst(t.s.g);
  EXPECT_EQ(t.current(), "x");

  // A peer whose class offers choices binds its const array: it cannot be added to or emptied.
  made colour("t_colour");
  ASSERT_EQ(c->SetPeer(colour.ref.member), K_OK);
  ASSERT_EQ(c->RefreshStrings(), K_OK);
  EXPECT_TRUE(c->IsReadOnlyList());
  EXPECT_EQ(c->GetCachedCount(), 3);
  EXPECT_EQ(c->AddString("purple"), K_FAIL);
  EXPECT_EQ(c->ClearStrings(), K_FAIL);
  EXPECT_EQ(c->SetStringsArray(list.member), K_FAIL);
  (void)c->SelectLast(t.s.g);
  // Class choices keep the order in which AddChoice added them, so "blue" is last; they are not
  // sorted as class names are.
  EXPECT_EQ(t.current(), "blue");
  klist still;
  void** items = nullptr;
  int32_t count = 0;
  // The choices are read from the class itself: the refused add and clear must not have altered
  // the list the class owns.
  ASSERT_EQ(find_class("t_colour")->GetChoices(&still, &items, &count), K_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(c->SetPeer(nullptr), K_BADARG);
}

TEST(Choice, AnEnumPeerStepsThroughItsValues) {
  register_test_classes();
  tscreen s;
  made mode("t_mode");
  object* value = mode.ref.member;
  (void)value->SetText("On");
  // The gadget class is picked from the class of the value, which also becomes the peer, so the
  // choice starts at the value's current text "On".
  gadget* made_choice = s.root->AddChoiceFor(s.g, value, "mode");
  ASSERT_NE(made_choice, nullptr);
  auto* c = dynamic_cast<choice_enum*>(made_choice);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->IsSelectable());
  EXPECT_TRUE(c->GetChoicePart()->TestFlags(FBIT_READONLY));
  kstring text;
  (void)c->GetChoice(&text);
  EXPECT_STREQ(text.GetText(), "On");
  // Reads the value object rather than the choice, so the checks below prove that each selection
  // is written through to the peer.
  auto as_int = [&] { return gtest_grafix::int_of(value); };
  EXPECT_EQ(as_int(), 1);
  // Starting from 1, the steps give 2, wrap to 0 and return to 1.
  for (const int32_t expected : {2, 0, 1}) {
    EXPECT_EQ(c->SelectNext(s.g), K_OK);
    EXPECT_EQ(as_int(), expected);
  }
  EXPECT_EQ(c->SelectPrevious(s.g), K_OK);
  EXPECT_EQ(as_int(), 0);
  // Through the arrow button and by a value's name.
  (void)c->Input(c->GetNextPart());
  EXPECT_EQ(as_int(), 1);
  made named("string");
  (void)named.ref.member->SetText("Auto");
  (void)c->Input(named.ref.member);
  EXPECT_EQ(as_int(), 2);
  (void)c->GetChoice(&text);
  EXPECT_STREQ(text.GetText(), "Auto");
  made not_enum("int");
  EXPECT_EQ(c->SetPeer(not_enum.ref.member), K_BADARG);
  // No choice is made for an int, and the caller gets null rather than an unusable gadget.
  EXPECT_EQ(s.root->AddChoiceFor(s.g, not_enum.ref.member, "n"), nullptr);
}

TEST(Choice, TheClassMapOffersTheEnumChoiceForEnums) {
  register_test_classes();
  kobjlist list;
  ASSERT_EQ(find_choice_class(&list, "t_mode"), K_OK);
  ASSERT_EQ(list.GetCount(), 1);
  for (kstring* name : kitems<kstring>(list)) EXPECT_STREQ(name->GetText(), "choice_enum");
  // A value class without a choice class is no error: the call succeeds with an empty list. The
  // same list object held one name before, so the call also drops earlier entries.
  ASSERT_EQ(find_choice_class(&list, "string"), K_OK);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(find_choice_class(&list, "gadget"), K_BADARG);  // not a value class
  // Registration needs a name, a value class and a factory; leaving out any one of them is
  // refused.
  EXPECT_EQ(register_choice_subclass("", "enum", choice_enum_factory), K_BADARG);
  EXPECT_EQ(register_choice_subclass("t_c", "", choice_enum_factory), K_BADARG);
  EXPECT_EQ(register_choice_subclass("t_c", "enum", nullptr), K_BADARG);
  EXPECT_STREQ(find_class("choice_enum")->GetParent()->GetName(), "choice");
}

}  // namespace
