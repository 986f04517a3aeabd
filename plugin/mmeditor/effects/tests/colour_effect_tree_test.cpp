// The containers, colour adjusters and per-channel filters at their places in the effect class tree:
// each under its group, in the order of registration, leaves made by name and groups refusing.
#include <cstring>
#include <string>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/kernel.h"
#include "kernel/kitem.h"
#include "kernel/knamedvalue.h"
#include "plugin/mmeditor/effects/tests/effect_fixture.h"

namespace {

using fxtest::setup;

// The place of a class in the kernel's list, which keeps the order of registration.
int32_t registration_place(const char* name) {
  // The place is a 0-based index, and the tests only compare two places with each other. A name
  // that is not in the list gives -1, which lies below every real place, so an unregistered class
  // fails a check that it comes after something else.
  int32_t i = 0;
  for (a_class* c : kitems<a_class>(get_kernel()->classes)) {
    if (std::strcmp(c->GetName(), name) == 0) return i;
    i++;
  }
  return -1;
}

// Asks for an object by its class name, reusing that name for the object, and wants both K_OK and
// a member behind the reference. A call that reports success but leaves the reference empty counts
// as a refusal.
bool creatable(const char* name) {
  a_ref r(A_REF_HERE);
  return r.Construct(name, name, 0, A_REF_HERE) == K_OK && r.member;
}

// One expected group with its direct parent and its direct members. The test reads the rows from
// top to bottom, so the order of the i_viff_pxch rows matters as well as the order of the members
// inside each row.
struct group_row {
  const char* group;
  const char* parent;
  // Whether the class carries a factory, which is separate from being creatable: viff_container
  // and i_viff_pxch_mul have one and still refuse to be made by name.
  bool factory;
  // Listed in order of registration. An empty list, as for viff_container, checks the group alone.
  std::vector<const char*> members;
};

TEST(ColourEffectTree, EveryGroupAndMemberAtItsPlace) {
  setup();
  const group_row rows[] = {
      {"viff_container", "QX7VideoEffect", true, {}},
      {"viff_cont_pixelmode",
       "viff_container",
       false,
       {"viff_calpha", "viff_calphi", "viff_calphl", "viff_calphm", "viff_destblend", "viff_destbleni", "viff_conmix",
        "viff_copaq"}},
      {"viff_coloradjusters",
       "viff_pixelfilter",
       false,
       {"viff_adjrgb", "viff_adjyuv", "viff_adjhsl", "viff_tintrgb", "viff_quantrgba", "viff_quantyuva", "viff_rotred",
        "viff_rotgreen", "viff_rotblue", "viff_rotyuv", "viff_saturate"}},
      {"viff_pf_adv", "viff_pixelfilter", false, {"viff_a2rgbgrad"}},
      {"viff_keyers", "viff_pixelfilter", false, {"viff_keyrgb", "viff_kezrgb", "viff_keyyuv", "viff_kezyuv"}},
      {"viff_convolution", "QX7VideoEffect", false, {"viff_keysmoothe"}},
      {"BlurrFilters", "viff_convolution", false, {"viff_blurr", "viff_blura", "viff_blurr_chroma"}},
      {"EdgeFilters", "viff_convolution", false, {"viff_edge", "viff_edga"}},
      {"viff_cont_shapesharp",
       "viff_container",
       false,
       {"viff_box", "viff_oval", "viff_boxi", "viff_ovali", "viff_policonti", "viff_policonto"}},
      {"i_viff_pxch_negative",
       "viff_pixelchan",
       false,
       {"viff_pxch_na", "viff_pxch_nr", "viff_pxch_ng", "viff_pxch_nb", "viff_pxch_ny", "viff_pxch_nh", "viff_pxch_ns"}},
      {"i_viff_pxch_c2a",
       "viff_pixelchan",
       false,
       {"viff_y2alpha", "viff_u2alpha", "viff_v2alpha", "viff_s2alpha", "viff_r2alpha", "viff_g2alpha", "viff_b2alpha"}},
      {"i_viff_pxch_a2c", "viff_pixelchan", false, {"viff_alpha2r", "viff_alpha2g", "viff_alpha2b", "viff_alpha2rgb"}},
      {"i_viff_pxch_swap", "viff_pixelchan", false, {"viff_swapanr", "viff_swapang", "viff_swapanb"}},
      {"i_viff_pxch_xpand",
       "viff_pixelchan",
       false,
       {"viff_pxch_xa", "viff_pxch_xr", "viff_pxch_xg", "viff_pxch_xb", "viff_pxch_xy"}},
      {"i_viff_pxch_mul",
       "viff_pixelchan",
       true,
       {"viff_pxch_ma", "viff_pxch_mr", "viff_pxch_mg", "viff_pxch_mb", "viff_pxch_my"}},
  };
  // Starts below the lowest possible place, so the first channel group passes wherever it stands
  // and each later one must come after it.
  int32_t last_group = -1;
  int channel_members = 0;
  for (const group_row& g : rows) {
    a_class* c = find_class(g.group);
    ASSERT_NE(c, nullptr) << g.group;
    EXPECT_TRUE(c->is_abstract) << g.group;
    // Asked of the groups with a factory too, so the refusal has to come from more than a missing
    // factory.
    EXPECT_FALSE(creatable(g.group)) << g.group;
    EXPECT_STREQ(c->GetParent()->GetName(), g.parent) << g.group;
    EXPECT_EQ(c->GetFactory() != nullptr, g.factory) << g.group;
    // Starts at the group's own place and is then moved along by the member loop, so one variable
    // checks that the group precedes its first member and that the members follow each other.
    int32_t place = registration_place(g.group);
    // The prefix is 11 characters long and picks out the six channel groups. The other groups are
    // not ordered against each other, only against their own members.
    if (std::strncmp(g.group, "i_viff_pxch", 11) == 0) {
      EXPECT_GT(place, last_group) << g.group;  // the channel groups in their order
      last_group = place;
      channel_members += static_cast<int>(g.members.size());
    }
    for (const char* m : g.members) {
      a_class* mc = find_class(m);
      ASSERT_NE(mc, nullptr) << m;
      EXPECT_FALSE(mc->is_abstract) << m;
      EXPECT_STREQ(mc->GetParent()->GetName(), g.group) << m;
      EXPECT_TRUE(creatable(m)) << m;
      const int32_t p = registration_place(m);
      EXPECT_GT(p, place) << m;  // after its group and the member before it
      // Moving on to this member makes the next comparison strict between neighbours: members at
      // 40, 42, 41 would fail at the third, although all of them come after the group.
      place = p;
    }
  }
  // The rows give 7 + 7 + 4 + 3 + 5 + 5. A row dropped or shortened in the table would otherwise
  // go unnoticed, since the loop only checks what is listed.
  EXPECT_EQ(channel_members, 31);
  // The scaling variables, directly under the ranged float base, before the scaling group.
  fxtest::expect_range("PixChanMulCentre", 0, 1, 0.5);
  fxtest::expect_range("PixChanMulFactor", -16, 16, 1);
  EXPECT_STREQ(find_class("PixChanMulCentre")->GetParent()->GetName(), "floatmmd");
  // Compares the second variable with the group itself, whose members were already shown to come
  // after it, so the variable also precedes every scaling effect.
  EXPECT_LT(registration_place("PixChanMulFactor"), registration_place("i_viff_pxch_mul"));
  // The tools' texts.
  auto text = [](const char* cls, const char* key) {
    // Looks the text object up by key on the class, not on an instance, and copies its "Text"
    // member out; the empty default is what a missing member would compare as.
    kstring s;
    find_class(cls)->GetText(key)->GetMemberString("Text", &s, "");
    return std::string(s.GetText());
  };
  EXPECT_EQ(text("viff_tintrgb", "colorselect"), "select color using color chooser dialog");
  EXPECT_EQ(text("viff_a2rgbgrad", "from_color"), "choose the start point color");
  EXPECT_EQ(text("viff_a2rgbgrad", "to_color"), "choose the end point color");
}

// The variables each effect declares, after the crop unless it says otherwise.
TEST(ColourEffectTree, DeclaredVariablesInTheirOrder) {
  setup();
  const std::vector<std::string> crop = {"qx7_SourceCropLeft", "qx7_SourceCropTop", "qx7_SourceCropRight",
                                         "qx7_SourceCropBottom"};
  // With with_crop set, own holds only what follows the four crop names. The two rows without it,
  // viff_conmix and viff_copaq, list everything the effect declares.
  const struct {
    const char* effect;
    bool with_crop;
    std::vector<std::string> own;
  } rows[] = {
      {"viff_calpha", true, {}},
      {"viff_destbleni", true, {}},
      {"viff_conmix", false, {"RedValue", "GreenValue", "BlueValue", "AlphaValue"}},
      {"viff_copaq", false, {"AlphaValue"}},
      {"viff_adjrgb", true, {"RedAdjust", "GreenAdjust", "BlueAdjust", "AlphaAdjust"}},
      {"viff_adjyuv", true, {"WhyAdjust", "YouAdjust", "VeeAdjust", "AlphaAdjust"}},
      {"viff_adjhsl",
       true,
       {"qx7_RotationAngle", "qx7_FullRotations", "qx7_satu_ratio", "qx7_luma_adjust", "qx7_luma_factor",
        "qx7_luma_centre"}},
      {"viff_rotgreen", true, {"qx7_RotationAngle", "qx7_FullRotations"}},
      {"viff_rotyuv", true, {"qx7_RotationAngle", "qx7_FullRotations"}},
      {"viff_saturate", true, {"qx7_satu_ratio"}},
      {"viff_tintrgb", true, {"RedValue", "GreenValue", "BlueValue", "AlphaValue"}},
      {"viff_a2rgbgrad",
       true,
       {"RGBA_from_red", "RGBA_from_green", "RGBA_from_blue", "RGBA_from_alpha", "RGBA_to_red", "RGBA_to_green",
        "RGBA_to_blue", "RGBA_to_alpha"}},
      {"viff_pxch_mr", true, {"PixChanMulCentre", "PixChanMulFactor"}},
      {"viff_pxch_my", true, {"PixChanMulCentre", "PixChanMulFactor"}},
      {"viff_pxch_xa", true, {}},
  };
  for (const auto& r : rows) {
    fxtest::picture_project pp(16, 16, {r.effect});
    // The crop names go first and the effect's own are appended, so viff_saturate expects five
    // names ending in qx7_satu_ratio, while viff_copaq expects AlphaValue alone.
    std::vector<std::string> expected = r.with_crop ? crop : std::vector<std::string>{};
    expected.insert(expected.end(), r.own.begin(), r.own.end());
    std::vector<std::string> names;
    knamedlist& list = pp.p.LastEffect()->VariableNames();
    for (int32_t i = 0; i < list.GetCount(); i++) names.emplace_back(list.At(i)->GetName()->GetText());
    // Comparing whole vectors catches an extra or missing variable as well as a wrong order, which
    // is why rows with an empty own list, such as viff_calpha, still test something.
    EXPECT_EQ(names, expected) << r.effect;
  }
}

}  // namespace
