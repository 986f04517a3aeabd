// gui dispatch through the test back-end: the merge with the pending-event queue, the key-down table,
// the hover list and delivery order, the capture of a press on an empty area, a drag image, and a
// handler that removes its own gadget.
#include "plugin/grafix/tests/testgui_fixture.h"

namespace {

using gtest_testgui::ev;
using gtest_testgui::pt;
using gtest_testgui::t_rec;
using gtest_testgui::tscreen;

std::string names(const klist& list) {
  std::string out;
  for (gadget* x : kitems<gadget>(list)) out += (out.empty() ? "" : ",") + std::string(x->GetText());
  return out;
}

TEST(GuiDispatch, QueuedMovesTicksAndSizesCoalesceAndWheelRunsAreSummed) {
  tscreen s;
  s.add(s.root, "a", 0, 0, 200, 100);
  struct row {
    const char* name;
    std::vector<guievent_record> queued;
    int32_t dispatched;
    const char* delivered;
  };
  const row rows[] = {
      {"two moves: the first is dropped",
       {ev(GE_MOUSE_MOVE, 10, 10), ev(GE_MOUSE_MOVE, 20, 20)},
       2,
       "a:E1:0@20,20 root:E1:0@20,20"},
      {"ticks: one reaches the application",
       {ev(GE_TICK, 0, 0), ev(GE_TICK, 0, 0), ev(GE_TICK, 0, 0)},
       3,
       "root:T"},
      {"a wheel run becomes one event",
       {ev(GE_MOUSEWHEEL, 5, 5, 1), ev(GE_MOUSEWHEEL, 5, 5, 2), ev(GE_MOUSEWHEEL, 5, 5, -5), ev(GE_MOUSE_MOVE, 6, 6)},
       2,
       "a:E10:-2@5,5 root:E10:-2@5,5 a:E1:0@6,6 root:E1:0@6,6"},
      {"a move between two wheels splits the run",
       {ev(GE_MOUSEWHEEL, 5, 5, 1), ev(GE_MOUSE_MOVE, 6, 6), ev(GE_MOUSEWHEEL, 6, 6, 3)},
       3,
       "a:E10:1@5,5 root:E10:1@5,5 a:E1:0@6,6 root:E1:0@6,6 a:E10:3@6,6 root:E10:3@6,6"},
      {"moves of other types in between are not merged",
       {ev(GE_MOUSE_MOVE, 10, 10), ev(GE_ASCII_CHAR, 10, 10, 'x'), ev(GE_MOUSE_MOVE, 11, 11)},
       3,
       "a:E1:0@10,10 root:E1:0@10,10 a:E4:120@10,10 root:E4:120@10,10 a:E1:0@11,11 root:E1:0@11,11"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    for (const guievent_record& e : r.queued) ASSERT_EQ(s.g->QueueEvent(&e), K_OK);
    EXPECT_EQ(s.g->PendingEventCount(), static_cast<int32_t>(r.queued.size()));
    EXPECT_EQ(s.g->Drain(), r.dispatched);
    EXPECT_EQ(s.g->PendingEventCount(), 0);
    EXPECT_EQ(s.joined(), r.delivered);
  }
  EXPECT_EQ(s.g->QueueEvent(nullptr), K_BADARG);
}

TEST(GuiDispatch, KeyDownOnlySetsTheTableAndTheReleaseIsDelivered) {
  tscreen s;
  struct row {
    guievent_record e;
    bool shift_after, ctrl_after;
    const char* delivered;
  };
  const row rows[] = {
      {ev(GE_KEYBOARD_DOWN, 3, 3, GE_KB_SHIFT), true, false, ""},
      {ev(GE_KEYBOARD_DOWN, 3, 3, GE_KB_CONTROL), true, true, ""},
      {ev(GE_KEYBOARD_DOWN, 3, 3, 47), true, true, ""},  // outside the table: nothing
      {ev(GE_KEYBOARD_DOWN, 3, 3, -1), true, true, ""},
      {ev(GE_KEYBOARD, 3, 3, GE_KB_SHIFT), false, true, "root:E8:3@3,3"},
      {ev(GE_KEYBOARD, 3, 3, 99), false, true, "root:E8:99@3,3"},
      {ev(GE_KEYBOARD, 3, 3, GE_KB_CONTROL), false, false, "root:E8:2@3,3"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.e.value);
    s.g->Play(r.e);
    EXPECT_EQ(s.g->IsShiftDown(), r.shift_after);
    EXPECT_EQ(s.g->IsCtrlDown(), r.ctrl_after);
    EXPECT_EQ(s.joined(), r.delivered);
  }
}

// Return held down since before the screen asked the window system (its press went to another
// window): its repeats, as presses alone or as a release and a press while the window system still has
// it down, are no press and deliver nothing; its real release is delivered as a release of no press
// seen here; only the next press is numbered. A key held from before whose release went to another
// window is let go at the next event that finds the window system has it up. A screen that cannot ask
// keeps the table as its events left it.
TEST(GuiDispatch, AKeyHeldFromBeforeIsNoNewPressUntilItIsLetGo) {
  tscreen s;
  enum step_kind { note, play };
  struct row {
    const char* name;
    step_kind kind;
    bool window_down;  // what the window system says of Return from this step on
    guievent_record e;
    const char* delivered;
    bool down_after, held_after;
    uint64_t presses_after;  // numbered presses so far
  };
  const guievent_record press = ev(GE_KEYBOARD_DOWN, 3, 3, GE_KB_RETURN);
  const guievent_record release = ev(GE_KEYBOARD, 3, 3, GE_KB_RETURN);
  const guievent_record move = ev(GE_MOUSE_MOVE, 3, 3);
  const row rows[] = {
      {"held in another window, noted", note, true, {}, "", true, true, 0},
      {"a repeat as a press", play, true, press, "", true, true, 0},
      {"a repeat as a release", play, true, release, "", true, true, 0},
      {"and its press", play, true, press, "", true, true, 0},
      {"let go", play, false, release, "root:E8:5@3,3", false, false, 0},
      {"pressed again", play, true, press, "", true, false, 1},
      {"repeated", play, true, press, "", true, false, 1},
      {"a release while down, of a press seen here", play, true, release, "root:E8:5@3,3", false, false, 1},
      {"pressed", play, true, press, "", true, false, 2},
      {"still held, noted", note, true, {}, "", true, true, 2},
      {"held on", play, true, move, "root:E1:0@3,3", true, true, 2},
      {"let go in another window", play, false, move, "root:E1:0@3,3", false, false, 2},
      {"pressed again here", play, true, press, "", true, false, 3},
      {"let go in another window, noted", note, false, {}, "", false, false, 3},
  };
  s.g->window_keys = true;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    s.g->keys_down_now[GE_KB_RETURN] = r.window_down;
    if (r.kind == note) {
      scopedlock lock(&s.g->GuiLock());
      s.g->NoteKeysHeldNow();
    } else {
      s.g->Play(r.e);
    }
    EXPECT_EQ(s.joined(), r.delivered);
    EXPECT_EQ(s.g->IsKeyDown(GE_KB_RETURN), r.down_after);
    EXPECT_EQ(s.g->IsKeyHeldFromBefore(GE_KB_RETURN), r.held_after);
    EXPECT_EQ(s.g->KeyPressCount(), r.presses_after);
    EXPECT_EQ(s.g->LastKeyPress(GE_KB_RETURN), r.presses_after);
  }
  // Without a window system to ask, noting changes nothing.
  s.g->Play(press);
  s.g->window_keys = false;
  s.g->keys_down_now[GE_KB_RETURN] = false;
  {
    scopedlock lock(&s.g->GuiLock());
    s.g->NoteKeysHeldNow();
  }
  EXPECT_TRUE(s.g->IsKeyDown(GE_KB_RETURN));
  EXPECT_FALSE(s.g->IsKeyHeldFromBefore(GE_KB_RETURN));
}

// A key let go before a question showed, whose repeats and release were still on their way (the
// program busy): the window system had it up at the noting, but its events, numbered before the noting,
// come after. None is a new press; a press numbered after the noting is one.
TEST(GuiDispatch, APressMadeBeforeTheKeysWereNotedIsNoNewPressThoughItComesAfter) {
  tscreen s;
  auto key = [](int32_t type, uint64_t serial) {
    guievent_record e = ev(type, 3, 3, GE_KB_RETURN);
    e.window_serial = serial;
    return e;
  };
  s.g->window_keys = true;
  s.g->window_serial_now = 100;
  s.g->keys_down_now[GE_KB_RETURN] = false;
  {
    scopedlock lock(&s.g->GuiLock());
    s.g->NoteKeysHeldNow();
  }
  const uint64_t before = s.g->KeyPressCount();
  for (uint64_t serial : {90u, 91u, 92u}) s.g->Play(key(GE_KEYBOARD_DOWN, serial));  // repeats
  s.g->Play(key(GE_KEYBOARD, 93));
  EXPECT_EQ(s.g->KeyPressCount(), before);
  EXPECT_FALSE(s.g->IsKeyDown(GE_KB_RETURN));
  s.g->Play(key(GE_KEYBOARD_DOWN, 100));
  EXPECT_EQ(s.g->KeyPressCount(), before + 1);
  EXPECT_EQ(s.g->LastKeyPress(GE_KB_RETURN), before + 1);
  s.g->Play(key(GE_KEYBOARD, 101));
  // Events of no number (the test back-end's, a synthetic one) count as they always did.
  s.g->Play(ev(GE_KEYBOARD_DOWN, 3, 3, GE_KB_RETURN));
  EXPECT_EQ(s.g->KeyPressCount(), before + 2);
}

TEST(GuiDispatch, DeliveryRunsDeepestFirstUntilOneTakesIt) {
  tscreen s;
  t_rec* a = s.add(s.root, "a", 10, 10, 100, 60);
  t_rec* b = s.add(a, "b", 5, 5, 20, 20);
  s.g->Play(ev(GE_ASCII_CHAR, 20, 20, 'q'));
  EXPECT_EQ(s.joined(), "b:E4:113@5,5 a:E4:113@10,10 root:E4:113@20,20");  // each in its own coordinates
  EXPECT_EQ(names(s.g->HoverList()), "b,a,root");
  a->takes_events = true;
  s.g->Play(ev(GE_ASCII_CHAR, 20, 20, 'q'));
  EXPECT_EQ(s.joined(), "b:E4:113@5,5 a:E4:113@10,10");
  b->takes_events = true;
  s.g->Play(ev(GE_ASCII_CHAR, 60, 50, 'r'));  // outside b: a is the deepest
  EXPECT_EQ(s.joined(), "a:E4:114@50,40");
  kstring status;
  ASSERT_EQ(s.g->GetStatusText(&status), K_OK);
  EXPECT_STREQ(status.GetText(), "M=(60/50) G=(root.a) ");
}

TEST(GuiDispatch, APressOnAnEmptyAreaCapturesAndItsReleaseSendsNoOnMouse) {
  tscreen s;
  s.add(s.root, "a", 0, 0, 100, 100);
  s.add(s.root, "b", 100, 0, 100, 100);
  s.g->Play({ev(GE_MOUSE_MOVE, 50, 50), ev(GE_MOUSE_DOWN, 50, 50, 1)});
  EXPECT_TRUE(s.g->IsPressedFlag());
  EXPECT_FALSE(s.g->IsDragging());
  EXPECT_EQ(s.g->GetPressed(), nullptr);
  (void)s.joined();
  s.g->Play(ev(GE_MOUSE_MOVE, 150, 50));  // pressed: the hover list stays
  EXPECT_STREQ(s.g->GetGadgetUnderMouse()->GetText(), "a");
  s.g->Play(ev(GE_MOUSE_UP, 150, 50, 1));
  EXPECT_FALSE(s.g->IsPressedFlag());
  const std::string log = s.joined();
  EXPECT_EQ(log.find(":M"), std::string::npos) << log;
  s.g->Play(ev(GE_MOUSE_MOVE, 151, 50));  // released: the hover list follows the pointer again
  EXPECT_STREQ(s.g->GetGadgetUnderMouse()->GetText(), "b");
}

TEST(GuiDispatch, ADraggedGadgetGetsAnOpaqueDragImageAndThePointerStaysInItsBounds) {
  tscreen s;
  t_rec* a = s.add(s.root, "a", 20, 10, 30, 20);
  a->SetDraggable(true);
  s.g->Play({ev(GE_MOUSE_MOVE, 25, 15), ev(GE_MOUSE_DOWN, 25, 15, 1)});
  ASSERT_TRUE(s.g->IsDragging());
  EXPECT_FALSE(s.g->IsGadgetOwnedDrag());
  EXPECT_EQ(s.g->GetPressed(), a);
  auto* drag = dynamic_cast<sprite*>(s.g->GetMember("DragObject"));
  ASSERT_NE(drag, nullptr);
  EXPECT_EQ(drag->Width(), 30);
  EXPECT_EQ(drag->Height(), 20);
  gfxpoint hot;
  ASSERT_EQ(drag->GetHotSpot(&hot), K_OK);
  EXPECT_EQ(pt(hot), pt(gfxpoint(5, 5)));  // the grab offset
  bool all_opaque = true;
  for (int32_t y = 0; y < 20; y++)
    for (int32_t x = 0; x < 30; x++) all_opaque = all_opaque && (drag->GetImage()->Row(y)[x] >> 24) == 255;
  EXPECT_TRUE(all_opaque);
  EXPECT_TRUE(drag->drawn);
  // The gadget's drag bounds (its corner from one size off the top-left to the screen's far edges)
  // shifted by the grab offset bound the pointer.
  s.g->Play(ev(GE_MOUSE_MOVE, 500, -40));
  EXPECT_EQ(pt(s.g->PointerPosition()), pt(gfxpoint(204, -15)));
  s.g->Play(ev(GE_MOUSE_MOVE, -100, -100));
  EXPECT_EQ(pt(s.g->PointerPosition()), pt(gfxpoint(-25, -15)));
  kstring status;
  ASSERT_EQ(s.g->GetStatusText(&status), K_OK);
  EXPECT_STREQ(status.GetText(), "M=(-25/-15) G=(root.a) (0/0)");
  EXPECT_TRUE(s.g->ShownEqualsScreen());
  EXPECT_NE(s.g->WriteShownPng("grafix", "gui_drag_image.png"), "");
  (void)s.joined();
  s.g->Play(ev(GE_MOUSE_UP, -100, -100, 1));
  EXPECT_FALSE(s.g->IsDragging());
  EXPECT_TRUE(s.g->DragEnded());
  EXPECT_EQ(drag->Width(), 8);
  EXPECT_NE(s.joined().find("a:M3@-25,-15"), std::string::npos);  // the release at the clamped pointer
}

TEST(GuiDispatch, AGadgetThatMovesItselfOwnsTheDrag) {
  tscreen s;
  t_rec* a = s.add(s.root, "a", 20, 10, 30, 20);
  a->SetDraggable(true);
  a->moves_itself = true;
  s.g->Play({ev(GE_MOUSE_MOVE, 25, 15), ev(GE_MOUSE_DOWN, 25, 15, 1), ev(GE_MOUSE_MOVE, 40, 30)});
  EXPECT_TRUE(s.g->IsDragging());
  EXPECT_TRUE(s.g->IsGadgetOwnedDrag());
  EXPECT_EQ(s.joined(), "a:E1:0@5,5 root:E1:0@25,15 a:E2:1@5,5 root:E2:1@25,15 a:M2@25,15 a:M1@40,30 "
                        "a:E1:0@20,20 root:E1:0@40,30");
  EXPECT_FALSE(dynamic_cast<sprite*>(s.g->GetMember("DragObject"))->drawn);
}

// A drop target that accepts any peer itself and logs what it receives.
class t_acceptor : public t_rec {
 public:
  kresult QueryInput(object*) override { return K_OK; }
  object* Input(object* input) override {
    log->push_back(std::string(GetText()) + ":got");
    return input;
  }
};

TEST(GuiDispatch, DragAndDropSkipsAReadOnlyTargetAndDropsOnAnAcceptingOne) {
  tscreen s;
  static const bool registered =
      register_class("t_acceptor", "t_rec", [] { return static_cast<object*>(new t_acceptor()); }) != nullptr;
  ASSERT_TRUE(registered);
  gtest_grafix::made dragged_peer("object"), locked_peer("object"), open_peer("object");
  t_rec* a = s.add(s.root, "a", 0, 0, 40, 40);
  a->SetDraggable(true);
  ASSERT_EQ(a->SetPeer(dragged_peer.ref.member), K_OK);
  auto make_target = [&](const char* name, int32_t x, object* peer) {
    auto* t = dynamic_cast<t_rec*>(s.root->CreateChild(s.g, "t_acceptor", name));
    EXPECT_NE(t, nullptr);
    t->log = &s.log;
    (void)t->SetSize(40, 40);
    (void)t->MoveTo(x, 0);
    EXPECT_EQ(t->SetPeer(peer), K_OK);
    return t;
  };
  t_rec* locked = make_target("locked", 60, locked_peer.ref.member);
  locked->SetFlags(FBIT_READONLY, true);
  (void)make_target("open", 120, open_peer.ref.member);
  auto pointer_class = [&] { return std::string(s.g->GetMember("MousePointer")->GetClass()->GetName()); };
  struct row {
    guievent_record e;
    const char* pointer;
  };
  const row rows[] = {
      {ev(GE_MOUSE_MOVE, 10, 10), "mpnormal"},  {ev(GE_MOUSE_DOWN, 10, 10, 1), "mpnormal"},
      {ev(GE_MOUSE_MOVE, 70, 10), "mpdropbad"}, {ev(GE_MOUSE_MOVE, 130, 10), "mpdropok"},
      {ev(GE_MOUSE_MOVE, 50, 10), "mpdropbad"}, {ev(GE_MOUSE_MOVE, 130, 10), "mpdropok"},
      {ev(GE_MOUSE_UP, 130, 10, 1), "mpnormal"},
  };
  (void)set_pointer_by_name(s.g, "MousePointerNormal");
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.e.type) + " at " + std::to_string(r.e.mouse.x));
    s.g->Play(r.e);
    EXPECT_EQ(pointer_class(), r.pointer);
  }
  const std::string log = s.joined();
  EXPECT_NE(log.find("open:got"), std::string::npos) << log;
  EXPECT_EQ(log.find("locked:got"), std::string::npos) << log;
  EXPECT_FALSE(s.g->IsDragging());
}

TEST(GuiDispatch, ASizeChangeReallocatesTheScreenAndLaysOutTheApplication) {
  tscreen s;
  s.g->Play({ev(GE_KEYBOARD_DOWN, 0, 0, GE_KB_SHIFT), ev(GE_MOUSE_DOWN, 5, 5, 1)});
  ASSERT_TRUE(s.g->IsShiftDown());
  ASSERT_TRUE(s.g->IsPressedFlag());
  s.g->Play(ev(GE_UI_DIMS, 120, 80));
  EXPECT_EQ(s.g->Width(), 120);
  EXPECT_EQ(s.g->Height(), 80);
  gfxrect r;
  (void)s.root->GetRect(&r);
  EXPECT_EQ(r.Width(), 120);
  EXPECT_EQ(r.Height(), 80);
  EXPECT_FALSE(s.g->IsShiftDown());
  EXPECT_FALSE(s.g->IsPressedFlag());
  EXPECT_TRUE(s.g->ShownEqualsScreen());  // the whole new screen was queued
}

TEST(GuiDispatch, TicksWriteTheWindowStateOnlyWhenItChanged) {
  tscreen s;
  auto pref = [&](const char* key) {
    int32_t v = -1;
    return s.root->ReadPreferenceInt(key, &v) == K_OK ? v : -1;
  };
  struct row {
    bool minimized, maximized;
    int32_t want_minimized, want_maximized;
  };
  const row rows[] = {{true, false, 1, 0}, {false, false, 0, 0}, {false, true, 0, 1}};
  for (const row& r : rows) {
    s.g->SetMinimized(r.minimized);
    if (r.maximized)
      s.g->SetMaximized(true);  // a request: the back-end sets the state itself
    s.g->Play(ev(GE_TICK, 0, 0));
    if (r.maximized) {
      EXPECT_FALSE(s.g->IsMaximized());
      continue;
    }
    EXPECT_EQ(pref("minimized"), r.want_minimized);
    EXPECT_EQ(pref("maximized"), r.want_maximized);
  }
}

TEST(GuiDispatch, TheFocusGoesToTheOutermostHoveredRedrawRoot) {
  tscreen s;
  t_rec* a = s.add(s.root, "a", 0, 0, 100, 100);
  t_rec* b = s.add(a, "b", 10, 10, 20, 20);
  a->SetHighlightable(true);
  b->SetHighlightable(true);
  b->SetRedrawRoot(a);  // b is drawn through a
  s.root->SetHighlightable(false);
  s.g->Play(ev(GE_MOUSE_MOVE, 15, 15));
  // The root comes first (walking from the last entry) and is its own root, but takes no focus.
  EXPECT_EQ(s.g->GetFocus(), nullptr);
  EXPECT_EQ(s.g->FocusHoveredGadget(), K_BADARG);
  s.g->ClearHoverList();
  EXPECT_EQ(s.g->FocusHoveredGadget(), K_NOTFOUND);
}

TEST(GuiBackend, DialogsAreAnsweredFromTheScript) {
  tscreen s;
  EXPECT_TRUE(s.g->HasOpenFileDialog() && s.g->HasSaveFileDialog() && s.g->HasColourChooser());
  s.g->file_answers = {"/tmp/a.png", ""};
  kstring path;
  EXPECT_EQ(s.g->ChooseFileToOpen("picture", "", nullptr, &path), K_OK);
  EXPECT_STREQ(path.GetText(), "/tmp/a.png");
  EXPECT_EQ(s.g->ChooseFileToSave("picture", "", nullptr, &path), K_FAIL);  // "" cancels
  EXPECT_EQ(s.g->ChooseFileToOpen("picture", "", nullptr, &path), K_FAIL);  // nothing left
  s.g->colour_answers = {0x11223344u};
  uint8_t bgra[4] = {};
  EXPECT_EQ(s.g->ChooseColour("colour", 0x80FFFFFFu, bgra), K_OK);
  EXPECT_EQ(bgra[0], 0x44);
  EXPECT_EQ(bgra[1], 0x33);
  EXPECT_EQ(bgra[2], 0x22);
  EXPECT_EQ(bgra[3], 0x80);  // the alpha that went in
  EXPECT_EQ(s.g->ChooseColour("colour", 0, bgra), K_FAIL);
  gtest_grafix::made plain("gui");
  gui* base = plain.as<gui>();
  ASSERT_NE(base, nullptr);
  EXPECT_FALSE(base->HasOpenFileDialog() || base->HasSaveFileDialog() || base->HasColourChooser());
  EXPECT_EQ(base->ChooseFileToOpen("picture", "", nullptr, &path), K_FAIL);
  EXPECT_EQ(base->OpenWindow(), K_UNSUPPORTED);
}

// Removes itself from its parent: in OnEvent (taking the event) when it takes events, else in OnMouse.
class t_quitter : public t_rec {
 public:
  kresult OnEvent(gui* g, guievent_record* e) override {
    (void)t_rec::OnEvent(g, e);
    if (!takes_events) return K_FAIL;
    if (gadget* parent = GetParentGadget()) (void)parent->RemoveChild(this);
    return K_OK;
  }
  kresult OnMouse(gui* g, guievent_record* e) override {
    (void)t_rec::OnMouse(g, e);
    if (gadget* parent = GetParentGadget()) (void)parent->RemoveChild(this);
    return K_FAIL;
  }
};

TEST(GuiDispatch, AHandlerThatRemovesItsOwnGadgetLeavesTheNextDispatchSound) {
  tscreen s;
  static const bool registered =
      register_class("t_quitter", "t_rec", [] { return static_cast<object*>(new t_quitter()); }) != nullptr;
  ASSERT_TRUE(registered);
  for (bool draggable : {false, true}) {
    SCOPED_TRACE(draggable);
    auto* q = dynamic_cast<t_rec*>(s.root->CreateChild(s.g, "t_quitter", "q"));
    ASSERT_NE(q, nullptr);
    q->log = &s.log;
    (void)q->SetSize(50, 50);
    q->SetDraggable(draggable);
    q->takes_events = !draggable;
    // Not draggable: the move is taken and q leaves the tree; draggable: the press's capture calls
    // its OnMouse, where it leaves.
    s.g->Play({ev(GE_MOUSE_MOVE, 10, 10), ev(GE_MOUSE_DOWN, 10, 10, 1)});
    EXPECT_EQ(s.root->FindChild("q"), nullptr);
    s.g->Play({ev(GE_MOUSE_MOVE, 30, 30), ev(GE_MOUSE_UP, 30, 30, 1), ev(GE_MOUSE_MOVE, 31, 30),
               ev(GE_MOUSE_DOWN, 31, 30, 1), ev(GE_MOUSE_UP, 31, 30, 1)});
    EXPECT_STREQ(s.g->GetGadgetUnderMouse()->GetText(), "root");
    (void)s.joined();
  }
}

}  // namespace
