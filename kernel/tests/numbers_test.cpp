// Tests of the number classes: conversions, widening operators, ranges and ranged classes.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "kernel/i_float.h"
#include "kernel/i_floatmmd.h"
#include "kernel/i_int.h"
#include "kernel/i_num.h"
#include "kernel/i_timevalues.h"
#include "kernel/i_long.h"
#include "kernel/i_result.h"
#include "sos/ktext/kresult.h"
#include "kernel_fixture.h"

namespace {

// Builds an object of the named class in the caller's ref and hands back ref->member as a num. A
// failed Construct is recorded without ending the test, and the cast gives null for a missing
// member or a non-number, so callers check the pointer before using it. The pointer belongs with
// the ref: keep the a_ref in scope as long as the number is used.
num* make(a_ref* ref, const char* cls) {
  EXPECT_EQ(ref->Construct(cls, "n", 0, A_REF_HERE), K_OK) << cls;
  return dynamic_cast<num*>(ref->member);
}

}  // namespace

TEST(Numbers, SettersConvertAndWriteTheirText) {
  ktest::the_kernel();
  struct row {
    const char* cls;
    void (*set)(num*);
    int64_t as_int64;
    const char* text;
  };
  // Narrowing keeps the low bits: 300 is 256 + 44, so a char holds 44, and -129.7 is first cut to
  // -129, then wraps to 127. Text is read up to the first character that does not fit, so "12abc"
  // gives 12 and "abc" gives 0. A long stops at INT64_MAX for text that is too large instead of
  // wrapping. The lambdas capture nothing, which lets them convert to the plain function pointer
  // in the row.
  const row rows[] = {
      {"char", [](num* n) { (void)n->SetInt(300); }, 44, "44"},
      {"char", [](num* n) { (void)n->SetText("-1"); }, -1, "-1"},
      {"char", [](num* n) { (void)n->SetDouble(-129.7); }, 127, "127"},
      {"int", [](num* n) { (void)n->SetDouble(2.9); }, 2, "2"},
      {"int", [](num* n) { (void)n->SetDouble(-2.9); }, -2, "-2"},
      {"int", [](num* n) { (void)n->SetText("12abc"); }, 12, "12"},
      {"int", [](num* n) { (void)n->SetText("abc"); }, 0, "0"},
      {"int", [](num* n) { (void)n->SetText("  -7"); }, -7, "-7"},
      {"int", [](num* n) { (void)n->SetInt64(0x100000005LL); }, 5, "5"},
      {"int", [](num* n) { (void)n->SetChar(static_cast<char>(-3)); }, -3, "-3"},
      {"int", [](num* n) { (void)n->SetDouble(1e300); }, -1, "-1"},  // low 32 bits of the saturated value
      {"long", [](num* n) { (void)n->SetText("123456789012"); }, 123456789012LL, "123456789012"},
      {"long", [](num* n) { (void)n->SetText("99999999999999999999"); }, INT64_MAX, "9223372036854775807"},
      {"long", [](num* n) { (void)n->SetDouble(-3.99); }, -3, "-3"},
      {"float", [](num* n) { (void)n->SetInt(7); }, 7, "7"},
      {"float", [](num* n) { (void)n->SetDouble(-3.7); }, -3, "-3.7"},
      {"float", [](num* n) { (void)n->SetText("0.1"); }, 0, "0.1000000000000000"},
      {"float", [](num* n) { (void)n->SetText("junk"); }, 0, "0"},
      {"vekticks", [](num* n) { (void)n->SetLong(5000000); }, 5000000, "5000000"},
  };
  for (const row& r : rows) {
    a_ref ref(A_REF_HERE);
    num* n = make(&ref, r.cls);
    ASSERT_NE(n, nullptr) << r.cls;
    r.set(n);
    SCOPED_TRACE(std::string(r.cls) + " -> " + r.text);
    EXPECT_EQ(n->GetInt64(), r.as_int64);
    // For the 0.1 row the text compared is "0.1"; the longer literal in the table only selects
    // this case and labels the trace. The other rows are compared as they stand.
    EXPECT_STREQ(n->GetText(), std::string(r.text) == "0.1000000000000000" ? "0.1" : r.text);
    EXPECT_TRUE(n->TestFlag(OBJ_MODIFIED));
  }
  a_ref big(A_REF_HERE);
  num* l = make(&big, "long");
  (void)l->SetText("4294967298");  // 2^32 + 2
  // The low 32 bits and the low 8 bits of 2^32 + 2 are both 2, while a double holds the whole
  // value exactly because it lies far below 2^53.
  EXPECT_EQ(l->GetInt(), 2);
  EXPECT_EQ(l->GetChar(), 2);
  EXPECT_EQ(l->GetDouble(), 4294967298.0);
}

TEST(Numbers, TruthRangesAndDescriptions) {
  ktest::the_kernel();
  struct row {
    const char* cls;
    double lo, hi;
    const char* described;
  };
  // The float bounds are given with 17 significant digits and compared as numbers; their
  // descriptions carry 16 digits, so the two columns differ in the last place on purpose.
  const row rows[] = {
      {"char", -128, 127, " (-128 to 127, default is 0)"},
      {"int", -2147483648.0, 2147483647.0, " (-2147483648 to 2147483647, default is 0)"},
      {"long", -2147483648.0, 2147483647.0, " (-2147483648 to 2147483647, default is 0)"},
      {"float", 2.2250738585072014e-308, 1.7976931348623157e308,
       " (2.225073858507201e-308 to 1.797693134862316e+308, default is 0)"},
      {"float021", 0, 1, " (0 to 1, default is 0)"},
      {"float121", -1, 1, " (-1 to 1, default is 0)"},
  };
  for (const row& r : rows) {
    a_ref ref(A_REF_HERE);
    num* n = make(&ref, r.cls);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->GetMinimum(), r.lo) << r.cls;
    EXPECT_EQ(n->GetMaximum(), r.hi) << r.cls;
    // The string starts with "x" to show that DescribeValues appends to what is there and does not
    // replace it.
    kstring out("x");
    EXPECT_EQ(n->DescribeValues(&out), K_OK);
    EXPECT_EQ(std::string(out.GetText()), std::string("x") + r.described) << r.cls;
    kstring range;
    EXPECT_EQ(n->DescribeRange(&range), K_OK);
    EXPECT_FALSE(n->GetBool()) << r.cls;
    (void)n->SetDouble(0.5);
    // The rfind call with position 0 is a prefix test, so float, float021 and float121 are
    // expected to be true and the integer classes false.
    EXPECT_EQ(n->GetBool(), std::string(r.cls).rfind("float", 0) == 0) << r.cls;  // 0.5 truncates to 0
  }
  a_ref res(A_REF_HERE);
  num* code = make(&res, "result");
  EXPECT_TRUE(code->GetBool());  // code 0 is success
  (void)code->SetInt(7);
  EXPECT_FALSE(code->GetBool());
}

TEST(Numbers, OperatorsWidenAndWrap) {
  ktest::the_kernel();
  struct row {
    const char* this_cls;
    const char* this_val;
    const char* op;
    const char* operand_cls;
    const char* operand_val;
    const char* out_cls;
    const char* expected;  // null: the call fails
  };
  // The work is done in the widest class among this object, the operand and the output, then
  // stored in the output. 65536 * 65536 into a long is therefore 2^32, not a wrapped 0. Results
  // that do not fit wrap: 100 + 100 in a char is 200 - 256 = -56. The smallest char divided by -1
  // gives 128, which wraps back to -128, whereas the smallest int or long divided by -1 fails.
  const row rows[] = {
      {"int", "-7", "/", "int", "2", "int", "-3"},
      {"int", "7", "-", "int", "10", "int", "-3"},
      {"int", "6", "*", "int", "7", "float", "42"},
      {"int", "3", "/", "int", "2", "float", "1.5"},  // the float output makes the division a double one
      {"char", "100", "+", "char", "100", "char", "-56"},
      {"char", "-128", "/", "char", "-1", "char", "-128"},
      {"int", "2147483647", "+", "int", "1", "int", "-2147483648"},
      {"int", "65536", "*", "int", "65536", "long", "4294967296"},
      {"long", "9223372036854775807", "+", "char", "1", "long", "-9223372036854775808"},
      {"char", "5", "+", "int", "1000", "int", "1005"},
      {"int", "7", "/", "int", "0", "int", nullptr},
      {"char", "7", "/", "long", "0", "char", nullptr},  // the divisor's class is wider than this one
      {"int", "7", "/", "float", "0.4", "int", "17"},     // widened to float: 17.5, stored in an int
      {"int", "-2147483648", "/", "int", "-1", "int", nullptr},
      {"long", "-9223372036854775808", "/", "long", "-1", "long", nullptr},
      {"float", "1", "/", "float", "0", "float", nullptr},
      {"float", "1", "%", "float", "2", "float", nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.this_val) + " " + r.op + " " + r.operand_val + " into " + r.out_cls);
    a_ref a(A_REF_HERE), b(A_REF_HERE), c(A_REF_HERE);
    num* x = make(&a, r.this_cls);
    num* y = make(&b, r.operand_cls);
    num* out = make(&c, r.out_cls);
    (void)x->SetText(r.this_val);
    (void)y->SetText(r.operand_val);
    (void)out->SetText("99");
    object* got = x->CallOperator(nullptr, r.op, y, out);
    // The output was preset to "99", so a failed call must both return null and leave that text
    // untouched.
    if (!r.expected) {
      EXPECT_EQ(got, nullptr);
      EXPECT_STREQ(out->GetText(), "99");
      continue;
    }
    EXPECT_EQ(got, out);
    EXPECT_STREQ(out->GetText(), r.expected);
  }
  // "=" sets both this object and the output.
  a_ref a(A_REF_HERE), b(A_REF_HERE), c(A_REF_HERE);
  num* x = make(&a, "int");
  num* y = make(&b, "float");
  num* out = make(&c, "float");
  (void)y->SetDouble(2.5);
  // The output receives the operand's own 2.5, not the value this int keeps after truncation.
  // Copying from x to the output after the assignment would give 2 and lose the fraction.
  EXPECT_EQ(x->CallOperator(nullptr, "=", y, out), out);
  EXPECT_EQ(x->GetInt(), 2);
  EXPECT_EQ(out->GetDouble(), 2.5);
  // A non-number operand goes to object's operator.
  a_ref plain(A_REF_HERE);
  ASSERT_EQ(plain.Construct("object", "o", 0, A_REF_HERE), K_OK);
  EXPECT_EQ(x->CallOperator(nullptr, "*", plain.member, out), out);
}

TEST(Numbers, IntegerDivisionHelpersNeverTrap) {
  int32_t q = 0;
  int64_t q64 = 0;
  // The true quotient, 2^31, does not fit in an int32, and the C++ operators / and % are undefined
  // for this pair just as for a zero divisor. The helpers have to answer K_BADARG before dividing.
  EXPECT_EQ(divide_int32(INT32_MIN, -1, &q), K_BADARG);
  EXPECT_EQ(remainder_int32(INT32_MIN, -1, &q), K_BADARG);
  EXPECT_EQ(remainder_int32(5, 0, &q), K_BADARG);
  EXPECT_EQ(divide_int64(INT64_MIN, -1, &q64), K_BADARG);
  EXPECT_EQ(remainder_int64(1, 0, &q64), K_BADARG);
  // The remainder takes the sign of the dividend, because division truncates toward zero: -7 / 2
  // is -3, and -7 - (-3 * 2) is -1.
  ASSERT_EQ(remainder_int32(-7, 2, &q), K_OK);
  EXPECT_EQ(q, -1);
  // Only the divisors 0 and -1 are special for the smallest value; with 2 the quotient fits and
  // the call succeeds.
  ASSERT_EQ(divide_int64(INT64_MIN, 2, &q64), K_OK);
  EXPECT_EQ(q64, INT64_MIN / 2);
}

TEST(Numbers, TypeIndexAndWidening) {
  ktest::the_kernel();
  a_ref c(A_REF_HERE), v(A_REF_HERE), r(A_REF_HERE), o(A_REF_HERE);
  make(&c, "char");
  make(&v, "vekticks");
  make(&r, "float021");
  ASSERT_EQ(o.Construct("object", "o", 0, A_REF_HERE), K_OK);
  int32_t i = -1;
  // A class that is not one of the four basic ones still gets an index: vekticks answers 2 and
  // float021 answers 3. A non-number and a null pointer are refused with K_BADARG.
  ASSERT_EQ(numeric_type_index(v.member, &i), K_OK);
  EXPECT_EQ(i, 2);
  ASSERT_EQ(numeric_type_index(r.member, &i), K_OK);
  EXPECT_EQ(i, 3);
  EXPECT_EQ(numeric_type_index(o.member, &i), K_BADARG);
  EXPECT_EQ(numeric_type_index(nullptr, &i), K_BADARG);
  a_class* widest = nullptr;
  ASSERT_EQ(wider_numeric_type(c.member, v.member, c.member, &widest), K_OK);
  // The answer is the basic class long, not vekticks, although vekticks was the widest operand
  // passed in.
  EXPECT_EQ(widest, find_class("long"));
  // One null or non-number among the three arguments is enough to refuse the call, even when the
  // other two are valid.
  EXPECT_EQ(wider_numeric_type(c.member, nullptr, c.member, &widest), K_BADARG);
  EXPECT_EQ(wider_numeric_type(c.member, o.member, c.member, &widest), K_BADARG);
  EXPECT_EQ(std::string(v.member->GetClass()->GetName()), "vekticks");
}

TEST(Numbers, RangedFloatClasses) {
  ktest::the_kernel();
  a_class* gain = register_ranged_float_class("gain_test", -12, 12, 1.5, "float021");
  ASSERT_NE(gain, nullptr);
  EXPECT_STREQ(gain->GetParent()->GetName(), "floatmmd");  // float021 is no ranged class
  // A name can be registered once: a second attempt gives null even with other bounds, and so does
  // an empty name. Callers must check the result before using the class.
  EXPECT_EQ(register_ranged_float_class("gain_test", 0, 1, 0, nullptr), nullptr);
  EXPECT_EQ(register_ranged_float_class("", 0, 1, 0, nullptr), nullptr);
  // Here the parent is itself a ranged class, so it is kept, unlike float021 above, which was
  // replaced by floatmmd.
  a_class* sub = register_ranged_float_class("gain_sub_test", 0, 2, 2, "gain_test");
  ASSERT_NE(sub, nullptr);
  EXPECT_STREQ(sub->GetParent()->GetName(), "gain_test");

  a_ref g(A_REF_HERE);
  num* n = make(&g, "gain_test");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->GetDouble(), 1.5);  // a new object holds the class default
  kstring out;
  EXPECT_EQ(n->DescribeValues(&out), K_OK);
  EXPECT_STREQ(out.GetText(), " (-12 to 12, default is 1.5)");
  kstring range;
  EXPECT_EQ(n->DescribeRange(&range), K_OK);
  EXPECT_STREQ(range.GetText(), "min:-12 - max:12 - dft:1.5");
  a_ref s(A_REF_HERE);
  EXPECT_EQ(make(&s, "gain_sub_test")->GetDouble(), 2);

  // A class deriving from a ranged class without its own record answers the default record.
  ASSERT_NE(register_class("gain_plain_test", "gain_test", nullptr), nullptr);
  a_ref p(A_REF_HERE);
  num* plain = make(&p, "gain_plain_test");
  ASSERT_NE(plain, nullptr);
  // This is the maximum of a plain float, not the 12 of gain_test: bounds belong to the class they
  // were registered for and do not pass down to a derived class.
  EXPECT_EQ(plain->GetMaximum(), 1.7976931348623157e308);
  EXPECT_EQ(register_floatmmd_class(), 0);  // once
}

TEST(Numbers, OperatorsAreDeclaredOnNum) {
  ktest::the_kernel();
  a_class* n = find_class("num");
  ASSERT_NE(n, nullptr);
  EXPECT_TRUE(n->is_abstract);
  for (const char* op : {"=", "*", "/", "+", "-"}) EXPECT_NE(n->FindMethodByTypes(op, "float", "num", true), nullptr) << op;
  a_ref bad(A_REF_HERE);
  // An abstract class can be found by name and carries the operator methods, but no object of it
  // can be constructed.
  EXPECT_EQ(bad.Construct("num", "n", 0, A_REF_HERE), K_BADARG);
}

// Numbers write their text when it is first read: whatever is read (text, length, position, what a
// further write appends to) is what the setter used to write at once, also after later sets.
TEST(Numbers, TextWrittenOnFirstReadingIsTheSettersText) {
  ktest::the_kernel();
  a_ref iref(A_REF_HERE), fref(A_REF_HERE);
  num* i = make(&iref, "int");
  num* f = make(&fref, "float");
  ASSERT_TRUE(i && f);
  kstring plain;

  (void)i->SetInt(-42);
  (void)i->SetInt(1234);  // only the last set counts
  (void)plain.SetInt(1234);
  // GetLength is the first read after the sets, so it has to get the pending text written by
  // itself. Calling GetText earlier would write it and leave this path untested.
  EXPECT_EQ(i->GetLength(), plain.GetLength());
  EXPECT_EQ(i->GetPosition(), plain.GetPosition());
  EXPECT_STREQ(i->GetText(), "1234");
  (void)i->SetInt(7);
  // Again the first read after a set, this time through HasText: a number whose text is still
  // pending must already count as having one.
  EXPECT_TRUE(i->HasText());
  EXPECT_EQ(i->Append("x"), K_OK);  // appended at the position the setter left
  EXPECT_STREQ(i->GetText(), "7x");

  (void)f->SetDouble(0.1);
  (void)plain.SetDouble(0.1);
  EXPECT_STREQ(f->GetText(), plain.GetText());
  (void)f->SetFloat(-2.5e-300);
  (void)plain.SetDouble(-2.5e-300);
  // The value is far too small for a 32-bit float, so equal texts show that SetFloat carries a
  // full double.
  EXPECT_STREQ(f->GetText(), plain.GetText());
  (void)f->SetInt(3);  // float's int setter writes a double
  EXPECT_STREQ(f->GetText(), "3");
  (void)f->SetDouble(6.25);
  (void)f->kstring::SetText("hello");  // a text written as it is replaces a pending one
  EXPECT_STREQ(f->GetText(), "hello");
  (void)f->SetDouble(8.5);
  kstring copy;
  EXPECT_EQ(copy.SetFromBuffer(f), K_OK);  // read through the buffer, not the text
  EXPECT_STREQ(copy.GetText(), "8.5");
}

// A key frame's value reaches the number's text when the list writes it, and only then.
TEST(Numbers, TextFollowsTheKeyFramesWhenTheyWrite) {
  ktest::the_kernel();
  a_ref ref(A_REF_HERE);
  auto* f = dynamic_cast<i_float*>(make(&ref, "float"));
  ASSERT_TRUE(f);
  (void)f->SetDouble(2);
  ASSERT_EQ(f->SetKeyframe(0, 1.0), K_OK);  // stores the number, leaves the text
  ASSERT_EQ(f->SetKeyframe(1000, 3.0), K_OK);
  EXPECT_STREQ(f->GetText(), "2");
  ASSERT_EQ(f->GetKeyList()->SetInterpolatorClass("tweenolin"), K_OK);
  // The qualified name calls primitive's own GetValueAt and skips any override. Halfway between
  // 1.0 and 3.0 the value is 2, the same text as before, so the changed key below is what proves
  // that the text follows.
  f->primitive::GetValueAt(500);
  EXPECT_STREQ(f->GetText(), "2");
  ASSERT_EQ(f->SetKeyframe(1000, 5.0), K_OK);  // the key changes between two reads
  f->primitive::GetValueAt(500);
  // With the second key now 5.0, the middle is (1 + 5) / 2 = 3.
  EXPECT_STREQ(f->GetText(), "3");
  ASSERT_EQ(f->RemoveKeyAt(1000), K_OK);
  f->primitive::GetValueAt(500);
  // Only the key at 0 is left, so its value 1 holds at time 500 too.
  EXPECT_STREQ(f->GetText(), "1");
}

// Threads that read a text not yet written get the whole text, each of them, round after round of
// sets by another thread.
TEST(Numbers, ThreadsReadingAPendingTextAllGetIt) {
  ktest::the_kernel();
  a_ref ref(A_REF_HERE);
  num* f = make(&ref, "float");
  ASSERT_TRUE(f);
  constexpr int kRounds = 200;
  // Holds the last round whose value has been set. It starts at -1 so that the readers wait for
  // round 0, and it is stored only after SetDouble, so a reader that sees r also sees that round's
  // number.
  std::atomic<int> round{-1};
  std::atomic<int> done{0};
  std::atomic<int> wrong{0};
  // Builds the reference text in a kstring local to the call, so the reader threads share nothing
  // but the number under test. The formula must stay the same as the writer's.
  auto expected = [](int r) {
    kstring plain;
    (void)plain.SetDouble(r * 0.37 + 1e-9);
    return std::string(plain.GetText());
  };
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; t++)
    readers.emplace_back([&] {
      for (int r = 0; r < kRounds; r++) {
        while (round.load() < r) std::this_thread::yield();
        // GetText gives a C string and expected a std::string, so contents are compared. The count
        // done rises after the read, since the writer takes it as leave to set the next value.
        if (f->GetText() != expected(r)) wrong++;
        done++;
      }
    });
  // The writer sets a value, publishes the round and waits until done reaches 3 * (r + 1), that is
  // 3 after round 0 and 600 after the last. No set thus overlaps a read, and only the three
  // readers race for the pending text. The 3 must match the number of readers started above, or
  // the writer waits forever or runs ahead.
  std::thread writer([&] {
    for (int r = 0; r < kRounds; r++) {
      (void)f->SetDouble(r * 0.37 + 1e-9);
      round.store(r);
      while (done.load() < 3 * (r + 1)) std::this_thread::yield();
    }
  });
  writer.join();
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// The direct operator call on plain numbers gives what CallOperator gives: the same answer, the same
// texts in this object and the output, the output marked as changed; for every operator and every
// mix of the four number classes, with wrapping, division by zero, the smallest value divided by -1
// and floats stored in integers. An operator into this object itself is done once.
TEST(Numbers, DirectOperatorCallAnswersAsCallOperator) {
  ktest::the_kernel();
  struct kind {
    const char* cls;
    std::vector<const char*> values;
  };
  // The values are picked to meet each other in every pairing: 0 and -1 as divisors, the limits of
  // each integer class for wrapping, 4294967296, whose low 32 bits are zero, and 0.4, which
  // becomes 0 when cut to an integer.
  const kind kinds[] = {
      {"char", {"0", "5", "-1", "100", "-128"}},
      {"int", {"0", "7", "-1", "2147483647", "-2147483648"}},
      {"long", {"0", "-7", "-1", "9223372036854775807", "-9223372036854775808", "4294967296"}},
      {"float", {"0", "0.4", "-2.7", "1e10", "2.5"}},
  };
  int compared = 0;
  for (const char op : {'=', '*', '+', '-', '/'}) {
    const char op_text[2] = {op, 0};
    for (const kind& kx : kinds)
      for (const kind& ky : kinds)
        for (const kind& ko : kinds)
          for (const char* vx : kx.values)
            for (const char* vy : ky.values) {
              SCOPED_TRACE(std::string(kx.cls) + " " + vx + " " + op + " " + ky.cls + " " + vy + " into " + ko.cls);
              // Each case needs two separate sets of objects, because an operator changes its
              // output and "=" also changes x. Index 0 goes through CallOperator and index 1
              // through the direct call.
              a_ref r[6] = {a_ref(A_REF_HERE), a_ref(A_REF_HERE), a_ref(A_REF_HERE),
                            a_ref(A_REF_HERE), a_ref(A_REF_HERE), a_ref(A_REF_HERE)};
              num* x[2] = {make(&r[0], kx.cls), make(&r[1], kx.cls)};
              num* y[2] = {make(&r[2], ky.cls), make(&r[3], ky.cls)};
              num* out[2] = {make(&r[4], ko.cls), make(&r[5], ko.cls)};
              for (int i = 0; i < 2; i++) {
                ASSERT_TRUE(x[i] && y[i] && out[i]);
                (void)x[i]->SetText(vx);
                (void)y[i]->SetText(vy);
                (void)out[i]->SetText("99");
                // SetText marks the object as changed, so the flag is cleared here; afterwards it
                // tells only what the operator did.
                out[i]->SetFlag(OBJ_MODIFIED, false);
              }
              object* slow = x[0]->CallOperator(nullptr, op_text, y[0], out[0]);
              object* fast = nullptr;
              // True means that the direct path handled the operator, not that it succeeded: a
              // division by zero also returns true, with fast left null.
              ASSERT_TRUE(call_number_operator(x[1], op, y[1], out[1], &fast));
              EXPECT_EQ(slow ? slow == out[0] : false, fast ? fast == out[1] : false);
              EXPECT_EQ(slow == nullptr, fast == nullptr);
              EXPECT_STREQ(out[1]->GetText(), out[0]->GetText());
              EXPECT_STREQ(x[1]->GetText(), x[0]->GetText());
              EXPECT_EQ(out[1]->TestFlag(OBJ_MODIFIED), out[0]->TestFlag(OBJ_MODIFIED));
              // The output is marked as changed exactly when the operator succeeded.
              EXPECT_EQ(out[1]->TestFlag(OBJ_MODIFIED), fast != nullptr);
              compared++;
            }
    // Into this object itself (`x -= y`).
    for (const kind& kx : kinds)
      for (const kind& ky : kinds)
        for (const char* vx : kx.values)
          for (const char* vy : ky.values) {
            SCOPED_TRACE(std::string(kx.cls) + " " + vx + " " + op + "= " + ky.cls + " " + vy);
            a_ref r[4] = {a_ref(A_REF_HERE), a_ref(A_REF_HERE), a_ref(A_REF_HERE), a_ref(A_REF_HERE)};
            num* x[2] = {make(&r[0], kx.cls), make(&r[1], kx.cls)};
            num* y[2] = {make(&r[2], ky.cls), make(&r[3], ky.cls)};
            for (int i = 0; i < 2; i++) {
              ASSERT_TRUE(x[i] && y[i]);
              (void)x[i]->SetText(vx);
              (void)y[i]->SetText(vy);
              x[i]->SetFlag(OBJ_MODIFIED, false);
            }
            // Passing x[0] as the output too means the operands must be read before the result is
            // stored, and a failure must leave x as it was.
            object* slow = x[0]->CallOperator(nullptr, op_text, y[0], x[0]);
            object* fast = nullptr;
            ASSERT_TRUE(call_number_operator(x[1], op, y[1], x[1], &fast));
            EXPECT_EQ(slow == nullptr, fast == nullptr);
            if (fast) {
              EXPECT_EQ(fast, x[1]);
            }
            EXPECT_STREQ(x[1]->GetText(), x[0]->GetText());
            EXPECT_EQ(x[1]->TestFlag(OBJ_MODIFIED), x[0]->TestFlag(OBJ_MODIFIED));
            EXPECT_EQ(x[1]->TestFlag(OBJ_MODIFIED), fast != nullptr);
            compared++;
          }
  }
  // The four kinds hold 21 values, so each operator runs 21 * 21 * 4 = 1764 cases into a separate
  // output and 441 into x itself, 11025 in all. The bound catches loops that silently run short.
  EXPECT_GT(compared, 5000);
  // Not a plain number: a subclass of int, a non-number, an unknown operator. The caller then calls
  // the method.
  a_ref a(A_REF_HERE), b(A_REF_HERE), c(A_REF_HERE), d(A_REF_HERE);
  num* x = make(&a, "int");
  num* y = make(&b, "int");
  ASSERT_EQ(c.Construct("result", "r", 0, A_REF_HERE), K_OK);
  ASSERT_EQ(d.Construct("object", "o", 0, A_REF_HERE), K_OK);
  object* got = nullptr;
  EXPECT_FALSE(call_number_operator(x, '-', c.member, y, &got));
  EXPECT_FALSE(call_number_operator(x, '-', y, c.member, &got));
  EXPECT_FALSE(call_number_operator(c.member, '-', x, y, &got));
  EXPECT_FALSE(call_number_operator(x, '-', d.member, y, &got));
  EXPECT_FALSE(call_number_operator(x, '%', y, y, &got));
  EXPECT_FALSE(call_number_operator(x, '-', nullptr, y, &got));
  // A refusal and a handled operator that failed both leave got null. Only the returned bool tells
  // them apart, so a caller has to test it first.
  EXPECT_EQ(got, nullptr);
}

// Ints with key frames, at a current time between two keys: the direct path reads each value from the
// keys and writes the new value into a key at that time, as CallOperator does through the getters and
// setters; a plain int beside them is read and written in place.
TEST(Numbers, DirectOperatorOnAnimatedIntsAnswersAsCallOperator) {
  ktest::the_kernel();
  constexpr int64_t at = 1000, later = 2000;
  // Makes an int that is either plain, holding first, or animated with keys at 0 and 2000 and left
  // at time 1000. The current time is set before each SetInt because the value goes into a key at
  // that time. With linear steps, 40 and 80 read as 60 at time 1000.
  auto int_at = [&](a_ref* ref, bool animated, int32_t first, int32_t last) -> num* {
    num* n = make(ref, "int");
    if (!n) return nullptr;
    (void)n->SetInt(first);
    if (!animated) return n;
    EXPECT_EQ(n->MakeAnimated(), K_OK);
    n->SetCurrentTime(0);
    (void)n->SetInt(first);
    n->SetCurrentTime(later);
    (void)n->SetInt(last);
    EXPECT_EQ(n->GetKeyList()->SetInterpolatorClass("tweenolin"), K_OK);
    n->SetCurrentTime(at);
    return n;
  };
  // Puts all that is compared into one string: number, text and, for an animated int, the number
  // of keys and whether one lies at the current time. A key added or missed by one path shows up
  // even when the values agree.
  auto state = [&](num* n) {
    std::string s = std::to_string(n->GetInt()) + " " + n->GetText();
    if (n->IsAnimated())
      s += " keys " + std::to_string(n->CountKeys(nullptr, nullptr)) + (n->HasKeyAt(at) ? " here" : "");
    return s;
  };
  int compared = 0;
  for (const char op : {'=', '*', '+', '-', '/'})
    for (int animated = 1; animated < 8; animated++)
      for (const bool into_self : {false, true}) {
        SCOPED_TRACE(std::string(1, op) + " animated " + std::to_string(animated) + (into_self ? " into self" : ""));
        const char op_text[2] = {op, 0};
        a_ref r[6] = {a_ref(A_REF_HERE), a_ref(A_REF_HERE), a_ref(A_REF_HERE),
                      a_ref(A_REF_HERE), a_ref(A_REF_HERE), a_ref(A_REF_HERE)};
        num* x[2];
        num* y[2];
        num* out[2];
        for (int i = 0; i < 2; i++) {
          // The bits of animated choose who has keys: 1 for x, 2 for y, 4 for the output. Zero is
          // left out of the loop, and when the output is x itself bit 4 changes nothing, so the
          // value 4 then runs with plain ints.
          x[i] = int_at(&r[i], animated & 1, 40, 80);
          y[i] = int_at(&r[2 + i], animated & 2, 2, 6);
          out[i] = into_self ? x[i] : int_at(&r[4 + i], animated & 4, 7, 9);
          ASSERT_TRUE(x[i] && y[i] && out[i]);
        }
        object* slow = x[0]->CallOperator(nullptr, op_text, y[0], out[0]);
        object* fast = nullptr;
        ASSERT_TRUE(call_number_operator(x[1], op, y[1], out[1], &fast));
        EXPECT_EQ(slow == nullptr, fast == nullptr);
        // The two paths work on different objects, so the direct result is compared with its own
        // output, not with the pointer slow.
        EXPECT_EQ(fast, slow ? out[1] : nullptr);
        EXPECT_EQ(state(x[1]), state(x[0]));
        // The operand is only read, and both paths must leave it in the same state, its keys
        // included.
        EXPECT_EQ(state(y[1]), state(y[0]));
        EXPECT_EQ(state(out[1]), state(out[0]));
        compared++;
      }
  // Five operators, seven mixes of animated objects and two kinds of output make 5 * 7 * 2 = 70.
  EXPECT_EQ(compared, 70);
}
