// The class tree through the test back-end: a node expands into its subclasses in the order of the
// class's list and keeps them when collapsed, labels and help texts plain and translated (flag 4), a
// click on a node's text showing the class to the view's peer, F1 reaching OnItemHelp, and the
// registration of trees for other roots.
#include <algorithm>
#include <string>
#include <vector>

#include "kernel/i_stringtext.h"
#include "plugin/gadclsview/tests/classview_fixture.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/views/i_guiapp.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/platform/specialfolders.h"

namespace {

using gtest_testgui::ev;
using gtest_testgui::tscreen;

// A tree rooted at t_cvroot with display flags 4 that records the items F1 was pressed over.
class t_helpview : public classview {
 public:
  kresult OnItemHelp(gui*, classitem* item) override {
    asked.push_back(item);
    return K_OK;
  }
  std::vector<classitem*> asked;
};

// Writes the short and long text of a class's "translation" key in the user's language, as the
// translator does.
void write_texts(a_class* c, const char* short_text, const char* long_text) {
  a_ref st(A_REF_HERE);
  ASSERT_EQ(st.Construct("stringtext", "st", 0, A_REF_HERE), K_OK);
  auto* text = dynamic_cast<stringtext*>(st.member);
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(text->Set(short_text, long_text, user_language_code()), K_OK);
  ASSERT_EQ(c->SaveTexts("translation", text), K_OK);
}

// The test classes: a root with three subclasses registered in the order zulu, alpha, mid.
a_class* tree_classes() {
  static a_class* root = [] {
    gtest_classview::setup();
    a_class* r = gtest_classview::test_class("t_cvroot");
    for (const char* sub : {"t_cvzulu", "t_cvalpha", "t_cvmid"}) (void)gtest_classview::test_class(sub, "t_cvroot");
    (void)gtest_classview::test_class("t_cvleaf", "t_cvalpha");
    (void)find_class("t_cvzulu")->SetText("translation", "zulu description");
    write_texts(find_class("t_cvalpha"), "Alpha", "The alpha class, at length");
    write_texts(find_class("t_cvmid"), "Same", "SAME");
    EXPECT_NE(register_classview_for("t_cvroot", 4, [] { return static_cast<object*>(new t_helpview()); }),
              nullptr);
    return r;
  }();
  return root;
}

std::string label_of(classitem* item) {
  auto* box = dynamic_cast<stringbox*>(item->GetInfo());
  object* value = box ? box->GetMember("Peer") : nullptr;
  return value ? value->GetText() : "(none)";
}

std::vector<classitem*> children_of(treeitem* item) {
  std::vector<classitem*> out;
  std::vector<treeitem*> items;
  if (item->GetChildItems(&items) != K_OK) return out;
  for (treeitem* c : items) out.push_back(dynamic_cast<classitem*>(c));
  return out;
}

// A screen with a tree of the view class filling it, its peer a recording inbox.
struct tree_screen : tscreen {
  classview* view = nullptr;
  gtest_testgui::t_inbox* inbox = nullptr;
  explicit tree_screen(const char* view_class) : tscreen(300, 300) {
    (void)tree_classes();
    inbox = dynamic_cast<gtest_testgui::t_inbox*>(root->CreateChild(g, "t_inbox", "inbox"));
    view = dynamic_cast<classview*>(root->CreateChild(g, view_class, "tree"));
    EXPECT_TRUE(view && inbox);
    if (!view) return;
    (void)view->SetSize(300, 300);
    view->SetBorderStyle(0);
    if (inbox) (void)view->SetPeer(inbox);
    (void)view->Layout(g);
  }
  void press(toggle* part) {
    (void)part->Input(part);  // as a pressed toggle does with its peer, the item
    (void)view->Layout(g);
  }
};

TEST(ClassTree, ANodeExpandsInTheClassListsOrderAndKeepsItsChildrenWhenCollapsed) {
  tree_screen s("classview_t_cvroot");
  classitem* root = s.view->GetRootItem();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(label_of(root), "t_cvroot");
  EXPECT_STREQ(s.view->GetRootClassName(), "t_cvroot");
  EXPECT_EQ(s.view->GetDisplayFlags(), 4);
  EXPECT_TRUE(root->IsExpandable());
  EXPECT_EQ(root->GetMember("Peer"), find_class("t_cvroot"));
  EXPECT_TRUE(root->TestFlags(FBIT_DRAGGABLE));
  EXPECT_FALSE(root->GetInfo()->TestFlags(FBIT_DRAGGABLE));
  EXPECT_EQ(root->GetIcon()->GetPattern(), 14);

  // The class system keeps the subclasses sorted by name; the tree follows the class's own list.
  std::vector<std::string> listed;
  for (a_class* sub : kitems<a_class>(find_class("t_cvroot")->SubclassRecords())) listed.push_back(sub->GetName());
  ASSERT_EQ(listed.size(), 3u);
  s.press(root->GetPlusMinus());
  ASSERT_TRUE(root->IsExpanded());
  std::vector<std::string> shown;
  for (classitem* c : children_of(root)) shown.push_back(c && c->GetClassRecord() ? c->GetClassRecord()->GetName() : "?");
  EXPECT_EQ(shown, listed);

  // Collapsed: the children stay; expanded again: no second set.
  s.press(root->GetPlusMinus());
  EXPECT_FALSE(root->IsExpanded());
  EXPECT_EQ(children_of(root).size(), 3u);
  s.press(root->GetPlusMinus());
  EXPECT_TRUE(root->IsExpanded());
  EXPECT_EQ(children_of(root).size(), 3u);

  // A leaf class is not expandable; expanding it adds nothing.
  classitem* zulu = nullptr;
  for (classitem* c : children_of(root))
    if (c->GetClassRecord() == find_class("t_cvzulu")) zulu = c;
  ASSERT_NE(zulu, nullptr);
  EXPECT_FALSE(zulu->IsExpandable());
  EXPECT_EQ(zulu->Expand(s.g), K_OK);
  EXPECT_TRUE(children_of(zulu).empty());
}

TEST(ClassTree, LabelsAndHelpTextsPlainAndTranslated) {
  tree_screen s("classview_t_cvroot");
  classitem* root = s.view->GetRootItem();
  ASSERT_NE(root, nullptr);
  s.press(root->GetPlusMinus());
  struct row {
    const char* cls;
    const char* label;
    const char* help;
  };
  // Flag 4: the short text as label; the long text as help unless it equals the short one (case
  // ignored). Without a text file the short text is the class name and the long one the class's text.
  const row rows[] = {
      {"t_cvalpha", "Alpha", "The alpha class, at length"},
      {"t_cvmid", "Same", ""},
      {"t_cvzulu", "t_cvzulu", "zulu description"},
  };
  std::vector<classitem*> items = children_of(root);
  for (const row& r : rows) {
    classitem* item = nullptr;
    for (classitem* c : items)
      if (c->GetClassRecord() == find_class(r.cls)) item = c;
    ASSERT_NE(item, nullptr) << r.cls;
    EXPECT_EQ(label_of(item), r.label) << r.cls;
    EXPECT_STREQ(item->GetHelpText(), r.help) << r.cls;
  }
  // The plain tree (flags 1): the class name as label and the short text as help.
  tree_screen plain("classview");
  classitem* object_item = plain.view->GetRootItem();
  ASSERT_NE(object_item, nullptr);
  EXPECT_EQ(plain.view->GetDisplayFlags(), 1);
  EXPECT_EQ(label_of(object_item), "object");
  EXPECT_STREQ(object_item->GetHelpText(), "object");
  EXPECT_TRUE(object_item->IsExpandable());
}

TEST(ClassTree, AClickOnTheTextShowsTheClassToThePeerAndF1ReachesOnItemHelp) {
  tree_screen s("classview_t_cvroot");
  classitem* root = s.view->GetRootItem();
  ASSERT_NE(root, nullptr);
  (void)s.view->Draw(s.g);
  gtest_classview::click(s.g, root->GetInfo());
  ASSERT_EQ(s.inbox->got.size(), 1u);
  EXPECT_EQ(s.inbox->got[0], find_class("t_cvroot"));
  EXPECT_EQ(s.view->GetCurrentItem(), root);
  EXPECT_TRUE(root->IsExpanded());
  EXPECT_EQ(children_of(root).size(), 3u);

  auto* help = dynamic_cast<t_helpview*>(s.view);
  ASSERT_NE(help, nullptr);
  gfxrect r;
  (void)root->GetInfo()->GetRect(&r);
  const gfxpoint p = get_gui_position(root->GetInfo());
  s.g->Play({ev(GE_MOUSE_MOVE, p.x + 2, p.y + 2), ev(GE_KEYBOARD, p.x + 2, p.y + 2, GE_KB_F1)});
  ASSERT_EQ(help->asked.size(), 1u);
  EXPECT_EQ(help->asked[0], root);
  // The plain tree's base answers 1: F1 goes on as any tree item's key.
  EXPECT_EQ(s.view->classview::OnItemHelp(s.g, root), K_FAIL);
}

TEST(ClassTree, IconsByClassKindFromTheViewsBitmapsWithPixels) {
  (void)tree_classes();
  a_class* abstract_class = gtest_classview::test_class("t_cvabstract", "t_cvzulu");
  ASSERT_NE(abstract_class, nullptr);
  abstract_class->is_abstract = true;
  tree_screen s("classview_t_cvroot");
  classitem* root = s.view->GetRootItem();
  ASSERT_NE(root, nullptr);
  // No icon with pixels yet: the icon part keeps none.
  EXPECT_NE(root->GetIcon()->GetMember("BMForground"), s.view->GetMember("imageinstance"));
  auto give = [&](const char* name) {
    auto* b = dynamic_cast<bitmap*>(s.view->GetMember(name));
    EXPECT_NE(b, nullptr) << name;
    if (b) { EXPECT_EQ(b->AllocatePixels(4, 4), K_OK); }
    return b;
  };
  bitmap* instance = give("imageinstance");
  bitmap* instance_open = give("imageinstanceopen");
  bitmap* abstract_closed = give("imageabstract");  // no open abstract icon: the closed one twice
  (void)s.view->Layout(s.g);
  EXPECT_EQ(root->GetIcon()->GetMember("BMForground"), instance);
  EXPECT_EQ(root->GetIcon()->GetMember("BMForground1"), instance_open);
  s.press(root->GetPlusMinus());
  classitem* zulu = nullptr;
  for (classitem* c : children_of(root))
    if (c->GetClassRecord() == find_class("t_cvzulu")) zulu = c;
  ASSERT_NE(zulu, nullptr);
  EXPECT_EQ(zulu->GetIcon()->GetMember("BMForground"), instance);
  s.press(zulu->GetPlusMinus());
  std::vector<classitem*> below = children_of(zulu);
  ASSERT_EQ(below.size(), 1u);
  EXPECT_EQ(below[0]->GetIcon()->GetMember("BMForground"), abstract_closed);
  EXPECT_EQ(below[0]->GetIcon()->GetMember("BMForground1"), abstract_closed);
  kstring help;
  ASSERT_EQ(s.view->AppendStyleHelp(&help), K_OK);
  EXPECT_NE(std::string(help.GetText()).find("imageabstractopen<i>=icon.png</i> "), std::string::npos);
}

TEST(ClassTree, ATreeForAnUnknownClassIsNotRegistered) {
  (void)tree_classes();
  const size_t roots = static_cast<size_t>(classview_root_map().GetCount());
  const size_t flags = static_cast<size_t>(classview_flags_map().GetCount());
  EXPECT_EQ(register_classview_for("t_cvnosuch", 4, nullptr), nullptr);
  EXPECT_EQ(register_classview_for("", 4, nullptr), nullptr);
  EXPECT_EQ(find_class("classview_t_cvnosuch"), nullptr);
  EXPECT_EQ(static_cast<size_t>(classview_root_map().GetCount()), roots);
  EXPECT_EQ(static_cast<size_t>(classview_flags_map().GetCount()), flags);
  kstring root;
  ASSERT_EQ(classview_root_map().Get("classview_t_cvroot", &root), K_OK);
  EXPECT_STREQ(root.GetText(), "t_cvroot");
  int32_t f = 0;
  ASSERT_EQ(classview_flags_map().GetInt("classview_t_cvroot", &f), K_OK);
  EXPECT_EQ(f, 4);

  // A view class without a root in the map builds no tree: its attach fails, so a screen cannot make
  // one (made without a screen, it has no root item).
  ASSERT_NE(register_class("t_cvunmapped", "classview", nullptr), nullptr);
  tscreen s(100, 100);
  EXPECT_EQ(s.root->CreateChild(s.g, "t_cvunmapped", "tree"), nullptr);
  EXPECT_EQ(s.root->FindChild("tree"), nullptr);
  auto* view = dynamic_cast<classview*>(s.root->CreateChild(nullptr, "t_cvunmapped", "tree"));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetRootItem(), nullptr);
  EXPECT_EQ(view->OnAttach(s.g), K_FAIL);
}

TEST(ClassViewerModule, RegistersOnceWithTheSideBarAndTheObjectViews) {
  gtest_classview::setup();
  a_class* record = gadclsview_module_init(nullptr);
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->GetName(), "classitem");
  EXPECT_EQ(gadclsview_module_init(nullptr), record);
  for (const char* name : {"classitem", "classview", "viewclassinfo", "viewclass", "viewtrans", "vektrans"})
    EXPECT_NE(find_class(name), nullptr) << name;
  EXPECT_TRUE(find_class("viewclassinfo")->is_abstract);
  kobjlist side;
  (void)list_sidebar_views(&side);
  bool listed = false;
  for (kstring* name : kitems<kstring>(side)) listed = listed || std::string(name->GetText()) == "classview";
  EXPECT_TRUE(listed);
  for (const char* shown : {"classitem", "class", "classname"}) {
    kobjlist views;
    (void)find_object_views(shown, &views);
    std::vector<std::string> names;
    for (kstring* v : kitems<kstring>(views)) names.push_back(v->GetText());
    EXPECT_NE(std::find(names.begin(), names.end(), "viewclass"), names.end()) << shown;
    EXPECT_NE(std::find(names.begin(), names.end(), "viewtrans"), names.end()) << shown;
  }
}

}  // namespace
