// The buddy view: its rows for two buddies, the buttons handing buddies (and new ones) to the peer, a
// name edited in its box finding the buddy by the new name, and the keys it swallows or scrolls by.
#include <string>
#include <vector>

#include "kernel/i_buddy.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/grafix/views/i_buddyview.h"
#include "plugin/grafix/views/i_guiapp.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_slider.h"

namespace {

using gtest_testgui::ev;
using gtest_testgui::t_inbox;
using gtest_testgui::tscreen;

// The static runs the opening once per program, while the expectation is checked for each test
// that calls this.
void register_test_classes() {
  gtest_testgui::register_classes();
  static const bool done = [] {
    return open_buddy_directory() == K_OK;
  }();
  EXPECT_TRUE(done);
}

// Two buddies, "work" and "home", made once for the program.
void make_two_buddies() {
  // The buddies outlast a single test, so making them again would break the counts of four rows
  // and two buttons.
  static const bool made = [] {
    bool ok = true;
    for (const char* name : {"work", "home"}) {
      a_ref r(A_REF_HERE);
      object* b = create_buddy(&r);
      ok = ok && b && b->SetMemberString("ItsName", name) == K_OK;
    }
    return ok;
  }();
  EXPECT_TRUE(made);
}

// A null buddy or an unreadable name gives "?", which matches no expected name, so a comparison
// fails instead of crashing.
std::string name_of(object* b) {
  kstring n;
  return b && b->GetMemberString("ItsName", &n, "") == K_OK ? n.GetText() : "?";
}

// A screen with one buddyview whose peer is an inbox that records what it is handed. A constructor
// cannot use ASSERT, so it returns early on failure, and the tests check v themselves.
struct buddy_screen {
  tscreen s{300, 200};
  buddyview* v = nullptr;
  a_ref inbox_ref{A_REF_HERE};
  t_inbox* inbox = nullptr;
  buddy_screen(int32_t w, int32_t h) {
    register_test_classes();
    make_two_buddies();
    v = dynamic_cast<buddyview*>(s.root->CreateChild(s.g, "buddyview", "Buddies"));
    EXPECT_NE(v, nullptr);
    EXPECT_EQ(inbox_ref.Construct("t_inbox", "inbox", 0, A_REF_HERE), K_OK);
    inbox = dynamic_cast<t_inbox*>(inbox_ref.member);
    if (!v || !inbox) return;
    EXPECT_EQ(v->SetPeer(inbox), K_OK);
    (void)v->SetSize(w, h);
    (void)v->MoveTo(10, 10);
    EXPECT_EQ(v->Layout(s.g), K_OK);
  }
  // Plays a whole click at the centre of the gadget's screen rectangle: edges 20 and 60 give x =
  // 40. The move comes first so that the pointer is over the gadget before the button goes down.
  void click(gadget* g) {
    gfxrect r;
    (void)g->GetScreenRect(&r);
    const int32_t x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    s.g->Play({ev(GE_MOUSE_MOVE, x, y), ev(GE_MOUSE_DOWN, x, y), ev(GE_MOUSE_UP, x, y)});
  }
};

TEST(BuddyView, TwoBuddiesGiveFourRowsAndTheButtonsHandThemToThePeer) {
  buddy_screen t(260, 180);
  ASSERT_NE(t.v, nullptr);
  klist rows;
  ASSERT_EQ(t.v->ListContainerGadgets(&rows), 4);
  std::vector<std::string> names;
  for (gadget* r : kitems<gadget>(rows)) names.emplace_back(r->GetText());
  EXPECT_EQ(names, std::vector<std::string>({"r0", "r1", "r2", "r3"}));
  EXPECT_STREQ(t.v->GetOwnBuddyButton()->GetText(), "vek");
  EXPECT_STREQ(t.v->GetAddBuddyButton()->GetText(), "AddBuddy");
  // The own button and the AddBuddy button are not counted here: two buddies, two buttons.
  ASSERT_EQ(t.v->BuddyButtons().GetCount(), 2);
  auto* work_button = kitem<button>(t.v->BuddyButtons().Items()[0]);
  EXPECT_STREQ(work_button->GetText(), "work");
  EXPECT_EQ(work_button->GetPattern(), 5);
  // The last two of the four rows belong to the buddies, so index 2 is "work" with box sb0 and
  // index 3 is "home" with box sb1.
  gadget* box = kitem<gadget>(rows.Items()[2])->FindChild("sb0");
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->IsReadOnly());
  // Its caption for the side bar's toggle.
  object* texts = find_class("buddyview")->GetText("translation");
  kstring caption;
  ASSERT_EQ(texts->GetMemberString("Text", &caption, ""), K_OK);
  EXPECT_STREQ(caption.GetText(), "Buddies");
  kobjlist views;
  (void)list_sidebar_views(&views);
  bool listed = false;
  // The list is searched for the name and not compared as a whole, so other side bar views may
  // come and go.
  for (kstring* n : kitems<kstring>(views)) listed = listed || std::string(n->GetText()) == "buddyview";
  EXPECT_TRUE(listed);

  t.click(work_button);
  // Asserted and not just expected, because the next line indexes the first element.
  ASSERT_EQ(t.inbox->got.size(), 1u);
  EXPECT_EQ(name_of(t.inbox->got[0]), "work");
  (void)t.v->Input(t.v->GetOwnBuddyButton());
  ASSERT_EQ(t.inbox->got.size(), 2u);
  // Compared by address: the peer must get the own buddy itself, not one with an equal name. The
  // button is passed to Input directly, so this part does not depend on mouse handling.
  EXPECT_EQ(t.inbox->got[1], get_own_buddy());
}

TEST(BuddyView, ANameEditedInItsBoxFindsTheBuddyByTheNewName) {
  buddy_screen t(260, 180);
  ASSERT_NE(t.v, nullptr);
  klist rows;
  ASSERT_EQ(t.v->ListContainerGadgets(&rows), 4);
  gadget* row = kitem<gadget>(rows.Items()[3]);
  gadget* box = row->FindChild("sb1");
  // Fetched by the old name before the edit, so that the later click uses a button made while the
  // buddy was still called "home".
  gadget* home_button = row->FindChild("home");
  ASSERT_TRUE(box && home_button);
  t.click(box);
  std::vector<guievent_record> typing;
  // Four backspaces, one for each letter of "home"; the six letters of "garden" follow as
  // characters.
  for (int i = 0; i < 4; i++) typing.push_back(ev(GE_KEYBOARD, 0, 0, GE_KB_BACK));
  for (char c : std::string("garden")) typing.push_back(ev(GE_ASCII_CHAR, 0, 0, c));
  t.s.g->Play(typing);
  a_ref found(A_REF_HERE);
  // The buddy is looked up right after the typing, with no confirming key, so this passes only if
  // each edit reaches the name at once.
  object* renamed = find_buddy("garden", &found);
  ASSERT_NE(renamed, nullptr) << "the box writes every edit to the buddy's name";
  t.click(home_button);
  ASSERT_FALSE(t.inbox->got.empty());
  // The old button must hand over the very object found as "garden", which shows that it follows
  // the renamed buddy.
  EXPECT_EQ(t.inbox->got.back(), renamed);
  // The rows follow at the next layout; the name goes back for the other tests.
  ASSERT_EQ(renamed->SetMemberString("ItsName", "home"), K_OK);
}

TEST(BuddyView, TheReleaseOfPageDownIsTakenAndItsPressStillScrolls) {
  buddy_screen t(200, 40);  // four rows do not fit: the pane scrolls
  ASSERT_NE(t.v, nullptr);
  slider* v = t.v->GetVerticalSlider();
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(t.v->IsVerticalShown());
  const int32_t before = v->GetVerticalPosition();
  // GE_KEYBOARD is the release and GE_KEYBOARD_DOWN the press. The release goes first, so the
  // unchanged position shows that it was swallowed without scrolling.
  guievent_record release(GE_KEYBOARD, 20, 20, GE_KB_PAGEDOWN);
  EXPECT_EQ(t.v->OnEvent(t.s.g, &release), K_OK);
  EXPECT_EQ(v->GetVerticalPosition(), before);
  guievent_record press(GE_KEYBOARD_DOWN, 20, 20, GE_KB_PAGEDOWN);
  (void)t.v->OnEvent(t.s.g, &press);
  // Only the direction is checked, so the size of a page step may change without breaking the
  // test.
  EXPECT_GT(v->GetVerticalPosition(), before);
}

}  // namespace
