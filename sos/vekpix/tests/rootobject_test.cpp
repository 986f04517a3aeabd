// Tests of rootobject's class name and reporting operations, and the status texts.
#include "sos/vekpix/rootobject.h"

#include <gtest/gtest.h>

#include <string>

#include "sos/vekpix/dynstring.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/stringdict.h"

namespace {
// True when line is "<name> @ " followed by 8 to 16 lower-case hex digits.
bool is_description(const std::string& line, const std::string& name) {
  // The trailing separator is part of the prefix, so a longer class name such as "named2" fails
  // the comparison for "named".
  std::string head = name + " @ ";
  if (line.compare(0, head.size(), head) != 0) return false;
  std::string digits = line.substr(head.size());
  // Padding to eight digits sets the lower bound, and a full 64-bit address needs sixteen at most.
  if (digits.size() < 8 || digits.size() > 16) return false;
  return digits.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Overrides only the name, so the tests can tell whether the inherited Describe and
// WriteProperties ask the virtual GetClassName.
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
  std::string text = out.GetText();
  ASSERT_EQ(text.back(), '\n');
  // The text holds "first", the object line and the named line. These two newlines end the first
  // and second of them.
  size_t first = text.find('\n'), second = text.find('\n', first + 1);
  EXPECT_EQ(text.substr(0, first), "first");
  EXPECT_TRUE(is_description(text.substr(first + 1, second - first - 1), "object")) << text;
  // The length leaves out the final newline: size - 1 is its index, and the line starts at second
  // + 1.
  EXPECT_TRUE(is_description(text.substr(second + 1, text.size() - second - 2), "named")) << text;
  EXPECT_EQ(text.find('\n', second + 1), text.size() - 1);
  char expected[64];
  std::snprintf(expected, sizeof expected, "object @ %08lx\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&o)));
  EXPECT_NE(std::string(out.GetText()).find(expected), std::string::npos);
  EXPECT_EQ(o.Describe(nullptr), VX_BADARG);
  EXPECT_EQ(o.Reserved(), VX_OK);
}

TEST(RootObject, WritePropertiesSetsClassName) {
  namedobject n;
  stringdict props;
  // An old value is stored first, so the count of 1 below proves that the entry is replaced and
  // not added twice.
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
