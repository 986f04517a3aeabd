// Style sheets on gadget trees: sections by class, style name and name; values and their write-back;
// images inside the sheet's folder; fonts; children added later; the styled tree drawn.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kernel/a_class.h"
#include "kernel/i_classname.h"
#include "kernel/i_keyvalues.h"
#include "kernel/kitem.h"
#include "kernel/knamedvalue.h"
#include "kernel/kprofile.h"
#include "kernel/kresult.h"
#include "plugin/grafix/core/i_styleclass.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/tests/grafix_fixture.h"
#include "plugin/grafix/widgets/i_frame.h"

namespace {

namespace fs = std::filesystem;
using gtest_grafix::made;

constexpr argb kRed = 0xFFFF0000, kGreen = 0xFF00FF00;

argb fg(gadget* g) {
  argb c = 0;
  (void)g->GetColor(&c);
  return c;
}
argb bg(gadget* g) {
  argb c = 0;
  (void)g->GetBackgroundColor(&c);
  return c;
}

std::string key_of(gadget* g, const char* key) {
  knamedvalue* v = g->StyleKeys().Find(key);
  return v ? v->GetValue()->GetText() : "(none)";
}

object* member(gadget* g, const char* name) {
  a_ref* r = g->FindMember(name);
  return r && r->IsAttached() ? r->member : nullptr;
}

// The fixture sheet in a folder of its own, with an image inside it and one beside it, read the way the
// application reads its skin (the profile's path becomes the sheet's folder).
struct skin {
  std::string folder;
  kprofile sheet;
  skin() {
    // A folder of the test's own: the suite's tests run side by side as processes of their own, and one
    // rewriting a sheet another reads makes it see a cut file.
    const std::string own = std::string("styles/") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const fs::path base = fs::path(qx7test::output_dir("grafix")) / own;
    folder = (base / "skin").string();
    fs::create_directories(base / "skin" / "img");
    fs::copy_file(qx7test::source_path("plugin/grafix/tests/data/styles/skin.ini"), base / "skin" / "skin.ini",
                  fs::copy_options::overwrite_existing);
    gtest_grafix::made_bitmap tile(4, 4);
    (void)tile.get()->FillRectWith(0xFF00FFFF, nullptr);
    EXPECT_NE(gtest_grafix::write_png(tile.get()->GetImage(), own + "/skin/img/tile.png"), "");
    EXPECT_NE(gtest_grafix::write_png(tile.get()->GetImage(), own + "/outside.png"), "");
    EXPECT_EQ(sheet.LoadFile((base / "skin" / "skin.ini").c_str()), K_OK);
    (void)sheet.GetPath()->SetText(folder.c_str());
  }
};

// A root with one child per case of the fixture.
struct styled_tree {
  made root{"gadget"};
  gadget* top = root.as<gadget>();
  gadget* add(const char* cls, const char* name) { return top->CreateChild(nullptr, cls, name); }
  gadget* first = add("hole", "first");
  gadget* second = add("hole", "second");
  gadget* third = add("hole", "third");
  gadget* negative = add("gadget", "negative");
  gadget* aligned = add("gadget", "aligned");
  gadget* centred = add("gadget", "centred");
  gadget* big = add("gadget", "big");
  gadget* huge = add("gadget", "huge");
  gadget* pictured = add("gadget", "pictured");
  gadget* escaping = add("gadget", "escaping");
  gadget* faces = add("gadget", "faces");
  gadget* nofaces = add("gadget", "nofaces");
  gadget* panel = add("frame", "panel");
  styled_tree() {
    (void)top->SetText("root");
    (void)panel->SetStyleName("boxed");
  }
  ~styled_tree() {
    // The sheet goes before the tree: no gadget keeps it.
    klist all;
    (void)top->FindAllOfClass(&all, "gadget");
    for (gadget* g : kitems<gadget>(all)) g->SetStyleSheet(nullptr);
  }
};

TEST(GadgetStyle, ClassSectionsAgainstNameSections) {
  skin s;
  styled_tree t;
  knamedlist keys;
  ASSERT_EQ(t.top->ApplyStyleSheet(s.folder.c_str(), &s.sheet, &keys), K_OK);
  EXPECT_EQ(fg(t.first), kRed);
  EXPECT_EQ(fg(t.second), kGreen);
  EXPECT_EQ(fg(t.third), kRed);
  EXPECT_EQ(bg(t.first), 0xFF303030u);  // the base class's section reaches every subclass
  // A subclass section beats its base; the style name, the name and both beat the class alone.
  EXPECT_EQ(bg(t.panel), 0xFF4060A0u);
  EXPECT_EQ(fg(t.panel), 0xFFFFFF00u);
  argb hl = 0, bghl = 0;
  (void)t.panel->GetHighlightColor(&hl);
  (void)t.panel->GetBackgroundHighlightColor(&bghl);
  EXPECT_EQ(hl, 0xFF00FFFFu);
  EXPECT_EQ(bghl, 0x80ABCDEFu);
  // The colours applied are written back into the keys each gadget keeps.
  EXPECT_EQ(key_of(t.second, "color"), "00ff00ff");
  EXPECT_EQ(key_of(t.top, "background-color"), "303030ff");
  EXPECT_EQ(key_of(t.top, "margin"), "(none)");
  EXPECT_EQ(t.top->GetStyleSheet(), &s.sheet);
  EXPECT_EQ(t.second->GetStyleSheet(), &s.sheet);
}

TEST(GadgetStyle, MarginsSizesAndAlignWords) {
  skin s;
  styled_tree t;
  knamedlist keys;
  ASSERT_EQ(t.top->ApplyStyleSheet(s.folder.c_str(), &s.sheet, &keys), K_OK);
  const intrect& m = t.first->Margins();
  EXPECT_EQ((std::vector<int32_t>{m.x1, m.y1, m.x2, m.y2}), (std::vector<int32_t>{10, 4, 4, 4}));
  const intrect& n = t.negative->Margins();
  EXPECT_EQ((std::vector<int32_t>{n.x1, n.y1, n.x2, n.y2}), (std::vector<int32_t>{0, 0, 0, 0}));
  EXPECT_EQ(t.negative->FixedSize().x, 16384);  // saturated, not wrapped
  EXPECT_EQ(t.aligned->GetAlign(), 0x22u);
  EXPECT_EQ(t.aligned->GetBackgroundAlign(), 0x100u);
  EXPECT_EQ(t.centred->GetAlign(), 0u);
  EXPECT_EQ(t.panel->GetAlign(), 17u);  // no align key: the frame keeps its own
}

TEST(GadgetStyle, FontSizesAndFaces) {
  skin s;
  styled_tree t;
  knamedlist keys;
  ASSERT_EQ(t.top->ApplyStyleSheet(s.folder.c_str(), &s.sheet, &keys), K_OK);
  ASSERT_NE(t.first->GetFont(), nullptr);
  EXPECT_EQ(t.first->GetFont()->GetHeight(), 14);
  ASSERT_NE(t.big->GetFont(), nullptr);
  EXPECT_EQ(t.big->GetFont()->size, 28);
  EXPECT_EQ(key_of(t.big, "font-size"), "*2");
  EXPECT_EQ(t.huge->GetFont()->size, 512);
  EXPECT_STREQ(t.faces->GetFont()->GetName(), "internal");
  EXPECT_EQ(key_of(t.faces, "font-face"), "internal");
  EXPECT_EQ(t.nofaces->GetFont()->size, 14);  // a face that cannot be had leaves the font
  EXPECT_EQ(key_of(t.nofaces, "font-face"), "(none)");
}

TEST(GadgetStyle, ImagesLoadOnlyFromInsideTheSheetsFolder) {
  skin s;
  styled_tree t;
  object* fore = member(t.pictured, "BMForground");
  object* escaping_fore = member(t.escaping, "BMForground");
  object* escaping_back = member(t.escaping, "BMBackground");
  knamedlist keys;
  ASSERT_EQ(t.top->ApplyStyleSheet(s.folder.c_str(), &s.sheet, &keys), K_OK);
  EXPECT_EQ(member(t.pictured, "BMForground"), fore);  // the file does not load: nothing changes
  auto* back = dynamic_cast<sprite*>(member(t.pictured, "BMBackground"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetPath(), s.folder + "/img/tile.png");
  EXPECT_EQ(back->Width(), 4);
  EXPECT_EQ(member(t.pictured, "MousePointer"), back);  // one sprite per file
  EXPECT_EQ(key_of(t.pictured, "background-image"), "img\\tile.png");
  EXPECT_EQ(key_of(t.pictured, "mouse-pointer"), "img/tile.png");
  EXPECT_EQ(key_of(t.pictured, "image"), "(none)");
  // "../outside.png" exists beside the folder, and is still not read.
  EXPECT_EQ(member(t.escaping, "BMForground"), escaping_fore);
  EXPECT_EQ(member(t.escaping, "BMBackground"), escaping_back);
}

TEST(GadgetStyle, PassedKeysComeFirstAndOnlyTheirSizesTakeEffect) {
  skin s;
  styled_tree t;
  knamedlist keys;
  (void)keys.Set("width", "33");
  (void)keys.Set("margin-top", "7");
  (void)keys.Set("align", "bottom");
  (void)keys.Set("color", "0000ffff");
  (void)keys.Set("font-size", "40");
  ASSERT_EQ(t.negative->ApplyStyleSheet(s.folder.c_str(), &s.sheet, &keys), K_OK);
  EXPECT_EQ(t.negative->FixedSize().x, 16384);  // the section comes later and wins
  ASSERT_EQ(t.aligned->ApplyStyleSheet(s.folder.c_str(), &s.sheet, &keys), K_OK);
  EXPECT_EQ(t.aligned->FixedSize().x, 33);
  EXPECT_EQ(t.aligned->Margins().y1, 4);        // [gadget] margin comes after the keys
  EXPECT_EQ(t.aligned->GetAlign(), 0x22u);
  EXPECT_NE(fg(t.aligned), 0xFF0000FFu);        // a key's own colour is not applied again
  EXPECT_EQ(t.aligned->GetFont()->size, 14);
  EXPECT_EQ(t.centred->ApplyStyleSheet("", &s.sheet, &keys), K_BADARG);
  EXPECT_EQ(t.centred->ApplyStyleSheet(s.folder.c_str(), nullptr, &keys), K_BADARG);
  EXPECT_EQ(t.centred->ApplyStyleSheet(s.folder.c_str(), &s.sheet, nullptr), K_BADARG);
}

TEST(GadgetStyle, AChildAddedLaterIsStyledLikeItsSiblings) {
  skin s;
  styled_tree t;
  made lone("hole");
  EXPECT_EQ(t.top->ApplyStyleTo(lone.as<gadget>()), K_FAIL);  // nothing applied yet
  EXPECT_EQ(t.top->ApplyStyleToChildren(), K_FAIL);
  knamedlist keys;
  ASSERT_EQ(t.top->ApplyStyleSheet(s.folder.c_str(), &s.sheet, &keys), K_OK);
  gadget* later = t.add("hole", "later");
  ASSERT_NE(later, nullptr);
  EXPECT_NE(fg(later), kRed);
  EXPECT_EQ(t.top->ApplyStyleTo(later), K_OK);
  EXPECT_EQ(fg(later), kRed);
  EXPECT_EQ(later->Margins().x1, 10);
  gadget* second_later = t.add("hole", "second");  // the name is taken: the sibling comes back
  EXPECT_EQ(second_later, t.second);
  EXPECT_EQ(t.top->ApplyStoredStyleTo(later), K_OK);
  EXPECT_EQ(t.top->ApplyStoredStyleTo(nullptr), K_FAIL);
  EXPECT_EQ(lone.as<gadget>()->ApplyStoredStyleTo(later), K_FAIL);
}

TEST(GadgetStyle, HelpTextAndClassChain) {
  made f("frame");
  kstring help;
  ASSERT_EQ(f.as<gadget>()->AppendStyleHelp(&help), K_OK);
  EXPECT_EQ(std::string(help.GetText()).rfind("color<i>=rrggbbaa</i> background-color", 0), 0u);
  klist classes;
  ASSERT_EQ(collect_gadget_classes(f.as<gadget>(), &classes), 2);
  EXPECT_STREQ(kitem<a_class>(classes.Items()[0])->GetName(), "gadget");
  EXPECT_STREQ(kitem<a_class>(classes.Items()[1])->GetName(), "frame");
}

// A script class with a Style member, the only way one comes to a gadget.
struct style_classes {
  a_class* outer = nullptr;
  a_class* inner = nullptr;
  style_classes() {
    gtest_grafix::setup();
    outer = register_class("t_styled_outer", "gadget", nullptr);
    inner = register_class("t_styled_inner", "gadget", nullptr);
    for (a_class* c : {outer, inner})
      if (c && !c->FindDeclaration("Style", true)) (void)c->AddProperty("styleclass", "Style", 0, nullptr, false, false, false);
  }
};

styleclass* style_of(gadget* g) { return dynamic_cast<styleclass*>(g->GetMember("Style")); }

TEST(GadgetStyle, ResolveStyleKeyWalksUpAndFollowsClassNames) {
  style_classes classes;
  made root("t_styled_outer");
  gadget* outer = root.as<gadget>();
  gadget* middle = outer->CreateChild(nullptr, "t_styled_inner", "middle");
  gadget* leaf = middle->CreateChild(nullptr, "t_styled_inner", "leaf");
  ASSERT_NE(leaf, nullptr);
  ASSERT_NE(style_of(outer)->SetColorKey("fg", kRed), nullptr);
  ASSERT_NE(style_of(middle)->SetColorKey("fg", kGreen), nullptr);
  ASSERT_NE(style_of(outer)->SetSizeKey("pad", 3), nullptr);

  a_ref value(A_REF_HERE);
  gadget* where = nullptr;
  object* found = leaf->ResolveStyleKey(&value, "fg", &where);  // the leaf has none: its parent's
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(where, middle);
  a_ref pad(A_REF_HERE), direct(A_REF_HERE), none(A_REF_HERE);
  EXPECT_EQ(leaf->ResolveStyleKey(&pad, "pad", &where), style_of(outer)->GetKey("pad", &direct));
  EXPECT_EQ(where, outer);
  EXPECT_EQ(pad.member, direct.member);
  EXPECT_EQ(leaf->ResolveStyleKey(&none, "nothing", &where), nullptr);

  // "classname_gadget" values: one naming an outer class jumps there; one naming the class of the
  // gadget where it was found skips that gadget.
  a_ref made_name(A_REF_HERE);
  ASSERT_NE(register_classname_class("gadget"), nullptr);
  auto set_class_name = [&](gadget* g, const char* key, const char* cls) {
    keyvalues* kv = style_of(g)->Resolve();
    object* o = kv->CreateValue(&made_name, key, "classname_gadget", 0);
    ASSERT_NE(o, nullptr);
    (void)o->SetText(cls);
  };
  set_class_name(leaf, "bg", "t_styled_outer");
  ASSERT_NE(style_of(outer)->SetColorKey("bg", kGreen), nullptr);
  ASSERT_NE(style_of(middle)->SetColorKey("bg", kRed), nullptr);
  a_ref other(A_REF_HERE);
  found = leaf->ResolveStyleKey(&other, "bg", &where);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(where, outer);  // middle is passed over
  set_class_name(middle, "own", "t_styled_inner");
  ASSERT_NE(style_of(outer)->SetStringKey("own", "top"), nullptr);
  a_ref third(A_REF_HERE);
  found = middle->ResolveStyleKey(&third, "own", &where);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(where, outer);
  EXPECT_STREQ(found->GetText(), "top");
}

// The styled tree laid out and drawn on a screen, written as PNG for a look: a row of swatches, red by
// their class's section and the one named "second" green by its own.
TEST(GadgetStyle, TheStyledTreeIsDrawn) {
  skin s;
  styled_tree t;
  static const bool registered = register_class("t_swatch", "gadget", nullptr) != nullptr;
  ASSERT_TRUE(registered);
  made screen("gui");
  gui* g = screen.as<gui>();
  ASSERT_EQ(g->AllocatePixels(320, 120), K_OK);
  (void)g->FillRectWith(0xFFFFFFFF, nullptr);
  made row("gadget");
  gadget* top = row.as<gadget>();
  ASSERT_EQ(g->AppendChild(top), K_OK);
  (void)top->SetSizeFlags(FBIT_ROW);
  gadget* swatches[3] = {};
  const char* names[3] = {"first", "second", "third"};
  for (int i = 0; i < 3; i++) {
    swatches[i] = top->CreateChild(g, "t_swatch", names[i]);
    ASSERT_NE(swatches[i], nullptr);
    swatches[i]->FixedSize().x = 60;
    swatches[i]->FixedSize().y = 40;
  }
  knamedlist keys;
  ASSERT_EQ(top->ApplyStyleSheet(s.folder.c_str(), &s.sheet, &keys), K_OK);
  (void)top->SetSize(320, 120);
  ASSERT_EQ(top->Layout(g), K_OK);
  ASSERT_EQ(top->Draw(g), K_OK);
  EXPECT_NE(gtest_grafix::write_png(g->GetImage(), "styles/styled_tree.png"), "");
  const uint32_t want[3] = {0xC00000, 0x00C000, 0xC00000};
  for (int i = 0; i < 3; i++) {
    const gfxpoint at = get_gui_position(swatches[i]);
    gfxrect r;
    (void)swatches[i]->GetRect(&r);
    const argb c = g->GetImage()->Row(at.y + r.Height() / 2)[at.x + r.Width() / 2];
    for (int shift : {16, 8, 0})
      EXPECT_NEAR(static_cast<int>(c >> shift & 0xFF), static_cast<int>(want[i] >> shift & 0xFF), 1) << names[i];
  }
  klist all;
  (void)top->FindAllOfClass(&all, "gadget");
  for (gadget* x : kitems<gadget>(all)) x->SetStyleSheet(nullptr);
}

}  // namespace
