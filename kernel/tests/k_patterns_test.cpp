// Tests of statement splitting, bracketed groups and the declaration matchers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kernel/k_patterns.h"
#include "kernel/k_token.h"
#include "kernel/k_tokenizer.h"
#include "kernel/kobjlist.h"
#include "kernel/kstring.h"

namespace {

// A failed ASSERT returns from this helper only; the calling test runs on with whatever the list
// holds.
void tokens(const char* text, kobjlist* out) {
  ASSERT_EQ(tokenize_script(text, static_cast<int32_t>(std::strlen(text)), out), 0);
}

// Leaves the list as it is and marks each token boundary with one space, so "a=b;" reads "a = b
// ;". The items must be kscripttokens, as the cast is unchecked.
std::string texts(kobjlist* list) {
  std::string s;
  for (int32_t i = 0; i < list->GetCount(); ++i) {
    if (i) s += ' ';
    s += static_cast<kscripttoken*>(list->Items()[i])->GetText();
  }
  return s;
}

}  // namespace

// Comparing both the statement and the remaining list catches a token lost, doubled or put on the
// wrong side. A ";" inside brackets ends nothing, so "f(x;y);" stays whole, while a closing "}"
// can end a statement, which leaves "else { c ; }" for the next call.
TEST(Patterns, NextStatementSplits) {
  struct {
    const char* text;
    const char* first;
    const char* rest;
  } cases[] = {
      {"a=b;c;", "a = b ;", "c ;"},
      {"f(x;y);", "f ( x ; y ) ;", ""},
      {"if (a) { b; } else { c; }", "if ( a ) { b ; }", "else { c ; }"},
      {"breakable { x; } y;", "breakable { x ; }", "y ;"},
      {"a[1;2] = 3; b", "a [ 1 ; 2 ] = 3 ;", "b"},
      {"tail without end", "tail without end", ""},
  };
  for (const auto& c : cases) {
    kobjlist list, stmt;
    tokens(c.text, &list);
    EXPECT_EQ(next_statement(&list, &stmt), 0) << c.text;
    EXPECT_EQ(texts(&stmt), c.first) << c.text;
    EXPECT_EQ(texts(&list), c.rest) << c.text;
  }
}

TEST(Patterns, NextStatementAlwaysProgressesOnBrokenBrackets) {
  for (const char* text : {"( ] ) ;", "{ { ;", ") ;", "[ ( ] ) x ;", "}}}"}) {
    kobjlist list, stmt;
    tokens(text, &list);
    int guard = 0;
    while (list.GetCount() > 0 && guard++ < 100) {
      int32_t before = list.GetCount();
      (void)next_statement(&list, &stmt);
      // A caller looping until the list is empty would hang on a call that takes nothing, so even
      // unpaired brackets must cost at least one token per call.
      ASSERT_LT(list.GetCount(), before) << text;
    }
  }
}

// When keep matches the group's opening bracket, only the contents move and the outer pair stays:
// "{ a { b } } c" leaves "{ } c". Result 12 means a wrong or absent closing bracket, with the
// tokens before it already moved; 9 means the list doesn't start with a group, and nothing moves.
TEST(Patterns, TakeBracketed) {
  struct {
    const char* text;
    char keep;
    int32_t result;
    const char* taken;
    const char* left;
  } cases[] = {
      {"( a ( b ) ) c", 0, 0, "( a ( b ) )", "c"},
      {"{ a { b } } c", '{', 0, "a { b }", "{ } c"},
      {"[ a ] c", '{', 0, "[ a ]", "c"},
      {"( a ] )", 0, 12, "( a", "] )"},
      {"{ a", 0, 12, "{ a", ""},
      {"a ( b )", 0, 9, "", "a ( b )"},
  };
  for (const auto& c : cases) {
    kobjlist list, dest;
    tokens(c.text, &list);
    EXPECT_EQ(take_bracketed(&list, &dest, c.keep), c.result) << c.text;
    EXPECT_EQ(texts(&dest), c.taken) << c.text;
    EXPECT_EQ(texts(&list), c.left) << c.text;
  }
  kobjlist empty, dest;
  EXPECT_EQ(take_bracketed(&empty, &dest, 0), 9);
}

TEST(Patterns, SkipUntilChar) {
  kobjlist list, dest;
  tokens("a b { c", &list);
  EXPECT_EQ(skip_until_char(&list, &dest, '{'), 0);
  EXPECT_EQ(texts(&dest), "a b");
  // A search that finds no match gives 7 and still uses up the list.
  EXPECT_EQ(skip_until_char(&list, &dest, ';'), 7);
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(Patterns, Declarations) {
  kstring type, name, atype, aname;
  // The first row must set this to 2 and the second back to 0, so a count left from an earlier
  // match would show.
  int32_t dims = -1;
  struct {
    const char* text;
    bool want;
    const char* type;
    const char* name;
    int32_t dims;
  } vars[] = {
      {"static int n[][];", true, "int", "n", 2},
      {"int /* c */ n;", true, "int", "n", 0},
      {"int n[;", false, "", "", 0},
      {"int n[]];", false, "", "", 0},
      {"int 9n;", false, "", "", 0},
      {"int n", false, "", "", 0},
  };
  for (const auto& v : vars) {
    kobjlist list;
    tokens(v.text, &list);
    bool got = match_variable_declaration(&list, &type, &name, &dims);
    EXPECT_EQ(got, v.want) << v.text;
    if (got && v.want) {
      EXPECT_STREQ(type.GetText(), v.type);
      EXPECT_STREQ(name.GetText(), v.name);
      EXPECT_EQ(dims, v.dims);
    }
  }

  kobjlist def, decl;
  tokens("parallel object Run(object input) {", &def);
  ASSERT_TRUE(match_method_definition(&def, &type, &name, &atype, &aname));
  EXPECT_EQ(std::string(type.GetText()) + name.GetText() + atype.GetText() + aname.GetText(),
            "objectRunobjectinput");
  // A definition ends in "{" and a declaration in ";", so the same tokens can't pass both. Null
  // stands for parts the caller doesn't want.
  EXPECT_FALSE(match_method_declaration(&def, nullptr, nullptr, nullptr, nullptr));
  tokens("int Count(object x);", &decl);
  EXPECT_TRUE(match_method_declaration(&decl, nullptr, nullptr, nullptr, nullptr));

  kobjlist header, need;
  kstring base;
  tokens("public class door extends gadget implements x { ", &header);
  ASSERT_TRUE(match_class_header(&header, &name, &base));
  EXPECT_STREQ(name.GetText(), "door");
  EXPECT_STREQ(base.GetText(), "gadget");
  tokens("need some \"audio.klass\";", &need);
  ASSERT_TRUE(match_need(&need, &name));
  EXPECT_STREQ(name.GetText(), "audio.klass");

  // Matching the header left its tokens in place, so the list can still be searched for modifiers.
  EXPECT_TRUE(has_modifier(&header, "public"));
  EXPECT_FALSE(has_modifier(&header, "static"));
  EXPECT_FALSE(has_modifier(&header, "class"));  // not a modifier word
}

TEST(Patterns, StatementsWithExpressions) {
  kstring type, name;
  // The blocks below share these lists: expr still holds "a + 1" when the next match must give
  // just "2", so a match has to replace the old contents.
  kobjlist expr, cond, block;
  {
    kobjlist l;
    tokens("n = a + 1;", &l);
    ASSERT_TRUE(match_assignment(&l, &name, &expr));
    EXPECT_STREQ(name.GetText(), "n");
    EXPECT_EQ(texts(&expr), "a + 1");
  }
  {
    kobjlist l;
    tokens("static int n = 2;", &l);
    ASSERT_TRUE(match_declaration_assignment(&l, &type, &name, &expr));
    EXPECT_EQ(std::string(type.GetText()) + name.GetText() + texts(&expr), "intn2");
  }
  for (const char* bad : {"n = ;", "n = 1", "n + 1;", "return ;"}) {
    kobjlist l;
    tokens(bad, &l);
    EXPECT_FALSE(match_assignment(&l, &name, &expr)) << bad;
    EXPECT_FALSE(match_return(&l, &expr)) << bad;
  }
  {
    kobjlist l;
    tokens("return x + 1;", &l);
    EXPECT_TRUE(match_return(&l, &expr));
    EXPECT_EQ(texts(&expr), "x + 1");
  }
  {
    kobjlist l;
    tokens("if (a == b) { c; }", &l);
    ASSERT_TRUE(match_if(&l, &cond, &block));
    EXPECT_EQ(texts(&cond), "( a == b )");
    EXPECT_EQ(texts(&block), "{ c ; }");
    // Six tokens up to the ")" and four for the block.
    EXPECT_EQ(l.GetCount(), 10);  // the statement itself is left alone
  }
  {
    kobjlist l, m, b, k;
    tokens("if a { c; }", &l);
    EXPECT_FALSE(match_if(&l, &cond, &block));
    tokens("breakable { }", &b);
    EXPECT_TRUE(match_breakable(&b));
    EXPECT_TRUE(match_block(&b) == false);
    tokens("break;", &k);
    EXPECT_TRUE(match_keyword_statement(&k, "break"));
    EXPECT_FALSE(match_keyword_statement(&k, "continue"));
  }
}
