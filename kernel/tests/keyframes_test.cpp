// Tests of animated values: getters and setters at the current time, key edits, previews, and saving
// and loading key lists.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kernel/i_float.h"
#include "kernel/i_floatmmd.h"
#include "kernel/i_long.h"
#include "kernel/i_timevalues.h"
#include "kernel/i_tweener.h"
#include "kernel/kchunk.h"
#include "sos/ktext/kresult.h"
#include "kernel_fixture.h"
#include "sos/vekpix/pixelimage.h"

namespace {

constexpr int64_t kSecond = 1000000;

template <class T = i_float>
T* make(a_ref* ref, const char* cls) {
  ktest::the_kernel();
  EXPECT_EQ(ref->Construct(cls, "v", 0, A_REF_HERE), K_OK) << cls;
  return dynamic_cast<T*>(ref->member);
}

std::vector<std::pair<int64_t, double>> keys_of(primitive* p) {
  std::vector<std::pair<int64_t, double>> out;
  timevalues* list = p->GetKeyList();
  for (int32_t i = 0; list && i < list->GetKeyCount(); i++) {
    timevalue* k = list->KeyAt(i);
    int64_t t = 0;
    EXPECT_TRUE(k->GetTime(&t));
    out.emplace_back(t, dynamic_cast<num*>(k->GetValueObject())->GetDouble());
  }
  return out;
}

using keylist = std::vector<std::pair<int64_t, double>>;

// The keys' times exactly, their values to within rounding.
void expect_keys(primitive* p, const keylist& expected) {
  const keylist got = keys_of(p);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); i++) {
    EXPECT_EQ(got[i].first, expected[i].first) << i;
    EXPECT_NEAR(got[i].second, expected[i].second, 1e-12) << i;
  }
}

std::string save(object* o) {
  kstring bytes;
  klist saved;
  EXPECT_EQ(o->SaveToChunk(&bytes, &saved, "v"), K_OK);
  return std::string(bytes.GetText(), static_cast<size_t>(bytes.GetLength()));
}

// An interpolator of a class the numeric evaluation does not know: twice the straight line.
class doubled_line : public tweenolin {
 public:
  object* Tween(timevalues* keys, int64_t t, object* target) override {
    tweenolin::Tween(keys, t, target);
    if (num* n = dynamic_cast<num*>(target)) (void)n->SetFloat(2 * n->GetDouble());
    return target;
  }
};
object* doubled_line_factory() { return new doubled_line(); }

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

kresult load(object* o, const std::string& bytes) {
  kstring data;
  int32_t written = 0;
  (void)data.Write(bytes.data(), static_cast<int32_t>(bytes.size()), &written);
  (void)data.Rewind();
  kchunk root;
  kresult r = root.Parse(&data);
  return r != K_OK ? r : o->LoadFromChunk(&root);
}

}  // namespace

TEST(KeyFrames, GettersAndSettersMeetTheKeysOnlyAtACurrentTime) {
  a_ref ref(A_REF_HERE);
  i_float* f = make(&ref, "float");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->SetKeyframe(0, 1), K_OK);
  ASSERT_EQ(f->SetKeyframe(2 * kSecond, 3), K_OK);
  ASSERT_EQ(f->GetKeyList()->SetInterpolatorClass("tweenolin"), K_OK);

  // No current time: the stored value, and setting adds no key.
  EXPECT_EQ(f->GetCurrentTime(), -1);
  (void)f->SetDouble(7);
  EXPECT_DOUBLE_EQ(f->GetDouble(), 7);
  EXPECT_EQ(f->CountKeys(nullptr, nullptr), 2);
  EXPECT_DOUBLE_EQ(f->GetValueAt(kSecond), 2);

  // At a current time the getter reads the keys, and a setter writes a key there.
  f->SetCurrentTime(kSecond);
  EXPECT_DOUBLE_EQ(f->GetDouble(), 2);
  EXPECT_EQ(f->CountKeys(nullptr, nullptr), 2);
  (void)f->SetDouble(10);
  EXPECT_TRUE(f->HasKeyAt(kSecond));
  EXPECT_EQ(keys_of(f), (keylist{{0, 1}, {kSecond, 10}, {2 * kSecond, 3}}));
  f->SetCurrentTime(kSecond / 2);
  EXPECT_DOUBLE_EQ(f->GetDouble(), 5.5);
  EXPECT_STREQ(f->GetEffectiveText(), "5.5");

  EXPECT_EQ(f->RemoveKeyAt(kSecond), K_OK);
  EXPECT_EQ(f->RemoveKeyAt(kSecond), K_NOTFOUND);
  EXPECT_EQ(f->CountKeys(nullptr, nullptr), 2);
}

// Integer classes take the interpolated value as text; reading it must not write a key.
TEST(KeyFrames, IntegerGettersReadTheInterpolatedText) {
  for (const char* cls : {"char", "int", "long"}) {
    SCOPED_TRACE(cls);
    a_ref ref(A_REF_HERE);
    num* n = make<num>(&ref, cls);
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(n->MakeAnimated(), K_OK);
    EXPECT_EQ(n->GetCurrentTime(), 0);
    (void)n->SetInt(0);
    n->SetCurrentTime(2 * kSecond);
    (void)n->SetInt(5);
    ASSERT_EQ(n->GetKeyList()->SetInterpolatorClass("tweenolin"), K_OK);
    n->SetCurrentTime(kSecond);
    EXPECT_EQ(n->GetInt(), 2);  // 2.5 read as its class reads text
    EXPECT_EQ(n->GetInt64(), 2);
    EXPECT_EQ(n->CountKeys(nullptr, nullptr), 2);
    EXPECT_FALSE(n->HasKeyAt(kSecond));
  }
}

// The stored number of an animated value, whatever its current time: no key is evaluated into it and
// nothing changes (what a thread reading beside a render needs).
TEST(KeyFrames, TheStoredNumberIsReadWithoutTheKeysAndWritesNothing) {
  for (const char* cls : {"char", "int", "long", "float"}) {
    SCOPED_TRACE(cls);
    a_ref ref(A_REF_HERE);
    num* n = make<num>(&ref, cls);
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(n->MakeAnimated(), K_OK);
    (void)n->SetInt(0);
    n->SetCurrentTime(2 * kSecond);
    (void)n->SetInt(100);
    ASSERT_EQ(n->GetKeyList()->SetInterpolatorClass("tweenolin"), K_OK);
    n->SetCurrentTime(-1);
    (void)n->SetInt(-7);
    n->SetCurrentTime(kSecond);
    const std::string text = n->GetText();
    EXPECT_EQ(n->GetStoredInt64(), -7);
    EXPECT_EQ(n->GetCurrentTime(), kSecond);
    EXPECT_EQ(n->GetText(), text);
    EXPECT_EQ(n->CountKeys(nullptr, nullptr), 2);
    EXPECT_EQ(n->GetInt64(), 50);  // the keys at the current time
  }
}

TEST(KeyFrames, MakeAnimatedThenSetCreatesAKeyAtZero) {
  a_ref ref(A_REF_HERE);
  i_float* f = make(&ref, "float");
  (void)f->SetDouble(3.5);
  ASSERT_EQ(f->MakeAnimated(), K_OK);
  (void)f->SetDouble(4);
  ASSERT_TRUE(f->HasKeyAt(0));
  EXPECT_STREQ(f->GetKeyList()->KeyAt(0)->GetValueObject()->GetText(), "4");
  for (int64_t t : {int64_t{-5}, int64_t{0}, 3 * kSecond}) EXPECT_DOUBLE_EQ(f->GetValueAt(t), 4);
}

TEST(KeyFrames, AnimatedValueWithoutKeysGivesTheClassDefault) {
  ktest::the_kernel();
  if (!find_class("kf_opacity")) {
    ASSERT_NE(register_ranged_float_class("kf_opacity", 0, 1, 0.75, nullptr), nullptr);
  }
  for (auto [cls, dflt] : {std::pair<const char*, double>{"float", 0}, {"kf_opacity", 0.75}}) {
    a_ref ref(A_REF_HERE);
    i_float* f = make(&ref, cls);
    (void)f->SetDouble(0.5);
    ASSERT_EQ(f->MakeAnimated(), K_OK);
    EXPECT_DOUBLE_EQ(f->GetValueAt(kSecond), dflt) << cls;
  }
}

TEST(KeyFrames, CountingAndEditingKeysInARange) {
  a_ref ref(A_REF_HERE);
  i_float* f = make(&ref, "float");
  for (int64_t t : {0, 10, 15, 20}) ASSERT_EQ(f->SetKeyframe(t, static_cast<double>(t)), K_OK);
  const int64_t from = 10, to = 20;
  EXPECT_EQ(f->CountKeys(nullptr, nullptr), 4);
  EXPECT_EQ(f->CountKeys(&from, &to), 2);  // 10 in, 20 out

  f->AddToKeyValues(1, &from, &to);
  f->ScaleKeyValues(2, &from, &to);
  EXPECT_EQ(keys_of(f), (keylist{{0, 0}, {10, 22}, {15, 32}, {20, 20}}));
  double lo = 0, hi = 0;
  ASSERT_EQ(f->GetKeyValueRange(&lo, &hi, nullptr, nullptr), K_OK);
  EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(0.0, 32.0));
  f->SetKeyValues(-1, nullptr, nullptr);
  EXPECT_EQ(keys_of(f), (keylist{{0, -1}, {10, -1}, {15, -1}, {20, -1}}));

  f->ShiftKeys(-10);
  EXPECT_EQ(keys_of(f), (keylist{{-10, -1}, {0, -1}, {5, -1}, {10, -1}}));

  // Only floats take key values as numbers.
  a_ref int_ref(A_REF_HERE);
  num* n = make<num>(&int_ref, "int");
  ASSERT_EQ(n->MakeAnimated(), K_OK);
  (void)n->SetInt(6);
  n->SetKeyValues(1, nullptr, nullptr);
  EXPECT_EQ(keys_of(n), (keylist{{0, 6}}));
  EXPECT_EQ(n->GetKeyValueRange(&lo, &hi, nullptr, nullptr), K_FAIL);
  EXPECT_EQ(n->FitKeyValues(0, 1, nullptr, nullptr), K_FAIL);
}

TEST(KeyFrames, FittingAndCopyingKeyValues) {
  a_ref ref(A_REF_HERE);
  i_float* f = make(&ref, "float");
  for (auto [t, v] : keylist{{0, 2}, {10, 4}, {20, 6}}) ASSERT_EQ(f->SetKeyframe(t, v), K_OK);
  ASSERT_EQ(f->FitKeyValues(0, 1, nullptr, nullptr), K_OK);
  expect_keys(f, {{0, 0}, {10, 0.5}, {20, 1}});
  EXPECT_EQ(f->FitKeyValues(0.5, 0.5, nullptr, nullptr), K_FAIL);
  // Targets are clamped into the class's range, 0 to 1 here.
  a_ref unit_ref(A_REF_HERE);
  i_float* unit = make(&unit_ref, "float021");
  for (auto [t, v] : keylist{{0, 0.25}, {10, 0.5}}) ASSERT_EQ(unit->SetKeyframe(t, v), K_OK);
  ASSERT_EQ(unit->FitKeyValues(-5, 5, nullptr, nullptr), K_OK);
  expect_keys(unit, {{0, 0}, {10, 1}});

  a_ref flat_ref(A_REF_HERE);
  i_float* flat = make(&flat_ref, "float");
  for (int64_t t : {0, 10, 20}) ASSERT_EQ(flat->SetKeyframe(t, 3), K_OK);
  EXPECT_EQ(flat->FitKeyValues(0, 1, nullptr, nullptr), K_FAIL);
  EXPECT_EQ(keys_of(flat), (keylist{{0, 3}, {10, 3}, {20, 3}}));

  // Copy the keys in [5, 25) of f over flat's keys in that range.
  const int64_t from = 5, to = 25;
  ASSERT_EQ(flat->CopyKeysFrom(f, &from, &to), K_OK);
  expect_keys(flat, {{0, 3}, {10, 0.5}, {20, 1}});
  a_ref plain_ref(A_REF_HERE);
  i_float* plain = make(&plain_ref, "float");
  EXPECT_EQ(plain->CopyKeysFrom(f, nullptr, nullptr), K_FAIL);  // not animated
}

TEST(KeyFrames, PreviewsMarkKeysOnTheTimeBar) {
  a_ref ref(A_REF_HERE);
  i_float* f = make(&ref, "float");
  ASSERT_EQ(f->SetKeyframe(100, 1), K_OK);
  ASSERT_EQ(f->SetKeyframe(50, 1), K_OK);
  pixelimage image;
  ASSERT_EQ(image.Allocate(16, 8), VX_OK);
  const argb clear = 0, mark = 0xffff0000;
  image.Fill(&clear);
  EXPECT_EQ(f->primitive::DrawTimePreview(&image, 0, 100, 0, mark), K_OK);
  for (int x = 0; x < 16; x++)
    for (int y = 0; y < 8; y++)
      EXPECT_EQ(image.Row(y)[x] != clear, x == 15 || x == 8) << x << "," << y;
  image.Fill(&clear);
  EXPECT_EQ(f->primitive::DrawTimePreview(&image, 100, 100, 0, mark), K_BADARG);
  for (int y = 0; y < 8; y++) EXPECT_EQ(image.Row(y)[15], clear) << y;

  // The value curve of a ranged float puts a square on each key.
  if (!find_class("kf_unit")) {
    ASSERT_NE(register_ranged_float_class("kf_unit", 0, 1, 0, nullptr), nullptr);
  }
  a_ref unit_ref(A_REF_HERE);
  floatmmd* u = make<floatmmd>(&unit_ref, "kf_unit");
  ASSERT_NE(u, nullptr);
  ASSERT_EQ(u->SetKeyframe(0, 1), K_OK);
  ASSERT_EQ(u->SetKeyframe(1000, 1), K_OK);
  image.Fill(&clear);
  ASSERT_EQ(u->DrawTimePreview(&image, 0, 1000, 0, mark), K_OK);
  // The curve runs along the top row; the squares reach one row below it at both ends.
  EXPECT_NE(image.Row(1)[0], clear);
  EXPECT_NE(image.Row(1)[15], clear);
  EXPECT_EQ(image.Row(1)[8], clear);
}

TEST(KeyFrames, KeyListsSurviveSavingAndLoading) {
  a_ref ref(A_REF_HERE);
  i_float* f = make(&ref, "float");
  (void)f->SetDouble(9);
  for (auto [t, v] : keylist{{0, 1}, {kSecond, 2}, {2 * kSecond, 4}}) ASSERT_EQ(f->SetKeyframe(t, v), K_OK);
  const std::string saved = save(f);
  EXPECT_NE(saved.find("timevalues"), std::string::npos);

  a_ref back_ref(A_REF_HERE);
  i_float* back = make(&back_ref, "float");
  ASSERT_EQ(load(back, saved), K_OK);
  EXPECT_EQ(keys_of(back), keys_of(f));
  EXPECT_EQ(back->GetCurrentTime(), 0);
  EXPECT_DOUBLE_EQ(back->GetValueAt(3 * kSecond / 2), 2);

  // Saving clears the modified marks; an edit of a key value alone is a change of the value.
  EXPECT_FALSE(f->HasPendingChanges());
  f->ScaleKeyValues(1, nullptr, nullptr);
  EXPECT_TRUE(f->HasPendingChanges());
  EXPECT_FALSE(f->HasPendingChanges());

  // Keys stored out of time order come back in order; a key whose value is of another class is dropped.
  timevalues* list = f->GetKeyList();
  std::swap(list->Elements().Items()[0], list->Elements().Items()[2]);
  ASSERT_EQ(list->KeyAt(1)->FindMember("Object")->Construct("int", "Object", 0, A_REF_HERE), K_OK);
  ASSERT_EQ(load(back, save(f)), K_OK);
  EXPECT_EQ(keys_of(back), (keylist{{0, 1}, {2 * kSecond, 4}}));
  EXPECT_DOUBLE_EQ(back->GetValueAt(kSecond), 1);

  // An animated value without keys saves no list, and loading that leaves the value not animated.
  f->RemoveKeys(nullptr, nullptr);
  const std::string bare = save(f);
  EXPECT_EQ(bare.find("timevalues"), std::string::npos);
  ASSERT_EQ(load(back, bare), K_OK);
  EXPECT_FALSE(back->IsAnimated());
  EXPECT_DOUBLE_EQ(back->GetDouble(), 9);
}

// The per-sample evaluation answers bit for bit what GetValueAt answers, for every interpolator and
// at keys, between them and beyond them, and leaves the value's double, text and modified flag alone.
TEST(KeyFrames, PeekingAtAValueAgreesWithGetValueAtAndWritesNothing) {
  ktest::the_kernel();
  if (!find_class("kf_peek")) {
    ASSERT_NE(register_ranged_float_class("kf_peek", -5, 5, 0.25, nullptr), nullptr);
  }
  if (!find_class("kf_doubled_line")) {
    ASSERT_NE(register_class("kf_doubled_line", "tweenolin", doubled_line_factory), nullptr);
  }
  const int64_t times[] = {-kSecond, 0, 1, kSecond / 3, kSecond, 1234567, 2 * kSecond, 2 * kSecond + 1,
                           4 * kSecond - 7, 4 * kSecond, 9 * kSecond};
  for (const char* cls : {"float", "kf_peek", "float021"}) {
    for (const char* tw : {"tweener", "tweenolin", "tweensquare", "tweenweird1", "kf_doubled_line"}) {
      a_ref ref(A_REF_HERE);
      i_float* f = make(&ref, cls);
      ASSERT_NE(f, nullptr);
      // Uneven values, two equal neighbours (the weird curve holds there) and a fraction that rounds.
      for (auto [t, v] : {std::pair<int64_t, double>{0, 0.1}, {kSecond, 0.7}, {2 * kSecond, 0.7}, {4 * kSecond, -0.3}})
        ASSERT_EQ(f->SetKeyframe(t, v), K_OK);
      ASSERT_EQ(f->GetKeyList()->SetInterpolatorClass(tw), K_OK);
      // An interpolator of another class is only known through its writing Tween.
      const bool known = std::strcmp(tw, "kf_doubled_line") != 0;
      for (int64_t t : times) {
        (void)f->kstring::SetText("untouched");  // the text alone, not a number
        f->SetFlag(OBJ_MODIFIED, false);
        const double peeked = f->PeekValueAt(t);
        if (known) {
          EXPECT_STREQ(f->GetText(), "untouched") << cls << " " << tw << " at " << t;
          EXPECT_FALSE(f->TestFlag(OBJ_MODIFIED)) << cls << " " << tw << " at " << t;
        }
        const double got = f->GetValueAt(t);
        EXPECT_TRUE(same_bits(peeked, got)) << cls << " " << tw << " at " << t << ": " << peeked << " vs " << got;
      }
    }
  }
  // Not animated: the stored value; animated without keys: the class default.
  a_ref ref(A_REF_HERE);
  i_float* f = make(&ref, "kf_peek");
  (void)f->SetDouble(1.5);
  EXPECT_EQ(f->PeekValueAt(kSecond), 1.5);
  ASSERT_EQ(f->MakeAnimated(), K_OK);
  EXPECT_EQ(f->PeekValueAt(kSecond), 0.25);
  EXPECT_EQ(f->GetValueAt(kSecond), 0.25);
}

namespace {

// Lookups between edits: a key added, moved (its Time set directly), shifted or removed after a
// lookup is seen by the next one, and the value's text follows every answer.
TEST(KeyFrames, LookupsSeeKeysAddedMovedAndRemovedSinceTheLast) {
  a_ref ref(A_REF_HERE);
  i_float* v = make(&ref, "float");
  for (int i = 0; i < 10; i++) ASSERT_EQ(v->SetKeyframe(i * kSecond, i * 10.0), K_OK);
  timevalues* list = v->GetKeyList();
  ASSERT_EQ(list->SetInterpolatorClass("tweenolin"), K_OK);
  auto value_at = [&](int64_t t) {
    v->primitive::GetValueAt(t);
    return std::string(v->GetText());
  };
  EXPECT_EQ(value_at(kSecond / 2), "5");
  EXPECT_EQ(value_at(4 * kSecond + kSecond / 4), "42.5");

  ASSERT_EQ(v->SetKeyframe(4 * kSecond + kSecond / 2, 100.0), K_OK);  // added between two lookups
  EXPECT_EQ(value_at(4 * kSecond + kSecond / 4), "70");
  EXPECT_EQ(value_at(4 * kSecond + 3 * kSecond / 4), "75");

  // Moved without any key operation: the Time member set directly, the order kept.
  timevalue* moved = list->KeyAt(list->GetKeyCount() - 1);  // 9 s, 90
  ASSERT_EQ(moved->GetTimeObject()->SetLong(12 * kSecond), K_OK);
  EXPECT_EQ(value_at(10 * kSecond), "85");
  EXPECT_EQ(value_at(12 * kSecond), "90");

  v->ShiftKeys(kSecond);
  EXPECT_EQ(value_at(kSecond), "0");
  EXPECT_EQ(value_at(kSecond + kSecond / 2), "5");

  EXPECT_EQ(value_at(5 * kSecond + kSecond / 4), "70");
  ASSERT_EQ(v->RemoveKeyAt(5 * kSecond + kSecond / 2), K_OK);  // the key of 100
  EXPECT_EQ(value_at(5 * kSecond + kSecond / 4), "42.5");
  v->RemoveKeys(nullptr, nullptr);
  EXPECT_EQ(list->GetKeyCount(), 0);
}

}  // namespace

namespace {

// The same time asked again is first tried on the last answer: a key moved under that answer (its Time
// set directly, the order kept) or a key added or removed beside it is seen, at the same time and at
// times beside it, by every interpolator and by the step of the base class.
TEST(KeyFrames, RepeatedLookupsSeeKeysMovedUnderTheLastAnswer) {
  for (const char* tweener : {"tweener", "tweenolin", "tweensquare", "tweenweird1"}) {
    SCOPED_TRACE(tweener);
    a_ref ref(A_REF_HERE);
    i_float* v = make(&ref, "float");
    for (int i = 0; i < 6; i++) ASSERT_EQ(v->SetKeyframe(i * kSecond, i * 10.0), K_OK);
    timevalues* list = v->GetKeyList();
    ASSERT_EQ(list->SetInterpolatorClass(tweener), K_OK);
    // Each answer beside the one a list made afresh from the keys as they are now gives.
    auto expect_fresh = [&](int64_t t) {
      a_ref fresh_ref(A_REF_HERE);
      i_float* fresh = make(&fresh_ref, "float");
      for (const auto& [kt, kv] : keys_of(v)) ASSERT_EQ(fresh->SetKeyframe(kt, kv), K_OK);
      ASSERT_EQ(fresh->GetKeyList()->SetInterpolatorClass(tweener), K_OK);
      EXPECT_TRUE(same_bits(v->GetValueAt(t), fresh->GetValueAt(t))) << "t=" << t;
      timevalue *b = nullptr, *at = nullptr, *a = nullptr;
      list->FindNeighbours(t, &b, &at, &a);
      timevalues::neighbours found;
      list->FindNeighbours(t, &found);
      EXPECT_EQ(found.before, b);
      EXPECT_EQ(found.at, at);
      EXPECT_EQ(found.after, a);
      int64_t kt = 0;
      EXPECT_EQ(found.before_timed, b && b->GetTime(&kt));
      if (found.before_timed) { EXPECT_EQ(found.before_time, kt); }
      EXPECT_EQ(found.after_timed, a && a->GetTime(&kt));
      if (found.after_timed) { EXPECT_EQ(found.after_time, kt); }
    };
    const int64_t t = 2 * kSecond + kSecond / 2;
    for (int round = 0; round < 2; round++) expect_fresh(t);
    timevalue* under = list->KeyAt(3);  // 3 s, the key the answer points at
    ASSERT_EQ(under->GetTimeObject()->SetLong(2 * kSecond + kSecond / 4), K_OK);  // now before t
    for (int64_t q : {t, t, 2 * kSecond + kSecond / 4, t, 3 * kSecond}) expect_fresh(q);
    ASSERT_EQ(under->GetTimeObject()->SetLong(t), K_OK);  // now exactly at t
    for (int64_t q : {t, t - 1, t + 1, t}) expect_fresh(q);
    ASSERT_EQ(v->SetKeyframe(t + 1, 99.0), K_OK);  // added right after it
    for (int64_t q : {t, t + 1, t + 2, t}) expect_fresh(q);
    ASSERT_EQ(v->RemoveKeyAt(t), K_OK);
    for (int64_t q : {t, t + 1, t - 1}) expect_fresh(q);
  }
}

// Render threads read one animated value side by side: every answer is the one a single reader gets.
TEST(KeyFrames, ThreadsPeekingAtOneValueAgree) {
  a_ref ref(A_REF_HERE);
  i_float* v = make(&ref, "float");
  for (int i = 0; i < 200; i++) ASSERT_EQ(v->SetKeyframe(i * kSecond, (i % 7) * 3.0), K_OK);
  ASSERT_EQ(v->GetKeyList()->SetInterpolatorClass("tweenolin"), K_OK);
  std::vector<double> expected;
  for (int i = 0; i < 400; i++) expected.push_back(v->PeekValueAt(i * kSecond / 2 + 7));
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; r++)
    readers.emplace_back([&, r] {
      for (int round = 0; round < 20; round++)
        for (int i = 0; i < 400; i++) {
          const int at = (i * 37 + r * 11 + round) % 400;
          if (v->PeekValueAt(at * kSecond / 2 + 7) != expected[static_cast<size_t>(at)]) wrong++;
        }
    });
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

namespace {

// What the interpolator's own Tween, reading the keys themselves, writes for t into a plain float: the
// answer every lookup of the list must give, whatever it has copied.
struct answer {
  double value;
  std::string text;
};
answer tween_from_keys(timevalues* list, int64_t t) {
  a_ref target_ref(A_REF_HERE);
  i_float* target = make(&target_ref, "float");
  tweener* tw = dynamic_cast<tweener*>(list->GetInterpolator());
  EXPECT_NE(tw, nullptr);
  if (tw) tw->Tween(list, t, target);
  return {target->GetDouble(), target->GetText()};
}

// The same from a list made afresh from the keys' times and values (which puts them in order).
answer tween_from_fresh_list(primitive* p, const char* tweener_class, int64_t t) {
  a_ref fresh_ref(A_REF_HERE);
  i_float* fresh = make(&fresh_ref, "float");
  for (const auto& [kt, kv] : keys_of(p)) EXPECT_EQ(fresh->SetKeyframe(kt, kv), K_OK);
  EXPECT_EQ(fresh->GetKeyList()->SetInterpolatorClass(tweener_class), K_OK);
  return tween_from_keys(fresh->GetKeyList(), t);
}

i_float* key_value(timevalues* list, int32_t i) { return dynamic_cast<i_float*>(list->KeyAt(i)->GetValueObject()); }
object* key_time(timevalues* list, int32_t i) { return list->KeyAt(i)->GetTimeObject(); }

}  // namespace

// The copy of the keys that lookups trust is stale after every kind of change of the keys: each change
// is made after lookups that made the copy trusted, and each lookup after it answers as the keys do
// now, for every interpolator: the value and its text (GetValueAt), the number alone (PeekValueAt),
// beside the interpolator reading the keys and beside a list made afresh.
TEST(KeyFrames, TrustedCopySeesEveryChangeOfTheKeys) {
  struct change {
    const char* what;
    void (*make)(i_float* v, timevalues* list, a_ref* keep);  // keep: may hold an object past the change
    bool trusted_after;  // the copy is trusted again once read anew
  };
  const change changes[] = {
      {"a key added between two", [](i_float* v, timevalues*, a_ref*) { EXPECT_EQ(v->SetKeyframe(2 * kSecond + 1, 77), K_OK); }, true},
      {"a key added at the end", [](i_float* v, timevalues*, a_ref*) { EXPECT_EQ(v->SetKeyframe(9 * kSecond, -4), K_OK); }, true},
      {"a key removed", [](i_float* v, timevalues*, a_ref*) { EXPECT_EQ(v->RemoveKeyAt(3 * kSecond), K_OK); }, true},
      {"the keys in a range removed", [](i_float* v, timevalues*, a_ref*) {
         const int64_t from = kSecond, to = 3 * kSecond;
         v->RemoveKeys(&from, &to);
       }, true},
      {"a key moved, the order kept", [](i_float*, timevalues* l, a_ref*) { EXPECT_EQ(key_time(l, 3)->SetLong(2 * kSecond + kSecond / 3), K_OK); }, true},
      {"a key moved onto the next", [](i_float*, timevalues* l, a_ref*) { EXPECT_EQ(key_time(l, 2)->SetLong(3 * kSecond), K_OK); }, true},
      {"a key moved past the next", [](i_float*, timevalues* l, a_ref*) { EXPECT_EQ(key_time(l, 2)->SetLong(3 * kSecond + 5), K_OK); }, false},
      {"a key's Time set as text", [](i_float*, timevalues* l, a_ref*) { EXPECT_EQ(key_time(l, 4)->SetText("3700000"), K_OK); }, true},
      {"the keys shifted", [](i_float* v, timevalues*, a_ref*) { v->ShiftKeys(kSecond / 2); }, true},
      {"a value set as a number", [](i_float*, timevalues* l, a_ref*) { EXPECT_EQ(key_value(l, 2)->SetFloat(-12.25), K_OK); }, true},
      {"a value set as a double", [](i_float*, timevalues* l, a_ref*) { EXPECT_EQ(key_value(l, 3)->SetDouble(1e-7), K_OK); }, true},
      {"a value set as text", [](i_float*, timevalues* l, a_ref*) { EXPECT_EQ(key_value(l, 2)->SetText("0.3"), K_OK); }, true},
      {"a value set from a string", [](i_float*, timevalues* l, a_ref*) {
         kstring text;
         (void)text.SetText("41.5");
         EXPECT_EQ(key_value(l, 1)->SetFromString(&text), K_OK);
       }, true},
      {"a value set through its key", [](i_float*, timevalues* l, a_ref*) { EXPECT_EQ(l->KeyAt(2)->SetMemberFloat("Object", 8.5), K_OK); }, true},
      {"a value set through the animated value", [](i_float* v, timevalues*, a_ref*) {
         v->SetCurrentTime(2 * kSecond);
         EXPECT_EQ(v->SetDouble(-3), K_OK);  // handed to the key at the current time
         v->SetCurrentTime(-1);
       }, true},
      {"the values scaled", [](i_float* v, timevalues*, a_ref*) { v->ScaleKeyValues(-0.5, nullptr, nullptr); }, true},
      {"a value object made anew", [](i_float*, timevalues* l, a_ref*) {
         a_ref* r = l->KeyAt(2)->FindMember("Object");
         EXPECT_EQ(r->Construct("float", "Object", 0, A_REF_HERE), K_OK);  // not made as a key part
       }, false},
      {"a value made animated", [](i_float*, timevalues* l, a_ref*) { EXPECT_EQ(key_value(l, 3)->MakeAnimated(), K_OK); }, false},
      {"a key moved in the list", [](i_float*, timevalues* l, a_ref*) { EXPECT_EQ(l->MoveDown(l->KeyAt(1)), K_OK); }, false},
      {"a key replaced by a key of another list", [](i_float* v, timevalues* l, a_ref*) {
         a_ref other_ref(A_REF_HERE);
         i_float* other = make(&other_ref, "float");
         EXPECT_EQ(other->SetKeyframe(2 * kSecond + kSecond / 2, 55), K_OK);
         (void)v->GetValueAt(0);  // the copy made again after the key was made
         EXPECT_TRUE(l->HasTrustedCopy());
         EXPECT_EQ(l->GetElement(3)->Attach(other->GetKeyList()->KeyAt(0), nullptr), K_OK);
       }, true},
      {"a key replaced, the key let go held elsewhere", [](i_float* v, timevalues* l, a_ref* keep) {
         a_ref other_ref(A_REF_HERE);
         i_float* other = make(&other_ref, "float");
         EXPECT_EQ(other->SetKeyframe(2 * kSecond + kSecond / 2, 55), K_OK);
         EXPECT_EQ(keep->Attach(l->KeyAt(3), "kept"), K_OK);
         (void)v->GetValueAt(0);
         EXPECT_TRUE(l->HasTrustedCopy());
         EXPECT_EQ(l->GetElement(3)->Attach(other->GetKeyList()->KeyAt(0), nullptr), K_OK);
       }, true},
  };
  const int64_t times[] = {-kSecond, 0, kSecond / 2, 2 * kSecond, 2 * kSecond + 1, 2 * kSecond + kSecond / 2,
                           3 * kSecond - 1, 3 * kSecond, 3 * kSecond + 3, 4 * kSecond + 7, 6 * kSecond, 10 * kSecond};
  for (const char* tweener_class : {"tweener", "tweenolin", "tweensquare", "tweenweird1"}) {
    for (const change& c : changes) {
      SCOPED_TRACE(std::string(tweener_class) + ", " + c.what);
      a_ref ref(A_REF_HERE);
      i_float* v = make(&ref, "float");
      for (auto [t, y] : keylist{{0, 1}, {kSecond, 4}, {2 * kSecond, 4.0005}, {3 * kSecond, -2}, {4 * kSecond, 9.75},
                                 {5 * kSecond, 0.1}})
        ASSERT_EQ(v->SetKeyframe(t, y), K_OK);
      timevalues* list = v->GetKeyList();
      ASSERT_EQ(list->SetInterpolatorClass(tweener_class), K_OK);
      for (int64_t t : times) (void)v->GetValueAt(t);
      ASSERT_TRUE(list->HasTrustedCopy());
      a_ref keep(A_REF_HERE);
      c.make(v, list, &keep);
      for (int round = 0; round < 2; round++) {
        // Nothing here moves the key parts' count: the first lookup meets the copy made before the change.
        for (int64_t t : times) {
          const answer keys = tween_from_keys(list, t);
          const double peeked = v->PeekValueAt(t);
          const double got = v->GetValueAt(t);
          EXPECT_TRUE(same_bits(got, keys.value)) << "t=" << t << ": " << got << " vs " << keys.value;
          EXPECT_TRUE(same_bits(peeked, keys.value)) << "t=" << t << ": " << peeked << " vs " << keys.value;
          EXPECT_EQ(v->GetText(), keys.text) << "t=" << t;
        }
        EXPECT_EQ(list->HasTrustedCopy(), c.trusted_after) << "round " << round;
      }
      // A list made afresh has one key per time: compared where the keys' times differ.
      const keylist now = keys_of(v);
      bool distinct = true;
      for (size_t i = 1; i < now.size(); i++) distinct = distinct && now[i].first != now[i - 1].first;
      if (!c.trusted_after || !distinct) continue;
      for (int64_t t : times) {
        const double got = v->GetValueAt(t);
        const answer fresh = tween_from_fresh_list(v, tweener_class, t);
        EXPECT_TRUE(same_bits(got, fresh.value)) << "t=" << t << ": " << got << " vs " << fresh.value;
      }
    }
  }
}

// A key value's own text, read after numeric sets and after a lookup used it, is the text of its number.
TEST(KeyFrames, AKeyValuesTextFollowsItsNumberAcrossLookups) {
  a_ref ref(A_REF_HERE);
  i_float* v = make(&ref, "float");
  for (int i = 0; i < 4; i++) ASSERT_EQ(v->SetKeyframe(i * kSecond, i * 1.5), K_OK);
  timevalues* list = v->GetKeyList();
  ASSERT_EQ(list->SetInterpolatorClass("tweenolin"), K_OK);
  (void)v->GetValueAt(kSecond / 2);
  ASSERT_TRUE(list->HasTrustedCopy());
  i_float* key_value = dynamic_cast<i_float*>(list->KeyAt(1)->GetValueObject());
  ASSERT_EQ(key_value->SetFloat(0.1 + 0.2), K_OK);
  EXPECT_EQ(v->GetValueAt(kSecond), 0.1 + 0.2);  // the key at t, as it is now
  kstring expected;
  (void)expected.SetDouble(0.1 + 0.2);
  EXPECT_STREQ(key_value->GetText(), expected.GetText());
  EXPECT_STREQ(v->GetText(), expected.GetText());
  ASSERT_EQ(key_value->SetText("2.5"), K_OK);
  EXPECT_EQ(v->GetValueAt(kSecond + kSecond / 2), 2.75);
  EXPECT_STREQ(v->GetText(), "2.75");
  EXPECT_STREQ(key_value->GetText(), "2.5");
}

// Two render threads read one animated value while the kernel thread edits keys: those of the value
// between rounds (moved, added, removed, set), and those of another value all the time, which keeps
// every copy going stale under the readers. Every answer is the one the keys give.
TEST(KeyFrames, ThreadsReadingWhileTheKernelThreadWritesKeys) {
  a_ref ref(A_REF_HERE), other_ref(A_REF_HERE);
  i_float* v = make(&ref, "float");
  i_float* other = make(&other_ref, "float");
  for (int i = 0; i < 24; i++) ASSERT_EQ(v->SetKeyframe(i * kSecond, (i % 5) * 2.5), K_OK);
  ASSERT_EQ(other->SetKeyframe(0, 1), K_OK);
  timevalues* list = v->GetKeyList();
  ASSERT_EQ(list->SetInterpolatorClass("tweenolin"), K_OK);
  constexpr int kRounds = 30, kTimes = 64;
  auto time_of_query = [](int i) { return static_cast<int64_t>(i) * kSecond * 3 / 8 + 11; };
  std::vector<double> expected(kTimes);
  std::atomic<int> round{-1}, done{0}, wrong{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; r++)
    readers.emplace_back([&, r] {
      for (int n = 0; n < kRounds; n++) {
        while (round.load() < n) std::this_thread::yield();
        for (int pass = 0; pass < 4; pass++)
          for (int i = 0; i < kTimes; i++) {
            const int at = (i * 7 + r * 13 + pass) % kTimes;
            if (!same_bits(v->PeekValueAt(time_of_query(at)), expected[static_cast<size_t>(at)])) wrong++;
          }
        done++;
      }
    });
  for (int n = 0; n < kRounds; n++) {
    // (EXPECT rather than ASSERT from here on: the readers must be let go.)
    switch (n % 4) {
      case 0: {  // to halfway between its neighbours: the order stays
        const int32_t i = n % 20 + 1;
        const int64_t halfway = (list->KeyAt(i - 1)->GetMemberLong("Time", 0) + list->KeyAt(i + 1)->GetMemberLong("Time", 0)) / 2;
        EXPECT_EQ(key_time(list, i)->SetLong(halfway), K_OK);
        break;
      }
      case 1: EXPECT_EQ(v->SetKeyframe(n * kSecond / 2 + 5, -n), K_OK); break;
      case 2: EXPECT_EQ(v->RemoveKeyAt(list->KeyAt(n % 10)->GetMemberLong("Time", 0)), K_OK); break;
      case 3: EXPECT_EQ(key_value(list, n % 15)->SetDouble(n * 0.125), K_OK); break;
    }
    for (int i = 0; i < kTimes; i++) expected[static_cast<size_t>(i)] = tween_from_fresh_list(v, "tweenolin", time_of_query(i)).value;
    round.store(n);
    // Meanwhile keys of another value change, again and again.
    for (int k = 0; done.load() < 2 * (n + 1); k++) {
      EXPECT_EQ(key_value(other->GetKeyList(), 0)->SetDouble(k), K_OK);
      if (k % 16 == 0) std::this_thread::yield();
    }
  }
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// One thread edits two key lists all the time (adds keys, removes them, moves their times, sets their
// values, sorts them again) while three others look values up in them: a float through the trusted
// copy and through the interpolator, an int through the base interpolator's steps. Every answer is
// one the keys can give (every value ever keyed lies in 0..100, whole), none reads freed memory, and
// with the thread checker no access races.
TEST(KeyFrames, OneThreadEditsKeysWhileThreeRender) {
  a_ref float_ref(A_REF_HERE), int_ref(A_REF_HERE);
  i_float* v = make(&float_ref, "float");
  object* w = make<object>(&int_ref, "int");
  for (int i = 0; i < 32; i++) ASSERT_EQ(v->SetKeyframe(i * kSecond, i % 101), K_OK);
  timevalues* floats = v->GetKeyList();
  ASSERT_EQ(floats->SetInterpolatorClass("tweenolin"), K_OK);
  auto* wp = dynamic_cast<primitive*>(w);
  ASSERT_NE(wp, nullptr);
  ASSERT_EQ(wp->MakeAnimated(), K_OK);
  timevalues* ints = wp->GetKeyList();
  ASSERT_NE(ints, nullptr);
  ASSERT_EQ(ints->SetInterpolatorClass("tweener"), K_OK);
  auto key_int = [&](int64_t t, int value) {
    timevalue* k = ints->GetOrAddKeyAt(t);
    object* o = k ? k->GetValueObject() : nullptr;
    return o && o->SetInt(value) == K_OK;
  };
  for (int i = 0; i < 32; i++) ASSERT_TRUE(key_int(i * kSecond, (i * 7) % 101));
#ifdef QX7_SANITIZED
  constexpr int kEdits = 4000;
#else
  constexpr int kEdits = 60000;
#endif
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0}, answered{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; r++)
    readers.emplace_back([&, r] {
      a_ref float_target_ref(A_REF_HERE), int_target_ref(A_REF_HERE);
      EXPECT_EQ(float_target_ref.Construct("float", "t", 0, A_REF_HERE), K_OK);
      EXPECT_EQ(int_target_ref.Construct("int", "t", 0, A_REF_HERE), K_OK);
      auto* float_target = dynamic_cast<num*>(float_target_ref.member);
      auto* int_target = dynamic_cast<num*>(int_target_ref.member);
      ASSERT_TRUE(float_target && int_target);
      uint32_t seed = 12345u + static_cast<uint32_t>(r) * 7919u;
      for (int n = 0; !stop.load(std::memory_order_relaxed); n++) {
        seed = seed * 1664525u + 1013904223u;
        const int64_t t = static_cast<int64_t>(seed % (40 * kSecond)) - kSecond;
        double got = 0;
        switch ((n + r) % 3) {
          case 0: got = v->PeekValueAt(t); break;
          case 1:
            (void)float_target->SetDouble(-1);
            if (floats->Evaluate(t, float_target)) got = float_target->GetDouble();
            break;
          case 2:
            (void)int_target->SetInt(-1);
            if (ints->Evaluate(t, int_target)) got = int_target->GetInt();
            if (got != static_cast<int>(got)) wrong++;
            break;
        }
        if (!(got >= 0 && got <= 100) && got != -1) wrong++;
        answered++;
      }
    });
  uint32_t seed = 99991u;
  auto next = [&seed](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  for (int e = 0; e < kEdits; e++) {
    timevalues* list = e % 2 ? ints : floats;
    const int32_t n = list->GetKeyCount();
    const int64_t t = static_cast<int64_t>(next(38)) * kSecond + next(kSecond);
    const int value = static_cast<int>(next(101));
    switch (next(5)) {
      case 0:  // a new key
        if (n < 64) {
          EXPECT_TRUE(list == floats ? v->SetKeyframe(t, value) == K_OK : key_int(t, value));
        }
        break;
      case 1: {  // a key goes
        int64_t at = 0;
        if (n > 8 && list->KeyAt(static_cast<int32_t>(next(n)))->GetTime(&at)) {
          (void)list->RemoveKeyAt(at);  // not found when moved keys left the list out of order
        }
        break;
      }
      case 2:  // a key moves, maybe out of order
        (void)list->KeyAt(static_cast<int32_t>(next(n)))->GetTimeObject()->SetLong(t);
        break;
      case 3:  // a key's value changes
        (void)list->KeyAt(static_cast<int32_t>(next(n)))->GetValueObject()->SetInt(value);
        break;
      case 4:  // the keys are put back in order
        list->SortByTime();
        break;
    }
  }
  stop = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(answered.load(), 0);
}
