// The classes of the distortions and of the pattern module: their places in the tree and in the order of
// registration, the groups that cannot be made, the variable classes and the tools' texts; the pattern
// module registers once.
#include <cstring>
#include <string>
#include <vector>

#include "kernel/i_floatmmd.h"
#include "kernel/kernel.h"
#include "kernel/kitem.h"
#include "plugin/mmeditor/effects/patterns/mmvpatt_module.h"
#include "plugin/mmeditor/effects/tests/effect_fixture.h"

namespace {

using fxtest::expect_range;
using fxtest::setup;

// The place of a class in the kernel's list, which keeps the order of registration.
int registration_place(const char* name) {
  // The scan compares whole names, case included, and returns how many classes it passed before
  // the first match: 0 for the head of the list, -1 when no class has the name.
  int i = 0;
  for (a_class* c : kitems<a_class>(get_kernel()->classes)) {
    if (std::strcmp(c->GetName(), name) == 0) return i;
    i++;
  }
  return -1;
}

// Builds a real object by class name. Both a K_OK result and a non-null member are needed, so a
// call that reports success but leaves no object does not count.
bool creatable(const char* name) {
  a_ref r(A_REF_HERE);
  return r.Construct(name, name, 0, A_REF_HERE) == K_OK && r.member;
}

// Each class in order, with the class it derives from; groups are abstract.
struct placed {
  const char* name;
  // The direct parent, not just some ancestor: it is compared with the name of GetParent().
  const char* base;
  // Used twice: the class's abstract flag must equal it, and the outcome of creatable() must be
  // its opposite.
  bool group;
};

// The ASSERT lines leave only this helper, not the test that called it: after a missing class the
// remaining rows are skipped, but the caller carries on with its next statement.
void expect_in_order(const std::vector<placed>& classes) {
  // Starting at -1 lets the first row stand at place 0. It also makes an unlisted class fail,
  // since its place of -1 is not greater than any value last can hold.
  int last = -1;
  for (const placed& p : classes) {
    a_class* c = find_class(p.name);
    // This has to be an ASSERT, because the lines below dereference the class and then its parent.
    ASSERT_NE(c, nullptr) << p.name;
    ASSERT_NE(c->GetParent(), nullptr) << p.name;
    EXPECT_STREQ(c->GetParent()->GetName(), p.base) << p.name;
    EXPECT_EQ(c->is_abstract, p.group) << p.name;
    // The flag above is only data; this tries the construction itself, so a group that can still
    // be built, or a leaf that cannot, shows up here.
    EXPECT_EQ(creatable(p.name), !p.group) << p.name;
    const int place = registration_place(p.name);
    // Places must rise strictly, but gaps are allowed: 40, 41, 45 passes, while 40, 45, 41 fails
    // at the third row. A class registered between two rows and not listed therefore goes
    // unnoticed, and the same row given twice fails.
    EXPECT_GT(place, last) << p.name;
    last = place;
  }
}

// The group's row comes before its leaves, and perspective removal comes last, with the same
// direct parent as the distortions. A new class needs its row at the place where it is registered,
// not at the end.
TEST(WarpClasses, TheDistortionsAndPerspectiveRemovalRegisterInTheirOrder) {
  setup();
  expect_in_order({
      {"viff_distort", "viff_bmfilter", true},
      {"viff_dist_circ1", "viff_distort", false},
      {"viff_dist_circ2", "viff_distort", false},
      {"viff_dist_mouth1", "viff_distort", false},
      {"viff_dist_mouth2", "viff_distort", false},
      {"viff_dist_mouth3", "viff_distort", false},
      {"viff_dist_mouth4", "viff_distort", false},
      {"viff_dist_place1", "viff_distort", false},
      {"viff_dist_quad1", "viff_distort", false},
      {"viff_remperspect", "viff_distort", false},
  });
}

TEST(WarpClasses, ThePatternModuleRegistersOnceInItsOrder) {
  setup();
  // The first of three calls. The record it returns is the one the later two must give back, by
  // pointer and not just by name.
  a_class* record = mmvpatt_module_entry(nullptr);
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->GetName(), "mmvpatt");
  // Counted after the first call, so whatever that call registers is already in the number and
  // only later additions can change it.
  const int32_t before = get_kernel()->classes.GetCount();
  EXPECT_EQ(mmvpatt_module_entry(nullptr), record);
  // The module entry and the plain registration function must both be repeatable. The count check
  // below also catches a repeat that returns the right record but adds subclasses again.
  EXPECT_EQ(register_mmvpatt_module(), record);
  EXPECT_EQ(get_kernel()->classes.GetCount(), before);
  // Each group is followed by its own leaves before the next group starts, so the rows check the
  // order across the groups as well as inside them.
  expect_in_order({
      {"mmvpatt", "QX7VideoEffect", true},
      {"maketilable", "mmvpatt", true},
      {"viff_repv", "maketilable", false},
      {"viff_reph", "maketilable", false},
      {"viff_rep", "maketilable", false},
      {"viff_reprec", "maketilable", false},
      {"viff_replin", "maketilable", false},
      {"keeptilable", "mmvpatt", true},
      {"viff_pattslant", "keeptilable", false},
      {"viff_pattwave", "keeptilable", false},
      {"compatt", "mmvpatt", true},
      {"viff_repscale", "compatt", false},
      {"viff_reppfronts", "compatt", false},
      {"viff_reppoints", "compatt", false},
      {"rotile", "mmvpatt", true},
      {"viff_pattrms", "rotile", false},
      {"viff_pattrepe", "rotile", false},
  });
  // The groups have no factory; the module's root has the plain effect's.
  for (const char* group : {"maketilable", "keeptilable", "compatt", "rotile"})
    EXPECT_EQ(find_class(group)->GetFactory(), nullptr) << group;
  // The table above expects mmvpatt to refuse construction, yet it has a factory. So for the root
  // it must be the abstract flag that stops creation, not a missing factory.
  EXPECT_NE(record->GetFactory(), nullptr);
}

TEST(WarpClasses, VariableClassesHaveTheirRangesAndDefaults) {
  setup();
  const struct {
    const char* name;
    // The rows are filled by position, so minimum, maximum and default must keep this order;
    // swapped numbers would still compile.
    double minimum, maximum, dflt;
    const char* base;
  } rows[] = {
      {"circ2_bumps", 1, 360, 1, "floatmmd"},
      {"circ2_angle", -360, 360, 0, "floatmmd"},
      {"pattslant_vert", -32000, 32000, 0, "floatmmd"},
      {"pattslant_hori", -32000, 32000, 0, "floatmmd"},
      {"pattwave_hamp", 0, 10, 0.1, "pattwave_vars"},
      {"pattwave_vfreq", 1, 100, 10, "pattwave_vars"},
      {"pattwave_hpos", -32000, 32000, 0, "pattwave_vars"},
      {"pattrepe_bottom", 0.01, 100, 1, "pattrepe_vars"},
      {"replin_distance", 0, 32000, 288, "replin_vars"},
      {"replin_angle", -360, 360, 45, "replin_vars"},
      {"replin_startsize", 0.1, 10, 1, "replin_vars"},
      {"replin_iterate_size", 0.1, 10, 1, "replin_vars"},
      {"replin_iterate_angle", -360, 360, 0, "replin_vars"},
      {"replin_count", 0, 32000, 5, "replin_vars"},
  };
  for (const auto& r : rows) {
    expect_range(r.name, r.minimum, r.maximum, r.dflt);
    EXPECT_STREQ(find_class(r.name)->GetParent()->GetName(), r.base) << r.name;
  }
  // The groups carry the empty range 0 to 0 with default 0, in the way
  // declare_colour_variable_classes declares its RGBA groups; the real ranges belong to the member
  // classes.
  for (const char* group : {"pattwave_vars", "pattrepe_vars", "replin_vars"}) expect_range(group, 0, 0, 0);
  // The variables each effect shows on the panel, in order; the others it makes without showing.
  const struct {
    const char* effect;
    // Compared as a whole list, so a missing, extra or reordered name fails. The empty list of
    // viff_replin means that its panel must show nothing.
    std::vector<std::string> shown;
    // Names that must exist on the effect. The list need not be complete: a variable left out of
    // both lists is not reported.
    std::vector<const char*> made;
  } effects[] = {
      {"viff_dist_circ2",
       {"qx7_SourceCropLeft", "qx7_SourceCropTop", "qx7_SourceCropRight", "qx7_SourceCropBottom", "VECircCentreX",
        "VECircCentreY", "VECircRadius", "VETangentRange", "circ2_bumps", "circ2_angle"},
       {}},
      {"viff_dist_mouth3",
       {"qx7_SourceCropLeft", "qx7_SourceCropTop", "qx7_SourceCropRight", "qx7_SourceCropBottom", "VEPoint0X",
        "VEPoint0Y", "VEPoint1X", "VEPoint1Y", "VECircRadius", "VETangentRange"},
       {}},
      {"viff_pattwave",
       {"qx7_SourceCropLeft", "qx7_SourceCropTop", "qx7_SourceCropRight", "qx7_SourceCropBottom", "pattwave_hamp",
        "pattwave_hfreq", "pattwave_hpos", "pattwave_vamp", "pattwave_vfreq", "pattwave_vpos"},
       {}},
      {"viff_pattrepe",
       {"qx7_SourceCropLeft", "qx7_SourceCropTop", "qx7_SourceCropRight", "qx7_SourceCropBottom"},
       {"pattrepe_left", "pattrepe_top", "pattrepe_right", "pattrepe_bottom"}},
      {"viff_pattrms",
       {"qx7_SourceCropLeft", "qx7_SourceCropTop", "qx7_SourceCropRight", "qx7_SourceCropBottom"},
       {"qx7_OutputPositionX", "qx7_OutputSizeY", "qx7_RotationAngle", "qx7_FullRotations"}},
      {"viff_replin", {}, {"replin_distance", "replin_iterate_angle", "replin_count"}},
      {"viff_reppoints",
       {"qx7_SourceCropLeft", "qx7_SourceCropTop", "qx7_SourceCropRight", "qx7_SourceCropBottom"},
       {}},
  };
  for (const auto& e : effects) {
    // A new project and panel for each effect, so the names one effect shows cannot mix with those
    // of the next.
    fxtest::picture_project pp(16, 16, {e.effect});
    fxtest::made_panel m;
    QX7VideoEffect* effect = pp.p.LastEffect();
    // Handing over the panel is what fills its shown list, so this must come before the
    // comparison.
    ASSERT_EQ(effect->HandleTool(0, m.panel), K_OK) << e.effect;
    EXPECT_EQ(m.panel->shown, e.shown) << e.effect;
    for (const char* name : e.made) EXPECT_NE(effect->FindTimedProperty(name), nullptr) << e.effect << " " << name;
  }
  // The empty shown list of viff_replin cannot tell a hidden crop variable from one that was never
  // made, so its absence is checked on the effect itself.
  fxtest::picture_project pp(16, 16, {"viff_replin"});
  EXPECT_EQ(pp.p.LastEffect()->FindTimedProperty("qx7_SourceCropLeft"), nullptr);
}

TEST(WarpClasses, TheToolsHaveTheirTexts) {
  setup();
  // Each row holds the class, the tool's key on that class's record, and the expected text.
  const char* texts[][3] = {
      {"viff_dist_circ1", "circ", "draw a line indicating center and radius"},
      {"viff_dist_mouth2", "circ", "draw a line indicating center and radius"},
      {"viff_dist_mouth3", "line", "draw a line to be widened."},
      {"viff_dist_mouth4", "dist", "draw a line to indicate reach of distortion."},
      {"viff_dist_place1", "line", "draw a line from source point to destination"},
      {"viff_dist_quad1", "line", "draw a line from source point to destination"},
      {"viff_remperspect", "lt_set", "use mouse to set the top left corner"},
      {"viff_remperspect", "rb_set", "use mouse to set the bottom right corner"},
      {"viff_pattslant", "vslant", "draw line to indicate vertical slant"},
      {"viff_pattslant", "hslant", "draw line to indicate horizontal slant"},
      {"viff_pattwave", "line", "draw line to indicate vertical slant"},
      {"viff_pattrms", "angle", "draw line to indicate rotation angle"},
      {"viff_pattrepe", "tilt", "draw vertical line to indicate tilt"},
      {"viff_replin", "repe", "draw line to indicate repeat distance/angle"},
  };
  for (const auto& t : texts) {
    object* text = find_class(t[0])->GetText(t[1]);
    ASSERT_NE(text, nullptr) << t[0] << " " << t[1];
    kstring shown;
    ASSERT_EQ(text->GetMemberString("Text", &shown, ""), K_OK);
    // The match is exact, punctuation included: the texts of mouth3 and mouth4 end in a full stop,
    // the others do not.
    EXPECT_STREQ(shown.GetText(), t[2]) << t[0] << " " << t[1];
  }
}

}  // namespace
