// The effect base classes: arguments, the effect point, the audio effect base and the standard ranged
// value classes.
#include <cmath>
#include <memory>

#include "kernel/i_floatmmd.h"
#include "plugin/mmeditor/effects/base/i_qx7effect.h"
#include "plugin/mmeditor/effects/base/i_qx7effectargument.h"
#include "plugin/mmeditor/effects/tests/effect_fixture.h"

namespace {

using fxtest::setup;

// Builds an object of the named class inside the caller's reference and returns that reference's
// member as a T, so the a_ref has to outlive every use of the pointer. The result is null both
// when the class refuses construction and when the object is no T, which is why callers assert it.
template <class T>
T* make(a_ref* ref, const char* class_name) {
  if (ref->Construct(class_name, class_name, 0, A_REF_HERE) != K_OK) return nullptr;
  auto* item = dynamic_cast<T*>(ref->member);
  // Refreshed only after the cast has succeeded, so a wrong type reaches the caller as a plain
  // null.
  if (item) item->RefreshTimedProperties();
  return item;
}

// Each row is checked on a freshly constructed object, and the limits are compared exactly,
// without a tolerance. EAPoints is the common parent of the three axes and has an empty range, 0
// to 0.
TEST(EffectBases, RangedValueClassesHaveTheirRangesAndDefaults) {
  setup();
  const struct {
    const char* name;
    double minimum, maximum, dflt;
  } rows[] = {
      {"EffAdjMax", 0, 1, 1},         {"EffAdjMin", 0, 1, 0},         {"EffAdjHalf", 0, 1, 0.5},
      {"EffAdjNeg", -1, 1, -1},       {"EffAdjMPos", -1, 1, 1},       {"EffAdjNeutral", -1, 1, 0},
      {"EAPoints", 0, 0, 0},          {"EAPointX", -32000, 32000, 0}, {"EAPointY", -32000, 32000, 0},
      {"EAPointZ", -32000, 32000, 0},
  };
  for (const auto& r : rows) {
    fxtest::expect_range(r.name, r.minimum, r.maximum, r.dflt);
  }
  EXPECT_TRUE(find_class("EAPointZ")->DerivesFrom("EAPoints"));
  EXPECT_TRUE(find_class("EffAdjMax")->DerivesFrom("floatmmd"));
}

// The point is constructed the same way as the refused bases, which shows that the refusals come
// from the classes and not from the way of calling.
TEST(EffectBases, TheBasesAreAbstractAndThePointIsNot) {
  setup();
  for (const char* name : {"QX7Effect", "QX7EffectArgument", "QX7AudioEffect"}) {
    a_ref r(A_REF_HERE);
    EXPECT_NE(r.Construct(name, "x", 0, A_REF_HERE), K_OK) << name;
  }
  a_ref p(A_REF_HERE);
  EXPECT_EQ(p.Construct("QX7EAPoint", "p", 0, A_REF_HERE), K_OK);
  EXPECT_TRUE(find_class("QX7AudioEffect")->DerivesFrom("QX7Effect"));
}

TEST(EffectBases, AddArgumentTakesArgumentsOnly) {
  setup();
  a_ref effect_ref(A_REF_HERE), point_ref(A_REF_HERE), other_ref(A_REF_HERE);
  // Two separate objects of one effect class: the first receives arguments, the second is held as
  // a timevanda to be offered as a wrong kind of child.
  auto* effect = make<QX7Effect>(&effect_ref, "viff_negrgb");
  auto* other = make<timevanda>(&other_ref, "viff_negrgb");
  ASSERT_TRUE(effect && other);
  // Not an argument (another effect, or no object): refused, nothing added.
  EXPECT_EQ(effect->AddArgument(other), K_FAIL);
  EXPECT_EQ(effect->AddArgument(nullptr), K_FAIL);
  klist l;
  object** items = nullptr;
  // Starts at -1 so that the 0 expected below must have been written by ListChildren.
  int32_t n = -1;
  effect->ListChildren(&l, &items, &n, nullptr);  // K_EMPTY: no children
  EXPECT_EQ(n, 0);
  // An argument that is the effect's own parent cannot take the effect as its parent.
  auto* point = make<QX7EAPoint>(&point_ref, "QX7EAPoint");
  ASSERT_NE(point, nullptr);
  // Puts the effect under the point first; accepting the point as the effect's argument would then
  // close a loop of parents.
  ASSERT_EQ(point->AddChild(effect), K_OK);
  EXPECT_EQ(effect->AddArgument(point), K_FAIL);
  // Undoes that parenthood, so the very same point can be accepted next.
  ASSERT_EQ(effect->DetachFromParent(), K_OK);
  // A plain argument is added and declares its three variables.
  ASSERT_EQ(effect->AddArgument(point), K_OK);
  ASSERT_EQ(effect->ListChildren(&l, &items, &n, nullptr), K_OK);
  EXPECT_EQ(n, 1);
  for (const char* v : {"EAPointX", "EAPointY", "EAPointZ"}) EXPECT_NE(point->FindTimedProperty(v), nullptr) << v;
  EXPECT_EQ(point->VariableNames().GetCount(), 3);
}

// X and Y have one key at 0 and Z one at 500000, so both times count as keyed although neither has
// a key on all three axes, and 250000 has none.
TEST(EffectBases, ThePointTruncatesTowardZeroAndReportsAKeyOnAnyAxis) {
  setup();
  a_ref ref(A_REF_HERE);
  auto* point = make<QX7EAPoint>(&ref, "QX7EAPoint");
  ASSERT_NE(point, nullptr);
  ASSERT_EQ(point->DeclareTimeVariables(), K_OK);
  ASSERT_EQ(point->SetKeyframe(0, "EAPointX", -2.7), K_OK);
  ASSERT_EQ(point->SetKeyframe(0, "EAPointY", 3.9), K_OK);
  ASSERT_EQ(point->SetKeyframe(500000, "EAPointZ", 7), K_OK);
  const struct {
    ticks t;
    bool keyed;
  } rows[] = {{0, true}, {500000, true}, {250000, false}};
  for (const auto& r : rows) {
    // Preset to the opposite of the expected answer, so a call that leaves the flag untouched
    // fails.
    bool keyed = !r.keyed;
    const intpoint* whole = nullptr;
    const realpoint* real = point->GetPointAt(r.t, &keyed, &whole);
    EXPECT_EQ(keyed, r.keyed) << r.t;
    EXPECT_EQ(point->KeyedAtLastRead(), r.keyed) << r.t;
    ASSERT_TRUE(real && whole);
    // X has a single key, so its value holds at all three times; -2.7 becomes -2, where rounding
    // down would give -3, and 3.9 becomes 3.
    EXPECT_DOUBLE_EQ(real->x, -2.7);
    EXPECT_EQ(whole->x, -2);
    EXPECT_EQ(whole->y, 3);
  }
  // Without asking for keys the flag is cleared.
  point->GetPointAt(0, nullptr, nullptr);
  // Time 0 does have keys, so false here follows from the null key argument and not from the time.
  EXPECT_FALSE(point->KeyedAtLastRead());
  // Values beyond the integers (or undefined) still give a defined integer point.
  ASSERT_EQ(point->SetPointAt(0, 1e300, std::nan(""), 0), K_OK);
  const intpoint* whole = nullptr;
  point->GetPointAt(0, nullptr, &whole);
  // 1e300 is held at the largest 32-bit integer, and the undefined y becomes 0.
  EXPECT_EQ(whole->x, INT32_MAX);
  EXPECT_EQ(whole->y, 0);
}

TEST(EffectBases, AnArgumentAddsNothingToItsParentsPictureOrSound) {
  // Both projects use the same size and the default seed, hence the same pattern, so the added
  // point is their only difference.
  fxtest::picture_project with(32, 16, {"viff_negrgb"}), without(32, 16, {"viff_negrgb"});
  std::string error;
  ASSERT_EQ(with.p.AddChild("QX7EAPoint", &error), K_OK) << error;
  ASSERT_EQ(with.p.Set("EAPointX", 5, 0, &error), K_OK) << error;
  pixelimage* a = with.render();
  pixelimage* b = without.render();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(fxtest::bytes_of(a), fxtest::bytes_of(b));
  // LastItem is the point just added, while LastEffect, asked at the end, is still the video
  // effect that holds it.
  timevanda* point = with.p.LastItem();
  EXPECT_FALSE(point->HasVideo());
  EXPECT_FALSE(point->HasAudio());
  EXPECT_EQ(point->RenderVideoFrame(nullptr, 0, nullptr, nullptr), nullptr);
  EXPECT_NE(point->PrepareAudio(nullptr, 2), K_OK);
  EXPECT_EQ(point->GetAudioFrame(nullptr, 0), nullptr);
  EXPECT_FALSE(with.p.LastEffect()->HasAudio());
}

TEST(EffectBases, ShowVariablesListsTheNamesInDeclarationOrder) {
  fxtest::picture_project pp(16, 16, {"viff_quantrgba"});
  fxtest::made_panel m;
  // The test panel appends each name it is given to its shown list, so the comparison covers order
  // and repeats as well as presence. The four crop variables of the base come before the effect's
  // own.
  ASSERT_EQ(pp.p.LastEffect()->ShowVariables(m.panel), K_OK);
  const std::vector<std::string> expected = {
      "qx7_SourceCropLeft", "qx7_SourceCropTop", "qx7_SourceCropRight", "qx7_SourceCropBottom", "RedBits", "GreenBits",
      "BlueBits",           "AlphaBits"};
  EXPECT_EQ(m.panel->shown, expected);
  EXPECT_EQ(pp.p.LastEffect()->ShowVariables(nullptr), K_OK);
}

TEST(EffectBases, TheAudioEffectBaseHasSoundThatIsNeverReady) {
  setup();
  // Construct refuses this abstract class by name, so the test calls its factory directly and owns
  // the result itself.
  std::unique_ptr<object> made(qx7audioeffect_factory());
  auto* effect = dynamic_cast<QX7AudioEffect*>(made.get());
  ASSERT_NE(effect, nullptr);
  EXPECT_TRUE(effect->HasAudio());
  EXPECT_TRUE(effect->IsEffect());
  EXPECT_NE(effect->PrepareAudio(nullptr, 2), K_OK);
  EXPECT_EQ(effect->GetAudioFrame(nullptr, 0), nullptr);
}

}  // namespace
