// Tests of the support library's text utilities: comparisons, search, wildcards, similarity, splitting.
#include "sos/vekpix/textutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/heapbuffer.h"
#include "sos/vekpix/ptrarray.h"
#include "tests/support/testsupport.h"

namespace {

// Copies the items' texts in list order. The cast is unchecked, so the list may hold nothing but
// dynstring objects, as those filled by split_to_strings do.
std::vector<std::string> texts(const ownedarray& list) {
  std::vector<std::string> out;
  for (uint64_t i = 0; i < list.GetCount(); ++i) out.push_back(static_cast<dynstring*>(list.At(i))->GetText());
  return out;
}

}  // namespace

TEST(TextUtil, BoundedComparisons) {
  EXPECT_EQ(compare_text_n("abc", "abd", 2), 0);
  EXPECT_LT(compare_text_n("abc", "abd", 3), 0);
  EXPECT_EQ(compare_text_n("ab", "ab", 10), 0);
  EXPECT_LT(compare_text_n("ab", "abc", 10), 0);
  EXPECT_LT(compare_text_n("\x80", "a", 1), 0);  // signed bytes
  EXPECT_EQ(compare_text_n_nocase("ABC", "abD", 2), 0);
  EXPECT_EQ(compare_text_n_opt("ABC", "abc", 3, true), 0);
  EXPECT_NE(compare_text_n_opt("ABC", "abc", 3, false), 0);
  // With nocase letters are folded upwards: '_' (95) lies between 'Z' (90) and 'a' (97).
  EXPECT_GT(compare_char('_', 'a', true), 0);
  EXPECT_LT(compare_char('_', 'a', false), 0);
}

TEST(TextUtil, SearchAndSmallTools) {
  const char* t = "abcbc";
  EXPECT_EQ(find_text64(t, "bc"), t + 1);
  EXPECT_EQ(find_text64(t, ""), t);
  EXPECT_EQ(find_text64(t, nullptr), t);
  EXPECT_EQ(find_text64("", "x"), nullptr);
  // The needle matches to the end of the text and then has one character more, so the search must
  // stop at the terminator.
  EXPECT_EQ(find_text64(t, "abcbcx"), nullptr);
  EXPECT_EQ(find_text_with(t, "BC", compare_text_n_nocase), t + 1);
  EXPECT_EQ(count_occurrences(t, 'b'), 2);
  EXPECT_EQ(count_occurrences(nullptr, 'b'), 0);
  char r[] = "a/b/c";
  // The result is 0 although two characters change, so it is not a count of replacements.
  EXPECT_EQ(replace_char('/', r, '\\'), 0);
  EXPECT_STREQ(r, "a\\b\\c");
}

TEST(TextUtil, Wildcards) {
  // A star gives way at the first place where the pattern's text up to the next star fits, and
  // that choice is not revised. For "a.txt.txt" and "*.txt" it stops before the first ".txt",
  // leaving the second one over, hence no match; "aba" and "*a" fail the same way. A star may also
  // cover nothing, while '?' needs a character.
  struct Case {
    const char* text;
    const char* pattern;
    bool nocase;
    bool match;
  } cases[] = {
      {"", "*", false, true},          {"anything", "*", false, true},   {"", "?", false, false},
      {"aXbYc", "a*b*c", false, true}, {"abc", "abc*", false, true},     {"abc", "A?C", true, true},
      {"abc", "A?C", false, false},    {"a.txt.txt", "*.txt", false, false}, {"aba", "*a", false, false},
      {"", "", false, true},           {"a", "", false, false},          {"x.TXT", "*.txt", true, true},
      {"abcd", "*?d", false, true},    {"ab", "*??c", false, false},     {"abc", "a**?", false, true},
      {"abXcd", "ab*cd", false, true}, {"abXcdYcd", "ab*cd", false, false}, {"abc", "abd", false, false},
      {"ab", "abc", false, false},     {"abc", "ab", false, false},      {"ab", "a?*", false, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(match_wildcard(c.text, c.pattern, c.nocase), c.match) << c.text << " / " << c.pattern;
}

TEST(TextUtil, Similarity) {
  // Two empty texts score 1 and a single empty one scores 0. The score is not limited to 1: "xabc"
  // against "abc" gives 4/3. "cd" against "abcd" gives 1.0 although they differ, so 1.0 does not
  // prove equality.
  struct Case {
    const char* a;
    const char* b;
    double want;
  } cases[] = {
      {"", "", 1.0},       {"abc", "", 0.0},       {"", "abc", 0.0},     {"abc", "abc", 1.0},
      {"abc", "xbz", 1.0 / 3}, {"xabc", "abc", 4.0 / 3}, {"cd", "abcd", 1.0}, {"abc", "xyz", 0.0},
  };
  // One buffer serves all the pairs, so what an earlier pair left in it must not alter a later
  // score; passing no buffer must give the same numbers.
  heapbuffer scratch;
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(text_similarity(c.a, c.b, compare_text_n, &scratch), c.want) << c.a << " / " << c.b;
    EXPECT_DOUBLE_EQ(text_similarity(c.a, c.b, compare_text_n, nullptr), c.want) << c.a << " / " << c.b;
  }
  EXPECT_DOUBLE_EQ(text_similarity(nullptr, nullptr, compare_text_n, nullptr), 1.0);
  EXPECT_DOUBLE_EQ(text_similarity("ABC", "abc", compare_text_n_nocase, nullptr), 1.0);
  // The caller's buffer keeps its block for the next call.
  EXPECT_GT(scratch.GetSize(), 0u);
}

TEST(TextUtil, SplitToStrings) {
  using V = std::vector<std::string>;
  const char* text = "  a b\tc ";
  {
    ownedarray list;
    rootobject** items = nullptr;
    // Null separators mean blanks and tabs here, and runs of them make no empty items.
    EXPECT_EQ(split_to_strings(text, &list, &items, nullptr, false), 3);
    EXPECT_EQ(texts(list), (V{"a", "b", "c"}));
    EXPECT_EQ(items, list.GetItems());
    // The count is the whole list's: earlier items included.
    EXPECT_EQ(split_to_strings("d", &list, &items, " ", false), 4);
  }
  {
    ownedarray list;
    rootobject** items = nullptr;
    // With the last argument true each separator becomes an item too: 3 letters and 5 separators
    // make 8. An empty separator set acts like the null one above.
    EXPECT_EQ(split_to_strings(text, &list, &items, "", true), 8);
    EXPECT_EQ(texts(list), (V{" ", " ", "a", " ", "b", "\t", "c", " "}));
  }
  {
    ownedarray list;
    rootobject** items = nullptr;
    EXPECT_EQ(split_to_strings("a,,b", &list, &items, ",", false), 2);
    EXPECT_EQ(texts(list), (V{"a", "b"}));
    // Empty text returns 0 even though the call before put two items in the list, so the
    // whole-list count is not given here; a missing list or output also returns 0.
    EXPECT_EQ(split_to_strings("", &list, &items, ",", false), 0);
    EXPECT_EQ(split_to_strings("a", &list, nullptr, ",", false), 0);
    EXPECT_EQ(split_to_strings("a", nullptr, &items, ",", false), 0);
  }
}

TEST(TextUtil, TextListAdd) {
  ownedarray list;
  dynstring* a = text_list_add(&list, "Abc", true);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(text_list_add(&list, "Abc", true), a);
  EXPECT_EQ(list.GetCount(), 1u);
  dynstring* b = text_list_add(&list, "abc", true);  // exact comparison: a second item
  EXPECT_NE(b, a);
  // With the last argument false, a text that is already present is added again, which makes the
  // third item.
  EXPECT_NE(text_list_add(&list, "Abc", false), a);
  EXPECT_EQ(list.GetCount(), 3u);
  EXPECT_EQ(text_list_add(&list, "", false), nullptr);
  EXPECT_EQ(text_list_add(nullptr, "x", false), nullptr);
}

TEST(TextUtil, DescribeFile) {
  std::string dir = qx7test::output_dir("textutil");
  std::string file = dir + "/five.bin";
  ASSERT_TRUE(qx7test::write_file(file, "12345"));
  dynstring out;
  EXPECT_EQ(describe_file(&out, file.c_str()), 0);
  EXPECT_EQ(std::string(out.GetText()), "\"" + file + "\" size: 5\n");
  EXPECT_EQ(describe_file(&out, dir.c_str()), 0);  // appends
  EXPECT_EQ(std::string(out.GetText()), "\"" + file + "\" size: 5\n\"" + dir + "\" is a directory.\n");
  (void)out.Clear();
  // A missing path is reported in the text with result 0; the nonzero result below is for an empty
  // path or a null output.
  EXPECT_EQ(describe_file(&out, (dir + "/missing").c_str()), 0);
  EXPECT_EQ(std::string(out.GetText()), "\"" + dir + "/missing\" is not a file.\n");
  EXPECT_EQ(describe_file(&out, ""), 32);
  EXPECT_EQ(describe_file(nullptr, "x"), 32);
}
