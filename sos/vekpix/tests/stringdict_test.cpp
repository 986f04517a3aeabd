// Tests of stringdict: setting rules, lookups, numbers, removal, copying and sorting.
#include "sos/vekpix/stringdict.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Reads pairs by index until GetAt refuses, so no count is needed, and renders them in stored
// order; comparing the result therefore checks order as well as content. An empty key with an
// empty value shows as "=;".
std::string dump(stringdict& d) {
  std::string s;
  dynstring k, v;
  for (int32_t i = 0; d.GetAt(i, &k, &v) == VX_OK; ++i) s += std::string(k.GetText()) + "=" + v.GetText() + ";";
  return s;
}
}  // namespace

TEST(StringDict, SetKeepsOnePairPerKeyAndIgnoresEmptyValues) {
  stringdict d;
  EXPECT_EQ(d.Set("flag", ""), VX_OK);
  EXPECT_EQ(d.Set("flag", nullptr), VX_OK);
  EXPECT_EQ(dump(d), "flag=;");
  EXPECT_EQ(d.Set("flag", "x"), VX_OK);
  EXPECT_EQ(d.Set("Flag", "y"), VX_OK);  // keys are case-sensitive
  // An empty value does not clear a pair that has text: the call succeeds and "x" stays.
  EXPECT_EQ(d.Set("flag", ""), VX_OK);
  EXPECT_EQ(dump(d), "flag=x;Flag=y;");
  EXPECT_EQ(d.Set("", ""), VX_OK);  // an empty key is allowed
  EXPECT_EQ(d.Set(nullptr, "v"), VX_BADARG);
  EXPECT_EQ(dump(d), "flag=x;Flag=y;=;");
  EXPECT_EQ(d.Find(nullptr), nullptr);
  EXPECT_EQ(d.Find("FLAG"), nullptr);
  ASSERT_NE(d.Find("Flag"), nullptr);
  EXPECT_STREQ(d.Find("Flag")->value.GetText(), "y");
}

TEST(StringDict, GetAndNumbers) {
  stringdict d;
  ASSERT_EQ(d.SetInt("n", -17), VX_OK);
  ASSERT_EQ(d.SetBool("yes", true), VX_OK);
  ASSERT_EQ(d.SetBool("no", false), VX_OK);
  ASSERT_EQ(d.Set("mixed", "12abc"), VX_OK);
  ASSERT_EQ(d.Set("word", "abc"), VX_OK);
  ASSERT_EQ(d.Set("zero", "0"), VX_OK);
  ASSERT_EQ(d.Set("huge", "99999999999"), VX_OK);
  dynstring v("stale");
  EXPECT_EQ(d.Get("n", &v), VX_OK);
  EXPECT_STREQ(v.GetText(), "-17");
  EXPECT_EQ(d.Get("missing", &v), VX_NOTFOUND);
  EXPECT_EQ(d.Get("n", nullptr), VX_BADARG);
  EXPECT_EQ(d.GetInt("n", 5), -17);
  // The default stands in for a missing key, not for a bad value: text without leading digits
  // gives 0, and a number too large for 32 bits stops at INT32_MAX.
  EXPECT_EQ(d.GetInt("word", 5), 0);
  EXPECT_EQ(d.GetInt("missing", 5), 5);
  EXPECT_EQ(d.GetInt("huge", 0), INT32_MAX);
  // From here to "mixed" each default is the opposite of the expected answer, so the answer has to
  // come from the stored text; "12abc" counts as true and "0" as false.
  EXPECT_TRUE(d.GetBool("yes", false));
  EXPECT_FALSE(d.GetBool("no", true));
  EXPECT_FALSE(d.GetBool("zero", true));
  EXPECT_TRUE(d.GetBool("mixed", false));
  EXPECT_TRUE(d.GetBool("missing", true));
  EXPECT_EQ(text_to_int32("  -42x"), -42);
  EXPECT_EQ(text_to_int32("-99999999999"), INT32_MIN);
  EXPECT_EQ(text_to_int32(nullptr), 0);
}

TEST(StringDict, GetAtRemoveSetAllAndSort) {
  stringdict d;
  ASSERT_EQ(d.Set("b", "2"), VX_OK);
  ASSERT_EQ(d.Set("A", "1"), VX_OK);
  ASSERT_EQ(d.Set("c", "3"), VX_OK);
  dynstring k, v;
  EXPECT_EQ(d.GetAt(-1, &k, &v), VX_BADARG);
  // Three pairs have indexes 0 to 2, so 3 is the first one refused; dump relies on this refusal to
  // stop.
  EXPECT_EQ(d.GetAt(3, &k, &v), VX_BADARG);
  EXPECT_EQ(d.GetAt(1, &k, nullptr), VX_OK);
  EXPECT_STREQ(k.GetText(), "A");
  stringdict copy;
  // This pair must be gone after SetAll, which replaces the contents instead of merging into them.
  ASSERT_EQ(copy.Set("old", "x"), VX_OK);
  EXPECT_EQ(copy.SetAll(&d), VX_OK);
  EXPECT_EQ(dump(copy), "b=2;A=1;c=3;");
  EXPECT_EQ(copy.SetAll(nullptr), VX_BADARG);
  // Sorting and removing act on the copy alone; d still reads b, A, c at the end.
  copy.SortByKey();
  EXPECT_EQ(dump(copy), "A=1;b=2;c=3;");
  EXPECT_EQ(copy.Remove("b"), VX_OK);
  EXPECT_EQ(copy.Remove("b"), VX_NOTFOUND);
  EXPECT_EQ(dump(copy), "A=1;c=3;");
  EXPECT_EQ(dump(d), "b=2;A=1;c=3;");
}

TEST(StringDict, PairsAndSections) {
  dictpair p("key", "");
  EXPECT_STREQ(p.key.GetText(), "key");
  EXPECT_FALSE(p.value.HasText());
  // An empty key leaves the pair's key as it was, so only the value changes.
  ASSERT_EQ(p.SetPair("", "value"), VX_OK);
  EXPECT_STREQ(p.key.GetText(), "key");
  EXPECT_STREQ(p.value.GetText(), "value");
  inisection s;
  ASSERT_EQ(s.name.SetText("sequence"), VX_OK);
  ASSERT_EQ(s.SetInt("width", 640), VX_OK);
  EXPECT_EQ(s.GetInt("width", 0), 640);
}
