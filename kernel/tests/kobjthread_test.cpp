// Tests of per-object helper threads.
#include "kernel/kobjthread.h"

#include <gtest/gtest.h>

#include <chrono>

#include "kernel/a_class.h"
#include "kernel/kitem.h"
#include "sos/ktext/kresult.h"
#include "kernel/kthreadlist.h"
#include "kernel/tests/kernel_fixture.h"

// Starts helper threads from a bare list, for a new object and for a whole class, and checks that
// they are counted while they run and gone once stopped. Each test fetches the kernel first,
// before it looks up or registers a class.
TEST(HelperThreads, StartRunsANamedThread) {
  ktest::the_kernel();
  a_class* c = find_class("object");
  kthreadlist list;
  EXPECT_EQ(list.Start(c, ""), K_BADARG);
  EXPECT_EQ(list.Start(nullptr, "x"), K_BADARG);
  // Refused starts must not leave an entry in the list.
  EXPECT_EQ(list.GetCount(), 0);
  ASSERT_EQ(list.Start(c, "  Accept  "), K_OK);
  ASSERT_EQ(list.GetCount(), 1);
  kobjthread* t = kitem<kobjthread>(list.Items()[0]);
  // The name is trimmed before it is kept.
  EXPECT_STREQ(t->GetName(), "Accept");
  EXPECT_EQ(t->GetDeclaringClass(), c);
  EXPECT_TRUE(t->IsRunning());
  EXPECT_EQ(list.StopAll(), K_OK);
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(HelperThreads, DestroyingAnObjectStopsItsThreadsQuickly) {
  ktest::the_kernel();
  a_class* c = register_class("threaded", "object", object_factory);
  // With true the class only records the thread; every new object then starts its own, three here.
  ASSERT_EQ(c->AddHelperThread("One", true), K_OK);
  ASSERT_EQ(c->AddHelperThread("Two", true), K_OK);
  ASSERT_EQ(c->AddHelperThread("Three", true), K_OK);
  a_ref r("threaded", "t", 0, A_REF_HERE);
  ASSERT_TRUE(r.IsAttached());
  ASSERT_EQ(r.member->Threads().GetCount(), 3);
  const auto start = std::chrono::steady_clock::now();
  (void)r.Release();
  const auto took = std::chrono::steady_clock::now() - start;
  // The limit covers stopping all three threads together.
  EXPECT_LT(took, std::chrono::milliseconds(1000));
}

TEST(HelperThreads, ClassWideThreadRunsOnTheRecord) {
  ktest::the_kernel();
  a_class* c = register_class("threaded_class", "object", object_factory);
  ASSERT_EQ(c->AddHelperThread("Service", false), K_OK);
  // With false the thread belongs to the class's own list and starts without any object.
  EXPECT_EQ(c->Threads().GetCount(), 1);
  EXPECT_EQ(c->Threads().StopAll(), K_OK);
  EXPECT_EQ(c->Threads().GetCount(), 0);
}
