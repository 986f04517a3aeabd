// The video effect class tree and the shared variable classes after start-up.
#include <string>

#include "kernel/i_floatmmd.h"
#include "plugin/mmeditor/effects/tests/effect_fixture.h"
#include "plugin/mmeditor/effects/viffect_classes.h"

namespace {

using fxtest::setup;

// True only if construction succeeds and also leaves an object in the reference. The reference is
// local, so nothing made here is handed to the caller.
bool creatable(const char* name) {
  a_ref r(A_REF_HERE);
  return r.Construct(name, name, 0, A_REF_HERE) == K_OK && r.member;
}

// Walks two tables of class and expected parent. Groups must be abstract and refuse construction;
// leaves must be concrete and constructible. A class moved to another group needs its row changed
// here, since only the direct parent is compared.
TEST(EffectClasses, GroupsRefuseCreationAndEveryLeafIsMade) {
  setup();
  // Each group with the class it is registered under.
  const char* groups[][2] = {
      {"QX7VideoEffect", "QX7Effect"},
      {"viff_pixelfilter", "QX7VideoEffect"},
      {"viff_coloradjusters", "viff_pixelfilter"},
      {"viff_keyers", "viff_pixelfilter"},
      {"viff_pf_adv", "viff_pixelfilter"},
      {"viff_pf_dumb", "viff_pixelfilter"},
      {"viff_quantize", "viff_pf_dumb"},
      {"viff_pixelchan", "viff_pixelfilter"},
      {"i_viff_pxch_negative", "viff_pixelchan"},
      {"i_viff_pxch_c2a", "viff_pixelchan"},
      {"i_viff_pxch_a2c", "viff_pixelchan"},
      {"i_viff_pxch_swap", "viff_pixelchan"},
      {"i_viff_pxch_xpand", "viff_pixelchan"},
      {"i_viff_pxch_mul", "viff_pixelchan"},
      {"viff_convolution", "QX7VideoEffect"},
      {"BlurrFilters", "viff_convolution"},
      {"EdgeFilters", "viff_convolution"},
      {"viff_container", "QX7VideoEffect"},
      {"viff_cont_shapesharp", "viff_container"},
      {"viff_cont_shapegrad", "viff_container"},
      {"viff_cont_pixelmode", "viff_container"},
      {"viff_bmfilter", "QX7VideoEffect"},
      {"viff_alphamod", "viff_bmfilter"},
      {"viff_am_simple", "viff_alphamod"},
      {"viff_dither", "viff_bmfilter"},
      {"viff_distort", "viff_bmfilter"},
      {"viff_alphashape", "viff_bmfilter"},
      {"viff_bmf_misc", "viff_bmfilter"},
      {"viff_fields", "viff_bmfilter"},
      {"viff_signalgen", "QX7VideoEffect"},
      {"viff_sg_text", "viff_signalgen"},
  };
  // The lookups are asserted before they are used, so a missing class or parent ends the test with
  // its name instead of dereferencing null.
  for (const auto& g : groups) {
    a_class* c = find_class(g[0]);
    ASSERT_NE(c, nullptr) << g[0];
    EXPECT_TRUE(c->is_abstract) << g[0];
    ASSERT_NE(c->GetParent(), nullptr) << g[0];
    EXPECT_STREQ(c->GetParent()->GetName(), g[1]) << g[0];
    // Tried as well as the abstract flag, because the flag alone does not show that Construct
    // honours it.
    EXPECT_FALSE(creatable(g[0])) << g[0];
  }
  const char* leaves[][2] = {
      {"viff_quantrgba", "viff_coloradjusters"},
      {"viff_quantyuva", "viff_coloradjusters"},
      {"viff_desaturate", "viff_pf_dumb"},
      {"viff_negrgb", "viff_pf_dumb"},
      {"viff_negyuv", "viff_pf_dumb"},
      {"viff_quantize12bit", "viff_quantize"},
      {"viff_quantize8bit332", "viff_quantize"},
      {"viff_quantize8bit2222", "viff_quantize"},
      {"viff_dither12bit", "viff_dither"},
      {"viff_dither8bit332", "viff_dither"},
      {"viff_dither8bit2222", "viff_dither"},
      {"viff_l2r", "viff_bmf_misc"},
      {"viff_t2b", "viff_bmf_misc"},
      {"viff_effrms", "viff_bmf_misc"},
      {"viff_rotfwd", "viff_bmf_misc"},
      {"viff_alphagrad", "viff_bmf_misc"},
      {"viff_even", "viff_fields"},
      {"viff_odd", "viff_fields"},
  };
  // The same walk for classes that can be made. For example viff_quantrgba must sit directly under
  // viff_coloradjusters, not merely somewhere below viff_pixelfilter.
  for (const auto& l : leaves) {
    a_class* c = find_class(l[0]);
    ASSERT_NE(c, nullptr) << l[0];
    EXPECT_FALSE(c->is_abstract) << l[0];
    EXPECT_STREQ(c->GetParent()->GetName(), l[1]) << l[0];
    EXPECT_TRUE(creatable(l[0])) << l[0];
  }
  // The text generators find their group taken, without a factory.
  EXPECT_EQ(find_class("viff_sg_text")->GetFactory(), nullptr);
}

TEST(EffectClasses, VariableClassesHaveTheirRangesDefaultsAndGroups) {
  setup();
  const struct {
    const char* name;
    const char* group;
    double minimum, maximum, dflt;
  } rows[] = {
      {"VEGenericVars", "floatmmd", 0, 0, 0},
      {"VECircRadius", "VEGenericVars", 0, 32000, 0},
      {"VEEnlargeFactor", "VEGenericVars", 1, 100, 2},
      {"VETangentRange", "VEGenericVars", 0.001, 89.999, 0.001},
      {"qx7_luma_factor", "VEGenericVars", -16, 16, 1},
      {"HAPPINESS", "VEGenericVars", 0, 1, 1},
      {"VEPoint0X", "VEPoints", -32000, 32000, 0},
      {"VEPoint7Y", "VEPoints", -32000, 32000, 0},
      {"focal_distadd", "ellipse_vars", -32000, 32000, 0},
      {"RedValue", "ChannelValue", 0, 1, 0},
      {"BlueValue", "ChannelValue", 0, 1, 0},
      {"WhyValue", "ChannelValue", 0, 1, 0.5},
      {"VeeValue", "ChannelValue", 0, 1, 0.5},
      {"AlphaValue", "ChannelValue", 0, 1, 0.5},
      {"AlphaAdjust", "ChannelAdjust", -1, 1, 0},
      {"ChannelTolerance", "ChannelVariables", 0, 1, 0.3},
      {"RedTolerance", "ChannelTolerance", 0, 1, 0.1},
      {"WhyTolerance", "ChannelTolerance", 0, 1, 0.2},
      {"AlphaTolerance", "ChannelTolerance", 0, 1, 1},
      {"ColorTolerance", "ChannelTolerance", 0, 1, 0.3},
      {"RedBits", "ChannelBits", 1, 8, 8},
      {"AlphaBits", "ChannelBits", 1, 8, 8},
      {"qx7_text_valign", "AlignmentVars", -1, 1, 0},
      {"remperspect_rt_x", "viff_remperspect_vars", -32000, 32000, 100},
      {"remperspect_rt_y", "viff_remperspect_vars", -32000, 32000, 0},
      {"remperspect_lb_y", "viff_remperspect_vars", -32000, 32000, 100},
      {"RGBA", "VEGenericVars", 0, 0, 0},
      {"RGBA_from", "RGBA", 0, 0, 0},
      {"RGBA_from_red", "RGBA_from", 0, 1, 0},
      {"RGBA_to_alpha", "RGBA_to", 0, 1, 0},
  };
  for (const auto& r : rows) {
    // The class record gives the parent, while the range and default are read from an object that
    // expect_range constructs, so every class listed here must be constructible, the grouping ones
    // included.
    a_class* c = find_class(r.name);
    ASSERT_NE(c, nullptr) << r.name;
    EXPECT_STREQ(c->GetParent()->GetName(), r.group) << r.name;
    fxtest::expect_range(r.name, r.minimum, r.maximum, r.dflt);
  }
}

// Declaring a name twice must be refused, whether the first declaration came from start-up or from
// this test.
TEST(EffectClasses, ColourVariablesAreDeclaredOnce) {
  setup();
  EXPECT_EQ(declare_colour_variable_classes("from"), K_FAIL);  // declared at start-up
  // A name that start-up does not declare. The classes stay registered after the call, as the
  // refusal on the next line shows, so no other test in the same process may declare this name
  // before this one.
  EXPECT_EQ(declare_colour_variable_classes("fx_test_tint"), K_OK);
  EXPECT_EQ(declare_colour_variable_classes("fx_test_tint"), K_FAIL);
  // The name given becomes the middle of each class name, between RGBA_ and the colour part, and
  // the part still descends from RGBA through its group.
  EXPECT_TRUE(find_class("RGBA_fx_test_tint_alpha")->DerivesFrom("RGBA"));
  // A second start-up registers nothing new and still answers.
  EXPECT_EQ(register_video_effect_classes(), K_OK);
}

// Looks each text up on the class that owns the tool: the general tools on QX7VideoEffect, the
// angle and line tools on the single effects. The name angle occurs on two classes with different
// texts, so the class is part of the key.
TEST(EffectClasses, TheBaseToolsAndTheAngleToolsHaveTheirTexts) {
  setup();
  const char* texts[][3] = {
      {"QX7VideoEffect", "noop", "Turn all drawing tools off"},
      {"QX7VideoEffect", "effrclk", "move effect rectangle position along line"},
      {"QX7VideoEffect", "point_depth", "draw line to indicate depth/size"},
      {"viff_effrms", "angle", "draw line to indicate rotation angle"},
      {"viff_rotfwd", "angle", "draw line to indicate forward direction"},
      {"viff_alphagrad", "line", "draw line along which opacity increases."},
  };
  for (const auto& t : texts) {
    object* text = find_class(t[0])->GetText(t[1]);
    // Asserted first, because the text object is used straight away to fetch its Text member.
    ASSERT_NE(text, nullptr) << t[0] << " " << t[1];
    kstring shown;
    ASSERT_EQ(text->GetMemberString("Text", &shown, ""), K_OK);
    // An exact comparison, punctuation included: the last row ends in a full stop and the others
    // do not.
    EXPECT_STREQ(shown.GetText(), t[2]) << t[0] << " " << t[1];
  }
}

}  // namespace
