// Tests of the script tokenizer: token boundaries, types, comments, literals and line numbers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/k_token.h"
#include "kernel/k_tokenizer.h"
#include "kernel/kobjlist.h"

namespace {

struct tok {
  std::string text;
  int32_t type;
};

// Feeds the whole text and flushes, keeping blank tokens.
std::vector<tok> run(const char* text, std::vector<int32_t>* lines = nullptr) {
  ktokenizer t;
  t.SetBaseState(new knormalstate);
  // The loop ends at the first zero byte, so a script under test cannot contain one.
  for (const char* p = text; *p; ++p) EXPECT_EQ(t.Feed(*p), 0);
  // A word or operator run is held back until the next character shows where it ends. Without the
  // flush, the last token of a text such as "a+=b" would be missing.
  t.GetBaseState()->Flush();
  std::vector<tok> out;
  void** items = nullptr;
  int32_t n = 0;
  t.GetTokens(&items, &n);
  for (int32_t i = 0; i < n; ++i) {
    auto* s = static_cast<kscripttoken*>(items[i]);
    // Text and type are copied out here, so the result stays usable after the tokenizer goes out
    // of scope on return.
    out.push_back({s->GetText(), s->GetType()});
    if (lines) lines->push_back(s->GetLine());
  }
  return out;
}

std::string join(const std::vector<tok>& v) {
  std::string s;
  for (const auto& t : v) s += "[" + t.text + "]" + std::to_string(t.type);
  return s;
}

}  // namespace

TEST(Tokenizer, BoundariesAndTypes) {
  struct {
    const char* text;
    // Each token is written as its text in brackets, then its type number. Neighbouring operator
    // characters merge, so "=-" is one token, while brackets and semicolons stand alone. A '#'
    // inside a word belongs to it, and "//" straight after '+' joins the operator run instead of
    // opening a comment.
    const char* want;
  } cases[] = {
      {"a+=b;", "[a]6[+=]3[b]6[;]3"},
      {"x=(y)", "[x]6[=]3[(]3[y]6[)]3"},
      {"a=-1", "[a]6[=-]3[1]6"},
      {"a#b", "[a#b]6"},
      {"a #b\nc", "[a]6[ ]3[#b]1[\n]1[c]6"},
      {"a+//b\n", "[a]6[+//]3[b]6[\n]3"},
      {"f(x,y).z", "[f]6[(]3[x]6[,]3[y]6[)]3[.]3[z]6"},
      {"s='a\\'b';", "[s]6[=]3['a\\'b']4[;]3"},
      {"\"a\\\\\"b", "[\"a\\\\\"]4[b]6"},
      {"\"x;y\"", "[\"x;y\"]4"},
      {"/* one two */x", "[/*]2[ ]2[one]2[ ]2[two]2[ ]2[*/]2[x]6"},
      {"{}", "[{]3[}]3"},
  };
  for (const auto& c : cases) EXPECT_EQ(join(run(c.text)), c.want) << c.text;
}

TEST(Tokenizer, UnclosedStatesLeaveTheirTextUnemitted) {
  EXPECT_EQ(join(run("a 'open")), "[a]6[ ]3");
  EXPECT_EQ(join(run("a /* open")), "[a]6[ ]3[/*]2[ ]2");
  EXPECT_EQ(join(run("a // open")), "[a]6[ ]3");
}

TEST(Tokenizer, LineNumbersCountFromOne) {
  std::vector<int32_t> lines;
  auto v = run("a\n\nb c\n  d", &lines);
  ASSERT_EQ(join(v), "[a]6[\n\n]3[b]6[ ]3[c]6[\n  ]3[d]6");
  EXPECT_EQ(lines, (std::vector<int32_t>{1, 1, 3, 3, 3, 3, 4}));
}

TEST(Tokenizer, AddTokenAndFeedErrors) {
  ktokenizer t;
  EXPECT_EQ(t.Feed('a'), 999999999);  // no base state
  EXPECT_EQ(t.AddToken(nullptr), 8);
  EXPECT_EQ(t.AddToken(new kscripttoken("")), 8);
  EXPECT_EQ(t.GetCount(), 0);
  EXPECT_EQ(t.AddToken(new kscripttoken("x", KTOK_WORD)), 0);
  EXPECT_EQ(t.GetCount(), 1);
}

TEST(Tokenizer, TokenizeScriptDropsBlanks) {
  kobjlist out;
  ASSERT_EQ(tokenize_script("int n ;\n  n = 1;", 16, &out), 0);
  std::string s;
  for (int32_t i = 0; i < out.GetCount(); ++i) {
    auto* t = static_cast<kscripttoken*>(out.Items()[i]);
    s += std::string(t->GetText()) + "@" + std::to_string(t->GetLine()) + " ";
  }
  EXPECT_EQ(s, "int@1 n@1 ;@1 n@2 =@2 1@2 ;@2 ");
}
