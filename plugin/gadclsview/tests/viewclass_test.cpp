// The declaration printout of a table of test classes, token by token with each token's value class;
// the row and token names; a click on a class-name token showing that class; no class, no rows.
#include <string>
#include <vector>

#include "plugin/gadclsview/tests/classview_fixture.h"

namespace {

using gtest_testgui::tscreen;

// The test classes, declared once.
void declare_classes() {
  static bool done = [] {
    gtest_classview::setup();
    using gtest_classview::test_class;
    (void)test_class("t_vcempty");

    a_class* m = test_class("t_vcmethods");
    EXPECT_NE(m->AddMethod("int", "Run", "string", "s", false), nullptr);
    EXPECT_NE(m->AddMethodDims("string", 1, "List", "int", 2, "n", false), nullptr);

    a_class* s = test_class("t_vcstatics");
    a_ref* ref = nullptr;
    EXPECT_NE(s->AddProperty("int", "Answer", 0, &ref, true, true, false), nullptr);
    if (ref) { EXPECT_EQ(ref->member->SetInt(42), K_OK); }
    ref = nullptr;
    EXPECT_NE(s->AddProperty("string", "Name", 0, &ref, true, false, false), nullptr);
    if (ref) { EXPECT_EQ(ref->member->SetText("abc"), K_OK); }
    EXPECT_NE(s->AddProperty("object", "Zone", 1, nullptr, true, false, true), nullptr);
    EXPECT_NE(s->AddProperty("int", "count", 0, nullptr, false, false, false), nullptr);

    a_class* o = test_class("t_vcops");
    EXPECT_NE(o->AddMethod("t_vcops", "=", "string[]", "s", false), nullptr);
    EXPECT_NE(o->AddMethod("t_vcops", "+", "int", "b", false), nullptr);

    a_class* a = test_class("t_vcarrays");
    EXPECT_NE(a->AddProperty("int", "Values", 1, nullptr, false, false, false), nullptr);
    EXPECT_NE(a->AddProperty("string", "Grid", 2, nullptr, false, false, true), nullptr);

    a_class* p = test_class("t_vcparent");
    EXPECT_NE(p->AddMethod("object", "Go", "object", "x", false), nullptr);
    (void)test_class("t_vcchild2", "t_vcparent");
    (void)test_class("t_vcchild1", "t_vcparent");
    return true;
  }();
  ASSERT_TRUE(done);
}

// The head row of a class derived from the parent.
std::string head(const std::string& name, const std::string& parent = "object") {
  return "N:class|S: |N:" + name + "|S: |K:extends|S: |N:" + parent;
}

const char* const kOpen = "P:{";
const char* const kClose = "P:}|P:;";
const char* const kSpacer = "S:   ";

struct view_screen : tscreen {
  viewclass* view = nullptr;
  view_screen() : tscreen(600, 400) {
    declare_classes();
    view = dynamic_cast<viewclass*>(root->CreateChild(g, "viewclass", "vc"));
    EXPECT_NE(view, nullptr);
    if (view) (void)view->SetSize(600, 400);
  }
  void show(const char* class_name) {
    ASSERT_NE(view->SetObject(find_class(class_name)), nullptr) << class_name;
    (void)view->Layout(g);
    (void)view->Draw(g);
  }
};

TEST(ClassDeclaration, PrintoutsOfATableOfClassesTokenByToken) {
  view_screen s;
  ASSERT_NE(s.view, nullptr);
  struct row {
    const char* cls;
    std::vector<std::string> rows;
  };
  const row table[] = {
      // No members: the head, "{" and "}" ";" only.
      {"t_vcempty", {head("t_vcempty"), kOpen, kClose}},
      // Methods only: their title right after "{", no spacer; sorted by name.
      {"t_vcmethods",
       {head("t_vcmethods"), kOpen, "S:   |C:// Methods",
        "S:   |N:string|P:[]|S: |S:List|P:(|N:int|P:[]|P:[]|P:)|P:;", "S:   |N:int|S: |S:Run|P:(|N:string|P:)|P:;",
        kClose}},
      // A const static (no "static"; the kernel makes every const member volatile), a static string
      // with its value in double quotes, a volatile static array without a value part, then a spacer
      // and the instance properties.
      {"t_vcstatics",
       {head("t_vcstatics"), kOpen, "S:   |C:// Static Properties (Prefs)",
        "S:   |K:const|S: |K:volatile|S: |N:int|S: |S:Answer|S: |P:=|S: |S:42|P:;",
        "S:   |K:static|S: |N:string|S: |S:Name|S: |P:=|S: \"|S:abc|S:\"|P:;",
        "S:   |K:volatile|S: |K:static|S: |N:object|S: |S:Zone|P:[]|P:;", kSpacer,
        "S:   |C:// \"This\"-Properties", "S:   |N:int|S: |S:count|P:;", kClose}},
      // Operators: "=" with its argument type, any other as (type op argument).
      {"t_vcops",
       {head("t_vcops"), kOpen, "S:   |C:// Operators", "S:   |N:t_vcops|S: |P:(|N:t_vcops|S: |P:+|S: |N:int|P:)|P:;",
        "S:   |N:t_vcops|S: |P:=|S: |N:string|P:[]|P:;", kClose}},
      // One "[]" per dimension of the declared type.
      {"t_vcarrays",
       {head("t_vcarrays"), kOpen, "S:   |C:// \"This\"-Properties",
        "S:   |K:volatile|S: |N:string|S: |S:Grid|P:[]|P:[]|P:;", "S:   |N:int|S: |S:Values|P:[]|P:;", kClose}},
      // The derived classes after a spacer, in the order of the class's list.
      {"t_vcparent",
       {head("t_vcparent"), kOpen, "S:   |C:// Methods", "S:   |N:object|S: |S:Go|P:(|N:object|P:)|P:;", kClose,
        kSpacer, "C:// Derived Classes", "C:// |C:   |C:- |N:t_vcchild1", "C:// |C:   |C:- |N:t_vcchild2"}},
      {"t_vcchild1", {head("t_vcchild1", "t_vcparent"), kOpen, kClose}},
  };
  for (const row& r : table) {
    s.show(r.cls);
    EXPECT_EQ(gtest_classview::token_rows(s.view), r.rows) << r.cls;
    // Rows "r<n>" from 0, tokens "sb<k>" counted across the whole printout.
    int32_t n = 0, k = 0;
    gadget* body = s.view->GetBody();
    ASSERT_NE(body, nullptr);
    for (gadget* line : gtest_classview::child_gadgets(body->GetChildContainer())) {
      EXPECT_EQ(std::string(line->GetText()), "r" + std::to_string(n++)) << r.cls;
      EXPECT_FALSE(line->TestFlags(FBIT_READONLY)) << r.cls;
      EXPECT_TRUE(line->TestFlags(FBIT_ROW)) << r.cls;
      for (gadget* token : gtest_classview::child_gadgets(line))
        EXPECT_EQ(std::string(token->GetText()), "sb" + std::to_string(k++)) << r.cls;
    }
  }
}

TEST(ClassDeclaration, AClickOnAClassNameTokenShowsThatClass) {
  view_screen s;
  ASSERT_NE(s.view, nullptr);
  s.show("t_vcchild1");
  std::vector<gadget*> tokens = gtest_classview::tokens_of(s.view);
  ASSERT_GE(tokens.size(), 7u);
  ASSERT_STREQ(tokens[6]->GetMember("Peer")->GetText(), "t_vcparent");
  gtest_classview::click(s.g, tokens[6]);
  EXPECT_EQ(s.view->GetShownClass(), find_class("t_vcparent"));
  std::vector<std::string> rows = gtest_classview::token_rows(s.view);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], head("t_vcparent"));
  // A plain-text token shows nothing new.
  tokens = gtest_classview::tokens_of(s.view);
  gtest_classview::click(s.g, tokens[1]);
  EXPECT_EQ(s.view->GetShownClass(), find_class("t_vcparent"));
}

TEST(ClassDeclaration, WithoutAClassTheViewIsEmptyAndAnswers8) {
  view_screen s;
  ASSERT_NE(s.view, nullptr);
  EXPECT_EQ(s.view->Rebuild(s.g), K_EMPTY);
  EXPECT_TRUE(gtest_classview::token_rows(s.view).empty());
  // A class name object binds the named class; an unknown name changes nothing.
  a_ref name(A_REF_HERE);
  ASSERT_EQ(name.Construct("classname", "n", 0, A_REF_HERE), K_OK);
  ASSERT_EQ(name.member->SetText("t_vcnosuch"), K_OK);
  (void)s.view->Input(name.member);
  EXPECT_EQ(s.view->GetShownClass(), nullptr);
  ASSERT_EQ(name.member->SetText("t_vcempty"), K_OK);
  (void)s.view->Input(name.member);
  EXPECT_EQ(s.view->GetShownClass(), find_class("t_vcempty"));
  EXPECT_EQ(s.view->GetObject(), find_class("t_vcempty"));
}

}  // namespace
