// Tests of key-frame lists: key lookup and insertion, removal, the four interpolators and their registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "kernel/i_float.h"
#include "kernel/i_timevalues.h"
#include "kernel/i_tweener.h"
#include "kernel/kitem.h"
#include "sos/ktext/kresult.h"
#include "kernel_fixture.h"

namespace {

// One second in the time units of the keys, which makes a unit one microsecond.
constexpr int64_t kSecond = 1000000;

// The value class is set here, before any key is added, because each new key needs it to make its
// value object. If the cast fails the result is null, and the tests stop on that with an ASSERT.
timevalues* make_list(a_ref* ref, const char* value_class) {
  ktest::the_kernel();
  EXPECT_EQ(ref->Construct("timevalues", "timevalues", 0, A_REF_HERE), K_OK);
  timevalues* list = dynamic_cast<timevalues*>(ref->member);
  EXPECT_NE(list, nullptr);
  if (list) {
    EXPECT_EQ(list->SetElementClass(value_class, 0), K_OK);
  }
  return list;
}

// The times come in list order and are not sorted here, so comparing them also checks the order of
// the keys. A key without a time would show as -1.
std::vector<int64_t> times_of(timevalues* list) {
  std::vector<int64_t> out;
  for (int32_t i = 0; i < list->GetKeyCount(); i++) {
    int64_t t = -1;
    EXPECT_TRUE(list->KeyAt(i)->GetTime(&t));
    out.push_back(t);
  }
  return out;
}

// The ASSERT lines leave only this helper. After a failure the calling test goes on with a key
// missing, and its later checks may fail as a result.
void add_key(timevalues* list, int64_t t, double value) {
  timevalue* k = list->GetOrAddKeyAt(t);
  ASSERT_NE(k, nullptr);
  ASSERT_NE(k->GetValueObject(), nullptr);
  (void)k->GetValueObject()->SetFloat(value);
}

// The value of a float list at t through the named interpolator.
double value_at(timevalues* list, const char* tweener_class, int64_t t) {
  // The interpolator stays set on the list after the call, so a later Evaluate on the same list
  // uses it too.
  EXPECT_EQ(list->SetInterpolatorClass(tweener_class), K_OK) << tweener_class;
  a_ref target_ref(A_REF_HERE);
  EXPECT_EQ(target_ref.Construct("float", "target", 0, A_REF_HERE), K_OK);
  num* target = dynamic_cast<num*>(target_ref.member);
  (void)target->SetFloat(-999);
  // The target was set to -999, which none of the tests expects, so an Evaluate that writes
  // nothing cannot pass unnoticed.
  EXPECT_EQ(list->Evaluate(t, target), target);
  return target->GetDouble();
}

}  // namespace

// Every lookup answer, for lists of 0 to 20 keys inserted in shuffled order, against a plain scan.
TEST(TimeValues, LookupAgreesWithAScanForEveryListSize) {
  // The fixed seed gives the same insertion orders in every run with the same library, so a
  // failure can be repeated.
  std::mt19937 rng(7);
  for (int n = 0; n <= 20; n++) {
    a_ref ref(A_REF_HERE);
    timevalues* list = make_list(&ref, "float");
    ASSERT_NE(list, nullptr);
    std::vector<int64_t> times;
    // The keys lie at 10, 20 and so on up to 10 * n, which leaves room for queries between them.
    for (int i = 0; i < n; i++) times.push_back(10 * (i + 1));
    std::vector<int64_t> shuffled = times;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    for (int64_t t : shuffled) add_key(list, t, static_cast<double>(t));
    ASSERT_EQ(times_of(list), times) << "n=" << n;

    // Forward, then backward: each search starts from the answer before it.
    std::vector<int64_t> queries;
    // Steps of 5 hit each key and each gap, and go past both ends. For n = 2 the queries run from
    // -5 to 35 around the keys 10 and 20.
    for (int64_t q = -5; q <= 10 * n + 15; q += 5) queries.push_back(q);
    for (int64_t q = 10 * n + 15; q >= -5; q -= 5) queries.push_back(q);
    for (int64_t q : queries) {
      SCOPED_TRACE("n=" + std::to_string(n) + " t=" + std::to_string(q));
      int at = -1, before = -1, after = -1;
      // The times ascend, so before ends at the last smaller key, while after stops at the first
      // larger one. With keys 10 and 20, a query of 15 gives before 0, at -1 and after 1.
      for (int i = 0; i < n; i++) {
        if (times[i] == q) at = i;
        if (times[i] < q) before = i;
        if (times[i] > q && after < 0) after = i;
      }
      const int expected[3] = {before, at, after};
      // Direction -1 asks for the key before the time, 0 for the one exactly at it and 1 for the
      // one after, hence the index dir + 1 into expected.
      for (int dir = -1; dir <= 1; dir++) {
        int32_t index = -1;
        timevalue* k = list->FindKey(q, dir, &index);
        // The index counts only when a key was found. Without a key the result is taken as -1,
        // whatever FindKey left in index.
        EXPECT_EQ(k ? index : -1, expected[dir + 1]) << "direction " << dir;
        if (k) {
          EXPECT_EQ(k, list->KeyAt(index));
        }
      }
    }
  }
}

TEST(TimeValues, AddingAndRemovingKeys) {
  a_ref ref(A_REF_HERE);
  timevalues* list = make_list(&ref, "float");
  ASSERT_NE(list, nullptr);
  // The times are given out of order, and the list has to sort them as they are inserted.
  for (int64_t t : {2 * kSecond, 1 * kSecond, kSecond / 2, 3 * kSecond / 2}) add_key(list, t, 1);
  EXPECT_EQ(times_of(list), (std::vector<int64_t>{kSecond / 2, kSecond, 3 * kSecond / 2, 2 * kSecond}));

  // An existing time gives its key back and adds nothing.
  timevalue* existing = list->FindKeyAt(kSecond, nullptr);
  EXPECT_EQ(list->GetOrAddKeyAt(kSecond), existing);
  EXPECT_EQ(list->GetKeyCount(), 4);
  // The key before a time that has a key is the previous one.
  EXPECT_EQ(list->FindKeyBefore(kSecond, nullptr), list->KeyAt(0));

  // [1 s, 2 s) takes 1 s and 1.5 s, keeps 2 s.
  const int64_t from = kSecond, to = 2 * kSecond;
  list->RemoveKeysInRange(&from, &to);
  EXPECT_EQ(times_of(list), (std::vector<int64_t>{kSecond / 2, 2 * kSecond}));
  // The key at 1 s already went with the range above, so removing it by its time reports
  // K_NOTFOUND.
  EXPECT_EQ(list->RemoveKeyAt(kSecond), K_NOTFOUND);
  EXPECT_EQ(list->RemoveKeyAt(2 * kSecond), K_OK);
  EXPECT_EQ(times_of(list), (std::vector<int64_t>{kSecond / 2}));
  list->RemoveKeysInRange(nullptr, &to);  // a missing bound: every key
  EXPECT_EQ(list->GetKeyCount(), 0);

  // Without a value class no key can be made.
  a_ref bare_ref(A_REF_HERE);
  ASSERT_EQ(bare_ref.Construct("timevalues", "timevalues", 0, A_REF_HERE), K_OK);
  timevalues* bare = dynamic_cast<timevalues*>(bare_ref.member);
  // A list that was given no value class reports "object".
  EXPECT_STREQ(bare->GetValueClass(), "object");
  EXPECT_EQ(bare->SetElementClass("timevalue", 1), K_OK);  // a value class is set: nothing changes
  EXPECT_STREQ(bare->GetValueClass(), "object");
  // An unknown class name is refused at once. An abstract class is accepted here and fails only
  // when a key needs a value of it.
  EXPECT_EQ(bare->SetElementClass("no_such_class", 0), K_FAIL);
  EXPECT_EQ(bare->SetElementClass("primitive", 0), K_OK);
  EXPECT_EQ(bare->GetOrAddKeyAt(0), nullptr);  // primitive is abstract: the key is taken back
  // The count shows that the failed call left no key without a value behind in the list.
  EXPECT_EQ(bare->GetKeyCount(), 0);
}

// Keys (0 s, 0) and (2 s, 10) read through each interpolator; before the first key and after the last
// every interpolator holds that key's value.
TEST(TimeValues, InterpolatorsBetweenAndBeyondTwoKeys) {
  a_ref ref(A_REF_HERE);
  timevalues* list = make_list(&ref, "float");
  ASSERT_NE(list, nullptr);
  add_key(list, 0, 0);
  add_key(list, 2 * kSecond, 10);
  struct row {
    const char* tweener;
    int64_t t;
    double value;
  };
  // Halfway, at 1 s, tweenolin gives 5, and at a quarter of the way 10 * 0.25 = 2.5. The plain
  // tweener stays at 0 until the next key is reached. tweensquare is slower near both ends, with
  // 1, 5 and 9 at the quarter points, and tweenweird1 gives the same 1 and 5 while there are no
  // further keys.
  const row rows[] = {
      {"tweener", kSecond / 2, 0},      {"tweener", kSecond, 0},       {"tweener", 2 * kSecond, 10},
      {"tweenolin", kSecond / 2, 2.5},  {"tweenolin", kSecond, 5},     {"tweenolin", 3 * kSecond / 2, 7.5},
      {"tweensquare", kSecond / 2, 1},  {"tweensquare", kSecond, 5},   {"tweensquare", 3 * kSecond / 2, 9},
      {"tweenweird1", kSecond / 2, 1},  {"tweenweird1", kSecond, 5},
  };
  for (const row& r : rows)
    EXPECT_DOUBLE_EQ(value_at(list, r.tweener, r.t), r.value) << r.tweener << " at " << r.t;
  // One second before the first key gives 0 and one second after the last gives 10, so no
  // interpolator carries its curve on beyond the keys.
  for (const char* tw : {"tweener", "tweenolin", "tweensquare", "tweenweird1"}) {
    EXPECT_DOUBLE_EQ(value_at(list, tw, -kSecond), 0) << tw;
    EXPECT_DOUBLE_EQ(value_at(list, tw, 0), 0) << tw;
    EXPECT_DOUBLE_EQ(value_at(list, tw, 3 * kSecond), 10) << tw;
  }
}

TEST(TimeValues, CurveThroughNeighbouringSlopes) {
  a_ref ref(A_REF_HERE);
  timevalues* list = make_list(&ref, "float");
  ASSERT_NE(list, nullptr);
  // The values 0, 10, 10, 0 are mirrored around 1.5 s, so the first and the last stretch must give
  // the same result. A straight line would give 5 in the middle of each, where the curve gives
  // 3.75.
  add_key(list, 0, 0);
  add_key(list, kSecond, 10);
  add_key(list, 2 * kSecond, 10);
  add_key(list, 3 * kSecond, 0);
  // Between equal values the first holds; outside the flat part the tangents through the neighbours
  // give 3.75 at both quarter points.
  EXPECT_DOUBLE_EQ(value_at(list, "tweenweird1", 3 * kSecond / 2), 10);
  EXPECT_DOUBLE_EQ(value_at(list, "tweenweird1", kSecond / 2), 3.75);
  EXPECT_DOUBLE_EQ(value_at(list, "tweenweird1", 5 * kSecond / 2), 3.75);
}

TEST(TimeValues, TextValuesStepAndAreLeftAloneByCurves) {
  a_ref ref(A_REF_HERE);
  timevalues* list = make_list(&ref, "string");
  ASSERT_NE(list, nullptr);
  (void)list->GetOrAddKeyAt(0)->GetValueObject()->SetText("first");
  (void)list->GetOrAddKeyAt(kSecond)->GetValueObject()->SetText("second");
  a_ref target_ref(A_REF_HERE);
  ASSERT_EQ(target_ref.Construct("string", "target", 0, A_REF_HERE), K_OK);
  object* target = target_ref.member;

  // The time lies just past the last key, and a list with no interpolator chosen holds that key's
  // text.
  EXPECT_EQ(list->Evaluate(kSecond + 5, target), target);
  EXPECT_STREQ(target->GetText(), "second");
  ASSERT_EQ(list->SetInterpolatorClass("tweenolin"), K_OK);
  (void)target->SetText("mine");
  // Texts cannot be blended, so the target keeps its own "mine" and is still returned as if it had
  // been evaluated.
  EXPECT_EQ(list->Evaluate(kSecond / 2, target), target);
  EXPECT_STREQ(target->GetText(), "mine");
  // Without a target there is nothing to write to, and the result is null even at the time of a
  // key.
  EXPECT_EQ(list->Evaluate(0, nullptr), nullptr);

  // Only interpolators can become the list's interpolator.
  EXPECT_EQ(list->SetInterpolatorClass("float"), K_FAIL);
  EXPECT_EQ(list->SetInterpolatorClass("no_such_class"), K_FAIL);
  // The two refused names leave the interpolator chosen earlier in place.
  EXPECT_STREQ(list->GetInterpolator()->GetClass()->GetName(), "tweenolin");
}

TEST(TimeValues, RegistryOffersEveryInterpolatorToNumbersOnly) {
  ktest::the_kernel();
  // The names are copied into plain strings because the list that holds them ends with the call.
  // The result code goes out through the pointer, so one call can be checked for both.
  auto names = [](const char* value_class, int32_t* result) {
    kobjlist out;
    void** items = nullptr;
    int32_t count = 0;
    *result = list_interpolators_for_class(&out, value_class, &items, &count);
    std::vector<std::string> v;
    for (kstring* name : kitems<kstring>(out)) v.push_back(name->GetText());
    return v;
  };
  int32_t r = -1;
  // The order of the names is part of the check: the plain tweener comes first.
  EXPECT_EQ(names("float", &r), (std::vector<std::string>{"tweener", "tweenolin", "tweensquare", "tweenweird1"}));
  EXPECT_EQ(r, K_OK);
  // A string is offered the stepping interpolator alone, in line with the curves leaving texts
  // untouched.
  EXPECT_EQ(names("string", &r), (std::vector<std::string>{"tweener"}));
  EXPECT_EQ(r, K_OK);
  // An empty name and an unknown class are both answered with K_BADARG, and only that code is
  // checked here.
  names("", &r);
  EXPECT_EQ(r, K_BADARG);
  names("no_such_class", &r);
  EXPECT_EQ(r, K_BADARG);

  a_class* tw = find_class("tweener");
  ASSERT_NE(tw, nullptr);
  EXPECT_TRUE(tw->DerivesFrom("long"));
  // The method is looked up by its name and two type names, so changing either type in its
  // declaration would make this fail.
  EXPECT_NE(tw->FindMethodByTypes("Tween", "result", "timevalues", true), nullptr);
  // Besides the interpolators there is a class for naming one, and its default text is the plain
  // tweener.
  a_class* name_class = find_class("classname_tweener");
  ASSERT_NE(name_class, nullptr);
  EXPECT_STREQ(name_class->default_text.GetText(), "tweener");
  for (const char* sub : {"tweenolin", "tweensquare", "tweenweird1"}) EXPECT_TRUE(find_class(sub)->DerivesFrom("tweener"));
  EXPECT_TRUE(find_class("timevalues")->DerivesFrom("array"));
  EXPECT_EQ(timevalues_record(), find_class("timevalues"));
}
