// Each family's tables against the value classes the kernel registers: every class a family makes reads
// the variables its table names, with the ranges and defaults the table states, listed in its order.
#include <gtest/gtest.h>

#include "plugin/mmeditor/effects/tests/effect_fixture.h"

namespace {

TEST(EffectTables, TheBitmapFiltersAgreeWithTheRegisteredVariables) {
  fxtest::expect_tables_agree_below("viff_bmfilter");
}

TEST(EffectTables, TheContainersAgreeWithTheRegisteredVariables) {
  fxtest::expect_tables_agree_below("viff_container");
}

TEST(EffectTables, TheConvolutionsAgreeWithTheRegisteredVariables) {
  fxtest::expect_tables_agree_below("viff_convolution");
  fxtest::expect_tables_agree_below("mmconv2");
}

TEST(EffectTables, ThePatternsAgreeWithTheRegisteredVariables) { fxtest::expect_tables_agree_below("mmvpatt"); }

TEST(EffectTables, TheSignalGeneratorsAgreeWithTheRegisteredVariables) {
  fxtest::expect_tables_agree_below("viff_signalgen");
}

}  // namespace
