// The kernel's end: objects that hold each other through native reference fields (outside their member
// lists) are all deleted, each once, whatever the order; at its stop, before that, every object it lists
// is told to stop and join its own threads (the kernel may live on after its stop, with its objects).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_object.h"
#include "kernel/kernel.h"
#include "sos/ktext/kresult.h"
#include "kernel/tests/kernel_fixture.h"
#include "sos/vekpix/backends/backends.h"

namespace {

int deleted_holders = 0;
int stopped_holders = 0;

// An object with a reference of its own, as a gadget that stands in for another keeps its target.
struct t_holder : object {
  ~t_holder() override { ++deleted_holders; }
  void StopOwnThreads() override { ++stopped_holders; }
  a_ref other{A_REF_HERE};
};

TEST(KernelEnd, ObjectsHoldingEachOtherNativelyAreDeletedOnce) {
  std::filesystem::create_directories(ktest::home_dir());
  std::filesystem::create_directories(ktest::test_root() + "/work");
  setenv("HOME", ktest::home_dir().c_str(), 1);
  static char prog[] = "kernel_end_test";
  static char plain[] = "-kplain";
  static char* argv[] = {prog, plain, nullptr};
  (void)install_vekpix_backends();
  auto* k = new kernel((ktest::test_root() + "/work").c_str(), 2, argv, nullptr, nullptr, nullptr);
  ASSERT_NE(register_class("t_holder", "object", [] { return static_cast<object*>(new (std::nothrow) t_holder()); }),
            nullptr);
  {
    // A cycle of three, each also held by the test until the kernel's end.
    a_ref a("t_holder", "a", 0, A_REF_HERE), b("t_holder", "b", 0, A_REF_HERE), c("t_holder", "c", 0, A_REF_HERE);
    auto* ha = dynamic_cast<t_holder*>(a.member);
    auto* hb = dynamic_cast<t_holder*>(b.member);
    auto* hc = dynamic_cast<t_holder*>(c.member);
    ASSERT_TRUE(ha && hb && hc);
    ASSERT_EQ(ha->other.Attach(hb, "other"), K_OK);
    ASSERT_EQ(hb->other.Attach(hc, "other"), K_OK);
    ASSERT_EQ(hc->other.Attach(ha, "other"), K_OK);
  }
  // The cycle keeps all three alive after the test let go.
  EXPECT_EQ(deleted_holders, 0);
  k->Shutdown();
  EXPECT_EQ(stopped_holders, 3);
  EXPECT_EQ(deleted_holders, 0);
  delete k;
  EXPECT_EQ(deleted_holders, 3);
}

}  // namespace
