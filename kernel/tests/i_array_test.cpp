// Tests of array, keyvalues and amix: types, the script methods, key lookup and sample mixing.
#include "kernel/i_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "kernel/a_ref.h"
#include "kernel/i_amix.h"
#include "kernel/i_keyvalues.h"
#include "kernel/kitem.h"
#include "sos/ktext/kresult.h"
#include "kernel/tests/kernel_fixture.h"

namespace {

// Returns void because ASSERT_EQ needs a function it can return from. A failure here ends only
// this function, not the calling test. When several tests run in one process the registration is
// repeated, and it has to give K_OK each time.
void setup() {
  ktest::the_kernel();
  // keyvalue was registered before the test's value classes existed: declare its members now.
  ASSERT_EQ(register_keyvalues_classes(), K_OK);
}

// Makes a member record that carries nothing but a name, which is enough for CallMethod to
// dispatch on. The static list keeps every record, so the returned pointer outlives the call and
// the caller must not delete it.
a_classmember* method_named(const char* name) {
  static kobjlist keep;
  auto* m = new a_classmember();
  m->SetName(name);
  (void)keep.Adopt(m);
  return m;
}

// Runs a script method with a result output and gives the result code.
int32_t call(object* o, const char* name, object* input) {
  // The result starts at -1, so a method that writes no code gives -1 back instead of something
  // that could pass for success. The code is read from the output's text; the object CallMethod
  // returns is ignored.
  a_ref result("result", "r", 0, A_REF_HERE);
  (void)result.member->SetInt(-1);
  o->CallMethod(nullptr, method_named(name), input, result.member);
  return static_cast<int32_t>(std::atoi(result.member->GetText()));
}

}  // namespace

TEST(Array, TypesFollowTheElementClassAndDimensions) {
  setup();
  a_ref a("int", "list", 1, A_REF_HERE);
  a_ref b("int", "grid", 2, A_REF_HERE);
  ASSERT_NE(dynamic_cast<array*>(a.member), nullptr);
  // Each row asks one array about one type name. Spaces around the element name are accepted, but
  // the number of dimensions must match exactly and an unclosed bracket matches nothing.
  struct row {
    object* arr;
    const char* type;
    bool is;
  } rows[] = {
      {a.member, "array", true},  {a.member, "object", true}, {a.member, "int[]", true},
      {a.member, " int []", true}, {a.member, "char[]", true}, {a.member, "int[][]", false},
      {a.member, "int", false},   {a.member, "int[", false},  {a.member, "string[]", false},
      {a.member, "", false},      {b.member, "int[][]", true}, {b.member, "int[]", false},
  };
  for (const row& r : rows) EXPECT_EQ(r.arr->IsType(r.type), r.is) << r.type;
  kstring type;
  ASSERT_EQ(b.member->GetTypeName(&type), K_OK);
  EXPECT_STREQ(type.GetText(), "int[][]");
  // An element has one dimension less than its array, so the elements of an int[][] are int[].
  EXPECT_STREQ(static_cast<array*>(b.member)->GetElementType(), "int[]");
  EXPECT_EQ(static_cast<array*>(a.member)->SetElementClass("no_such_class", 1), K_NOCLASS);
  EXPECT_EQ(static_cast<array*>(a.member)->SetElementClass("int", 0), K_BADARG);
}

// The element type's text is the element class's name; only an array of several dimensions keeps a text
// of its own (a heap block): every gadget and bitmap holds an array, and a project of many clips holds
// hundreds of thousands of them.
TEST(Array, OneDimensionKeepsNoTypeTextOfItsOwn) {
  setup();
  // Looks at element_type from a derived class. IfMade() is tested first, so a text that was not
  // made yet counts as holding no block.
  struct probe : array {
    bool TypeTextHoldsBlock() const { return element_type.IfMade() && element_type.IfMade()->HasBlock(); }
  } arr;
  // The steps run in order on the same array. The first has no class and checks the state before
  // any SetElementClass. With 3 dimensions the element keeps 3 - 1 = 2 bracket pairs, int[][], and
  // needs a block. The string step expects a block only because the step before it made one.
  struct step {
    const char* cls;
    uint8_t dims;
    const char* type;
    bool block;
  } steps[] = {{nullptr, 0, "object", false}, {"int", 1, "int", false}, {"int", 3, "int[][]", true}, {"string", 1, "string", true}};
  for (const step& s : steps) {
    if (s.cls) {
      ASSERT_EQ(arr.SetElementClass(s.cls, s.dims), K_OK) << s.type;
    }
    EXPECT_STREQ(arr.GetElementType(), s.type);
    EXPECT_EQ(arr.TypeTextHoldsBlock(), s.block) << s.type;  // a block once made is kept for reuse
  }
  a_ref made("int", "made", 1, A_REF_HERE);
  auto* list = static_cast<array*>(made.member);
  EXPECT_STREQ(list->GetElementType(), "int");
  EXPECT_TRUE(made.member->IsType("int[]"));
  EXPECT_NE(list->CreateElement("int", 0), nullptr);
  // object is a base of int, not a kind of int, so it cannot be an element here.
  EXPECT_EQ(list->CreateElement("object", 0), nullptr);
}

TEST(Array, ScriptMethodsAddRemoveAndCount) {
  setup();
  a_ref a("int", "list", 1, A_REF_HERE);
  array* arr = static_cast<array*>(a.member);
  a_ref one("int", "one", 0, A_REF_HERE), two("int", "two", 0, A_REF_HERE), text("string", "t", 0, A_REF_HERE);
  EXPECT_EQ(call(arr, "RemoveFirst", nullptr), K_EMPTY);
  EXPECT_EQ(call(arr, "AddLast", text.member), K_NOCLASS);  // a string into an int array
  EXPECT_EQ(call(arr, "AddLast", one.member), K_OK);
  EXPECT_EQ(call(arr, "AddFirst", two.member), K_OK);
  ASSERT_EQ(arr->Elements().GetCount(), 2);
  // AddFirst put two ahead of one, so the order is two, one. Indexes outside 0 to 1 give nullptr.
  EXPECT_EQ(arr->GetElement(0)->member, two.member);
  EXPECT_EQ(arr->GetElement(1)->member, one.member);
  EXPECT_EQ(arr->GetElement(2), nullptr);
  EXPECT_EQ(arr->GetElement(-1), nullptr);
  a_ref size("int", "n", 0, A_REF_HERE);
  arr->CallMethod(nullptr, method_named("GetSize"), nullptr, size.member);
  EXPECT_STREQ(size.member->GetText(), "2");
  EXPECT_EQ(call(arr, "RemoveFirst", nullptr), K_OK);
  EXPECT_EQ(arr->GetElement(0)->member, one.member);
  EXPECT_EQ(one.member->GetRefCount(), 2);  // ours and the element's

  // The plain operations: listing with named references, moves and removal.
  ASSERT_EQ(arr->AddObject(two.member), K_OK);
  // The same refusal has another code here: AddObject gives K_BADARG where the script method
  // AddLast gave K_NOCLASS.
  EXPECT_EQ(arr->AddObject(text.member), K_BADARG);
  klist out, refs;
  void** items = nullptr;
  int32_t count = 0;
  ASSERT_EQ(arr->ListObjects(&out, &items, &count, &refs), K_OK);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(items[1], two.member);
  ASSERT_EQ(refs.GetCount(), 2);
  // Listing references are named "e" plus the index counted from 0, so the second is e1. They
  // belong to the caller, and the loop below deletes them to drop the listing's hold on the
  // objects.
  EXPECT_STREQ(kitem<a_ref>(refs.Items()[1])->GetName(), "e1");
  EXPECT_EQ(two.member->GetRefCount(), 3);  // ours, the element's and the listing's
  while (void* r = refs.RemoveFirst()) delete kitem<a_ref>(r);
  ASSERT_EQ(arr->MoveToFront(two.member), K_OK);
  EXPECT_EQ(arr->GetElement(0)->member, two.member);
  EXPECT_EQ(arr->MoveUp(text.member), K_FAIL);
  EXPECT_EQ(arr->Remove(text.member), K_NOTFOUND);
  EXPECT_EQ(arr->Remove(two.member), K_OK);
  EXPECT_EQ(arr->Remove(one.member), K_OK);
  // The array is empty by now, and that is reported before the missing object: K_EMPTY, where the
  // removal of text from a filled array gave K_NOTFOUND.
  EXPECT_EQ(arr->Remove(one.member), K_EMPTY);
  EXPECT_EQ(arr->ListObjects(&out, &items, &count, nullptr), K_EMPTY);
}

TEST(KeyValues, EntriesAreFoundByKeyAndReadLikeMembers) {
  setup();
  a_ref kv("keyvalues", "props", 0, A_REF_HERE);
  keyvalues* k = dynamic_cast<keyvalues*>(kv.member);
  ASSERT_NE(k, nullptr);
  kstring type;
  ASSERT_EQ(k->GetTypeName(&type), K_OK);
  EXPECT_STREQ(type.GetText(), "keyvalues");
  a_ref first("int", "a", 0, A_REF_HERE), second("int", "b", 0, A_REF_HERE);
  (void)first.member->SetInt(1);
  (void)second.member->SetInt(2);
  EXPECT_EQ(k->SetValue("size", first.member), first.member);
  EXPECT_EQ(k->SetValue("size", second.member), second.member);  // a second entry, not a replacement
  // An empty key is refused and adds no entry, so the count below stays at 2.
  EXPECT_EQ(k->SetValue("", first.member), nullptr);
  EXPECT_EQ(k->Elements().GetCount(), 2);
  // With two entries under one key, lookup gives the one added first.
  EXPECT_EQ(k->GetMember("size"), first.member);
  EXPECT_EQ(k->GetMemberByPath("size"), first.member);

  a_ref key("string", "k", 0, A_REF_HERE);
  (void)key.member->SetText("missing");
  EXPECT_EQ(call(k, "CheckValue", key.member), K_NOTFOUND);
  EXPECT_EQ(call(k, "RemoveValue", key.member), K_NOTFOUND);
  // GetValue on a missing key adds an entry of that name instead of failing, which is why
  // CheckValue finds "missing" afterwards.
  object* made = k->CallMethod(nullptr, method_named("GetValue"), key.member, nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->IsType("keyvalue"));
  EXPECT_STREQ(made->GetMember("Name")->GetText(), "missing");
  EXPECT_EQ(call(k, "CheckValue", key.member), K_OK);
  (void)key.member->SetText("size");
  // Only the first "size" entry goes, so the second, hidden behind it until now, becomes the one
  // that lookup finds.
  EXPECT_EQ(call(k, "RemoveValue", key.member), K_OK);
  EXPECT_EQ(k->GetMember("size"), second.member);

  a_ref held(A_REF_HERE);
  EXPECT_EQ(k->AttachValue("size", &held), second.member);
  a_ref created(A_REF_HERE);
  object* o = k->CreateValue(&created, "fresh", nullptr, 0);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(k->GetMember("fresh"), o);
}

TEST(Amix, AddsSamplesUpToTheShorterCount) {
  setup();
  a_ref m("amix", "mix", 0, A_REF_HERE);
  amix* mix = dynamic_cast<amix*>(m.member);
  ASSERT_NE(mix, nullptr);
  int64_t sums[5] = {10, 10, 10, 10, 10};
  // The extremes show that the sums are kept in 64 bits: 10 + 2147483647 = 2147483657 does not fit
  // in 32.
  const int32_t values[3] = {INT32_MIN, -1, INT32_MAX};
  // Five sums but three values: min(5, 3) = 3 are added, and the last two sums keep their 10.
  ASSERT_EQ(mix->AddSamples(0, nullptr, sums, 5, nullptr, values, 3), K_OK);
  EXPECT_EQ(sums[0], 10 + static_cast<int64_t>(INT32_MIN));
  EXPECT_EQ(sums[1], 9);
  EXPECT_EQ(sums[2], 10 + static_cast<int64_t>(INT32_MAX));
  EXPECT_EQ(sums[3], 10);
  EXPECT_EQ(sums[4], 10);
}
