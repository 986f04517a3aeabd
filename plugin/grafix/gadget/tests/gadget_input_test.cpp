// gadget: the gadgets under a point, key texts, forwarding keys to buttons, routing up the tree, the F1
// help, tooltips with their delay, and the drag hooks.
#include <chrono>
#include <string>
#include <thread>

#include "kernel/a_class.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/tests/gadget_fixture.h"
#include "sos/ktext/kpoll.h"

namespace {

using gtest_gadget::names;
using gtest_gadget::screen;

std::string taken_log;

// Takes the events whose value is its "taker" number, and intercepts values routed from below when
// "intercepts" is set.
class t_input : public gadget {
 public:
  int32_t OnEvent(gui* g, guievent_record* e) override {
    taken_log += GetText();
    taken_log += ";";
    if (e && e->value == takes) return K_OK;
    return gadget::OnEvent(g, e);
  }
  gadget* InterceptFromChild(object*, gadget* child, gadget* previous) override {
    seen_child = child;
    seen_previous = previous;
    return intercepts ? this : nullptr;
  }
  int32_t takes = -1;
  bool intercepts = false;
  gadget* seen_child = nullptr;
  gadget* seen_previous = nullptr;
};

object* t_input_factory() { return new t_input(); }

void register_input() {
  static bool done = [] {
    gtest_grafix::setup();
    if (!find_class("button")) (void)register_class("button", "gadget", t_input_factory);  // a stand-in
    // A button class whose objects record the keys they take.
    (void)register_class("t_inputbutton", "button", t_input_factory);
    return register_class("t_input", "gadget", t_input_factory) != nullptr;
  }();
  EXPECT_TRUE(done);
}

// Sets the static "tooltipdelay" of "gui" for one test and puts the default back.
struct tooltip_delay {
  explicit tooltip_delay(int32_t ms) { set(ms); }
  ~tooltip_delay() { set(1000); }
  static void set(int32_t ms) {
    gtest_grafix::setup();
    object* m = find_class("gui")->GetMember("tooltipdelay");
    ASSERT_NE(m, nullptr);
    (void)m->SetInt(ms);
  }
};

TEST(GadgetInput, CollectAtPointListsDeepestFirstWithStashedReferences) {
  screen s(200, 100);
  gadget* a = s.add(s.root, "a", 10, 10, 100, 80);
  gadget* a1 = s.add(a, "a1", 5, 5, 40, 40);
  gadget* a1x = s.add(a1, "a1x", 0, 0, 10, 10);
  gadget* a2 = s.add(a, "a2", 20, 20, 40, 40);  // overlaps a1
  gadget* b = s.add(s.root, "b", 150, 10, 20, 20);
  ASSERT_TRUE(a && a1 && a1x && a2 && b);
  klist list;
  kobjlist refs;
  ASSERT_EQ(s.root->CollectAtPoint(gfxpoint(35, 35), &list, &refs), K_OK);
  EXPECT_EQ(names(list), "a1,a2,a,root");
  ASSERT_EQ(refs.GetCount(), 4);
  for (a_ref* r : kitems<a_ref>(refs)) EXPECT_STREQ(r->GetName(), "stashed");
  (void)list.Clear();
  ASSERT_EQ(s.root->CollectAtPoint(gfxpoint(17, 17), &list, nullptr), K_OK);
  EXPECT_EQ(names(list), "a1x,a1,a,root");
  (void)list.Clear();
  // A child reaching past its parent's area is not under the point there.
  (void)a1x->SetSize(200, 10);
  ASSERT_EQ(s.root->CollectAtPoint(gfxpoint(115, 16), &list, nullptr), K_OK);
  EXPECT_EQ(names(list), "root");
  (void)list.Clear();
  ASSERT_EQ(s.root->CollectAtPoint(gfxpoint(250, 10), &list, nullptr), K_OK);
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(GadgetInput, KeyTextsAndForwardingToButtons) {
  register_input();
  screen s;
  gadget* a = s.add(s.root, "a", 0, 0, 50, 50);
  kstring text;
  EXPECT_FALSE(a->GetLastKeyText(&text));
  a->Shortcut() = guievent_record(GE_KEYBOARD, 0, 0, GE_KB_F5);
  EXPECT_TRUE(a->GetLastKeyText(&text));
  EXPECT_STREQ(text.GetText(), "F5");
  a->Shortcut() = guievent_record(GE_ASCII_CHAR, 0, 0, 'q');
  EXPECT_TRUE(a->GetLastKeyText(&text));
  EXPECT_STREQ(text.GetText(), "q");
  a->Shortcut() = guievent_record(GE_ASCII_CHAR, 0, 0, '#');
  EXPECT_FALSE(a->GetLastKeyText(&text));
  a->Shortcut() = guievent_record(GE_KEYBOARD, 0, 0, GE_KB_SHIFT);  // not a named key
  EXPECT_FALSE(a->GetLastKeyText(&text));
  EXPECT_TRUE(a->IsNamedKey(8) && a->IsNamedKey(29));
  EXPECT_FALSE(a->IsNamedKey(7) || a->IsNamedKey(30));
  EXPECT_TRUE(a->IsAlnumChar('Z') && a->IsAlnumChar('0'));
  EXPECT_FALSE(a->IsAlnumChar('_'));
  auto* first = dynamic_cast<t_input*>(s.add(a, "first", 0, 0, 10, 10, "t_inputbutton"));
  auto* deep = dynamic_cast<t_input*>(s.add(first, "deep", 0, 0, 5, 5, "t_inputbutton"));
  ASSERT_TRUE(first && deep);
  first->takes = 'x';
  guievent_record mouse(GE_MOUSE_DOWN, 0, 0, 'x');
  EXPECT_EQ(a->ForwardKeyToButtons(s.g, &mouse), K_NOTFOUND);
  guievent_record x(GE_ASCII_CHAR, 0, 0, 'x');
  taken_log.clear();
  EXPECT_EQ(a->ForwardKeyToButtons(s.g, &x), K_OK);
  EXPECT_EQ(taken_log, "deep;first;");  // the deepest button is asked first
  guievent_record y(GE_KEYBOARD, 0, 0, 'y');
  EXPECT_EQ(a->ForwardKeyToButtons(s.g, &y), K_FAIL);
}

TEST(GadgetInput, RouteToAncestorsAndInput) {
  register_input();
  screen s;
  auto* top = dynamic_cast<t_input*>(s.add(s.root, "top", 0, 0, 50, 50, "t_input"));
  auto* mid = dynamic_cast<t_input*>(s.add(top, "mid", 0, 0, 50, 50, "t_input"));
  gadget* leaf = s.add(mid, "leaf", 0, 0, 10, 10);
  ASSERT_TRUE(top && mid && leaf);
  gtest_grafix::made value("int");
  EXPECT_EQ(leaf->RouteToAncestors(value.ref.member), leaf);  // nobody interested
  EXPECT_EQ(mid->seen_child, leaf);
  EXPECT_EQ(mid->seen_previous, nullptr);
  EXPECT_EQ(top->seen_child, mid);
  EXPECT_EQ(top->seen_previous, leaf);
  mid->intercepts = true;
  EXPECT_EQ(leaf->RouteToAncestors(value.ref.member), mid);
  top->intercepts = true;
  EXPECT_EQ(leaf->RouteToAncestors(value.ref.member), top);  // the highest that answered
  // Input climbs to the top gadget, which hands it to the kernel object's own Input.
  EXPECT_EQ(leaf->Input(value.ref.member), value.ref.member);
  EXPECT_EQ(leaf->SendInputToPeer(), K_OK);  // the peer is its parent gadget
}

TEST(GadgetInput, F1HelpNeedsTheBitAndAnApplication) {
  screen s;
  gadget* a = s.add(s.root, "a", 0, 0, 10, 10);
  guievent_record f1(GE_KEYBOARD, 0, 0, GE_KB_F1);
  EXPECT_EQ(a->OnEvent(s.g, &f1), K_FAIL);
  (void)a->SetFlags(FBIT_F1HELP, true);
  EXPECT_EQ(a->OnEvent(s.g, &f1), K_FAIL);  // no application above it to open the help
  EXPECT_EQ(a->OnMouse(s.g, &f1), K_FAIL);
  EXPECT_EQ(a->OnSelect(s.g, true), 0);
}

TEST(GadgetInput, MousePositionAndDragHooks) {
  screen s(800, 600);
  gadget* p = s.add(s.root, "p", 100, 50, 300, 200);
  gadget* a = s.add(p, "a", 10, 20, 50, 20);
  s.g->SetPointerPosition(130, 80);
  gfxpoint at;
  EXPECT_EQ(a->GetMousePosition(&at, nullptr)->x, 20);
  EXPECT_EQ(at.y, 10);
  gtest_grafix::made loose_ref("gadget");
  auto* loose = loose_ref.as<gadget>();
  (void)loose->SetSize(31, 11);
  EXPECT_EQ(loose->GetMousePosition(&at, nullptr)->x, 15);  // no gui: the centre
  EXPECT_EQ(at.y, 5);
  gfxrect bounds;
  (void)a->MoveTo(0, 0);
  ASSERT_EQ(a->GetDragBounds(&bounds), K_OK);
  EXPECT_EQ(bounds, gfxrect(-50, -20, 800, 600));
  EXPECT_EQ(loose->GetDragBounds(&bounds), K_FAIL);
  gtest_grafix::made tool_ref("dragtool");
  auto* tool = tool_ref.as<dragtool>();
  ASSERT_NE(tool, nullptr);
  ASSERT_EQ(a->StartDragOverGui(tool), K_OK);
  EXPECT_EQ(tool->GetBounds(), gfxrect(0, 0, 800, 600));
  ASSERT_EQ(a->StartDragOverSelf(tool), K_OK);
  EXPECT_EQ(tool->GetBounds(), gfxrect(100, 50, 150, 70));
  EXPECT_EQ(a->StartDragOverGui(nullptr), K_FAIL);
  EXPECT_EQ(loose->StartDragOverSelf(tool), K_FAIL);
  sprite* none = nullptr;
  EXPECT_EQ(a->MakeDragImage(s.g, none), K_FAIL);
}

TEST(GadgetInput, TooltipTexts) {
  register_input();
  tooltip_delay never(1000000);
  screen s;
  gadget* a = s.add(s.root, "a", 0, 0, 10, 10, "button");
  gtest_grafix::made tip_ref("sprite");
  auto* tip = tip_ref.as<sprite>();
  // Help text with a shortcut, trimmed.
  (void)a->SetHelpText("  Play it  ");
  a->Shortcut() = guievent_record(GE_KEYBOARD, 0, 0, GE_KB_F5);
  EXPECT_FALSE(a->UpdateTooltip(s.g, tip));  // the delay runs from here
  EXPECT_FALSE(a->RenderTooltip(s.g, tip, "Play it [F5]"));  // the same text: still in the delay
  EXPECT_FALSE(a->RenderTooltip(s.g, tip, ""));
  tooltip_delay::set(0);
  EXPECT_TRUE(a->RenderTooltip(s.g, tip, "Play it [F5]"));  // the same pair: the delay counts on
  EXPECT_TRUE(a->UpdateTooltip(s.g, tip));
  // Only the shortcut.
  (void)a->SetHelpText("");
  EXPECT_FALSE(a->UpdateTooltip(s.g, tip));  // a new text starts the delay again
  EXPECT_TRUE(a->RenderTooltip(s.g, tip, "[F5]"));
  // Nothing at all: the class text.
  a->Shortcut() = guievent_record();
  EXPECT_FALSE(a->UpdateTooltip(s.g, tip));
  EXPECT_TRUE(a->RenderTooltip(s.g, tip, "Hover Mouse and Press F1 for Help"));
  // The control key shows the style class.
  (void)a->SetStyleName("play");
  s.g->SetKeyDown(GE_KB_CONTROL, true);
  EXPECT_FALSE(a->UpdateTooltip(s.g, tip));
  EXPECT_TRUE(a->RenderTooltip(s.g, tip, "styleclass: button[.play]"));
  // Another gadget asking for the same text starts its own delay.
  gadget* b = s.add(s.root, "b", 0, 0, 10, 10, "button");
  (void)b->SetStyleName("play");
  EXPECT_FALSE(b->UpdateTooltip(s.g, tip));
  EXPECT_TRUE(b->UpdateTooltip(s.g, tip));
}

TEST(GadgetInput, TooltipRendersAfterTheDelay) {
  tooltip_delay short_delay(40);
  screen s;
  gadget* a = s.add(s.root, "a", 0, 0, 10, 10);
  gtest_grafix::made tip_ref("sprite");
  auto* tip = tip_ref.as<sprite>();
  ASSERT_NE(tip->GetFont(), nullptr);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(a->RenderTooltip(s.g, tip, "Hello"));
  EXPECT_EQ(tip->Width(), 4);  // only the 4 × 4 probe area so far
  ASSERT_TRUE(poll_until([&] { return a->RenderTooltip(s.g, tip, "Hello"); }, std::chrono::milliseconds(5),
                         start + std::chrono::seconds(10)));
  // The gadgets' clock counts whole milliseconds, so the delay can end up to one millisecond early.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(39));
  font* f = tip->GetFont();
  EXPECT_EQ(tip->Width(), f->TextWidth("Hello") + 8);
  EXPECT_EQ(tip->Height(), f->GetHeight() + 8);
  const int32_t w = tip->Width(), h = tip->Height();
  pixelimage* img = tip->GetImage();
  for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {w / 2, 0}, {0, h / 2}})
    EXPECT_EQ(img->Row(y)[x], 0xC0000000u) << x << "," << y;  // the black frame, alpha 192
  EXPECT_EQ(img->Row(1)[1], 0xC0FFFFC0u);  // light yellow inside
  EXPECT_EQ(img->Row(h - 2)[w - 2], 0xC0FFFFC0u);
  int ink = 0;
  for (int32_t y = 4; y < h - 4; y++)
    for (int32_t x = 4; x < w - 4; x++) ink += (img->Row(y)[x] & 0xFFFFFF) != 0xFFFFC0;
  EXPECT_GT(ink, 10);  // the text is drawn
  EXPECT_TRUE(a->RenderTooltip(s.g, tip, "Hello"));  // and stays while the same gadget asks
  gtest_grafix::write_png(img, "gadget_tooltip.png");
}

}  // namespace
