// Tests of the kernel text utilities that fill kstring texts and kobjlist lists.
#include "kernel/ktextutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/kobjlist.h"
#include "kernel/kstring.h"

namespace {

// Copies the texts out of a list's item array. The items are untyped pointers, so each must really
// be a kstring, and count must not exceed what the call that filled the array returned.
std::vector<std::string> texts(void** items, int32_t count) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < count; ++i) out.push_back(static_cast<kstring*>(items[i])->GetText());
  return out;
}

std::string text_of(kstring& s) { return s.GetText(); }

}  // namespace

TEST(KTextUtil, EndsWith) {
  // The stem starts with old text to show that the call replaces it.
  kstring stem("old");
  EXPECT_TRUE(ends_with("picture.JPG", ".jpg", &stem, true));
  EXPECT_EQ(text_of(stem), "picture");
  // A failed match clears the stem rather than leaving "picture" from the call before.
  EXPECT_FALSE(ends_with("picture.JPG", ".jpg", &stem, false));
  EXPECT_EQ(text_of(stem), "");
  // When the ending is the whole text, the match succeeds with an empty stem, so callers must use
  // the return value to tell this from a failure.
  EXPECT_TRUE(ends_with("abc", "abc", &stem, false));
  EXPECT_EQ(text_of(stem), "");
  EXPECT_FALSE(ends_with("bc", "abc", &stem, false));
  EXPECT_FALSE(ends_with("", "a", nullptr, false));
  // An empty ending never counts as a match here.
  EXPECT_FALSE(ends_with("a", "", nullptr, false));
  EXPECT_TRUE(ends_with("a.b", ".b", nullptr, false));
}

TEST(KTextUtil, SplitTextIntoList) {
  using V = std::vector<std::string>;
  kobjlist list;
  void** items = nullptr;
  EXPECT_EQ(split_text("/a//b/", &list, &items, nullptr, false), 2);
  EXPECT_EQ(texts(items, 2), (V{"a", "b"}));
  EXPECT_EQ(split_text("/a//b/", &list, &items, "", true), 6);  // the list is cleared first
  EXPECT_EQ(texts(items, 6), (V{"/", "a", "/", "/", "b", "/"}));
  EXPECT_EQ(split_text(" x\ty\n", &list, &items, " ", false), 2);
  EXPECT_EQ(texts(items, 2), (V{"x", "y"}));
  // Even an empty text clears the list, so the two pieces of the previous call are gone.
  EXPECT_EQ(split_text("", &list, &items, nullptr, false), 0);
  EXPECT_EQ(list.GetCount(), 0);
  // Without a list the call reports no pieces.
  EXPECT_EQ(split_text("a", nullptr, &items, nullptr, false), 0);
}

TEST(KTextUtil, WrapWordsIntoList) {
  using V = std::vector<std::string>;
  kobjlist list;
  void** items = nullptr;
  int32_t count = -1;
  // With the indent of 4, "make the program" reaches exactly 20 and closes the line. The next one
  // stands at 19 after "very", so "display" still joins and takes it to 27.
  EXPECT_EQ(wrap_words(" make the program print this very display ", &list, &items, &count, 4, 20), 2);
  EXPECT_EQ(count, 2);
  // A line is closed only once it has reached the width, so its last word may pass it.
  EXPECT_EQ(texts(items, count), (V{"    make the program", "    print this very display"}));
  // Text of blanks alone gives no line, and both the count and the list are reset from the two
  // lines before.
  EXPECT_EQ(wrap_words("   ", &list, &items, &count, 4, 20), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(KTextUtil, SplitPathIntoTexts) {
  kstring folder, name;
  EXPECT_EQ(split_path("/a/b/c", &folder, &name), 0);
  EXPECT_EQ(text_of(folder), "/a/b/");
  EXPECT_EQ(text_of(name), "c");
  EXPECT_EQ(split_path("C:\\", &folder, &name), 0);
  EXPECT_EQ(text_of(folder), "C:\\");
  EXPECT_EQ(text_of(name), "");
  // Code 8 marks an empty path and clears the folder; code 9 below marks a missing output text.
  EXPECT_EQ(split_path("", &folder, &name), 8);
  EXPECT_EQ(text_of(folder), "");
  EXPECT_EQ(split_path("x", nullptr, &name), 9);
}

TEST(KTextUtil, ParseUrlIntoTexts) {
  kstring host("old"), path;
  int32_t port = 0;
  EXPECT_EQ(parse_url("http", 80, "HTTP://h:8080/x/y", &host, &port, &path), 0);
  EXPECT_EQ(text_of(host), "h");
  EXPECT_EQ(port, 8080);
  EXPECT_EQ(text_of(path), "/x/y");
  // A refused address overwrites the h, 8080 and /x/y of the call before with an empty host, the
  // default port and "/".
  EXPECT_EQ(parse_url("http", 80, "ftp://h/", &host, &port, &path), 1);
  EXPECT_EQ(text_of(host), "");
  EXPECT_EQ(port, 80);
  EXPECT_EQ(text_of(path), "/");
  EXPECT_EQ(parse_url("http", 80, "http://h", nullptr, &port, &path), 9);
}

TEST(KTextUtil, TypeTextAndIndent) {
  kstring name;
  uint8_t dims = 0;
  EXPECT_EQ(parse_type_text("int[][]", &name, &dims), 0);
  EXPECT_EQ(text_of(name), "int");
  EXPECT_EQ(dims, 2);
  EXPECT_EQ(parse_type_text("int[", &name, &dims), 9);
  // Blanks around the type name are dropped, and dims returns to 0 after the 2 found earlier.
  EXPECT_EQ(parse_type_text(" float ", &name, &dims), 0);
  EXPECT_EQ(text_of(name), "float");
  EXPECT_EQ(dims, 0);

  kstring out;
  // Each level is three blanks wide, so level 2 gives six.
  EXPECT_EQ(write_indent(&out, 2), 0);
  EXPECT_EQ(text_of(out), "      ");
  // A negative level is refused with the same code as a missing output text.
  EXPECT_EQ(write_indent(&out, -1), 9);
  EXPECT_EQ(write_indent(nullptr, 1), 9);
}
