// The plug-in entry: once-only registration, value types in order, the order table, the registries.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kernel/i_array.h"
#include "kernel/i_enum.h"
#include "kernel/i_num.h"
#include "kernel/kitem.h"
#include "kernel/knamedlist.h"
#include "kernel/kobjlist.h"
#include "plugin/grafix/a_grafix.h"
#include "plugin/grafix/core/gfxcolors.h"
#include "plugin/grafix/core/registries.h"
#include "plugin/grafix/draw/fontcache.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/pictures/i_digmap.h"
#include "plugin/grafix/tests/grafix_fixture.h"
#include "sos/ktext/kresult.h"

namespace {

// Reads each entry as a kstring and copies its characters into std::string, so a result stays
// usable after the next lookup empties the list.
std::vector<std::string> texts(kobjlist& list) {
  std::vector<std::string> out;
  for (kstring* text : kitems<kstring>(list)) out.emplace_back(text->GetText());
  return out;
}

// The named constants of a class, in the order the registry keeps them, as "NAME=value".
std::vector<std::string> constants(a_class* c, const char* type) {
  std::vector<std::string> out;
  // The visitor returns false to keep the walk going; the five pixelchannel entries expected below
  // would not all arrive otherwise. Two names with one value stay two entries, as with ALPHA=1 and
  // OPACITY=1.
  visit_constants(c, type, [&](const char* name, num* v) {
    out.push_back(std::string(name) + "=" + std::to_string(v->GetInt()));
    return false;
  });
  return out;
}

// Puts a registry back as it was when the test ends.
class registry_guard {
 public:
  // Copies the registry's entries on construction; the destructor assigns them back, also when a
  // failed ASSERT leaves the test early. Declare the guard before the first change to the
  // registry, or the change is saved along with the rest.
  explicit registry_guard(knamedlist& list) : list_(list) { (void)saved_.Assign(&list); }
  ~registry_guard() { (void)list_.Assign(&saved_); }

 private:
  // Held by reference, so the registry must outlive the guard.
  knamedlist& list_;
  knamedlist saved_;
};

}  // namespace

TEST(GrafixEntry, ASecondCallReturnsTheSameRecordAndRegistersNothing) {
  a_class* first = gtest_grafix::setup();
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->GetName(), "grafix");
  // A class dropped after the first run is not registered again.
  const int32_t fonts_before = open_fonts() ? open_fonts()->Elements().GetCount() : -1;
  // Both ways in must hand back the record of the first run, the plug-in entry even with a null
  // argument. The font count uses -1 for "no cache yet", so a repeated call that created the cache
  // would show up as well as one that added a font.
  EXPECT_EQ(register_grafix_plugin(), first);
  EXPECT_EQ(grafix_plugin_entry(nullptr), first);
  EXPECT_EQ(open_fonts() ? open_fonts()->Elements().GetCount() : -1, fonts_before);
}

TEST(GrafixEntry, ValueTypesWithTheirValuesComeOutOfTheRegistryInOrder) {
  gtest_grafix::setup();
  struct row {
    const char* name;
    const char* base;
    std::vector<std::string> values;  // enum values, or flag bits, in order
  };
  // A null base means that the parent is not checked, as for "fontsize". The values are compared
  // as whole vectors, so order counts: pixelchannel lists ALPHA before OPACITY, pixelproperty the
  // other way round.
  const row rows[] = {
      {"gfxobject", "object", {}},
      {"grafix", "gfxobject", {}},
      {"gfxint", "int", {}},
      {"gfxintsize", "gfxint", {}},
      {"gfxenum", "enum", {}},
      {"gfxflags", "flags", {}},
      {"pixelchannel", "gfxenum", {"ALPHA=1", "OPACITY=1", "RED=2", "GREEN=4", "BLUE=8"}},
      {"pixelproperty",
       "gfxflags",
       {"OPACITY=1", "ALPHA=1", "RED=2", "GREEN=4", "BLUE=8", "LUMA=16", "BRIGHTNESS=16"}},
      {"gfxfloat", "float", {}},
      {"gfxfloatratio", "gfxfloat", {}},
      {"fontsize", nullptr, {}},
      {"gfxbool", "bool", {}},
      {"gfxstring", "string", {}},
      {"fontspec", "gfxstring", {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    a_class* c = find_class(r.name);
    ASSERT_NE(c, nullptr);
    if (r.base) {
      ASSERT_NE(c->GetParent(), nullptr);
      EXPECT_STREQ(c->GetParent()->GetName(), r.base);
    }
    // Flag classes keep their constants under the type "flagbit" and the enum classes under
    // "enumid". For a class with neither, the walk finds nothing and matches the empty vector.
    const bool flags = c->DerivesFrom("flags");
    EXPECT_EQ(constants(c, flags ? "flagbit" : "enumid"), r.values);
  }
  // Only "grafix" makes objects of its own class; the ranged font size runs from 4 to 512, default 14.
  a_ref g(A_REF_HERE);
  ASSERT_EQ(g.Construct("grafix", "g", 0, A_REF_HERE), K_OK);
  EXPECT_EQ(g.member->GetClass(), find_class("grafix"));
  a_ref size(A_REF_HERE);
  ASSERT_EQ(size.Construct("fontsize", "s", 0, A_REF_HERE), K_OK);
  auto* n = dynamic_cast<num*>(size.member);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->GetMinimum(), 4);
  EXPECT_EQ(n->GetMaximum(), 512);
  EXPECT_EQ(n->GetDefault(), 14);
}

TEST(GrafixEntry, TheOrderTableKeepsBasesBeforeSubclassesAndSkipsClassesNotBuilt) {
  gtest_grafix::setup();
  int32_t count = 0;
  const grafix_registration_row* rows = grafix_registration_rows(&count);
  // An ASSERT, because rows[0] and rows[count - 1] are read next and need a filled table.
  ASSERT_GT(count, 80);
  EXPECT_STREQ(rows[0].classes, "point");
  EXPECT_STREQ(rows[count - 1].classes, "dragtool_circle");
  for (const char* built : {"point", "rect", "color", "guieventtype", "guieventkey", "guievent", "font"})
    EXPECT_NE(find_class(built), nullptr) << built;
  // The classes this build registers come before every later row of theirs.
  std::vector<std::string> order;
  for (int32_t i = 0; i < count; i++) order.emplace_back(rows[i].classes);
  // Gives the index of the row whose whole text equals the name. A name without a row gives count,
  // which is past every index, so a class missing on the left of a comparison fails it.
  auto at = [&](const char* n) { return std::find(order.begin(), order.end(), n) - order.begin(); };
  EXPECT_LT(at("point"), at("guievent"));  // guievent has a "point" member
  EXPECT_LT(at("font"), at("surface"));
  EXPECT_LT(at("surface"), at("bitmap"));
  EXPECT_LT(at("bitmap"), at("sprite"));
  EXPECT_LT(at("stringbox"), at("progbar"));
}

namespace {
// These four turn the result of register_class into a kresult. The first names a base that is not
// registered, so it fails, and the second then fails because its own base never came to exist.
kresult reg_orphan() { return register_class("t_orphan", "t_no_such_base", nullptr) ? K_OK : K_FAIL; }
kresult reg_orphan_child() { return register_class("t_orphan_child", "t_orphan", nullptr) ? K_OK : K_FAIL; }
kresult reg_sibling() { return register_class("t_sibling", "gfxobject", nullptr) ? K_OK : K_FAIL; }
kresult reg_sibling_child() { return register_class("t_sibling_child", "t_sibling", nullptr) ? K_OK : K_FAIL; }
}  // namespace

TEST(GrafixEntry, AMissingBaseLeavesOnlyItsSubclassesAbsent) {
  gtest_grafix::setup();
  // The failing rows and the row with a null function stand before the good ones on purpose: the
  // siblings appear only if the run carries on past both kinds. Each child follows its base, since
  // rows run in table order.
  const grafix_registration_row rows[] = {
      {"t_orphan", reg_orphan},
      {"t_orphan_child", reg_orphan_child},
      {"not built", nullptr},
      {"t_sibling", reg_sibling},
      {"t_sibling_child", reg_sibling_child},
  };
  // The count is passed by hand and must match the number of rows above.
  run_grafix_registration_rows(rows, 5);
  EXPECT_EQ(find_class("t_orphan"), nullptr);
  EXPECT_EQ(find_class("t_orphan_child"), nullptr);
  EXPECT_NE(find_class("t_sibling"), nullptr);
  EXPECT_NE(find_class("t_sibling_child"), nullptr);
}

TEST(GrafixEntry, DefaultColoursAndTheDefaultFont) {
  gtest_grafix::setup();
  EXPECT_EQ(default_fg_color, 0xFF000000u);
  EXPECT_EQ(default_bg_color, 0x00FFFFFFu);
  EXPECT_EQ(default_fg_highlight_color, 0xFF003200u);
  EXPECT_EQ(default_bg_highlight_color, 0x00A0C154u);
  font* f = get_default_font();
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->GetName(), "internal");
  EXPECT_EQ(f->size, 14);
  // Only a lower bound, since other holders of the default font may add to the count.
  EXPECT_GE(f->use_count, 1);
  // An unknown face must fail before the current default is given up, which the next check
  // confirms by comparing pointers.
  EXPECT_EQ(set_default_font("no such face"), K_FAIL);
  EXPECT_EQ(get_default_font(), f);  // the old default stays
}

TEST(GrafixFonts, FindFontClassAnswersTheRegisteredSpellingForAnyCase) {
  gtest_grafix::setup();
  // The test adds "DejaVu Sans" to the shared registry; the guard takes it out again for later
  // tests.
  registry_guard guard(font_class_registry());
  ASSERT_EQ(register_font_class("DejaVu Sans", "font"), K_OK);
  kstring out;
  for (const char* asked : {"INTERNAL", "Internal", "internal"}) {
    ASSERT_EQ(find_font_class(asked, &out), K_OK) << asked;
    EXPECT_STREQ(out.GetText(), "internal");
  }
  ASSERT_EQ(find_font_class("dejavu sans", &out), K_OK);
  EXPECT_STREQ(out.GetText(), "DejaVu Sans");
  // An unregistered face is K_NOTFOUND, while an empty name or a null class when registering is
  // K_BADARG.
  EXPECT_EQ(find_font_class("Arial", &out), K_NOTFOUND);
  EXPECT_EQ(register_font_class("", "font"), K_BADARG);
  EXPECT_EQ(register_font_class("x", nullptr), K_BADARG);
}

TEST(GrafixFonts, TheCacheRefusesBadRequests) {
  gtest_grafix::setup();
  registry_guard guard(font_class_registry());
  // Registration accepts the name without checking that the class is a font class; the refusal
  // comes later, when get_cached_font is asked for that face.
  ASSERT_EQ(register_font_class("notafont", "point"), K_OK);  // a class that is no font class
  struct ask {
    const char* face;
    int32_t size;
  };
  // Size 3 is just below the smallest font size of 4. "INTERNAL" is refused although
  // find_font_class would find it: the cache wants the registered spelling, so callers with a name
  // in another case must resolve it first.
  for (const ask& a : {ask{"internal", 3}, ask{"internal", -1}, ask{"", 14}, ask{nullptr, 14},
                       ask{"unregistered face", 14}, ask{"INTERNAL", 14}, ask{"notafont", 14}})
    EXPECT_EQ(get_cached_font(a.face, a.size, 0, 0, 0), nullptr) << (a.face ? a.face : "null") << " " << a.size;
  // A font that the cache does not hold is refused with 7; a null font with 9.
  a_ref loose(A_REF_HERE);
  // Constructed directly and not through get_cached_font, so it is a real font that the cache has
  // no entry for.
  ASSERT_EQ(loose.Construct("font", "loose", 0, A_REF_HERE), K_OK);
  EXPECT_EQ(release_cached_font(dynamic_cast<font*>(loose.member)), K_NOTFOUND);
  EXPECT_EQ(release_cached_font(nullptr), K_BADARG);
}

TEST(GrafixFilters, EnsureImageExtension) {
  gtest_grafix::setup();
  registry_guard saves(image_save_filters());
  (void)image_save_filters().Clear();
  struct row {
    const char* path;
    const char* extension;
    const char* result;
  };
  kstring path;
  // No saving filter at all: ".jpg".
  (void)path.SetText("shot");
  // The wanted ".png" is passed over because no filter can save it, and ".jpg" serves as the
  // fallback even with an empty registry.
  ASSERT_EQ(ensure_image_extension(&path, ".png"), K_OK);
  EXPECT_STREQ(path.GetText(), "shot.jpg");

  ASSERT_EQ(image_save_filters().Set(".png", "png"), K_OK);
  ASSERT_EQ(image_save_filters().Set(".bmp", "bump"), K_OK);
  // An ending counts as present only if a saving filter has it. "a.bmp" therefore stays as it is
  // although ".png" was asked for, while "a.jpg" becomes "a.jpg.png" because ".jpg" is not
  // registered here. An extension that is unregistered, empty or null falls back to ".jpg".
  const row rows[] = {
      {"shot", ".png", "shot.png"},       {"shot", ".tif", "shot.jpg"},  // no saving filter has ".tif"
      {"shot", "", "shot.jpg"},           {"shot", nullptr, "shot.jpg"},
      {"SHOT.PNG", ".bmp", "SHOT.PNG"},   // an ending in capitals is left alone
      {"a.bmp", ".png", "a.bmp"},         {"a.jpg", ".png", "a.jpg.png"},
  };
  for (const row& r : rows) {
    (void)path.SetText(r.path);
    ASSERT_EQ(ensure_image_extension(&path, r.extension), K_OK) << r.path;
    EXPECT_STREQ(path.GetText(), r.result) << r.path << " " << (r.extension ? r.extension : "null");
  }
  (void)path.Clear();
  // An empty path is refused, so no file name made of an extension alone can result.
  EXPECT_EQ(ensure_image_extension(&path, ".png"), K_BADARG);
  EXPECT_EQ(ensure_image_extension(nullptr, ".png"), K_BADARG);
}

TEST(GrafixFilters, LookupsByPatternInRegistryOrder) {
  gtest_grafix::setup();
  registry_guard loads(image_load_filters());
  registry_guard saves(image_save_filters());
  (void)image_load_filters().Clear();
  (void)image_save_filters().Clear();
  kobjlist out;
  // Two empty registries give K_EMPTY, which callers can tell apart from the K_FAIL for a null
  // list.
  EXPECT_EQ(list_image_filter_patterns(&out), K_EMPTY);
  EXPECT_EQ(list_image_filter_patterns(nullptr), K_FAIL);
  ASSERT_EQ(image_load_filters().Set(".jpg", "jpeg"), K_OK);
  ASSERT_EQ(image_load_filters().Set(".png", "png"), K_OK);
  ASSERT_EQ(image_load_filters().Set("g", "fltkimg"), K_OK);  // a pattern is any ending
  ASSERT_EQ(image_save_filters().Set(".png", "png"), K_OK);

  // Endings are compared without regard to case: "Holiday.JPG" matches ".jpg" and also "g", and
  // the filters come out in the order they were registered. ".png" does not match and is left out.
  EXPECT_EQ(find_load_filters(&out, "C:\\pics\\Holiday.JPG"), K_OK);
  EXPECT_EQ(texts(out), (std::vector<std::string>{"jpeg", "fltkimg"}));
  EXPECT_EQ(find_load_filters(&out, "x.png"), K_OK);
  EXPECT_EQ(texts(out), (std::vector<std::string>{"png", "fltkimg"}));
  EXPECT_EQ(find_load_filters(&out, "x.tif"), K_NOTFOUND);
  // ".jpg" has a loading filter but no saving one, so the two registries are shown to be searched
  // separately.
  EXPECT_EQ(find_save_filters(&out, "x.jpg"), K_NOTFOUND);
  EXPECT_TRUE(texts(out).empty());  // emptied first
  EXPECT_EQ(find_save_filters(&out, "x.PNG"), K_OK);

  kobjlist patterns;
  add_string_to_list(&patterns, ".png", false);  // already there: entered once
  ASSERT_EQ(list_image_filter_patterns(&patterns), K_OK);
  // The ".png" put in beforehand keeps its first place, and neither the loading nor the saving
  // registry adds it again; ".jpg" and "g" follow in registry order.
  EXPECT_EQ(texts(patterns), (std::vector<std::string>{".png", ".jpg", "g"}));
  // Without the dig documents there is no history to collect.
  EXPECT_EQ(collect_history_images(&out), 0);
}
