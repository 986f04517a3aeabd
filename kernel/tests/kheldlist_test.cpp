// Tests of the held list: objects listed in order, each kept alive by its reference while listed.
#include "kernel/kheldlist.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/a_ref.h"
#include "kernel/kernel.h"
#include "kernel/tests/kernel_fixture.h"
#include "sos/ktext/kresult.h"

namespace {

std::string texts(const kheldlist<object>& list) {
  std::string out;
  for (object* o : list) out += std::string(out.empty() ? "" : ",") + o->GetText();
  return out;
}

}  // namespace

TEST(HeldList, ListsInOrderAndHoldsEachObjectWhileListed) {
  kernel* k = ktest::the_kernel();
  a_ref a("string", "a", 0, A_REF_HERE), b("string", "b", 0, A_REF_HERE);
  ASSERT_EQ(a.member->SetText("a"), K_OK);
  ASSERT_EQ(b.member->SetText("b"), K_OK);
  kheldlist<object> held;
  EXPECT_EQ(held.Add(a.member, "held"), K_OK);
  EXPECT_EQ(held.Add(b.member, "held"), K_OK);
  EXPECT_EQ(held.Add(a.member, "held"), K_EXISTS);  // listed once, held once
  EXPECT_EQ(held.Add(nullptr, "held"), K_BADARG);
  EXPECT_EQ(texts(held), "a,b");
  EXPECT_EQ(held.Count(), 2);
  EXPECT_EQ(held.At(1), b.member);
  EXPECT_EQ(held.At(2), nullptr);
  EXPECT_EQ(a.member->GetRefCount(), 2);

  // The list alone keeps an object whose other reference went.
  object* kept = b.member;
  b.Release();
  EXPECT_TRUE(k->objects.Contains(kslot(kept)));
  EXPECT_EQ(held.Remove(kept), K_OK);  // its last reference goes with it
  EXPECT_FALSE(k->objects.Contains(kslot(kept)));
  EXPECT_EQ(held.Remove(kept), K_NOTFOUND);
  EXPECT_EQ(texts(held), "a");

  held.Clear();
  EXPECT_EQ(held.Count(), 0);
  EXPECT_EQ(a.member->GetRefCount(), 1);
}
