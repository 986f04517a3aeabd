// Two dispatcher paths: the text-input focus (a string box is offered every event first, in its own
// coordinates) and a drag tool's steps (start, moves clamped into its bounds, a gadget that stops
// accepting, the release that hands the tool over).
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/tests/testgui_fixture.h"

namespace {

using gtest_testgui::ev;
using gtest_testgui::pt;
using gtest_testgui::t_rec;
using gtest_testgui::tscreen;

// A gadget offering a drag tool: it sets the tool's bounds while it accepts and logs what it receives.
class t_tooler : public t_rec {
 public:
  int32_t StartDragOverGui(dragtool* tool) override {
    if (!accept || !tool) return K_FAIL;
    return tool->SetBounds(bounds);
  }
  object* Input(object* input) override {
    log->push_back(std::string(GetText()) + (input && input->IsType("dragtool") ? ":tool" : ":input"));
    return nullptr;
  }
  bool accept = true;
  gfxrect bounds{10, 10, 100, 60};
};

void register_test_classes() {
  static const bool done = [] {
    gtest_testgui::register_classes();
    // The string box class stands in here when the widgets are not there: what the dispatcher asks of
    // the input focus is only that it is a "stringbox".
    if (!find_class("stringbox")) (void)register_class("stringbox", "t_rec", [] { return static_cast<object*>(new t_rec()); });
    const bool box = register_class("t_strbox", "stringbox", [] { return static_cast<object*>(new t_rec()); });
    const bool tooler = register_class("t_tooler", "t_rec", [] { return static_cast<object*>(new t_tooler()); });
    return box && tooler;
  }();
  ASSERT_TRUE(done);
}

TEST(GuiFocusTool, TheInputFocusStringBoxIsOfferedEveryEventFirst) {
  register_test_classes();
  // The pointer moves over "a", the focus goes to a gadget away from it, then a key comes at (130, 72),
  // over the focus holder. While a gadget holds the input, the hover list is the one of the move.
  struct row {
    const char* name;
    const char* focus_class;  // the input focus's class, or null for none
    bool focus_takes;
    const char* delivered;
  };
  const row rows[] = {
      {"a string box that takes it: nobody else, in its own coordinates", "t_strbox", true, "box:E4:120@10,12"},
      {"a string box that declines: then the hovered gadgets", "t_strbox", false,
       "box:E4:120@10,12 a:E4:120@130,72 root:E4:120@130,72"},
      {"an input focus that is no string box is not asked", "t_rec", true, "a:E4:120@130,72 root:E4:120@130,72"},
      {"no input focus: the hover list follows the pointer", nullptr, true, "root:E4:120@130,72"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    tscreen s;
    s.add(s.root, "a", 0, 0, 100, 100);
    t_rec* box = nullptr;
    if (r.focus_class) {
      box = dynamic_cast<t_rec*>(s.root->CreateChild(s.g, r.focus_class, "box"));
      ASSERT_NE(box, nullptr);
      box->log = &s.log;
      box->takes_events = r.focus_takes;
      (void)box->SetSize(50, 30);
      (void)box->MoveTo(120, 60);
    }
    s.g->Play(ev(GE_MOUSE_MOVE, 30, 32));
    (void)s.joined();
    if (box) ASSERT_EQ(s.g->SetInputFocus(true, box), K_OK);
    s.g->Play(ev(GE_ASCII_CHAR, 130, 72, 'x'));
    EXPECT_EQ(s.joined(), r.delivered);
    if (!box) continue;
    EXPECT_EQ(s.g->GetInputFocus(nullptr), box);
    // A press that no gadget takes ends the text input.
    box->takes_events = false;
    s.g->Play({ev(GE_MOUSE_DOWN, 190, 5), ev(GE_MOUSE_UP, 190, 5)});
    EXPECT_EQ(s.g->GetInputFocus(nullptr), nullptr);
  }
}

TEST(GuiFocusTool, ADragToolStartsClampedFollowsThePointerAndIsHandedOverOnRelease) {
  register_test_classes();
  tscreen s;
  auto* t = dynamic_cast<t_tooler*>(s.root->CreateChild(s.g, "t_tooler", "t"));
  ASSERT_NE(t, nullptr);
  t->log = &s.log;
  (void)t->SetSize(200, 100);
  a_ref tool_ref(A_REF_HERE);
  ASSERT_EQ(tool_ref.Construct("dragtool", "tool", 0, A_REF_HERE), K_OK);
  auto* tool = dynamic_cast<dragtool*>(tool_ref.member);
  ASSERT_EQ(t->SetActiveDragTool(tool), K_OK);

  struct row {
    const char* name;
    guievent_record event;
    bool accept;
    const char* start;
    const char* current;
    bool dragging;
  };
  const row rows[] = {
      {"a press starts the tool, the start clamped into its bounds", ev(GE_MOUSE_DOWN, 150, 90), true, "99,59", "99,59",
       true},
      {"a move inside", ev(GE_MOUSE_MOVE, 20, 30), true, "99,59", "20,30", true},
      {"a move outside is clamped", ev(GE_MOUSE_MOVE, 2, 99), true, "99,59", "10,59", true},
      {"a gadget that no longer accepts keeps the point", ev(GE_MOUSE_MOVE, 50, 40), false, "99,59", "10,59", true},
      {"accepting again", ev(GE_MOUSE_MOVE, 50, 40), true, "99,59", "50,40", true},
      {"the release hands the tool over and resets it", ev(GE_MOUSE_UP, 60, 45), true, "-1,-1", "-1,-1", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    t->accept = r.accept;
    s.g->Play(r.event);
    EXPECT_EQ(pt(tool->start), r.start);
    EXPECT_EQ(pt(tool->current), r.current);
    EXPECT_EQ(s.g->IsDragging(), r.dragging);
    EXPECT_EQ(s.g->GetPressed(), nullptr) << "a tool drag captures no gadget";
  }
  // The tool reached the gadget once, through Input; OnMouse was never called.
  const std::string log = s.joined();
  EXPECT_EQ(log.find(":M"), std::string::npos) << log;
  size_t handed = 0;
  for (size_t at = log.find("t:tool"); at != std::string::npos; at = log.find("t:tool", at + 1)) handed++;
  EXPECT_EQ(handed, 1u) << log;
  EXPECT_EQ(tool->drag_gadget, nullptr);
  EXPECT_FALSE(tool->IsActive());
}

}  // namespace
