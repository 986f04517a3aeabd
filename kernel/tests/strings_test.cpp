// Tests of the string classes: operators and input, Tokenize, the string matchers and their collation
// keys, and stringtext.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <string>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "kernel/a_ref.h"
#include "kernel/i_array.h"
#include "kernel/i_language.h"
#include "kernel/i_num.h"
#include "kernel/i_string.h"
#include "kernel/i_stringmatcher.h"
#include "kernel/i_stringtext.h"
#include "kernel/kitem.h"
#include "sos/ktext/kresult.h"
#include "kernel/tests/kernel_fixture.h"

namespace {

// A failed construction is only recorded, with the class name in the message, and the test runs
// on. The object is reached through ref->member, so each test keeps its a_ref in scope for as long
// as it uses the pointer.
object* make(a_ref* ref, const char* cls, uint8_t dims = 0) {
  EXPECT_EQ(ref->Construct(cls, "s", dims, A_REF_HERE), K_OK) << cls;
  return ref->member;
}

// The lookup goes through the object's own class and passes nothing but the name. Callers that use
// the result check it for null first.
a_classmember* method_of(object* o, const char* name) {
  return o->GetClass()->FindMethod(name, nullptr, 0, nullptr, 0, false);
}

// An object that is not an array gives an empty vector. An element without an object is written as
// "(none)", so a hole in the list shows up in a comparison instead of crashing the test.
std::vector<std::string> elements_of(object* o) {
  std::vector<std::string> out;
  auto* list = dynamic_cast<array*>(o);
  if (!list) return out;
  for (a_ref* r : kitems<a_ref>(list->Elements())) {
    out.push_back(r->member ? r->member->GetText() : "(none)");
  }
  return out;
}

// A matcher class scripts cannot make (stringmatcher is abstract) but tests can.
void register_test_matcher() {
  // The kernel must be running before classes can be looked up. More than one test calls this
  // function, so the find_class check keeps the second call from registering the name again.
  ktest::the_kernel();
  if (!find_class("st_matcher")) register_class("st_matcher", "stringmatcher", stringmatcher_factory);
}

// Switches the collation locale for one test and restores it afterwards.
class collation_locale {
 public:
  explicit collation_locale(const char* name) {
    // With a null name setlocale only reports the current locale. A later call may overwrite the
    // string it returns, so the name is copied into saved_ before the switch below.
    const char* was = std::setlocale(LC_COLLATE, nullptr);
    saved_ = was ? was : "C";
    // setlocale answers null and leaves the locale as it was when the name is not installed. The
    // test asks ok() and skips in that case.
    ok_ = std::setlocale(LC_COLLATE, name) != nullptr;
  }
  // The destructor also runs when a test leaves early through GTEST_SKIP or an ASSERT. The locale
  // belongs to the whole process, so without this the tests that follow would collate differently.
  ~collation_locale() { std::setlocale(LC_COLLATE, saved_.c_str()); }
  bool ok() const { return ok_; }

 private:
  std::string saved_;
  bool ok_ = false;
};

}  // namespace

TEST(Strings, KindsAndTheCallClassMembers) {
  ktest::the_kernel();
  struct row {
    const char* cls;
    const char* parent;
    bool factory;
  };
  // The last column says whether the class has a factory of its own. False does not mean that it
  // cannot be made: password has none and is constructed further down.
  const row rows[] = {{"string", "primitive", true},          {"password", "string", false},
                      {"localfile", "string", false},         {"scripttoken", "string", false},
                      {"scriptcomment", "scripttoken", false}, {"language", "string", true},
                      {"classname", "scripttoken", true},      {"stringmatcher", "string", true}};
  for (const row& r : rows) {
    a_class* c = find_class(r.cls);
    ASSERT_NE(c, nullptr) << r.cls;
    EXPECT_STREQ(c->GetParent()->GetName(), r.parent) << r.cls;
    EXPECT_EQ(c->GetFactory() != nullptr, r.factory) << r.cls;
  }
  EXPECT_EQ(localfile_class(), find_class("localfile"));
  kstring text;
  // Entry 18 is asked for twice, by number and by the text "18". Only the second lookup checks the
  // words it holds.
  ASSERT_NE(localfile_class()->GetTextForNumber(18), nullptr);
  EXPECT_EQ(localfile_class()->TextTable().Get("18", &text), K_OK);
  EXPECT_STREQ(text.GetText(), "Drives");
  // A kind is made by string's factory and keeps its own class.
  a_ref pw(A_REF_HERE);
  object* p = make(&pw, "password");
  EXPECT_NE(dynamic_cast<string*>(p), nullptr);
  EXPECT_TRUE(p->IsType("password"));
  // The call class registers after string, so it has its text properties.
  for (const char* name : {"Method", "Text"}) {
    a_classmember* m = find_class("call")->FindDeclaration(name, true);
    ASSERT_NE(m, nullptr) << name;
    EXPECT_STREQ(m->type_text.GetText(), "string");
  }
}

TEST(Strings, TruthInputAndOperators) {
  ktest::the_kernel();
  a_ref a(A_REF_HERE), b(A_REF_HERE), n(A_REF_HERE), flag(A_REF_HERE), plain(A_REF_HERE);
  object* s = make(&a, "string");
  // A string that was just made has no text yet and reads as false.
  EXPECT_FALSE(s->GetBool());
  (void)s->SetText("0");  // any text is true
  EXPECT_TRUE(s->GetBool());
  // Setting the text also leaves the modified flag on the object.
  EXPECT_TRUE(s->TestFlag(OBJ_MODIFIED));

  object* t = make(&b, "string");
  (void)t->SetText("42");
  // QueryInput answers whether an operand would be accepted, and a null operand is refused with
  // K_FAIL. Input does the work: it returns the operand it took, or null when there was none.
  EXPECT_EQ(s->QueryInput(t), K_OK);
  EXPECT_EQ(s->QueryInput(nullptr), K_FAIL);
  EXPECT_EQ(s->Input(t), t);
  // The text "0" from above has been replaced by the operand's "42".
  EXPECT_STREQ(s->GetText(), "42");
  EXPECT_EQ(s->Input(nullptr), nullptr);

  // "=" writes the operand's text into a primitive output, and hands the operand to any other output.
  auto* number = dynamic_cast<num*>(make(&n, "int"));
  (void)t->SetText("17");
  // The text "17" arrives in the int as the number 17, and the call returns the output object, not
  // the string it was called on.
  EXPECT_EQ(s->CallOperator(nullptr, "=", t, number), number);
  EXPECT_EQ(number->GetInt(), 17);
  EXPECT_STREQ(s->GetText(), "42");  // the string itself is not the target
  object* o = make(&plain, "object");
  EXPECT_EQ(s->CallOperator(nullptr, "=", t, o), t);
  object* f = make(&flag, "bool");
  (void)t->SetText("42");
  // The operator compares the two texts and writes the answer into the bool. First "42" meets
  // "42", then "42" meets "43", so the second call has to turn a true flag back to false.
  EXPECT_EQ(s->CallOperator(nullptr, "==", t, f), f);
  EXPECT_TRUE(f->GetBool());
  (void)t->SetText("43");
  s->CallOperator(nullptr, "==", t, f);
  EXPECT_FALSE(f->GetBool());
  // "+" is declared but joins nothing: the output comes back unchanged.
  (void)o->SetText("unchanged");
  EXPECT_EQ(s->CallOperator(nullptr, "+", t, o), o);
  EXPECT_STREQ(o->GetText(), "unchanged");
  EXPECT_NE(method_of(s, "+"), nullptr);
}

TEST(Strings, Tokenize) {
  ktest::the_kernel();
  struct row {
    const char* text;
    const char* separators;
    std::vector<std::string> pieces;
  };
  // Each character of separators splits on its own, so "a;b,c;" with ";," gives a, b and c.
  // Neighbouring, leading and trailing separators leave no empty pieces. A text without any of the
  // separators comes back whole as one piece, while an empty separator set gives no pieces at all.
  const row rows[] = {
      {"red,green,,blue", ",", {"red", "green", "blue"}},
      {"red,green,,blue", "", {}},
      {" one  two\tthree\n", " ", {"one", "two", "three"}},  // a blank means all white space
      {"a;b,c;", ";,", {"a", "b", "c"}},
      {"", ",", {}},
      {",,,", ",", {}},
      {"no separator here", ",", {"no separator here"}},
  };
  a_ref self(A_REF_HERE), seps(A_REF_HERE), list(A_REF_HERE);
  object* s = make(&self, "string");
  object* sep = make(&seps, "string");
  // The third argument, 1, makes this an array of strings, which Tokenize needs as its output.
  object* out = make(&list, "string", 1);
  a_classmember* tokenize = method_of(s, "Tokenize");
  ASSERT_NE(tokenize, nullptr);
  for (const row& r : rows) {
    (void)s->SetText(r.text);
    (void)sep->SetText(r.separators);
    (void)dynamic_cast<array*>(out)->CreateElement("string", 0)->SetText("left over");
    // The element "left over" was added just before the call. The comparison below therefore fails
    // if Tokenize appends to the output instead of replacing its content.
    EXPECT_EQ(s->CallMethod(nullptr, tokenize, sep, out), out);
    EXPECT_EQ(elements_of(out), r.pieces) << r.text << " / " << r.separators;
    for (const std::string& piece : elements_of(out)) EXPECT_NE(piece, "(none)");
  }
  // The pieces are new string objects.
  (void)s->SetText("x,y");
  (void)sep->SetText(",");
  s->CallMethod(nullptr, tokenize, sep, out);
  a_ref* first = dynamic_cast<array*>(out)->GetElement(0);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->member->GetClass()->GetName(), "string");

  // A separator input that is not a string empties the output; other outputs are left alone.
  a_ref number(A_REF_HERE), ints(A_REF_HERE), single(A_REF_HERE);
  (void)make(&number, "int")->SetInt(4);
  // The list still holds x and y from the call before, so finding it empty shows that it was
  // cleared and not merely left unfilled.
  EXPECT_EQ(s->CallMethod(nullptr, tokenize, number.member, out), out);
  EXPECT_TRUE(elements_of(out).empty());
  object* int_list = make(&ints, "int", 1);
  dynamic_cast<array*>(int_list)->CreateElement("int", 0);
  EXPECT_EQ(s->CallMethod(nullptr, tokenize, sep, int_list), int_list);
  // The one int element created above is still there, because a list of another element class is
  // not touched.
  EXPECT_EQ(elements_of(int_list).size(), 1u);
  object* one = make(&single, "string");
  (void)one->SetText("kept");
  // A single string is no list, so it keeps its text, yet it is still returned as the output.
  EXPECT_EQ(s->CallMethod(nullptr, tokenize, sep, one), one);
  EXPECT_STREQ(one->GetText(), "kept");
}

TEST(Strings, MatcherScores) {
  register_test_matcher();
  // The class has a factory and still refuses construction. That is why the tests go through
  // st_matcher, which is registered with the same stringmatcher_factory.
  EXPECT_NE(a_ref(A_REF_HERE).Construct("stringmatcher", "m", 0, A_REF_HERE), K_OK);  // abstract
  a_ref ref(A_REF_HERE);
  auto* m = dynamic_cast<stringmatcher*>(make(&ref, "st_matcher"));
  ASSERT_NE(m, nullptr);
  struct row {
    const char* pattern;
    const char* text;
    double score;
  };
  // Equal texts score 1. Otherwise the score is the text length over the pattern length, times the
  // longest pattern start found in the text over the pattern length. For "ab" in "zzzzzzza" that
  // is 8/2 * 1/2 = 2, so a score can exceed 1 without a match. The start searched for is at most
  // one letter short of the pattern, which is why "abcdabcd" gives 1.5.
  const row rows[] = {
      {"abcd", "abcd", 1.0},
      {"abcd", "xxabcxxx", 2.0 * 3 / 4},  // eight letters holding the first three: 1.5
      {"abcd", "axyz", 1.0 / 4},          // only the first letter: 0.25
      {"abcd", "xbcd", 0.0},              // the tail alone does not count
      {"abcd", "abcdabcd", 2.0 * 3 / 4},  // the whole pattern is never searched
      {"abcd", "ABCD", 0.0},
      {"abcd", "", 0.0},
      {"", "abcd", 0.0},
      {"", "", 1.0},
      {"ab", "zzzzzzza", 4.0 * 1 / 2},
  };
  for (const row& r : rows) {
    EXPECT_EQ(m->SetPattern(r.pattern), K_OK);
    EXPECT_DOUBLE_EQ(m->MatchScore(r.text), r.score) << r.pattern << " / " << r.text;
  }
  (void)m->SetPattern("Name");
  // Matches wants the whole text equal: a different case or one trailing blank is enough to refuse
  // it.
  EXPECT_TRUE(m->Matches("Name"));
  EXPECT_FALSE(m->Matches("name"));
  EXPECT_FALSE(m->Matches("Name "));
}

TEST(Strings, MatcherMethods) {
  register_test_matcher();
  a_ref ref(A_REF_HERE), in(A_REF_HERE), yes(A_REF_HERE), score(A_REF_HERE), list(A_REF_HERE);
  object* m = make(&ref, "st_matcher");
  object* text = make(&in, "string");
  object* b = make(&yes, "bool");
  auto* f = dynamic_cast<num*>(make(&score, "float021"));
  (void)text->SetText("abcd");
  // PatternSet returns its input and not the output object. The pattern becomes the matcher's own
  // text, which GetText reads back.
  EXPECT_EQ(m->CallMethod(nullptr, method_of(m, "PatternSet"), text, b), text);
  EXPECT_STREQ(m->GetText(), "abcd");
  (void)text->SetText("abcd");
  EXPECT_EQ(m->CallMethod(nullptr, method_of(m, "BoolMatch"), text, b), b);
  EXPECT_TRUE(b->GetBool());
  (void)text->SetText("xxabcxxx");
  // This text scores 1.5, more than an equal text would, and is still no match. BoolMatch must not
  // be replaced by a threshold on the score.
  EXPECT_EQ(m->CallMethod(nullptr, method_of(m, "BoolMatch"), text, b), b);
  EXPECT_FALSE(b->GetBool());
  EXPECT_EQ(m->CallMethod(nullptr, method_of(m, "ProbableMatch"), text, f), f);
  EXPECT_DOUBLE_EQ(f->GetDouble(), 1.5);
  // Matchers do not tokenize.
  a_classmember* tokenize = find_class("string")->FindMethod("Tokenize", nullptr, 0, nullptr, 0, true);
  ASSERT_NE(tokenize, nullptr);
  // The method is taken from the string class and called on the matcher. Null means that the call
  // was not handled, where a plain string returns its output list.
  EXPECT_EQ(m->CallMethod(nullptr, tokenize, text, make(&list, "string", 1)), nullptr);
}

TEST(Strings, CollationMatchers) {
  ktest::the_kernel();
  a_class* module = register_gccutils_module(nullptr);
  ASSERT_NE(module, nullptr);
  EXPECT_STREQ(module->GetName(), "gccutils");
  EXPECT_EQ(register_gccutils_module(nullptr), module);  // once
  // The keys depend on the collation locale, so it is switched before any pattern is set. A
  // pattern stored under one locale should not be compared under another.
  collation_locale locale("C.UTF-8");
  if (!locale.ok()) GTEST_SKIP() << "the C.UTF-8 locale is not installed: collation keys not checked";

  a_ref exact(A_REF_HERE), nocase(A_REF_HERE);
  auto* s = dynamic_cast<stringmatcher*>(make(&exact, "sm_strcoll"));
  auto* i = dynamic_cast<stringmatcher*>(make(&nocase, "sm_stricoll"));
  ASSERT_NE(s, nullptr);
  ASSERT_NE(i, nullptr);
  struct row {
    const char* pattern;
    const char* text;
    bool exact_match, nocase_match;
  };
  // The rows with ß show the limit of ignoring case: "SS" does not count as the upper case of ß.
  // In "GRüßE" only the r and the e differ in case from the pattern, while ü and ß are the same
  // letters.
  const row rows[] = {
      {"Hello", "Hello", true, true},  {"Hello", "hELLO", false, true}, {"Hello", "Hell", false, false},
      {"Grüße", "GRüSSE", false, false}, {"Grüße", "GRüßE", false, true}, {"", "", true, true},
  };
  for (const row& r : rows) {
    (void)s->SetPattern(r.pattern);
    (void)i->SetPattern(r.pattern);
    EXPECT_EQ(s->Matches(r.text), r.exact_match) << r.pattern << " / " << r.text;
    EXPECT_EQ(i->Matches(r.text), r.nocase_match) << r.pattern << " / " << r.text;
  }
  (void)s->SetPattern("abcd");
  (void)i->SetPattern("abcd");
  EXPECT_DOUBLE_EQ(s->MatchScore("abcd"), 1.0);
  // A difference in case lowers the score of the exact matcher, while for the other one the two
  // texts are equal and score 1.
  EXPECT_LT(s->MatchScore("ABCD"), i->MatchScore("ABCD"));
  EXPECT_DOUBLE_EQ(i->MatchScore("ABCD"), 1.0);

  // The stored pattern is the collation key: sorting by keys gives the locale's order, which for
  // C.UTF-8 is the order of the code points.
  std::vector<std::string> words = {"b", "é", "B", "a", "Z", "ab"};
  std::vector<std::pair<std::string, std::string>> keyed;
  for (const std::string& w : words) {
    (void)s->SetPattern(w.c_str());
    // The next SetPattern overwrites the matcher's text, so the key is copied into the pair
    // together with its word before the loop goes on.
    keyed.emplace_back(s->GetText(), w);
  }
  // Pairs are ordered by their first half, the key, and each word moves along with its key.
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::string> order;
  for (const auto& k : keyed) order.push_back(k.second);
  // Upper case letters come before lower case ones, "a" before the longer "ab", and é last because
  // its code point lies above those of the ASCII letters.
  EXPECT_EQ(order, (std::vector<std::string>{"B", "Z", "a", "ab", "b", "é"}));
}

TEST(Strings, StringText) {
  ktest::the_kernel();
  a_ref ref(A_REF_HERE);
  auto* st = dynamic_cast<stringtext*>(make(&ref, "stringtext"));
  ASSERT_NE(st, nullptr);
  EXPECT_TRUE(st->GetMember("Language")->IsType("language"));
  kstring system, s, t, l;
  // The expected language is read at run time, so the test does not depend on the machine's
  // settings.
  ASSERT_EQ(system_language(&system), K_OK);
  EXPECT_EQ(st->Set("size", "Groesse", ""), K_OK);
  EXPECT_EQ(st->Get(&s, &t, &l), K_OK);
  EXPECT_STREQ(s.GetText(), "size");
  EXPECT_STREQ(t.GetText(), "Groesse");
  // No language was given to Set, so the system's was filled in.
  EXPECT_STREQ(l.GetText(), system.GetText());
  // Each output of Get may be null, even all three at once.
  EXPECT_EQ(st->Get(nullptr, nullptr, nullptr), K_OK);
  (void)st->Set(nullptr, nullptr, "de");
  EXPECT_EQ(st->Get(&s, &t, &l), K_OK);
  // Null for the source clears the earlier "size" instead of keeping it, while the language given
  // in the same call is taken over.
  EXPECT_STREQ(s.GetText(), "");
  EXPECT_STREQ(l.GetText(), "de");

  EXPECT_TRUE(st->HasChanged());
  (void)st->RefreshCache();
  // RefreshCache makes the present state the one that HasChanged compares with. It is called again
  // before the language is changed below, so that each change is seen by itself.
  EXPECT_FALSE(st->HasChanged());
  (void)st->SetMemberString("Text", "Größe");
  EXPECT_TRUE(st->HasChanged());
  (void)st->RefreshCache();
  (void)st->SetMemberString("Language", "fr");
  EXPECT_TRUE(st->HasChanged());
  (void)st->SetSourceTexts("key", "from");
  EXPECT_STREQ(st->GetSourceString(), "key");
  EXPECT_STREQ(st->GetSourceText(), "from");

  // Class texts are handed out as stringtext objects.
  a_class* c = register_class("st_texts", "object", object_factory);
  ASSERT_EQ(c->SetText("Size", "built-in size text"), K_OK);
  // The text was stored under "Size" and is found under "size", so the lookup ignores case.
  object* text = c->GetText("size");
  ASSERT_NE(dynamic_cast<stringtext*>(text), nullptr);
  kstring got;
  (void)text->GetMemberString("Text", &got, nullptr);
  EXPECT_STREQ(got.GetText(), "built-in size text");
}

TEST(Strings, AnimatedTextsAndTruthValues) {
  ktest::the_kernel();
  a_ref text(A_REF_HERE), flag(A_REF_HERE);
  auto* s = dynamic_cast<primitive*>(make(&text, "string"));
  auto* b = dynamic_cast<primitive*>(make(&flag, "bool"));
  ASSERT_NE(s, nullptr);
  ASSERT_NE(b, nullptr);
  // Both values are made animated before any time is set, because the setters below are meant to
  // write keys and not one plain value.
  ASSERT_EQ(s->MakeAnimated(), K_OK);
  ASSERT_EQ(b->MakeAnimated(), K_OK);
  // Setters at a current time write keys; getters at a time read them.
  struct key {
    int64_t time;
    const char* text;
    bool truth;
  };
  const key keys[] = {{0, "dawn", true}, {1000, "", false}, {2000, "dusk", true}};
  for (const key& k : keys) {
    // The current time has to be set before the value, since it decides which key the setter
    // writes. Three passes at three times leave three keys in each object.
    s->SetCurrentTime(k.time);
    b->SetCurrentTime(k.time);
    (void)s->SetText(k.text);
    (void)b->SetBool(k.truth);
  }
  EXPECT_EQ(s->CountKeys(nullptr, nullptr), 3);
  EXPECT_EQ(b->CountKeys(nullptr, nullptr), 3);
  // Reading starts only after all keys are written. A getter that returned the last value set
  // would give "dusk" and true at time 1000 and fail there.
  for (const key& k : keys) {
    s->SetCurrentTime(k.time);
    b->SetCurrentTime(k.time);
    EXPECT_STREQ(s->GetEffectiveText(), k.text) << k.time;
    // The truth of an animated string follows its text at the current time: true for "dawn", false
    // for the empty text at 1000, true again for "dusk".
    EXPECT_EQ(s->GetBool(), *k.text != 0) << k.time;
    EXPECT_EQ(b->GetBool(), k.truth) << k.time;
  }
}
