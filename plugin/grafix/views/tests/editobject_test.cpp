// The object editors: the editor class chosen per object, the declaration row of a table of objects,
// an object without members, a const member of a class, a two-dimensional array, collapsing and
// expanding, AddElement creating only the new element's editor, a click on a nested class name, the
// keys the editor swallows, and a font too small to lay out.
#include <string>
#include <vector>

#include "kernel/i_array.h"
#include "kernel/i_enum.h"
#include "kernel/kclassmap.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/grafix/views/i_editobject.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_choice.h"
#include "plugin/grafix/widgets/i_stringbox.h"

namespace {

using gtest_testgui::ev;
using gtest_testgui::t_inbox;
using gtest_testgui::tscreen;

// The static's lambda runs once per process, so the classes are added a single time however many
// tests call this. The stored result is checked on each call, so a failed setup shows in every
// test that needs the classes and not just in the first.
void register_test_classes() {
  gtest_testgui::register_classes();
  static const bool done = [] {
    bool ok = true;
    // A class with two instance members, a static and a const one.
    a_class* rec = register_class("t_record", "object", object_factory);
    // Each step is chained on ok with &&, so a class that failed to register is never dereferenced
    // and the first failure makes the rest no-ops.
    ok = ok && rec && rec->AddProperty("int", "count", 0, nullptr, false, false, false) &&
         rec->AddProperty("string", "label", 0, nullptr, false, false, false);
    // AddProperty hands back the class's own reference to the const member here. That is how the
    // value 42 gets in, since instances do not carry this member.
    a_ref* limit = nullptr;
    ok = ok && rec->AddProperty("int", "limit", 0, &limit, false, true, false) && limit && limit->member &&
         limit->member->SetInt(42) == K_OK;
    // The first flag after the null pointer makes a member static, the second const: "limit"
    // passes false, true and "shared" passes true, false.
    ok = ok && rec->AddProperty("int", "shared", 0, nullptr, true, false, false);
    ok = ok && register_class("t_bare", "object", object_factory);
    a_class* level = register_class("t_level", "enum", nullptr);
    // The values 0 and 7 leave a gap on purpose for the lookup: an object set to 7 must read
    // "High", which an index into the two names could not give.
    ok = ok && level && add_enum_value(level, "Low", 0) && add_enum_value(level, "High", 7);
    return ok;
  }();
  EXPECT_TRUE(done);
}

// The text a box shows (its peer's value), "?" for no box.
std::string box_text(gadget* box) {
  // The conditions run left to right, so a null box ends the test before IsType is called on it.
  object* peer = box && box->IsType("stringbox") ? box->GetMember("Peer") : nullptr;
  return peer ? peer->GetText() : "?";
}

// The declaration row as read: modifiers, class, name, brackets or " = ", value.
std::string row_of(editobject* e) {
  // Put together from the boxes, for example "const " + "int" + " " + "limit" + "" + " = 42" split
  // over the last boxes. A missing box adds "?" and so breaks the comparison instead of passing
  // unseen.
  std::string s;
  klist mods;
  (void)e->GetTypeModifier()->ListChildGadgets(&mods);
  for (gadget* m : kitems<gadget>(mods)) s += box_text(m) + " ";
  s += box_text(e->GetClassNameBox()) + " " + box_text(e->GetObjectNameBox()) + box_text(e->GetArrayDepthBox());
  // Value is optional: arrays, classes and plain objects end before it, and an enum's row stops at
  // " = " because its value sits in a choice named "choice_enum".
  if (gadget* value = e->GetInfo()->FindChild("Value")) s += box_text(value);
  return s;
}

// Returns -1 for null or for a gadget that is no button. The tests expect 1 for an object without
// members, 10 for the plus and 11 for the minus.
int32_t pattern_of(gadget* g) {
  auto* b = dynamic_cast<button*>(g);
  return b ? b->GetPattern() : -1;
}

// The editors directly in an editor's detail area, by name.
std::vector<std::string> nested_names(editobject* e) {
  std::vector<std::string> out;
  klist list;
  (void)e->GetMore()->ListChildGadgets(&list);
  // The detail area may hold other gadgets too, so only editors count. The names keep the order in
  // which the children are listed, which the tests compare exactly.
  for (gadget* c : kitems<gadget>(list))
    if (c->IsType("editobject")) out.emplace_back(c->GetText());
  return out;
}

struct editor_screen {
  tscreen s{500, 400};
  editor_screen() { register_test_classes(); }
  // Returns null if no editor was made, so callers assert on it before use. At (5, 5) with 480 ×
  // 380 the editor ends at 485 and 385, inside the 500 × 400 screen.
  editobject* add(object* obj, const char* name, const char* display) {
    auto* e = dynamic_cast<editobject*>(s.root->AddEditorFor(s.g, obj, name, display));
    if (e) {
      (void)e->SetSize(480, 380);
      (void)e->MoveTo(5, 5);
    }
    return e;
  }
  // Hands the plus/minus button straight to Input, so a press needs neither a layout nor a mouse
  // position.
  void press(editobject* e) { (void)e->Input(e->GetPlusMinus()); }
};

TEST(EditObject, TheEditorClassAndTheDeclarationRowFollowTheObject) {
  editor_screen t;
  gtest_grafix::made rec("t_record"), level("t_level"), number("int"), text("password"), list("int");
  a_ref two_d(A_REF_HERE);
  ASSERT_EQ(two_d.Construct("string", "grid", 2, A_REF_HERE), K_OK);
  ASSERT_EQ(number.ref.member->SetInt(17), K_OK);
  ASSERT_EQ(text.ref.member->SetText("secret"), K_OK);
  ASSERT_EQ(level.ref.member->SetInt(7), K_OK);
  a_ref ints(A_REF_HERE);
  ASSERT_EQ(ints.Construct("int", "ints", 1, A_REF_HERE), K_OK);
  struct row {
    object* obj;
    const char* editor;
    const char* display;
    const char* reads;
  };
  // The display text is what the row should show as the object's name. The class entry passes
  // "ignored" to prove that a class's row leaves it out.
  const row rows[] = {
      {rec.ref.member, "editobject", "r", "t_record r"},
      {number.ref.member, "editprimitive", "n", "int n = 17"},
      {text.ref.member, "editprimitive", "p", "password p = secret"},  // the value, not what is drawn
      {level.ref.member, "editenum", "lv", "t_level lv = "},
      {ints.member, "editarray", "ints", "int ints[]"},
      {two_d.member, "editarray", "", "string []"},
      {find_class("t_record"), "editclass", "ignored", "class t_record"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.reads);
    editobject* e = t.add(r.obj, "ed", r.display);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->GetClass()->GetName(), r.editor);
    // The table's text only selects this branch for the two-dimensional array; the row itself must
    // have one bracket pair per dimension.
    if (std::string(r.reads) == "string []") {
      EXPECT_EQ(row_of(e), "string [][]");
    } else {
      EXPECT_EQ(row_of(e), r.reads);
    }
    // The browser displays: nothing is writable.
    EXPECT_FALSE(e->IsWritable());
    // Each editor leaves the root before the next is added, since all of them use the name "ed".
    EXPECT_EQ(t.s.root->RemoveChild(e), K_OK);
  }
  // The enum's choice shows the value's name.
  editobject* e = t.add(level.ref.member, "ed", "lv");
  auto* pick = dynamic_cast<choice*>(e->GetInfo()->FindChild("choice_enum"));
  ASSERT_NE(pick, nullptr);
  EXPECT_STREQ(pick->GetCurrentText(), "High");
  EXPECT_TRUE(pick->TestFlags(FBIT_READONLY));
  // A password's value box draws asterisks only.
  EXPECT_EQ(t.s.root->RemoveChild(e), K_OK);
  e = t.add(text.ref.member, "ed", "p");
  auto* value = dynamic_cast<stringbox*>(e->GetInfo()->FindChild("Value"));
  ASSERT_NE(value, nullptr);
  EXPECT_TRUE(value->IsPasswordPeer());
  EXPECT_TRUE(value->IsReadOnly());
  // The map: the last editor listed wins; no object, no editor.
  kstring scratch;
  EXPECT_STREQ(editor_class_for(level.ref.member, &scratch), "editenum");
  EXPECT_EQ(editor_class_for(nullptr, &scratch), nullptr);
  // An empty class name and a null factory are each refused on their own.
  EXPECT_EQ(register_object_editor("", "int", editobject_factory), K_BADARG);
  EXPECT_EQ(register_object_editor("t_ed", "int", nullptr), K_BADARG);
}

TEST(EditObject, AnObjectWithoutMembersShowsNoPlusAndItsPressOnlyRedraws) {
  editor_screen t;
  gtest_grafix::made bare("t_bare");
  editobject* e = t.add(bare.ref.member, "ed", "b");
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(e->HasMembers());
  ASSERT_EQ(e->Layout(t.s.g), K_OK);
  EXPECT_EQ(pattern_of(e->GetPlusMinus()), 1);
  // Emptied first, so that the single entry counted below can only come from the press.
  t.s.g->ClearRedrawList();
  t.press(e);
  EXPECT_FALSE(e->IsExpanded());
  EXPECT_TRUE(nested_names(e).empty());
  EXPECT_EQ(t.s.g->RedrawList().GetCount(), 1);
  // An object with members shows the plus, then the minus once expanded.
  gtest_grafix::made rec("t_record");
  editobject* r = t.add(rec.ref.member, "ed2", "r");
  ASSERT_EQ(r->Layout(t.s.g), K_OK);
  EXPECT_EQ(pattern_of(r->GetPlusMinus()), 10);
  t.press(r);
  ASSERT_EQ(r->Layout(t.s.g), K_OK);
  EXPECT_EQ(pattern_of(r->GetPlusMinus()), 11);
  // Only the two instance members appear; the const "limit" and the static "shared" belong to the
  // class and show up in the class's editor.
  EXPECT_EQ(nested_names(r), std::vector<std::string>({"count", "label"}));
}

TEST(EditObject, AConstIntMemberOfAClassReadsAsItsDeclarationAndIsReadOnly) {
  editor_screen t;
  editobject* e = t.add(find_class("t_record"), "ed", "");
  ASSERT_NE(e, nullptr);
  t.press(e);
  ASSERT_TRUE(e->IsExpanded());
  auto* limit = dynamic_cast<editobject*>(e->GetMore()->FindChild("limit"));
  auto* shared = dynamic_cast<editobject*>(e->GetMore()->FindChild("shared"));
  ASSERT_TRUE(limit && shared);
  EXPECT_EQ(row_of(limit), "const int limit = 42");
  EXPECT_TRUE(limit->IsReadOnly());
  EXPECT_TRUE(limit->GetInfo()->FindChild("Value")->IsReadOnly());
  // Nothing ever sets "shared", so it reads as 0.
  EXPECT_EQ(row_of(shared), "static int shared = 0");
}

TEST(EditObject, ATwoDimensionalArrayShowsTwoBracketPairsAndIndexNamedElements) {
  editor_screen t;
  a_ref grid(A_REF_HERE);
  ASSERT_EQ(grid.Construct("int", "grid", 2, A_REF_HERE), K_OK);
  auto* a = dynamic_cast<array*>(grid.member);
  ASSERT_NE(a, nullptr);
  // An element of a two-dimensional array is itself a one-dimensional array, hence the depth of 1
  // and the "int []" expected for each element below.
  ASSERT_NE(a->CreateElement("int", 1), nullptr);
  ASSERT_NE(a->CreateElement("int", 1), nullptr);
  editobject* e = t.add(a, "ed", "grid");
  ASSERT_NE(e, nullptr);
  e->SetEditPermission(true);
  // Bound again after the permission changed, so the missing ElementType is due to the two
  // dimensions and not to a row built without permission.
  ASSERT_EQ(e->Bind(a, "grid"), K_OK);
  EXPECT_EQ(row_of(e), "int grid[][]");
  EXPECT_EQ(e->GetInfo()->FindChild("ElementType"), nullptr);  // only one-dimensional arrays offer it
  t.press(e);
  ASSERT_EQ(nested_names(e), std::vector<std::string>({"0", "1"}));
  for (const char* n : {"0", "1"}) {
    auto* element = dynamic_cast<editobject*>(e->GetMore()->FindChild(n));
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(row_of(element), "int []");
  }
}

TEST(EditObject, CollapsingAndExpandingRebuildsAndAddElementMakesOnlyTheNewEditor) {
  editor_screen t;
  a_ref list(A_REF_HERE);
  ASSERT_EQ(list.Construct("int", "list", 1, A_REF_HERE), K_OK);
  auto* a = dynamic_cast<array*>(list.member);
  ASSERT_TRUE(a && a->CreateElement("int", 0) && a->CreateElement("int", 0));
  editobject* e = t.add(a, "ed", "list");
  ASSERT_NE(e, nullptr);
  // Without the edit permission there is no AddElement.
  EXPECT_EQ(e->GetInfo()->FindChild("AddElement"), nullptr);
  e->SetEditPermission(true);
  // The permission alone does not add the button; binding the array again rebuilds the row with
  // AddElement and ElementType.
  ASSERT_EQ(e->Bind(a, "list"), K_OK);
  gadget* add = e->GetInfo()->FindChild("AddElement");
  ASSERT_NE(add, nullptr);
  auto* type = dynamic_cast<choice*>(e->GetInfo()->FindChild("ElementType"));
  ASSERT_NE(type, nullptr);
  EXPECT_STREQ(type->GetCurrentText(), "int");

  t.press(e);
  gadget* first0 = e->GetMore()->FindChild("0");
  ASSERT_NE(first0, nullptr);
  t.press(e);  // collapse: the detail area is emptied
  EXPECT_FALSE(e->IsExpanded());
  EXPECT_TRUE(nested_names(e).empty());
  t.press(e);  // expand: new editors
  // Taken after the second expansion, because the collapse emptied the area. These pointers are
  // compared after AddElement: the same addresses mean the old editors were kept and not rebuilt.
  gadget* zero = e->GetMore()->FindChild("0");
  gadget* one = e->GetMore()->FindChild("1");
  ASSERT_TRUE(zero && one);
  EXPECT_NE(zero->GetClass(), nullptr);

  (void)e->Input(add);
  EXPECT_EQ(a->Elements().GetCount(), 3);
  EXPECT_EQ(nested_names(e), std::vector<std::string>({"0", "1", "2"}));
  EXPECT_EQ(e->GetMore()->FindChild("0"), zero);
  EXPECT_EQ(e->GetMore()->FindChild("1"), one);
  EXPECT_EQ(e->GetDetailCount(), 3);
  // Without the permission AddElement does nothing.
  e->SetEditPermission(false);
  (void)e->Input(add);
  // There was no Bind after the permission was withdrawn, so the old button is still offered to
  // Input, and it is Input that must refuse it.
  EXPECT_EQ(a->Elements().GetCount(), 3);
}

TEST(EditObject, AClickOnANestedClassNameOffersTheClassnameObjectToTheEditorsPeer) {
  editor_screen t;
  gtest_grafix::made rec("t_record");
  editobject* e = t.add(rec.ref.member, "ed", "r");
  ASSERT_NE(e, nullptr);
  t.press(e);
  auto* count = dynamic_cast<editobject*>(e->GetMore()->FindChild("count"));
  ASSERT_NE(count, nullptr);
  gtest_grafix::made inbox_ref("t_inbox");
  auto* inbox = inbox_ref.as<t_inbox>();
  // The peer is set on the nested editor, whose class name box gets the click, and not on the
  // outer one.
  ASSERT_EQ(count->SetPeer(inbox), K_OK);
  // The box needs its place on the screen before its rectangle is read; the width check then makes
  // sure that the midpoint falls inside it.
  ASSERT_EQ(e->Layout(t.s.g), K_OK);
  gfxrect r;
  ASSERT_EQ(count->GetClassNameBox()->GetScreenRect(&r), K_OK);
  ASSERT_GT(r.Width(), 0);
  const int32_t x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  t.s.g->Play({ev(GE_MOUSE_MOVE, x, y), ev(GE_MOUSE_DOWN, x, y), ev(GE_MOUSE_UP, x, y)});
  ASSERT_EQ(inbox->got.size(), 1u);
  EXPECT_TRUE(inbox->got[0]->IsType("classname"));
  EXPECT_STREQ(inbox->got[0]->GetText(), "int");
  // Releases of the arrow and page keys are swallowed; other keys are not.
  guievent_record up(GE_KEYBOARD, x, y, GE_KB_PAGEDOWN);
  // The keys go to the outer editor directly, without the screen's event handling in between.
  EXPECT_EQ(e->OnEvent(t.s.g, &up), K_OK);
  guievent_record other(GE_KEYBOARD, x, y, GE_KB_F5);
  EXPECT_NE(e->OnEvent(t.s.g, &other), K_OK);
}

TEST(EditObject, AFontUnderFourPixelsAsksForNoSpaceAndLaysNothingOut) {
  editor_screen t;
  gtest_grafix::made number("int");
  editobject* e = t.add(number.ref.member, "ed", "n");
  ASSERT_NE(e, nullptr);
  int32_t w = 0, h = 0;
  ASSERT_TRUE(e->GetNeededWidth(t.s.g, &w));
  ASSERT_TRUE(e->GetNeededHeight(t.s.g, &h));
  // A single declaration row is wider than it is high, which shows that both sizes were really
  // worked out at the normal font.
  EXPECT_GT(w, h);
  (void)e->SetFontSize(3);
  // The font may not come in a height of 3, so the checks run only if the editor really got one
  // under 4 pixels; otherwise this part passes without testing anything.
  if (e->GetFont() && e->GetFont()->GetHeight() < 4) {
    EXPECT_FALSE(e->GetNeededHeight(t.s.g, &h));
    EXPECT_EQ(e->Layout(t.s.g), K_FAIL);
  }
}

}  // namespace
