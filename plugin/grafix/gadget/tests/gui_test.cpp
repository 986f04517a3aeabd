// gui: the gadget-facing state of the screen: focus and text-input focus, the key-down table and the
// shift-modified event predicates, the update-rectangle queue, the pointer and the release step.
#include <atomic>
#include <thread>

#include "kernel/a_class.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/tests/gadget_fixture.h"

namespace {

using gtest_gadget::screen;

// A gadget that counts its draws and button releases.
class t_counting : public gadget {
 public:
  // Counts the draws that paint (a pass skips gadgets away from the area it paints).
  kresult Draw(gui* g) override {
    if (!OutsidePaintClip()) draws++;
    return gadget::Draw(g);
  }
  // Keeps the count and the object itself, so a test can check both that a hand-over happened once
  // and which object came with it.
  object* Input(object* in) override {
    inputs++;
    last_input = in;
    return in;
  }
  // Counts button releases only and answers K_FAIL to each event, so a gadget that declines the
  // release can be used to show that the gui still finishes its own release step.
  kresult OnMouse(gui*, guievent_record* e) override {
    if (e && e->type == GE_MOUSE_UP) ups++;
    return K_FAIL;
  }
  int draws = 0;
  int ups = 0;
  int inputs = 0;
  // Not owned; tests only compare the pointer with the object they handed over.
  object* last_input = nullptr;
};

object* t_counting_factory() { return new t_counting(); }

// A peer that accepts everything dropped on it and counts what it received.
class t_acceptor : public object {
 public:
  kresult QueryInput(object*) override { return K_OK; }
  object* Input(object* in) override {
    received++;
    return in;
  }
  int received = 0;
};

object* t_acceptor_factory() { return new t_acceptor(); }

// The static initialiser runs the lambda once per process, so each test that needs the classes can
// call this without registering them twice. The grafix setup has to come first, and t_acceptor is
// registered only when t_counting was. The result is kept, so a failed registration fails each
// test that calls this, not just the first.
void register_counting() {
  static bool done = [] {
    gtest_grafix::setup();
    return register_class("t_counting", "gadget", t_counting_factory) != nullptr &&
           register_class("t_acceptor", "object", t_acceptor_factory) != nullptr;
  }();
  EXPECT_TRUE(done);
}

// Follows the focus from none to a, to b and back to none, checking after each step which gadgets
// are on the redraw list and, after each pass, how often they were drawn.
TEST(GuiFocus, SetFocusNeedsAHighlightableGadgetAndRedrawsOnChange) {
  register_counting();
  screen s;
  // The cast gives null when the child was not created as a t_counting, which the assertion after
  // the two casts catches before either pointer is used.
  auto* a = dynamic_cast<t_counting*>(s.add(s.root, "a", 0, 0, 10, 10, "t_counting"));
  auto* b = dynamic_cast<t_counting*>(s.add(s.root, "b", 10, 0, 10, 10, "t_counting"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(s.g->SetFocus(a), K_BADARG);  // not highlightable
  EXPECT_EQ(s.g->SetFocus(nullptr), K_BADARG);
  // With no focus to give up ClearFocus reports K_FAIL; at the end of the test, with b focused,
  // the same call gives K_OK.
  EXPECT_EQ(s.g->ClearFocus(), K_FAIL);
  a->SetHighlightable(true);
  b->SetHighlightable(true);
  // A change of focus asks the pass to redraw the gadgets it concerns; the pass draws them.
  auto listed = [&](gadget* g) { return const_cast<klist&>(s.g->RedrawList()).Contains(g); };
  ASSERT_EQ(s.g->SetFocus(a), K_OK);
  EXPECT_TRUE(listed(a));
  EXPECT_TRUE(s.g->HasFocus(a));
  EXPECT_EQ(s.g->GetFocus(), a);
  ASSERT_EQ(s.g->RedrawPass(), K_OK);
  // One draw after the pass shows that SetFocus only listed the gadget and did not draw it as
  // well.
  EXPECT_EQ(a->draws, 1);
  EXPECT_EQ(s.g->SetFocus(a), K_OK);  // already focused: no redraw
  // This also relies on the pass having taken a off the list; otherwise the entry from the first
  // SetFocus would still be there.
  EXPECT_FALSE(listed(a));
  ASSERT_EQ(s.g->SetFocus(b), K_OK);
  EXPECT_TRUE(listed(a));  // redrawn without the focus
  EXPECT_TRUE(listed(b));
  EXPECT_FALSE(s.g->HasFocus(a));
  EXPECT_FALSE(s.g->HasFocus(nullptr));
  ASSERT_EQ(s.g->RedrawPass(), K_OK);
  // Two draws for a, one for gaining the focus and one for losing it, against a single one for b,
  // which has only gained it.
  EXPECT_EQ(a->draws, 2);
  EXPECT_EQ(b->draws, 1);
  EXPECT_EQ(s.g->ClearFocus(), K_OK);
  EXPECT_TRUE(listed(b));
  EXPECT_EQ(s.g->GetFocus(), nullptr);
}

TEST(GuiFocus, InputFocusAndControlGadget) {
  screen s;
  gadget* a = s.add(s.root, "a", 0, 0, 10, 10);
  gtest_grafix::made plain("object");
  EXPECT_EQ(s.g->SetInputFocus(true, nullptr), K_BADARG);
  // A null argument asks who holds the input focus. With a gadget as argument the answer is that
  // gadget if it is the holder and null otherwise, as the checks on a and s.root show.
  EXPECT_EQ(s.g->GetInputFocus(nullptr), nullptr);
  ASSERT_EQ(s.g->SetInputFocus(true, a), K_OK);
  EXPECT_EQ(s.g->GetInputFocus(nullptr), a);
  EXPECT_EQ(s.g->GetInputFocus(a), a);
  EXPECT_EQ(s.g->GetInputFocus(s.root), nullptr);
  // Giving the focus up needs no gadget, while taking it without one is refused with K_BADARG.
  EXPECT_EQ(s.g->SetInputFocus(false, nullptr), K_OK);
  EXPECT_EQ(s.g->GetInputFocus(nullptr), nullptr);
  EXPECT_EQ(s.g->SetControlGadget(a), K_OK);
  EXPECT_EQ(s.g->GetControlGadget(), a);
  EXPECT_EQ(s.g->SetControlGadget(nullptr), K_OK);
  EXPECT_EQ(s.g->GetControlGadget(), nullptr);
}

// Checks the modifier keys one by one, then runs the same events through their predicates with
// shift up and with shift down, so that shift is the only thing that differs between the two runs.
TEST(GuiKeys, KeyDownTableAndShiftModifiedPredicates) {
  screen s;
  EXPECT_FALSE(s.g->IsShiftDown() || s.g->IsCtrlDown() || s.g->IsAltDown());
  s.g->SetKeyDown(GE_KB_CONTROL, true);
  s.g->SetKeyDown(GE_KB_MENU, true);
  s.g->SetKeyDown(47, true);  // outside the table: nothing
  s.g->SetKeyDown(-1, true);
  EXPECT_TRUE(s.g->IsCtrlDown());
  EXPECT_TRUE(s.g->IsAltDown());
  EXPECT_FALSE(s.g->IsShiftDown());
  const guievent_record left(GE_KEYBOARD, 0, 0, GE_KB_LEFT);
  const guievent_record kp5(GE_KEYBOARD, 0, 0, GE_KB_KP5);
  // Pairs an event with the member predicate that should accept it, so one loop can call different
  // predicates through a pointer to member.
  struct row {
    guievent_record e;
    bool (guievent_record::*pred)(gui*) const;
  };
  // Arrow keys and keypad keys are mixed on purpose of coverage: left and right come as arrow
  // codes, up and down as keypad 8 and 2.
  const row rows[] = {
      {guievent_record(GE_KEYBOARD, 0, 0, GE_KB_LEFT), &guievent_record::IsModLeft},
      {guievent_record(GE_KEYBOARD, 0, 0, GE_KB_KP8), &guievent_record::IsModUp},
      {guievent_record(GE_KEYBOARD, 0, 0, GE_KB_RIGHT), &guievent_record::IsModRight},
      {guievent_record(GE_KEYBOARD, 0, 0, GE_KB_KP2), &guievent_record::IsModDown},
      {guievent_record(GE_KEYBOARD, 0, 0, GE_KB_KP5), &guievent_record::IsModKey35},
  };
  for (const row& r : rows) EXPECT_FALSE((r.e.*r.pred)(s.g)) << "shift up, key " << r.e.value;
  s.g->SetKeyDown(GE_KB_SHIFT, true);
  for (const row& r : rows) EXPECT_TRUE((r.e.*r.pred)(s.g)) << "shift down, key " << r.e.value;
  // Shift is still down here, so these two fail for other reasons: the first has the wrong key for
  // the predicate, the second the right key but the event type GE_KEYBOARD_DOWN instead of
  // GE_KEYBOARD.
  EXPECT_FALSE(guievent_record(GE_KEYBOARD, 0, 0, GE_KB_UP).IsModLeft(s.g));
  EXPECT_FALSE(guievent_record(GE_KEYBOARD_DOWN, 0, 0, GE_KB_LEFT).IsModLeft(s.g));
  // Without a gui there is no key table to ask, so the predicate answers false even for a matching
  // key.
  EXPECT_FALSE(left.IsModLeft(nullptr));
  EXPECT_FALSE(kp5.IsModKey35(nullptr));
  // Control, menu and shift were all set up to this point, so the check after the reset covers
  // each of the three.
  s.g->ResetInputState();
  EXPECT_FALSE(s.g->IsShiftDown() || s.g->IsCtrlDown() || s.g->IsAltDown());
}

TEST(GuiUpdateRects, QueueAndPopInOrder) {
  screen s;
  gfxrect out;
  EXPECT_EQ(s.g->PopUpdateRect(&out), K_EMPTY);
  EXPECT_EQ(s.g->PopUpdateRect(nullptr), K_BADARG);
  // Runs from x 10 to x 10, so it is 10 high but has no width; an empty rectangle is refused just
  // as a null one is.
  const gfxrect empty(10, 10, 10, 20);
  EXPECT_EQ(s.g->QueueUpdateRect(&empty), K_BADARG);
  EXPECT_EQ(s.g->QueueUpdateRect(nullptr), K_BADARG);
  const gfxrect a(1, 2, 3, 4), b(5, 6, 7, 8);
  EXPECT_EQ(s.g->QueueUpdateRect(&a), K_OK);
  EXPECT_EQ(s.g->QueueUpdateRect(&b), K_OK);
  EXPECT_EQ(s.g->QueueUpdateRect(&a), K_OK);  // not merged
  // Popping everything also empties the queue, so the size checks further down count only what was
  // queued since.
  auto all = s.pop_all();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], a);
  EXPECT_EQ(all[1], b);
  EXPECT_EQ(all[2], a);
  EXPECT_EQ(s.g->QueueDirtyRect(), K_BADARG);  // nothing written yet
  (void)s.g->PutPixel(3, 4, 0xFF000000u, s.g);
  EXPECT_EQ(s.g->QueueDirtyRect(), K_OK);
  all = s.pop_all();
  ASSERT_EQ(all.size(), 1u);
  // Right and bottom are exclusive: the single pixel at (3, 4) becomes the rectangle 3, 4, 4, 5,
  // one wide and one high.
  EXPECT_EQ(all[0], gfxrect(3, 4, 4, 5));
  s.g->InvalidateAll();
  EXPECT_EQ(s.g->QueueDirtyRect(), K_OK);
  all = s.pop_all();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0], gfxrect(0, 0, 200, 100));
}

// The window thread sets keys and queues and takes update rectangles while another thread asks about
// both (a test or a worker looking at the screen): each look sees a whole value.
TEST(GuiThreads, KeyTableAndUpdateQueueAreReadWhileTheWindowThreadChangesThem) {
  screen s;
  std::atomic<bool> done{false};
  // Each round queues one rectangle and pops one, so the queue is empty again when the loop ends,
  // which the last check of the test depends on.
  std::thread window([&] {
    const gfxrect r(0, 0, 4, 4);
    for (int i = 0; i < 2000; i++) {
      s.g->SetKeyDown(GE_KB_SHIFT, i % 2 == 0);
      (void)s.g->QueueUpdateRect(&r);
      gfxrect out;
      (void)s.g->PopUpdateRect(&out);
    }
    // Leaves the key up whatever the number of rounds, and comes before done is stored, so the
    // reader stops only after the last change.
    s.g->SetKeyDown(GE_KB_SHIFT, false);
    done.store(true);
  });
  // The body comes before the test of done, so the reader looks at least once even if the window
  // thread has already finished.
  do {
    (void)s.g->IsShiftDown();
    (void)s.g->HasQueuedUpdates();
  } while (!done.load());
  // The thread uses s and done by reference, so it must be joined before they go out of scope, and
  // before the final state is checked.
  window.join();
  EXPECT_FALSE(s.g->IsShiftDown());
  EXPECT_FALSE(s.g->HasQueuedUpdates());
}

TEST(GuiPointer, PositionCaptureUnderMouseAndStatusLine) {
  screen s;
  gadget* a = s.add(s.root, "a", 10, 10, 50, 20);
  s.g->SetPointerPosition(30, 15);
  s.g->SetCaptureRect(gfxrect(5, 5, 105, 55));
  gfxpoint p;
  ASSERT_EQ(s.g->GetMousePosition(&p), K_OK);
  // The mouse position is relative to the corner of the capture rectangle: 30 - 5 = 25 across and
  // 15 - 5 = 10 down.
  EXPECT_EQ(p.x, 25);
  EXPECT_EQ(p.y, 10);
  ASSERT_EQ(s.g->GetCaptureSize(&p), K_OK);
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.y, 50);
  kstring status;
  ASSERT_EQ(s.g->GetStatusText(&status), K_OK);
  // The status line shows the pointer as it was set, not relative to the capture rectangle, and
  // has no gadget part until a hover list exists.
  EXPECT_STREQ(status.GetText(), "M=(30/15) ");
  // The point lies inside a, which covers 10 to 60 across and 10 to 30 down. The child is then
  // reported as under the mouse and its parent root is not.
  ASSERT_EQ(s.g->RebuildHoverList(s.root, gfxpoint(30, 15)), K_OK);
  EXPECT_EQ(s.g->GetGadgetUnderMouse(), a);
  EXPECT_TRUE(a->IsUnderMouse(nullptr));
  EXPECT_FALSE(s.root->IsUnderMouse(s.g));
  ASSERT_EQ(s.g->GetStatusText(&status), K_OK);
  EXPECT_STREQ(status.GetText(), "M=(30/15) G=(root.a) ");
  EXPECT_FALSE(s.g->IsCaptured(a));
  EXPECT_EQ(s.g->SetPressed(a), K_OK);
  // Pressing is what makes a gadget captured; being under the mouse was not enough a moment ago.
  EXPECT_TRUE(s.g->IsCaptured(a));
  EXPECT_FALSE(s.g->IsCaptured(nullptr));
}

TEST(GuiPointer, SetMousePointerAndPointerByName) {
  screen s;
  gtest_grafix::made plain("object");
  EXPECT_EQ(s.g->SetMousePointer(nullptr), K_NOTFOUND);
  EXPECT_EQ(set_pointer_by_name(s.g, "MousePointerCanDrop"), K_OK);
  // The name picks a sprite member of the gui class; the check looks at the type of the pointer
  // that ended up installed.
  EXPECT_TRUE(s.g->GetMember("MousePointer")->IsType("mpdropok"));
  EXPECT_EQ(set_pointer_by_name(s.g, "NoSuchPointer"), K_BADARG);
  EXPECT_EQ(set_pointer_by_name(nullptr, "MousePointerNormal"), K_BADARG);
  EXPECT_EQ(set_pointer_by_name(s.g, "Peer"), K_BADARG);  // not a sprite member of the class
}

TEST(GuiDrag, EndDragRunsTheReleaseStep) {
  register_counting();
  screen s;
  auto* a = dynamic_cast<t_counting*>(s.add(s.root, "a", 0, 0, 20, 20, "t_counting"));
  ASSERT_NE(a, nullptr);
  // The pressed gadget is the one that gets the button release, so without this a->ups would have
  // nothing to count.
  ASSERT_EQ(s.g->SetPressed(a), K_OK);
  s.g->SetDragging(true);
  (void)set_pointer_by_name(s.g, "MousePointerCannotDrop");
  guievent_record up(GE_MOUSE_UP, 5, 5, 0);
  EXPECT_EQ(s.g->EndDrag(&up, true), K_OK);
  EXPECT_TRUE(s.g->IsGadgetOwnedDrag());
  EXPECT_TRUE(s.g->DragEnded());
  EXPECT_FALSE(s.g->IsDragging());
  EXPECT_EQ(a->ups, 1);
  // The cannot-drop pointer was set before the release, so finding the normal one here shows that
  // EndDrag put it back.
  EXPECT_TRUE(s.g->GetMember("MousePointer")->IsType("mpnormal"));
  auto* drag = dynamic_cast<sprite*>(s.g->GetMember("DragObject"));
  ASSERT_NE(drag, nullptr);
  EXPECT_EQ(drag->Width(), 8);
  EXPECT_EQ(drag->Height(), 8);
}

TEST(GuiDrag, ReleasingAToolDragHandsTheToolToItsGadget) {
  register_counting();
  screen s;
  auto* a = dynamic_cast<t_counting*>(s.add(s.root, "a", 0, 0, 20, 20, "t_counting"));
  gtest_grafix::made tool_ref("dragtool");
  auto* tool = tool_ref.as<dragtool>();
  ASSERT_TRUE(a && tool);
  tool->drag_gadget = a;
  ASSERT_EQ(tool->gadget_ref.Attach(a, "gadget"), K_OK);
  // Start and current get values other than -1, so the reset checked after the release can be told
  // from values that were never set.
  tool->start = gfxpoint(3, 4);
  tool->current = gfxpoint(9, 9);
  ASSERT_EQ(s.g->SetDragTool(tool), K_OK);
  s.g->SetDragging(true);
  // No event is needed for a tool drag: the tool goes to the gadget through Input and no button
  // event is passed on.
  EXPECT_EQ(s.g->EndDrag(nullptr, false), K_OK);
  EXPECT_EQ(a->inputs, 1);
  EXPECT_EQ(a->last_input, tool);
  EXPECT_EQ(a->ups, 0);  // a tool drag sends no button release
  EXPECT_FALSE(tool->IsActive());
  EXPECT_EQ(tool->start.x, -1);
  EXPECT_EQ(tool->current.y, -1);
  EXPECT_FALSE(s.g->IsDragging());
  EXPECT_EQ(s.g->EndToolDrag(), K_BADARG);  // the gui let go of the tool
}

TEST(GuiDrag, ReleaseDropsThePressedPeerOnTheFirstAcceptingTarget) {
  register_counting();
  screen s;
  gadget* source = s.add(s.root, "source", 0, 0, 20, 20);
  gadget* guarded = s.add(s.root, "guarded", 50, 0, 40, 40);
  // Sits in the top left corner of guarded, so the pointer at (55, 5) is over both and the drop
  // has two candidates, the child first.
  gadget* target = s.add(guarded, "target", 0, 0, 20, 20);
  ASSERT_TRUE(source && guarded && target);
  gtest_grafix::made dragged("object"), accept_a("t_acceptor"), accept_b("t_acceptor");
  (void)source->SetPeer(dragged.ref.member);
  (void)target->SetPeer(accept_a.ref.member);
  (void)guarded->SetPeer(accept_b.ref.member);
  // Both peers would accept the object, so the flag alone decides that accept_b receives it and
  // accept_a does not.
  target->SetFlags(FBIT_READONLY, true);  // skipped: the drop goes to its parent
  ASSERT_EQ(s.g->SetPressed(source), K_OK);
  s.g->SetPointerPosition(55, 5);
  s.g->SetDragging(true);
  EXPECT_EQ(s.g->EndDrag(nullptr, false), K_OK);
  EXPECT_EQ(accept_a.as<t_acceptor>()->received, 0);
  EXPECT_EQ(accept_b.as<t_acceptor>()->received, 1);
  EXPECT_EQ(gtest_gadget::names(s.g->RedrawList()), "guarded");  // the receiver is redrawn
  // A gadget-owned drag drops nothing.
  s.g->ClearRedrawList();
  EXPECT_EQ(s.g->EndDrag(nullptr, true), K_OK);
  EXPECT_EQ(accept_b.as<t_acceptor>()->received, 1);
}

}  // namespace
