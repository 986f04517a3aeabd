// gadget: typed children, texts from class texts, pointer members, drag-tool members, user data and the
// background colours' transparency.
#include "kernel/a_class.h"
#include "kernel/i_array.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/tests/gadget_fixture.h"

namespace {

using gtest_gadget::screen;

object* plain_gadget_factory() { return new gadget(); }
object* tool_factory() { return new dragtool(); }

// The widget and tool classes these operations create do not exist in this library; the tests stand
// in for them with plain subclasses of the same names.
void register_stand_ins() {
  static bool done = [] {
    gtest_grafix::setup();
    bool ok = true;
    // Only those the library does not register yet.
    for (const char* w : {"button", "stringbox"})
      if (!find_class(w)) ok &= register_class(w, "gadget", plain_gadget_factory) != nullptr;
    if (!find_class("toggle")) ok &= register_class("toggle", "button", plain_gadget_factory) != nullptr;
    // A tool kind of which the gadget class holds no instance (the plug-in adds the four real kinds).
    ok &= register_class("t_tool", "dragtool", tool_factory) != nullptr;
    // A class with texts for two members.
    a_class* c = register_class("t_texts", "gadget", plain_gadget_factory);
    ok &= c != nullptr;
    if (c) {
      (void)c->SetText("volume", "How loud it plays");
      (void)c->SetText("speed", "");
    }
    return ok;
  }();
  EXPECT_TRUE(done);
}

TEST(GadgetMembers, TypedChildrenAreNullWhileTheirClassIsMissing) {
  screen s;
  // Before the stand-ins exist (this suite registers them only in later tests of this program).
  if (!find_class("button")) {
    EXPECT_EQ(s.root->AddButton(s.g, "ok", "OK"), nullptr);
    EXPECT_EQ(s.root->AddStringBox(s.g, "string", "name", "text", false), nullptr);
  }
  EXPECT_EQ(s.root->AddTreeItem(s.g, "gadget", "x"), nullptr);
  gtest_grafix::made value("int");
  // An int gets the primitive editor of the editor map; it goes again, so that the count below holds.
  gadget* editor = s.root->AddEditorFor(s.g, value.ref.member, "e", "E");
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->IsType("editprimitive"));
  EXPECT_EQ(s.root->RemoveChild(editor), K_OK);
  EXPECT_EQ(s.root->AddEditorFor(s.g, nullptr, "e", "E"), nullptr);
  EXPECT_EQ(s.root->AddChoiceFor(s.g, value.ref.member, "c"), nullptr);
  EXPECT_EQ(s.root->ChildrenArray()->Elements().GetCount(), 0);  // nothing added on the way
}

TEST(GadgetMembers, ButtonsTogglesAndStringBoxes) {
  register_stand_ins();
  screen s;
  a_class* texts = find_class("t_texts");
  gadget* ok = s.root->AddButton(s.g, "ok", "");
  ASSERT_NE(ok, nullptr);
  EXPECT_STREQ(ok->GetCaption(), "ok");  // the name stands in for an empty label
  EXPECT_EQ(s.root->AddButton(s.g, "", "x"), nullptr);
  gadget* play = s.root->AddButton(s.g, "play", "Play");
  EXPECT_STREQ(play->GetCaption(), "Play");
  gadget* vol = s.root->AddButtonFor(s.g, texts, "volume");
  ASSERT_NE(vol, nullptr);
  EXPECT_STREQ(vol->GetText(), "volume");
  EXPECT_STREQ(vol->GetCaption(), "volume");
  EXPECT_STREQ(vol->GetHelpText(), "How loud it plays");
  gadget* speed = s.root->AddToggleFor(s.g, texts, "speed");
  ASSERT_NE(speed, nullptr);
  EXPECT_TRUE(speed->IsType("toggle"));
  EXPECT_STREQ(speed->GetHelpText(), "speed");  // no help: the label is the tooltip
  EXPECT_EQ(s.root->AddButtonFor(nullptr, texts, "volume"), nullptr);
  EXPECT_EQ(s.root->AddButtonFor(s.g, nullptr, "volume"), nullptr);
  gadget* box = s.root->AddNumberedStringBox(s.g, 7, "string", "seven", true);
  ASSERT_NE(box, nullptr);
  EXPECT_STREQ(box->GetText(), "sb7");
  EXPECT_TRUE(box->TestFlags(FBIT_READONLY));
  // The button of that name is no string box to reuse: it makes way for one.
  EXPECT_EQ(s.root->AddStringBoxFor(s.g, texts, "volume"), nullptr);
  ASSERT_EQ(s.root->RemoveChildNamed("volume"), K_OK);
  gadget* named = s.root->AddStringBoxFor(s.g, texts, "volume");
  ASSERT_NE(named, nullptr);
  EXPECT_STREQ(named->GetCaption(), "volume");
}

TEST(GadgetMembers, PartAndChildTexts) {
  register_stand_ins();
  screen s;
  gtest_grafix::made owner_ref("t_texts");
  auto* owner = owner_ref.as<gadget>();
  ASSERT_NE(owner, nullptr);
  a_class* texts = find_class("t_texts");
  ASSERT_EQ(owner->SetPartTexts(texts, "volume"), K_OK);
  EXPECT_STREQ(owner->GetCaption(), "volume");
  EXPECT_STREQ(owner->GetHelpText(), "How loud it plays");
  EXPECT_EQ(owner->SetChildTexts("volume", "nobody"), K_NOTFOUND);
  EXPECT_EQ(owner->SetChildTexts("", "nobody"), K_BADARG);
}

TEST(GadgetMembers, MousePointerMembers) {
  screen s;
  gadget* a = s.add(s.root, "a", 0, 0, 10, 10);
  sprite* normal = a->GetMousePointer();
  ASSERT_NE(normal, nullptr);  // bound by OnAttach
  EXPECT_TRUE(normal->IsType("mpnormal"));
  auto* ns = a->GetSpriteMember("MousePointerNorthSouth");  // a static member
  ASSERT_NE(ns, nullptr);
  EXPECT_TRUE(ns->IsType("mpns"));
  EXPECT_EQ(a->GetSpriteMember("Peer"), nullptr);
  EXPECT_EQ(a->GetSpriteMember("nothing"), nullptr);
  EXPECT_EQ(a->SetMousePointer(ns), K_OK);
  EXPECT_EQ(a->GetMousePointer(), ns);
  EXPECT_EQ(a->SetMousePointer(nullptr), K_FAIL);
  gtest_grafix::made empty("sprite");
  EXPECT_EQ(a->SetMousePointer(empty.as<sprite>()), K_OK);
  EXPECT_EQ(a->GetMousePointer(), nullptr);  // a sprite without pixels is no pointer
}

TEST(GadgetMembers, DragToolMembers) {
  register_stand_ins();
  screen s;
  gadget* a = s.add(s.root, "a", 0, 0, 10, 10);
  auto* tools = dynamic_cast<array*>(a->GetMember("DragTools"));
  ASSERT_NE(tools, nullptr);
  EXPECT_EQ(tools->Elements().GetCount(), 4);  // one of each kind
  EXPECT_EQ(a->UseDragTool("t_tool"), K_NOTFOUND);
  EXPECT_EQ(a->GetActiveDragTool(), nullptr);
  EXPECT_EQ(a->UseDragTool(""), K_BADARG);
  ASSERT_EQ(a->UseDragTool("dragtool_oval"), K_OK);
  dragtool* oval = a->GetActiveDragTool();
  ASSERT_NE(oval, nullptr);
  EXPECT_TRUE(oval->IsType("dragtool_oval"));
  EXPECT_EQ(a->UseDragTool("t_tool"), K_NOTFOUND);
  EXPECT_EQ(a->GetActiveDragTool(), oval);  // unchanged
  // Another kind takes over, and the first comes back.
  ASSERT_EQ(a->UseDragTool("dragtool_rect"), K_OK);
  EXPECT_TRUE(a->GetActiveDragTool()->IsType("dragtool_rect"));
  ASSERT_EQ(a->UseDragTool("dragtool_oval"), K_OK);
  EXPECT_EQ(a->GetActiveDragTool(), oval);
  gtest_grafix::made not_a_tool("object");
  EXPECT_EQ(a->SetActiveDragTool(not_a_tool.ref.member), K_BADARG);
  EXPECT_EQ(a->GetActiveDragTool(), nullptr);  // cleared
  EXPECT_EQ(add_dragtool_kind("gadget"), K_BADARG);
  EXPECT_EQ(add_dragtool_kind(""), K_BADARG);
}

TEST(GadgetMembers, UserData) {
  screen s;
  gadget* a = s.add(s.root, "a", 0, 0, 10, 10);
  EXPECT_EQ(a->SetUserData(nullptr), K_BADARG);
  object* first = a->GetUserData("object");
  ASSERT_NE(first, nullptr);
  a_ref watch(A_REF_HERE);
  ASSERT_EQ(watch.Attach(first, "watch"), K_OK);
  EXPECT_EQ(first->GetRefCount(), 2);
  object* second = a->GetUserData(nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->GetRefCount(), 1);  // the gadget let the first one go
  EXPECT_EQ(a->GetUserDataObject(), second);
  object* number = a->GetUserData("int");
  ASSERT_NE(number, nullptr);
  EXPECT_TRUE(number->IsType("int"));
  EXPECT_EQ(a->SetUserData(first), K_OK);
  EXPECT_EQ(a->GetUserDataObject(), first);
  EXPECT_EQ(a->GetUserData("no_such_class"), nullptr);
}

TEST(GadgetMembers, BackgroundTransparencyAndBitmaps) {
  screen s;
  gadget* a = s.add(s.root, "a", 0, 0, 10, 10);
  a->SetBackgroundColor(0x64102030u);           // alpha 100
  a->SetBackgroundHighlightColor(0xFF405060u);  // alpha 255
  ASSERT_EQ(a->MakeBackgroundsTranslucent(), K_OK);
  argb c = 0;
  EXPECT_EQ(*a->GetBackgroundColor(&c), 0x64102030u);
  EXPECT_EQ(*a->GetBackgroundHighlightColorOut(&c), 0x80405060u);
  ASSERT_EQ(a->MakeBackgroundsOpaque(), K_OK);
  EXPECT_EQ(*a->GetBackgroundColor(&c), 0xFF102030u);
  EXPECT_EQ(*a->GetBackgroundHighlightColor(&c), 0xFF405060u);
  EXPECT_EQ(*a->GetHighlightColorOut(&c), *a->GetHighlightColor(&c));
  ASSERT_NE(a->GetForegroundBitmap(), nullptr);
  ASSERT_NE(a->GetBackgroundBitmap(), nullptr);
  EXPECT_NE(a->GetForegroundBitmap(), a->GetBackgroundBitmap());
}

}  // namespace

namespace {

// A leaf laid out and drawn makes none of the members it does not use: its pictures, its own font
// handle and its children's array are made when first asked for (they were a dozen objects a gadget,
// most of a project's memory). Asked for, each is there as before, and a leaf that gets children
// types them as gadgets, as a gadget made with its array does.
TEST(GadgetMembers, ALeafMakesNoPictureFontOrChildArrayUntilOneIsAskedFor) {
  register_stand_ins();
  screen s;
  gadget* parent = s.add(s.root, "p", 0, 0, 60, 60);
  gadget* leaf = s.add(parent, "leaf", 0, 0, 20, 20);
  ASSERT_NE(leaf, nullptr);
  (void)leaf->SetBackgroundColor(0xFF204060u);
  ASSERT_EQ(s.root->Draw(s.g), K_OK);
  for (const char* name : {"BMForground", "BMBackground", "BMForground1", "BMBackground1", "Font", "Children"})
    EXPECT_EQ(leaf->GetMemberIfMade(name), nullptr) << name;
  EXPECT_EQ(leaf->ChildrenArrayIfMade(), nullptr);
  const argb drawn = s.at(5, 5);  // drawn all the same (to the blend's rounding)
  for (int shift = 0; shift < 24; shift += 8)
    EXPECT_NEAR(static_cast<int>((drawn >> shift) & 0xFF), static_cast<int>((0xFF204060u >> shift) & 0xFF), 2) << std::hex << drawn;
  ASSERT_NE(parent->ChildrenArrayIfMade(), nullptr);
  EXPECT_STREQ(parent->ChildrenArrayIfMade()->GetElementType(), "gadget");

  EXPECT_NE(leaf->GetForegroundBitmap(), nullptr);
  EXPECT_NE(leaf->GetMemberIfMade("BMForground"), nullptr);
  EXPECT_EQ(leaf->GetMemberIfMade("BMBackground"), nullptr);
  gadget* grandchild = s.add(leaf, "g", 0, 0, 5, 5);
  ASSERT_NE(grandchild, nullptr);
  ASSERT_NE(leaf->ChildrenArrayIfMade(), nullptr);
  EXPECT_STREQ(leaf->ChildrenArrayIfMade()->GetElementType(), "gadget");
  EXPECT_EQ(leaf->FindChild("g"), grandchild);
}

}  // namespace
