// The hole gadget: nothing drawn or laid out; input and events passed to its target.
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/kresult.h"
#include "plugin/grafix/core/guievent_record.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/tests/grafix_fixture.h"
#include "plugin/grafix/widgets/i_hole.h"

namespace {

using gtest_grafix::made;

// A gadget that records what reaches it.
class probe : public gadget {
 public:
  int32_t OnEvent(gui*, guievent_record* event) override {
    events.push_back(*event);
    return answer;
  }
  object* Input(object* input) override {
    inputs.push_back(input);
    return this;
  }
  std::vector<guievent_record> events;
  std::vector<object*> inputs;
  int32_t answer = K_OK;
};

object* probe_factory() { return new (std::nothrow) probe(); }

struct layout {
  made root{"gadget"};
  gadget* top = root.as<gadget>();
  hole* h = nullptr;
  probe* target = nullptr;
  layout() {
    static bool registered = register_class("t_hole_probe", "gadget", probe_factory) != nullptr;
    EXPECT_TRUE(registered);
    h = dynamic_cast<hole*>(top->CreateChild(nullptr, "hole", "h"));
    target = dynamic_cast<probe*>(top->CreateChild(nullptr, "t_hole_probe", "target"));
    (void)h->MoveTo(10, 10);
    (void)h->SetSize(20, 20);
    (void)target->MoveTo(100, 50);
    (void)target->SetSize(50, 50);
  }
};

TEST(Hole, WithoutTargetItTakesNothingAPlainGadgetWouldNot) {
  layout l;
  made plain("gadget");
  for (const int32_t type : {GE_MOUSE_DOWN, GE_MOUSE_UP, GE_MOUSE_MOVE, GE_ASCII_CHAR, GE_KEYBOARD, GE_TICK}) {
    guievent_record e(type, 15, 12, GE_KB_F1);
    guievent_record same(e);
    EXPECT_EQ(l.h->OnEvent(nullptr, &e), plain.as<gadget>()->OnEvent(nullptr, &same)) << type;
  }
  EXPECT_TRUE(l.target->events.empty());
  EXPECT_EQ(l.h->Draw(nullptr), K_OK);
  EXPECT_EQ(l.h->Layout(nullptr), K_OK);
}

TEST(Hole, AClickReachesTheTargetInItsOwnCoordinates) {
  layout l;
  ASSERT_EQ(l.h->target.Attach(l.target, "input"), K_OK);
  guievent_record click(GE_MOUSE_DOWN, 15, 12, 0);
  EXPECT_EQ(l.h->OnEvent(nullptr, &click), K_OK);
  l.target->answer = K_FAIL;
  EXPECT_EQ(l.h->OnEvent(nullptr, &click), K_FAIL);  // the target's answer is the hole's
  ASSERT_EQ(l.target->events.size(), 2u);
  EXPECT_EQ(l.target->events[0].mouse.x, -75);
  EXPECT_EQ(l.target->events[0].mouse.y, -28);
  EXPECT_EQ(l.target->events[0].type, GE_MOUSE_DOWN);
  EXPECT_EQ(click.mouse.x, 15);  // the hole's own record is left alone
}

TEST(Hole, InputGoesToTheTargetOrUpTheTree) {
  layout l;
  made value("string");
  // Without target: to the parent, as any gadget does; the root has no probe above, so the probe sees
  // nothing.
  (void)l.h->Input(value.ref.member);
  EXPECT_TRUE(l.target->inputs.empty());
  ASSERT_EQ(l.h->target.Attach(l.target, "input"), K_OK);
  EXPECT_EQ(l.h->Input(value.ref.member), l.target);
  ASSERT_EQ(l.target->inputs.size(), 1u);
  EXPECT_EQ(l.target->inputs[0], value.ref.member);
}

}  // namespace
