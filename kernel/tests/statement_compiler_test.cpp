// Statement compiler: instructions and listings of compiled bodies, and the diagnostics of broken ones.
#include <gtest/gtest.h>

#include <string>

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "kernel/k_process.h"
#include "kernel/k_tokenizer.h"
#include "kernel/kitem.h"
#include "sos/ktext/kresult.h"
#include "kernel/tests/kernel_fixture.h"
#include "kernel/x_noop.h"

namespace {

// A class with an int property v (the target of member access) and one for the methods under test.
a_class* test_class() {
  ktest::the_kernel();
  static a_class* c = [] {
    a_class* box = register_class("ctest_box", "object", nullptr);
    box->AddProperty("int", "v", 0, nullptr, false, false, false);
    box->AddMethod("result", "Put", "string", "text", false);
    return register_class("ctest_host", "object", nullptr);
  }();
  return c;
}

// A fresh method int NAME(int n) of the host class.
a_classmember* new_method() {
  static int serial = 0;
  std::string name = "M" + std::to_string(serial++);
  return test_class()->AddMethod("int", name.c_str(), "int", "n", false);
}

struct compiled {
  int32_t result;
  std::string listing;  // Print of the member
  std::string output;   // what the compiler reported
};

compiled compile_body(a_classmember* m, const char* body) {
  kobjlist tokens;
  EXPECT_EQ(tokenize_script(body, int32_t(std::string(body).size()), &tokens), K_OK);
  testing::internal::CaptureStdout();
  compiled c{m->Compile(&tokens, "/data/c/unit.klass"), "", ""};
  c.output = testing::internal::GetCapturedStdout();
  kstring listing;
  (void)m->Print(&listing);
  c.listing = listing.GetText();
  return c;
}

compiled compile_body(const char* body) { return compile_body(new_method(), body); }

std::string report(int line, const std::string& message) {
  return "file: \"unit.klass\" line:" + std::to_string(line) + "\n" + message + "\n\n";
}

}  // namespace

TEST(StatementCompiler, AssignmentIsOneCallAfterTheImplicitDeclarations) {
  a_classmember* m = new_method();
  compiled c = compile_body(m, "{ int x; int y; x = y; }");
  EXPECT_EQ(c.result, K_OK);
  EXPECT_EQ(c.output, "");
  const std::string header = std::string("   int ") + m->GetName() + "(int n)\n   {\n";
  EXPECT_EQ(c.listing, header +
                           "      int n;\n"
                           "      int _r_;\n"
                           "      int x;\n"
                           "      int y;\n"
                           "      x = x.=(y);\n"
                           "   }\n");
  auto* call = dynamic_cast<x_meth*>(kitem<kcounted>(m->Items()[4]));
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->owner, m);
  EXPECT_STREQ(call->method->GetName(), "=");
}

TEST(StatementCompiler, ListingsOfExpressionForms) {
  struct row {
    const char* body;
    const char* listing;  // the instructions after the two implicit declarations
  };
  const row rows[] = {
      // Member access on the left, a literal temporary as the operator's context.
      {"{ ctest_box q; q.v = 2 * n; }", "      ctest_box q;\n      q.v = 2.*(n);\n"},
      // A call with a context and no result: a result temporary is declared first.
      {"{ ctest_box o; string p; o.Put(p); }",
       "      ctest_box o;\n      string p;\n      result _r_0;\n      _r_0 = o.Put(p);\n"},
      // A string literal is the static constant _c_0 and prints as its quoted value.
      {"{ string s = \"a\\\"b\"; }", "      string s;\n      s = s.=(\"a\\\"b\");\n"},
      {"{ return; }", "      return;\n"},
      {"{ int x; return x; }", "      int x;\n      _r_ = _r_.=(x);\n      return;\n"},
      // Operators without a target make a result temporary; compound operators act on their left side.
      {"{ int x = n + 1; x -= 2; return x * n; }",
       "      int x;\n      float _r_1;\n      _r_1 = n.+(1);\n      x = x.=(_r_1);\n      x = x.-(2);\n"
       "      float _r_3;\n      _r_3 = x.*(n);\n      _r_ = _r_.=(_r_3);\n      return;\n"},
      {"{ float h = 7.5; }", "      float h;\n      h = h.=(7.5);\n"},
      {"{ noop; breakable { if (n) { continue; } break; } }",
       "      noop;\n      breakable\n      {\n         if (n)\n         {\n            continue;\n         }\n"
       "         break;\n      }\n"},
      // A call on the object itself.
      {"{ int t = Twice(n); }", "      int t;\n      int _r_0;\n      _r_0 = this.Twice(n);\n      t = t.=(_r_0);\n"},
  };
  test_class()->AddMethod("int", "Twice", "int", "k", false);
  for (const row& r : rows) {
    a_classmember* m = new_method();
    compiled c = compile_body(m, r.body);
    EXPECT_EQ(c.result, K_OK) << r.body << "\n" << c.output;
    const std::string header = std::string("   int ") + m->GetName() + "(int n)\n   {\n      int n;\n      int _r_;\n";
    EXPECT_EQ(c.listing, header + r.listing + "   }\n") << r.body;
  }
}

TEST(StatementCompiler, LiteralTemporariesAreStaticConstants) {
  a_classmember* m = new_method();
  compiled c = compile_body(m, "{ string s = 'abc'; int i = 42; }");
  ASSERT_EQ(c.result, K_OK) << c.output;
  object* text = m->FindStaticVariable("_c_0");
  object* number = m->FindStaticVariable("_a_1");
  ASSERT_NE(text, nullptr);
  ASSERT_NE(number, nullptr);
  EXPECT_STREQ(text->GetText(), "abc");
  EXPECT_STREQ(number->GetText(), "42");
  EXPECT_TRUE(text->TestFlag(OBJ_CONST));
  EXPECT_TRUE(number->IsType("int"));
}

TEST(StatementCompiler, DiagnosticsOfBrokenBodies) {
  struct row {
    const char* body;
    int32_t result;
    std::string output;
  };
  const row rows[] = {
      {"{\n  break;\n  int x;\n}", K_FAIL, report(2, "invalid break;")},
      {"{ continue; }", K_FAIL, report(1, "invalid continue;")},
      {"{ int a;\n a = b; }", K_NOTFOUND,
       report(2, "variable \"b\" not found.") + report(2, "cannot evaluate expression;")},
      {"{ foo c; }", K_FAIL, report(1, "Unknown Type in Variable Declaration")},
      {"{ int a; int a; }", K_OK, report(1, "Warning: Redefinition of Variable \"int a\" is being skipped")},
      {"{ ctest_box q; q.w = 1; }", K_FAIL, report(1, "variable \"q\" has no property called \"w\".")},
      {"{ int a; int b; a[b]; }", K_FAIL, report(1, "variable \"a\" is not an array.")},
      {"{ string s; int b[]; b[s]; }", K_FAIL, report(1, "variable \"s\" is not a valid numerical index.")},
      {"{ int a; a.Nothing(a); }", K_FAIL, report(1, "Class int has no method Nothing(int)")},
      {"{ int a; string s; a = a * s; }", K_FAIL,
       report(1, "No method for operator (int) a = (int) a * (string) s.") + report(1, "cannot evaluate expression;")},
      {"{ ctest_box q; string s; q.v = s; }", K_FAIL,
       report(1, "No method for operator (int) q.v = (int) q.v = (string) s.")},
      {"{ string s; int a; a = s; }", K_FAIL, report(1, "Error: No method \"int =(string) in class int.")},
      {"{ static num k; }", K_FAIL, report(1, "Cannot Create static Variable: \"num k\"")},
      // Nothing reports an unknown assignment target or "==": they fail with their codes.
      {"{ x = 1; }", K_NOTFOUND, ""},
      {"{ int a; int b; a == b; }", K_FAIL, ""},
      {"{ int a; a = (a; }", 12, ""},
      // Errors do not stop the statements after them.
      {"{ break; int y; y = n; }", K_FAIL, report(1, "invalid break;")},
  };
  for (const row& r : rows) {
    compiled c = compile_body(r.body);
    EXPECT_EQ(c.result, r.result) << r.body;
    EXPECT_EQ(c.output, r.output) << r.body;
  }
  compiled after = compile_body("{ break; int y; y = n; }");
  EXPECT_NE(after.listing.find("y = y.=(n);"), std::string::npos) << after.listing;
}

TEST(StatementCompiler, InterpretedTextMayNotReturn) {
  a_classmember text;
  text.owner = test_class();
  text.process = ktest::the_kernel()->RootProcess();
  compiled c = compile_body(&text, "{ return; }");
  EXPECT_EQ(c.result, K_FAIL);
  EXPECT_EQ(c.output, report(1, "no return statement allowed."));
}

TEST(StatementCompiler, HostileNestingAndSplitsEnd) {
  std::string deep(200, '{');
  deep += std::string(200, '}');
  compiled c = compile_body(deep.c_str());
  EXPECT_EQ(c.result, K_FAIL);
  EXPECT_NE(c.output.find("Blocks nested too deeply"), std::string::npos);
  // Unbalanced groups, stray closers and an expression that cannot be reduced all end.
  for (const char* body : {"{ ] ) } ; ( [ }", "{ ( ( ( ; }", "{ a . . ( ) [ ] = = + ; }", "{ ) ( ) ( . }"}) {
    compiled broken = compile_body(body);
    EXPECT_NE(broken.result, K_OK) << body;
  }
}
