// The typeface tree and the font test view: the class items with and without the font modules, the
// faces of a class sorted without case and listed once, the shared pixel height with its size box and
// buttons, the labels of the view, and the view maps the classes enter.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kernel/knamedvalue.h"
#include "kernel/kresult.h"
#include "plugin/grafix/core/registries.h"
#include "plugin/grafix/draw/fontcache.h"
#include "plugin/grafix/draw/ftfont.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/draw/winfont.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/grafix/views/i_fontview.h"
#include "plugin/grafix/views/i_guiapp.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/views/i_showdocument.h"
#include "plugin/grafix/views/i_viewfont.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "sos/ktext/ktext.h"

namespace {

using gtest_testgui::tscreen;

// Collects from the children the container reports those that cast to T, keeping their order, so
// gadgets of other classes are skipped. A null container gives an empty vector; faces_of relies on
// this when it passes an item's GetMore() on without a check.
template <class T>
std::vector<T*> children_of(gadget* container) {
  std::vector<T*> out;
  klist list;
  if (container) (void)container->ListChildGadgets(&list);
  for (gadget* c : kitems<gadget>(list))
    if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
  return out;
}

// A null gadget, one that is no stringbox and a failed read all give "(none)", so a comparison
// fails with readable text instead of a crash.
std::string box_text(gadget* g) {
  kstring t;
  auto* box = dynamic_cast<stringbox*>(g);
  if (!box || box->GetText(&t) != K_OK) return "(none)";
  return t.GetText();
}

// Reads what the tree holds at the moment and expands nothing itself, so callers call Expand
// first. The order is that of the child list, which lets a test check sorting and duplicates with
// a single comparison.
std::vector<std::string> faces_of(fontclass* item) {
  std::vector<std::string> out;
  for (fontitem* f : children_of<fontitem>(item->GetMore())) out.push_back(f->GetFace());
  return out;
}

// A screen with a font view in its root. The constructor can use only the EXPECT macros, since a
// fatal assertion has to return from a void function; it therefore runs to its end even when the
// view was not made, and a test asserts on view before it calls classes(), which uses the pointer
// unchecked.
struct font_screen : tscreen {
  fontview* view = nullptr;
  font_screen() : tscreen(300, 300) {
    view = dynamic_cast<fontview*>(root->CreateChild(g, "fontview", "fv"));
    EXPECT_NE(view, nullptr);
    if (view) (void)view->SetSize(300, 300);
  }
  std::vector<fontclass*> classes() { return children_of<fontclass>(view->GetContent()); }
  std::vector<std::string> class_names() {
    std::vector<std::string> out;
    for (fontclass* c : classes()) out.push_back(box_text(c->GetInfo()));
    return out;
  }
};

// Expects a class registry without the two font modules, which the next test registers; with them
// the name list below would hold three entries instead of one.
TEST(FontView, WithoutTheFontModulesOneClassWithTheInternalFace) {
  gtest_testgui::register_classes();
  font_screen s;
  ASSERT_NE(s.view, nullptr);
  EXPECT_EQ(s.class_names(), std::vector<std::string>{"font"});
  fontclass* item = s.classes()[0];
  EXPECT_EQ(item->GetFontClass(), find_class("font"));
  EXPECT_TRUE(item->GetInfo()->IsReadOnly());
  EXPECT_EQ(item->GetIcon()->GetPattern(), 28);
  // A release on the item's text expands it; twice adds nothing.
  for (int i = 0; i < 2; i++) {
    guievent_record up(GE_MOUSE_UP, 0, 0, 0);
    // A release toggles the item, so it is sent only while the item is closed. In the first pass
    // it opens the item and Expand then meets an open one; in the second pass the release is
    // skipped, as it would close the item, and Expand runs once more.
    if (!item->IsExpanded()) EXPECT_EQ(item->OnEvent(s.g, &up), K_OK);
    EXPECT_EQ(item->Expand(s.g), K_OK);
    EXPECT_EQ(faces_of(item), std::vector<std::string>{"internal"});
  }
  std::vector<fontitem*> faces = children_of<fontitem>(item->GetMore());
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_STREQ(faces[0]->GetClassText(), "font");
  EXPECT_EQ(faces[0]->GetMember("Peer"), faces[0]);
  // The links upwards from a face: to the class item it hangs under and to the view that holds the
  // whole tree.
  EXPECT_EQ(faces[0]->GetFontClassItem(), item);
  EXPECT_EQ(faces[0]->GetFontView(), s.view);
  // Collapsed and expanded again: the same face, once.
  guievent_record up(GE_MOUSE_UP, 0, 0, 0);
  ASSERT_EQ(item->OnEvent(s.g, &up), K_OK);
  EXPECT_FALSE(item->IsExpanded());
  ASSERT_EQ(item->OnEvent(s.g, &up), K_OK);
  EXPECT_TRUE(item->IsExpanded());
  EXPECT_EQ(faces_of(item), std::vector<std::string>{"internal"});
  // Once built, the view takes class items only.
  EXPECT_EQ(s.view->AddTreeItem(s.g, "treeitem", "plain"), nullptr);
  // The refused plain item must leave nothing behind, so the count is still the one class item.
  EXPECT_EQ(s.classes().size(), 1u);
  // A class that exists but is no font class is refused, just as the plain tree item was.
  EXPECT_EQ(s.view->AddFontClassItem(s.g, find_class("gadget")), nullptr);
  gtest_grafix::made name("string");
  EXPECT_EQ(item->WriteClassName(name.ref.member), K_OK);
  EXPECT_STREQ(name.ref.member->GetText(), "font");
  // Without a string to write into, the call reports failure rather than success with nothing
  // written.
  EXPECT_EQ(item->WriteClassName(nullptr), K_FAIL);
}

TEST(FontView, WithTheFontModulesThreeClassesAndSortedFaces) {
  gtest_testgui::register_classes();
  ASSERT_NE(register_winfont_module(), nullptr);
  ASSERT_NE(register_ftfont_module(), nullptr);
  font_screen s;
  ASSERT_NE(s.view, nullptr);
  // The order is not that of registration: winfont was registered before ftfont above, yet it
  // comes last.
  EXPECT_EQ(s.class_names(), (std::vector<std::string>{"font", "ftfont", "winfont"}));
  // Each class lists exactly the registry's faces of that class, sorted without case.
  for (fontclass* item : s.classes()) {
    std::vector<std::string> expected;
    knamedlist& registry = font_class_registry();
    // A registry entry has the face as its name and the class as its value, so faces are picked by
    // comparing the value with the item's class name.
    for (int32_t i = 0; i < registry.GetCount(); i++)
      if (std::string(registry.At(i)->GetValue()->GetText()) == item->GetFontClass()->GetName())
        expected.push_back(registry.At(i)->GetName()->GetText());
    std::sort(expected.begin(), expected.end(),
              [](const std::string& a, const std::string& b) { return compare_text_nocase(a.c_str(), b.c_str()) < 0; });
    ASSERT_EQ(item->Expand(s.g), K_OK);
    // The second call meets an item that already has its faces; if it appended them again, the
    // comparison below would find each face twice.
    ASSERT_EQ(item->Expand(s.g), K_OK);
    EXPECT_EQ(faces_of(item), expected) << item->GetFontClass()->GetName();
  }
}

TEST(FontView, IconKeysAndSideBarEntry) {
  gtest_testgui::register_classes();
  font_screen s;
  kstring help;
  ASSERT_EQ(s.view->AppendStyleHelp(&help), K_OK);
  for (const char* key : {"img_fonttype", "img_fonttypeopen", "img_typeface", "img_typefaceopen"})
    EXPECT_NE(std::string(help.GetText()).find(std::string(key) + "<i>=icon.png</i> "), std::string::npos);
  // The width of 3 pixels serves as the mark of this picture: finding it again on the item's icon
  // below shows that the file named in the style was loaded and handed on.
  gtest_grafix::made_bitmap closed(3, 3);
  ASSERT_FALSE(gtest_grafix::write_png(closed.get()->GetImage(), "fontview_type.png").empty());
  knamedlist style, keys;
  (void)style.Set("img_fonttype", "fontview_type.png");
  // The style gives a bare file name, which is looked up in the folder passed here, the one
  // write_png has just written to. The icons reach the items with the Layout that follows.
  ASSERT_EQ(s.view->ApplyStyle(qx7test::output_dir("grafix").c_str(), &style, &keys), K_OK);
  (void)s.view->Layout(s.g);
  EXPECT_TRUE(s.view->IconsApplied());
  auto* fg = dynamic_cast<bitmap*>(s.classes()[0]->GetIcon()->GetMember("BMForground"));
  ASSERT_NE(fg, nullptr);
  EXPECT_EQ(fg->Width(), 3);
  kobjlist sidebar;
  (void)list_sidebar_views(&sidebar);
  std::vector<std::string> names;
  for (kstring* n : kitems<kstring>(sidebar)) names.emplace_back(n->GetText());
  EXPECT_NE(std::find(names.begin(), names.end(), "fontview"), names.end());
}

// A font test view showing the internal face through its face item.
struct viewfont_screen : font_screen {
  // The view under test, a sibling of the font view that supplies its object. It stays null if
  // creation fails, so tests assert on it first.
  viewfont* vf = nullptr;
  viewfont_screen() {
    vf = dynamic_cast<viewfont*>(root->CreateChild(g, "viewfont", "vf"));
    EXPECT_NE(vf, nullptr);
    if (!vf) return;
    (void)vf->SetSize(300, 300);
    // The base constructor has already built the tree, so the class item exists here. Its face
    // items come with Expand, which therefore has to run before they are collected.
    fontclass* item = classes()[0];
    (void)item->Expand(g);
    std::vector<fontitem*> faces = children_of<fontitem>(item->GetMore());
    EXPECT_FALSE(faces.empty());
    // SetObject answers with the object it now shows, so getting the same pointer back means the
    // face was accepted.
    if (!faces.empty()) EXPECT_EQ(vf->SetObject(faces[0]), faces[0]);
  }
  stringbox* size_box() { return dynamic_cast<stringbox*>(vf->GetChildGadget("SizeBox")); }
};

TEST(ViewFont, TheSizeBoxIsReadAtLayoutAndClamped) {
  viewfont_screen s;
  ASSERT_NE(s.vf, nullptr);
  EXPECT_STREQ(s.vf->GetFace(), "internal");
  EXPECT_STREQ(s.vf->GetFontClassName(), "font");
  stringbox* size = s.size_box();
  ASSERT_NE(size, nullptr);
  EXPECT_FALSE(size->IsReadOnly());
  // Heights are held between 4 and 512: 600 comes down to 512 and 3 goes up to 4. Text that is no
  // number ends at the lower bound, and 33.7 keeps its fraction.
  const struct {
    const char* typed;
    double height;
  } rows[] = {{"600", 512}, {"abc", 4}, {"20", 20}, {"3", 4}, {"33.7", 33.7}};
  for (const auto& r : rows) {
    ASSERT_EQ(size->SetBoxText(r.typed), K_OK);
    (void)s.vf->Layout(s.g);
    EXPECT_DOUBLE_EQ(viewfont_pixel_height(), r.height) << r.typed;
  }
  // The test lines take the face at the integer part of the height.
  EXPECT_EQ(s.vf->GetChildGadget("TestString")->GetFont()->GetHeight(),
            s.vf->GetChildGadget("TestLabel")->GetFont()->GetHeight());
}

TEST(ViewFont, ButtonsChangeTheSharedHeight) {
  viewfont_screen s;
  ASSERT_NE(s.vf, nullptr);
  // Hands the button straight to Input, without mouse events; getting the same gadget back means
  // the press was handled. The fatal assertion leaves just this lambda, not the test.
  auto press = [&](const char* name) {
    gadget* b = s.vf->GetChildGadget(name);
    ASSERT_NE(b, nullptr) << name;
    EXPECT_EQ(s.vf->Input(b), b);
  };
  // The height is shared by the views and may still hold another test's value, so the count starts
  // from a known 14; two steps up then give 16 and one down gives 15.
  press("Reset");
  EXPECT_DOUBLE_EQ(viewfont_pixel_height(), 14);
  press("Bigger");
  press("Bigger");
  EXPECT_DOUBLE_EQ(viewfont_pixel_height(), 16);
  // A button has to update the box along with the height. Layout reads the box back, so a stale
  // text there would undo the press.
  EXPECT_EQ(box_text(s.size_box()), "16");
  press("Smaller");
  EXPECT_EQ(box_text(s.size_box()), "15");
  (void)s.vf->Layout(s.g);  // the box agrees: the height stays
  EXPECT_DOUBLE_EQ(viewfont_pixel_height(), 15);
  // The buttons' captions and help come from the class's member texts.
  EXPECT_STREQ(s.vf->GetChildGadget("Bigger")->GetHelpText(), "make font bigger");
  // A second view laid out later writes its own box into the shared value.
  viewfont* other = dynamic_cast<viewfont*>(s.root->CreateChild(s.g, "viewfont", "other"));
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(other->SetObject(s.vf->GetShownObject()), s.vf->GetShownObject());
  ASSERT_EQ(dynamic_cast<stringbox*>(other->GetChildGadget("SizeBox"))->SetBoxText("40"), K_OK);
  (void)other->Layout(s.g);
  // The view laid out last wins: its 40 replaces the 15 set through the first view.
  EXPECT_DOUBLE_EQ(viewfont_pixel_height(), 40);
}

TEST(ViewFont, LabelsAndAFontObject) {
  viewfont_screen s;
  ASSERT_NE(s.vf, nullptr);
  std::vector<std::string> labels;
  klist all;
  (void)s.vf->FindAllOfClass(&all, "stringbox");
  for (gadget* b : kitems<gadget>(all)) {
    const std::string t = box_text(b);
    // Labels are told from the other boxes by their final colon. The test for empty text must come
    // first, since back() on an empty string is undefined.
    if (!t.empty() && t.back() == ':') labels.push_back(t);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"fontclass:", "fontitem:", "height of font in pixels:",
                                              "test the font below:"}));
  // A font object: its face, its class and its measured line height.
  font* f = get_cached_font("internal", 30, 0, 0, 0);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(s.vf->SetObject(f), f);
  EXPECT_STREQ(s.vf->GetFace(), "internal");
  EXPECT_DOUBLE_EQ(viewfont_pixel_height(), f->GetHeight());
  EXPECT_EQ(box_text(s.size_box()), std::to_string(f->GetHeight()));
  (void)release_cached_font(f);
}

TEST(ViewFont, ViewMaps) {
  gtest_testgui::register_classes();
  kobjlist views;
  std::vector<std::string> names;
  // Both kinds of object that SetObject is given in these tests, a font and a face item, must lead
  // to the same view.
  for (const char* cls : {"font", "fontitem"}) {
    ASSERT_GT(find_object_views(cls, &views), 0);
    names.clear();
    for (kstring* n : kitems<kstring>(views)) names.emplace_back(n->GetText());
    EXPECT_NE(std::find(names.begin(), names.end(), "viewfont"), names.end()) << cls;
  }
  // This lookup reports a result code, while find_object_views above returns a count, hence the
  // different checks.
  ASSERT_EQ(find_document_views("document_font", &views), K_OK);
  names.clear();
  for (kstring* n : kitems<kstring>(views)) names.emplace_back(n->GetText());
  EXPECT_NE(std::find(names.begin(), names.end(), "showfont"), names.end());
  ASSERT_EQ(find_document_views("document_folder", &views), K_OK);
  names.clear();
  for (kstring* n : kitems<kstring>(views)) names.emplace_back(n->GetText());
  EXPECT_NE(std::find(names.begin(), names.end(), "showfolder"), names.end());
}

}  // namespace
