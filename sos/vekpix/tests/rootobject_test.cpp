// Tests of rootobject's class name and reporting operations, and the status texts.
#include "sos/vekpix/rootobject.h"

#include <gtest/gtest.h>

#include <regex>

#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/status.h"
#include "sos/vekpix/stringdict.h"

namespace {
class namedobject : public rootobject {
 public:
  const char* GetClassName() const override { return "named"; }
};
}  // namespace

TEST(RootObject, DescribeAppendsNameAndAddress) {
  rootobject o;
  namedobject n;
  dynstring out("first\n");
  EXPECT_EQ(o.Describe(&out), VX_OK);
  EXPECT_EQ(n.Describe(&out), VX_OK);
  EXPECT_TRUE(std::regex_match(std::string(out.GetText()),
                               std::regex("first\nobject @ [0-9a-f]{8,16}\nnamed @ [0-9a-f]{8,16}\n")))
      << out.GetText();
  char expected[64];
  std::snprintf(expected, sizeof expected, "object @ %08lx\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&o)));
  EXPECT_NE(std::string(out.GetText()).find(expected), std::string::npos);
  EXPECT_EQ(o.Describe(nullptr), VX_BADARG);
  EXPECT_EQ(o.Reserved(), VX_OK);
}

TEST(RootObject, WritePropertiesSetsClassName) {
  namedobject n;
  stringdict props;
  ASSERT_EQ(props.Set("classname", "old"), VX_OK);
  EXPECT_EQ(n.WriteProperties(&props), VX_OK);
  dynstring value;
  ASSERT_EQ(props.Get("classname", &value), VX_OK);
  EXPECT_STREQ(value.GetText(), "named");
  EXPECT_EQ(props.GetCount(), 1u);
  EXPECT_EQ(n.WriteProperties(nullptr), VX_BADARG);
  EXPECT_STREQ(props.GetClassName(), "object");
}

TEST(Status, EveryCodeHasItsText) {
  EXPECT_STREQ(vx_status_text(VX_OK), "success");
  EXPECT_STREQ(vx_status_text(VX_NOMEM), "out of memory");
  EXPECT_STREQ(vx_status_text(VX_BADARG), "bad argument");
  EXPECT_STREQ(vx_status_text(12345), "unknown status");
}
