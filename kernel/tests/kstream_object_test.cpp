// Tests of sending one script object over a kernel stream as a "Kobj" chunk and reading it back.
#include "kernel/a_ref.h"
#include "kernel/i_object.h"
#include "sos/ktext/kresult.h"
#include "kernel/kstring.h"
#include "kernel/tests/kernel_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(kstreambase, ObjectRoundTripThroughAStream) {
  ktest::the_kernel();
  a_ref src(__FILE__, __LINE__);
  ASSERT_EQ(src.Construct("object", "src", 0, __FILE__, __LINE__), K_OK);
  (void)src.member->SetText("hello there");
  kstring wire("lead:");
  ASSERT_EQ(wire.WriteObject(src.member), K_OK);
  EXPECT_EQ(std::string(wire.GetText() + 5, 4), "Kobj");
  EXPECT_EQ(wire.WriteObject(nullptr), K_BADARG);
  (void)wire.Append("tail");

  (void)wire.Seek(5, 0);
  a_ref dst(__FILE__, __LINE__);
  EXPECT_EQ(wire.ReadObject(&dst), K_BADARG);  // not attached
  ASSERT_EQ(dst.Construct("object", "dst", 0, __FILE__, __LINE__), K_OK);
  ASSERT_EQ(wire.ReadObject(&dst), K_OK);
  EXPECT_STREQ(dst.member->GetText(), "hello there");
  char rest[5] = {};
  int32_t n = 0;
  EXPECT_EQ(wire.Read(rest, 4, &n), K_OK);  // exactly the object's bytes were taken
  EXPECT_STREQ(rest, "tail");

  kstring other;
  ASSERT_EQ(other.Write("Kval\x02\0\0\0hi", 10, &n), K_OK);
  (void)other.Rewind();
  EXPECT_EQ(other.ReadObject(&dst), K_FAIL);  // not an object chunk
  kstring cut;
  ASSERT_EQ(cut.Write(wire.GetText() + 5, 20, &n), K_OK);
  (void)cut.Rewind();
  EXPECT_NE(cut.ReadObject(&dst), K_OK);  // cut short
}

}  // namespace
