// Every effect class the kernel registers has its plain effect (the table the pixel tests run without
// the kernel), and the kernel's object of it reads the same rows.
#include <string>
#include <vector>

#include "kernel/kitem.h"
#include "plugin/mmeditor/effects/tests/effect_fixture.h"
#include "plugin/mmeditor/effects/tests/plain_fixture.h"

namespace {

// Every class below "QX7VideoEffect" that the kernel makes, the generators aside, has its plain effect
// here, and the kernel's object of it reads the same rows as the plain effect.
TEST(PlainEffects, EveryEffectClassHasItsPlainEffect) {
  fxtest::setup();
  std::vector<a_class*> todo{find_class("QX7VideoEffect")};
  ASSERT_NE(todo.back(), nullptr);
  int checked = 0;
  while (!todo.empty()) {
    a_class* c = todo.back();
    todo.pop_back();
    if (c->DerivesFrom("viff_signalgen")) continue;
    for (a_class* sub : kitems<a_class>(c->SubclassRecords())) todo.push_back(sub);
    a_ref made(A_REF_HERE);
    if (c->is_abstract || !c->GetFactory() || made.Construct(c->GetName(), "e", 0, A_REF_HERE) != K_OK) continue;
    auto* view = dynamic_cast<const fx::table_view*>(made.member);
    ASSERT_NE(view, nullptr) << c->GetName() << " is not made from a table";
    const fxtest::plain_effect* plain = fxtest::plain_of(c->GetName());
    ASSERT_NE(plain, nullptr) << c->GetName();
    std::vector<std::string> rows;
    for (size_t i = 0; i < view->RowCount(); i++) rows.emplace_back(view->RowAt(i).name);
    EXPECT_EQ(plain->RowNames(), rows) << c->GetName();
    checked++;
  }
  EXPECT_GT(checked, 130);
}

}  // namespace
