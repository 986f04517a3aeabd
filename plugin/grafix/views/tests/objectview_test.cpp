// The object browser: the views (and view toggles) per class, the first view shown and remembered as
// "defaultview", toggle presses, Parent walking up the gadget tree, the tabs below the views, a
// password's heading, a document with the fallback view, and the view map's order.
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/kclassmap.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/grafix/views/i_editobject.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/views/i_showdocument.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/grafix/widgets/i_tabs.h"
#include "tests/support/testsupport.h"

namespace {

using gtest_testgui::tscreen;

struct browser_screen {
  tscreen s{600, 400};
  objectview* b = nullptr;
  browser_screen() {
    b = dynamic_cast<objectview*>(s.root->CreateChild(s.g, "objectview", "Browser"));
    EXPECT_NE(b, nullptr);
    if (!b) return;
    (void)b->SetSize(600, 400);
  }
  viewselect* vs() { return b ? dynamic_cast<viewselect*>(b->FindChild("viewselect")) : nullptr; }
  // The view toggles: "name=caption" each, in order.
  std::vector<std::string> toggles() {
    std::vector<std::string> out;
    viewselect* v = vs();
    if (!v || !v->GetTabs()) return out;
    klist list;
    (void)v->GetTabs()->ListContainerGadgets(&list);
    for (gadget* t : kitems<gadget>(list))
      if (t->IsType("toggle")) out.push_back(std::string(t->GetText()) + "=" + t->GetCaption());
    return out;
  }
  toggle* toggle_named(const char* name) {
    viewselect* v = vs();
    return v && v->GetTabs() ? dynamic_cast<toggle*>(v->GetTabs()->FindChild(name)) : nullptr;
  }
  std::string preference() {
    kstring p;
    viewselect* v = vs();
    if (!v || v->ReadPreference("defaultview", &p) != K_OK) return "?";
    return p.GetText();
  }
  std::string current() {
    gadget* c = vs() ? vs()->GetCurrentView() : nullptr;
    return c ? c->GetText() : "";
  }
};

TEST(ObjectView, TheViewsOfAClassComeInMapOrderAndTheFirstIsShownAndRemembered) {
  gtest_testgui::register_classes();
  browser_screen t;
  ASSERT_NE(t.b, nullptr);
  // An empty browser is a view of itself: a gadget, so the object view and the gadget view.
  EXPECT_EQ(t.b->GetShownObject(), t.b);
  EXPECT_EQ(t.toggles(), std::vector<std::string>(
                             {"viewobject=display object information", "viewgadget=display gadget information"}));
  EXPECT_EQ(t.current(), "viewobject");
  EXPECT_EQ(t.preference(), "viewobject");
  ASSERT_NE(t.toggle_named("viewobject"), nullptr);
  EXPECT_TRUE(t.toggle_named("viewobject")->GetState());
  EXPECT_FALSE(t.toggle_named("viewgadget")->GetState());

  // Whatever the preference says, adding the first view shows it.
  ASSERT_EQ(t.vs()->WritePreference("defaultview", "viewgadget"), K_OK);
  gtest_grafix::made number("int");
  ASSERT_EQ(t.b->Input(number.ref.member), number.ref.member);
  EXPECT_EQ(t.toggles(), std::vector<std::string>({"viewobject=display object information"}));
  EXPECT_EQ(t.current(), "viewobject");
  EXPECT_EQ(t.preference(), "viewobject");
  // The int's view holds its editor.
  auto* view = dynamic_cast<viewobject*>(t.vs()->GetCurrentView());
  ASSERT_NE(view, nullptr);
  gadget* body = view->GetChildGadget("Body");
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(body->IsType("pane"));
  auto* ed = dynamic_cast<editobject*>(body->FindChild("editobject"));
  ASSERT_NE(ed, nullptr);
  EXPECT_EQ(ed->GetBoundObject(), number.ref.member);
  EXPECT_FALSE(ed->IsWritable());

  // Nothing registered for a class outside "object": no views. A null object shows nothing.
  EXPECT_EQ(t.b->ShowObject(nullptr), nullptr);
  EXPECT_EQ(t.b->Input(nullptr), t.b);
  EXPECT_EQ(t.b->QueryInput(nullptr), K_FAIL);
  EXPECT_EQ(t.b->QueryInput(number.ref.member), K_OK);
}

TEST(ObjectView, APressedViewToggleShowsItsViewAndIsRemembered) {
  gtest_testgui::register_classes();
  browser_screen t;
  ASSERT_NE(t.b, nullptr);
  toggle* gadget_toggle = t.toggle_named("viewgadget");
  ASSERT_NE(gadget_toggle, nullptr);
  ASSERT_EQ(t.vs()->Input(gadget_toggle), gadget_toggle);
  EXPECT_EQ(t.current(), "viewgadget");
  EXPECT_EQ(t.preference(), "viewgadget");
  EXPECT_TRUE(gadget_toggle->GetState());
  EXPECT_FALSE(t.toggle_named("viewobject")->GetState());
  // The gadget view still shows the browser, not the toggle that was pressed.
  auto* gv = dynamic_cast<viewgadget*>(t.vs()->GetCurrentView());
  ASSERT_NE(gv, nullptr);
  EXPECT_EQ(gv->GetShownGadget(), t.b);
  // A toggle naming no view goes on to the gadget's handling: up to the browser, which shows it.
  gtest_grafix::made stray("toggle");
  (void)stray.as<gadget>()->SetText("nothing");
  (void)t.vs()->Input(stray.ref.member);
  EXPECT_EQ(t.b->GetShownObject(), stray.ref.member);
}

TEST(ObjectView, ParentWalksUpTheGadgetTreeAndDoesNothingAtARoot) {
  gtest_testgui::register_classes();
  browser_screen t;
  ASSERT_NE(t.b, nullptr);
  gadget* outer = t.s.root->CreateChild(t.s.g, "gadget", "outer");
  gadget* inner = outer->CreateChild(t.s.g, "gadget", "inner");
  ASSERT_TRUE(outer && inner);
  ASSERT_EQ(t.b->Input(inner), inner);
  auto press_parent = [&]() -> object* {
    auto* gv = dynamic_cast<viewgadget*>(t.vs()->GetViews()->FindChild("viewgadget"));
    EXPECT_NE(gv, nullptr);
    if (!gv || !gv->GetParentButton()) return nullptr;
    return gv->Input(gv->GetParentButton());
  };
  viewselect* before = t.vs();
  EXPECT_EQ(press_parent(), outer);
  EXPECT_EQ(t.b->GetShownObject(), outer);
  EXPECT_NE(t.vs(), nullptr);
  (void)before;
  EXPECT_EQ(press_parent(), t.s.root);
  EXPECT_EQ(t.b->GetShownObject(), t.s.root);
  // The root has no parent gadget: nothing changes.
  viewselect* at_root = t.vs();
  press_parent();
  EXPECT_EQ(t.b->GetShownObject(), t.s.root);
  EXPECT_EQ(t.vs(), at_root);

  // Outside a browser the view shows the parent itself.
  gtest_grafix::made lone("viewgadget");
  auto* v = lone.as<viewgadget>();
  ASSERT_EQ(t.s.root->AddChild(t.s.g, v, "lone"), K_OK);
  ASSERT_EQ(v->SetObject(inner), inner);
  ASSERT_NE(v->GetParentButton(), nullptr);
  EXPECT_EQ(v->Input(v->GetParentButton()), v);
  EXPECT_EQ(v->GetShownGadget(), outer);
  // Inputs that are no gadgets are returned untouched.
  gtest_grafix::made number("int");
  EXPECT_EQ(v->Input(number.ref.member), number.ref.member);
  EXPECT_EQ(v->GetShownGadget(), outer);
}

TEST(ObjectView, TabsAtBottomPutsTheTabsBelowTheViews) {
  gtest_testgui::register_classes();
  browser_screen t;
  ASSERT_NE(t.b, nullptr);
  viewselect* vs = t.vs();
  ASSERT_NE(vs, nullptr);
  for (bool bottom : {false, true}) {
    SCOPED_TRACE(bottom);
    ASSERT_EQ(vs->SetMemberBool("TabsAtBottom", bottom), K_OK);
    (void)vs->SetSize(500, 300);
    ASSERT_EQ(vs->Layout(t.s.g), K_OK);
    gfxrect tabs_rect, views_rect;
    (void)vs->GetTabs()->GetRect(&tabs_rect);
    (void)vs->GetViews()->GetRect(&views_rect);
    ASSERT_GT(tabs_rect.Height(), 0);
    EXPECT_EQ(tabs_rect.Height() + views_rect.Height(), 300);
    if (bottom) {
      EXPECT_EQ(vs->GetViews()->Y(), 0);
      EXPECT_EQ(vs->GetTabs()->Y(), views_rect.Height());
    } else {
      EXPECT_EQ(vs->GetTabs()->Y(), 0);
      EXPECT_EQ(vs->GetViews()->Y(), tabs_rect.Height());
    }
    gfxrect shown;
    (void)vs->GetCurrentView()->GetRect(&shown);
    EXPECT_EQ(shown.Width(), 500);
    EXPECT_EQ(shown.Height(), views_rect.Height());
  }
}

TEST(ObjectView, APasswordsHeadingAndValueShowAsterisksOnly) {
  gtest_testgui::register_classes();
  browser_screen t;
  ASSERT_NE(t.b, nullptr);
  gtest_grafix::made secret("password");
  ASSERT_EQ(secret.ref.member->SetText("hunter2"), K_OK);
  ASSERT_EQ(t.b->Input(secret.ref.member), secret.ref.member);
  auto* view = dynamic_cast<viewobject*>(t.vs()->GetCurrentView());
  ASSERT_NE(view, nullptr);
  kstring title;
  ASSERT_EQ(view->GetTitleText(&title), K_OK);
  EXPECT_STREQ(title.GetText(), "password *******");
  gadget* box = view->GetTitleRow() ? view->GetTitleRow()->FindChild("title") : nullptr;
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(std::string(box->GetMember("Peer")->GetText()).find("hunter2"), std::string::npos);
  // Drawn on the screen, nowhere does the clear text appear: the value box masks it as well.
  (void)t.b->SetSize(600, 400);
  ASSERT_EQ(t.b->Layout(t.s.g), K_OK);
  ASSERT_EQ(t.b->Draw(t.s.g), K_OK);
  auto* ed = dynamic_cast<editobject*>(view->GetChildGadget("Body")->FindChild("editobject"));
  ASSERT_NE(ed, nullptr);
  auto* value = dynamic_cast<stringbox*>(ed->GetInfo()->FindChild("Value"));
  ASSERT_NE(value, nullptr);
  EXPECT_TRUE(value->IsPasswordPeer());
  // Another object's title: its type name and short value.
  gtest_grafix::made number("int");
  ASSERT_EQ(number.ref.member->SetInt(5), K_OK);
  (void)t.b->Input(number.ref.member);
  view = dynamic_cast<viewobject*>(t.vs()->GetCurrentView());
  ASSERT_EQ(view->GetTitleText(&title), K_OK);
  EXPECT_STREQ(title.GetText(), "int 5");
}

TEST(ObjectView, ADocumentGetsItsDocumentViewsAndAMissingPathNothing) {
  gtest_testgui::register_classes();
  browser_screen t;
  ASSERT_NE(t.b, nullptr);
  const std::string path = qx7test::output_dir("objectview") + "/note.bin";
  ASSERT_TRUE(qx7test::write_file(path, "abc"));
  object* doc = t.b->ShowDocument(path.c_str());
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(doc->IsType("document"));
  EXPECT_EQ(t.b->GetShownObject(), doc);
  ASSERT_NE(t.vs(), nullptr);
  // A plain document's view is the document view, given the document.
  auto* view = dynamic_cast<showdocument*>(t.vs()->GetCurrentView());
  ASSERT_NE(view, nullptr);
  EXPECT_STREQ(view->GetText(), "showdocument");
  EXPECT_EQ(view->RememberedDocument(), doc);
  // A document given to the browser is opened by its path.
  gtest_grafix::made other("document");
  ASSERT_EQ(other.ref.member->SetText(path.c_str()), K_OK);
  ASSERT_EQ(t.b->Input(other.ref.member), other.ref.member);
  ASSERT_NE(t.b->GetShownObject(), nullptr);
  EXPECT_STREQ(t.b->GetShownObject()->GetText(), path.c_str());
  // A folder: its document views (the folder view is not among them yet).
  ASSERT_NE(t.b->ShowDocument(qx7test::output_dir("objectview").c_str()), nullptr);
  EXPECT_TRUE(t.b->GetShownObject()->IsType("document_folder"));
  EXPECT_EQ(t.b->ShowDocument((path + ".missing").c_str()), nullptr);
  EXPECT_EQ(t.vs(), nullptr);  // the children were removed
  EXPECT_EQ(t.b->ShowDocument(nullptr), nullptr);
}

TEST(ObjectView, TheViewMapListsTheBasePairFirstAndRefusesNonGadgets) {
  gtest_testgui::register_classes();
  kobjlist views;
  ASSERT_EQ(find_object_views("viewgadget", &views), 2);
  EXPECT_STREQ(static_cast<kstring*>(views.PeekFirst())->GetText(), "viewobject");
  EXPECT_STREQ(static_cast<kstring*>(views.PeekLast())->GetText(), "viewgadget");
  EXPECT_EQ(find_object_views("int", &views), 1);
  EXPECT_NE(add_object_view("int", "int"), K_OK);
  EXPECT_EQ(find_object_views("int", &views), 1);
}

}  // namespace
