// gadget: registration, building, finding and removing children, attaching, peer, flags and texts, and
// the soundness of gadgets that leave the tree while still held elsewhere.
#include <cstring>
#include <string>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/i_array.h"
#include "kernel/kitem.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/tests/gadget_fixture.h"

namespace {

using gtest_gadget::names;
using gtest_gadget::screen;

// A gadget that counts its attachments and detachments.
class t_attach_counter : public gadget {
 public:
  kresult OnAttach(gui* g) override {
    attached++;
    return fail_attach ? K_FAIL : gadget::OnAttach(g);
  }
  kresult OnDetach(gui* g) override {
    detached++;
    return gadget::OnDetach(g);
  }
  int attached = 0;
  int detached = 0;
  bool fail_attach = false;
};

object* t_attach_counter_factory() { return new t_attach_counter(); }

void register_test_classes() {
  static bool done = [] {
    gtest_grafix::setup();
    EXPECT_NE(register_class("t_counter", "gadget", t_attach_counter_factory), nullptr);
    EXPECT_NE(register_class("t_failing", "gadget",
                             [] {
                               auto* g = new t_attach_counter();
                               g->fail_attach = true;
                               return static_cast<object*>(g);
                             }),
              nullptr);
    if (!find_class("button")) {  // a stand-in while the widget is not registered
      EXPECT_NE(register_class("button", "gadget", t_attach_counter_factory), nullptr);
    }
    return true;
  }();
  (void)done;
}

TEST(GadgetRegistration, ClassMembersFlagsPointersAndTexts) {
  gtest_grafix::setup();
  a_class* c = find_class("gadget");
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->DerivesFrom("surface"));
  EXPECT_NE(find_class("classname_gadget"), nullptr);
  a_class* f = find_class("gadget_flags");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->DerivesFrom("flags"));
  klist bits;
  void** items = nullptr;
  int32_t count = 0;
  ASSERT_EQ(f->ListFlagBits(&bits, &items, &count), K_OK);
  EXPECT_EQ(count, 18);
  for (const char* m : {"Peer", "MousePointer", "DragTools", "BMForground", "BMBackground", "BMForground1",
                        "BMBackground1"})
    EXPECT_NE(c->FindDeclaration(m, true), nullptr) << m;
  const struct {
    const char* member;
    const char* cls;
  } pointers[] = {{"MousePointerNormal", "mpnormal"},   {"MousePointerCannotDrop", "mpdropbad"},
                  {"MousePointerCanDrop", "mpdropok"},  {"MousePointerNorthSouth", "mpns"},
                  {"MousePointerEastWest", "mpew"},     {"MousePointerNorthSouthEastWest", "mpnsew"}};
  for (const auto& p : pointers) {
    auto* s = dynamic_cast<sprite*>(c->GetMember(p.member));
    ASSERT_NE(s, nullptr) << p.member;
    EXPECT_TRUE(s->IsType(p.cls)) << p.member;
    EXPECT_EQ(s->Width(), 32);
    EXPECT_EQ(s->Height(), 32);
  }
  kstring hover;
  ASSERT_NE(c->GetText("hoverf1"), nullptr);
  (void)c->GetText("hoverf1")->GetMemberString("Text", &hover, "");
  EXPECT_STREQ(hover.GetText(), "Hover Mouse and Press F1 for Help");
  a_class* screen_class = find_class("gui");
  ASSERT_NE(screen_class, nullptr);
  EXPECT_TRUE(screen_class->DerivesFrom("bitmap"));
  EXPECT_EQ(gui_tooltip_delay(), 1000);
}

TEST(GadgetRegistration, NewGadgetHasTheDefaults) {
  gtest_grafix::made m("gadget");
  auto* g = m.as<gadget>();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetFlagWord(), 0u);
  EXPECT_EQ(g->GetAlign(), 0u);
  EXPECT_EQ(g->GetBackgroundAlign(), 256u);
  EXPECT_EQ(g->GetRedrawRoot(nullptr), g);
  EXPECT_EQ(g->GetUserDataObject(), nullptr);
  EXPECT_EQ(g->GetChildContainer(), g);
  EXPECT_EQ(g->Spare1g(), K_OK);
  EXPECT_EQ(g->Spare2g(3), K_OK);
}

TEST(GadgetTree, CreateChildReusesANameAndRefusesBadArguments) {
  screen s;
  gadget* a = s.root->CreateChild(s.g, "gadget", "a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(s.root->CreateChild(s.g, "gadget", "a"), a);
  EXPECT_EQ(s.root->ChildrenArray()->Elements().GetCount(), 1);
  EXPECT_EQ(s.root->CreateChild(s.g, "", "b"), nullptr);
  EXPECT_EQ(s.root->CreateChild(s.g, "gadget", ""), nullptr);
  EXPECT_EQ(s.root->CreateChild(s.g, "no_such_class", "b"), nullptr);
  EXPECT_EQ(s.root->CreateChild(s.g, "bitmap", "b"), nullptr);  // not a gadget
  EXPECT_EQ(a->GetMember("Peer"), s.root);
  EXPECT_EQ(a->GetParent(), s.root);
  EXPECT_EQ(a->GetGui(), s.g);
  EXPECT_STREQ(a->GetText(), "a");
  EXPECT_EQ(a->GetMousePointer(), dynamic_cast<sprite*>(find_class("gadget")->GetMember("MousePointerNormal")));
  EXPECT_EQ(s.root->FindChild("a"), a);
  EXPECT_EQ(s.root->FindChild("A"), nullptr);  // names compare exactly
  EXPECT_EQ(s.root->FindChild(""), nullptr);
}

// Children made one by one under names of their own (a project's clips) are not each compared with
// every earlier child; renames, removals and names given twice still find what a search in order finds.
TEST(GadgetTree, ManyChildrenAreFoundByNameWithoutComparingEveryChild) {
  register_test_classes();
  screen s;
  constexpr int kChildren = 1000;
  std::vector<gadget*> made;
  const uint64_t compared_before = gadget_children_compared();
  for (int i = 0; i < kChildren; i++) {
    made.push_back(s.root->CreateChild(nullptr, "gadget", ("n" + std::to_string(i)).c_str()));
    ASSERT_NE(made.back(), nullptr) << i;
  }
  EXPECT_LT(gadget_children_compared() - compared_before, 4u * kChildren);  // in order: about 500,000
  EXPECT_EQ(s.root->CreateChild(nullptr, "gadget", "n500"), made[500]);  // a name taken is that child
  EXPECT_EQ(s.root->ChildrenArray()->Elements().GetCount(), kChildren);

  ASSERT_EQ(made[10]->SetText("renamed"), K_OK);
  ASSERT_EQ(made[20]->SetText("n30"), K_OK);   // an earlier child of the name comes first
  ASSERT_EQ(made[50]->SetText("n45"), K_OK);   // a later one does not
  ASSERT_EQ(made[60]->SetText("n61"), K_OK);
  ASSERT_EQ(made[60]->SetText("n60"), K_OK);   // and back
  ASSERT_EQ(s.root->RemoveChild(made[40]), K_OK);
  gadget* appended = s.root->CreateChild(nullptr, "gadget", "late");
  ASSERT_NE(appended, nullptr);
  ASSERT_EQ(appended->SetText("later"), K_OK);
  struct row {
    const char* name;
    gadget* found;
  } rows[] = {{"n10", nullptr},    {"renamed", made[10]}, {"n30", made[20]},  {"n20", nullptr},
              {"n45", made[45]},   {"n50", nullptr},      {"n61", made[61]},  {"n60", made[60]},
              {"n40", nullptr},    {"n41", made[41]},     {"late", nullptr},  {"later", appended},
              {"n999", made[999]}, {"n1000", nullptr}};
  for (const row& r : rows) EXPECT_EQ(s.root->FindChild(r.name), r.found) << r.name;
  ASSERT_EQ(made[20]->SetText("n20"), K_OK);
  EXPECT_EQ(s.root->FindChild("n30"), made[30]);
  EXPECT_EQ(s.root->FindChild("n20"), made[20]);
}

TEST(GadgetTree, CreateChildFailsAndLeavesNoChildWhenTheChildCannotAttach) {
  register_test_classes();
  screen s;
  EXPECT_EQ(s.root->CreateChild(s.g, "t_failing", "broken"), nullptr);
  EXPECT_EQ(s.root->FindChild("broken"), nullptr);
  EXPECT_EQ(s.root->ChildrenArray()->Elements().GetCount(), 0);
  // Without a screen nothing is attached yet: the child is made.
  EXPECT_NE(s.root->CreateChild(nullptr, "t_failing", "later"), nullptr);
}

TEST(GadgetTree, AddChildAttachesTheChildAndItsChildrenButNotDeeper) {
  register_test_classes();
  screen s;
  gtest_grafix::made child_ref("t_counter");
  auto* child = child_ref.as<t_attach_counter>();
  ASSERT_NE(child, nullptr);
  auto* kid = dynamic_cast<t_attach_counter*>(child->CreateChild(nullptr, "t_counter", "kid"));
  ASSERT_NE(kid, nullptr);
  auto* grandkid = dynamic_cast<t_attach_counter*>(kid->CreateChild(nullptr, "t_counter", "grandkid"));
  ASSERT_NE(grandkid, nullptr);
  s.root->SetColor(0xFF112233u);
  s.root->SetBackgroundColor(0x44556677u);
  ASSERT_EQ(s.root->AddChild(s.g, child, "added"), K_OK);
  EXPECT_EQ(child->attached, 1);
  EXPECT_EQ(kid->attached, 1);
  EXPECT_EQ(grandkid->attached, 0);
  EXPECT_STREQ(child->GetText(), "added");
  EXPECT_EQ(child->GetParent(), s.root);
  EXPECT_EQ(child->GetMember("Peer"), s.root);
  argb c = 0;
  EXPECT_EQ(*child->GetColor(&c), 0xFF112233u);
  EXPECT_EQ(*child->GetBackgroundColor(&c), 0x44556677u);
  EXPECT_STREQ(child->ChildrenArray()->GetElementType(), "gadget");
  EXPECT_EQ(s.root->AddChild(s.g, nullptr, "x"), K_FAIL);
  // A failing attachment is reported.
  gtest_grafix::made failing_ref("t_counter");
  auto* failing = failing_ref.as<t_attach_counter>();
  failing->fail_attach = true;
  EXPECT_EQ(s.root->AddChild(s.g, failing, "failing"), K_FAIL);
}

TEST(GadgetTree, AddMemberChildAndNameChild) {
  screen s;
  // A gadget held by a member: the member "BMBackground" holds a bitmap, not a gadget.
  EXPECT_EQ(s.root->AddMemberChild(s.g, "BMBackground"), nullptr);
  EXPECT_EQ(s.root->GetChildGadget("Peer"), nullptr);
  gadget* a = s.add(s.root, "a", 0, 0, 10, 10);
  EXPECT_EQ(s.root->NameChild(a, "part"), K_OK);
  EXPECT_STREQ(a->GetStyleName(), "gadget_part");
  EXPECT_EQ(s.root->NameChild(a, "again"), K_BADARG);  // it has a style name now
  EXPECT_EQ(s.root->NameChild(nullptr, "x"), K_BADARG);
  gadget* b = s.add(s.root, "b", 0, 0, 10, 10);
  (void)s.root->SetStyleName("panel");
  EXPECT_EQ(s.root->NameChild(b, nullptr), K_OK);
  EXPECT_STREQ(b->GetStyleName(), "panel");
}

TEST(GadgetTree, RemoveChildDetachesAndDropsTheSubtree) {
  register_test_classes();
  screen s;
  auto* a = dynamic_cast<t_attach_counter*>(s.add(s.root, "a", 0, 0, 10, 10, "t_counter"));
  ASSERT_NE(a, nullptr);
  gadget* a1 = s.add(a, "a1", 0, 0, 5, 5);
  ASSERT_NE(a1, nullptr);
  gadget* other = s.add(s.root, "other", 0, 0, 5, 5);
  EXPECT_EQ(a->RemoveChild(other), K_NOTFOUND);  // not a child of a
  EXPECT_EQ(s.root->FindChild("other"), other);
  EXPECT_EQ(s.root->RemoveChild(nullptr), K_BADARG);
  EXPECT_EQ(s.root->RemoveChildNamed(""), K_BADARG);
  EXPECT_EQ(s.root->RemoveChildNamed("nobody"), K_NOTFOUND);
  // Held here, so that its state can be looked at after the removal.
  a_ref hold(A_REF_HERE);
  ASSERT_EQ(hold.Attach(a, "held"), K_OK);
  ASSERT_EQ(s.root->RemoveChild(a), K_OK);
  EXPECT_EQ(a->detached, 1);
  EXPECT_EQ(a->ChildrenArray()->Elements().GetCount(), 0);
  EXPECT_EQ(s.root->FindChild("a"), nullptr);
  EXPECT_EQ(s.root->DeleteChildNamed("other"), K_OK);
  EXPECT_EQ(s.root->ChildrenArray()->Elements().GetCount(), 0);
}

TEST(GadgetTree, RemoveAllChildrenAndClearChildren) {
  register_test_classes();
  screen s;
  auto* a = dynamic_cast<t_attach_counter*>(s.add(s.root, "a", 0, 0, 10, 10, "t_counter"));
  auto* b = dynamic_cast<t_attach_counter*>(s.add(s.root, "b", 0, 0, 10, 10, "t_counter"));
  a_ref ha(A_REF_HERE), hb(A_REF_HERE);
  (void)ha.Attach(a, "a");
  (void)hb.Attach(b, "b");
  a->SetHighlightable(true);
  ASSERT_EQ(s.g->SetFocus(a), K_OK);
  EXPECT_EQ(s.root->RemoveAllChildren(), K_OK);
  EXPECT_EQ(s.g->GetFocus(), nullptr);  // the focus is cleared first
  EXPECT_EQ(a->detached, 1);
  EXPECT_EQ(b->detached, 1);
  EXPECT_EQ(s.root->ChildrenArray()->Elements().GetCount(), 0);
  gadget* c = s.add(s.root, "c", 0, 0, 10, 10);
  EXPECT_NE(c, nullptr);
  EXPECT_EQ(s.root->ClearChildren(), K_OK);
  EXPECT_EQ(s.root->FindChild("c"), nullptr);
}

TEST(GadgetTree, CollectGadgetsNamesReferencesDeepestFirst) {
  register_test_classes();
  screen s;
  gadget* outer = s.add(s.root, "outer", 0, 0, 100, 50, "button");
  gadget* mid = s.add(outer, "mid", 0, 0, 50, 50);
  gadget* inner = s.add(mid, "inner", 0, 0, 10, 10, "button");
  gadget* side = s.add(s.root, "side", 0, 0, 10, 10, "button");
  ASSERT_TRUE(outer && mid && inner && side);
  kobjlist refs;
  klist list;
  EXPECT_EQ(s.root->CollectGadgets(&refs, &list, "button"), 3);
  EXPECT_EQ(names(list), "inner,outer,side");
  std::string ref_names;
  for (a_ref* r : kitems<a_ref>(refs)) ref_names += std::string(r->GetName()) + ";";
  EXPECT_EQ(ref_names, "gad_0;gad_1;gad_2;");
  EXPECT_EQ(s.root->CollectGadgets(&refs, nullptr, "button"), 0);
  EXPECT_EQ(s.root->CollectGadgets(&refs, &list, "bitmap"), 0);  // not a gadget class
  klist all;
  EXPECT_EQ(s.root->FindAllOfClass(&all, "gadget"), 5);
  EXPECT_EQ(names(all), "root,outer,mid,inner,side");
}

TEST(GadgetTree, AncestorsDescendantsAndReadOnlyInheritance) {
  screen s;
  gadget* a = s.add(s.root, "a", 0, 0, 10, 10);
  gadget* b = s.add(a, "b", 0, 0, 10, 10);
  gadget* c = s.add(b, "c", 0, 0, 10, 10);
  EXPECT_TRUE(c->IsDescendantOf(a));
  EXPECT_TRUE(a->IsAncestorOf(c));
  EXPECT_FALSE(a->IsDescendantOf(c));
  EXPECT_FALSE(c->IsDescendantOf(c));
  EXPECT_FALSE(c->IsDescendantOf(nullptr));
  EXPECT_EQ(c->FindAncestorOfClass("gadget", false), b);
  EXPECT_EQ(c->FindAncestorOfClass("gadget", true), c);
  EXPECT_EQ(c->GetPane(), nullptr);
  EXPECT_EQ(c->GetGuiApp(), nullptr);
  EXPECT_EQ(c->LacksGuiApp(0, 0), 1);
  EXPECT_FALSE(c->IsReadOnly());
  a->SetFlags(FBIT_READONLY, true);
  EXPECT_TRUE(c->IsReadOnly());
  EXPECT_FALSE(s.root->IsReadOnly());
}

TEST(GadgetTree, FlagsAndTexts) {
  screen s;
  gadget* a = s.add(s.root, "ok", 0, 0, 10, 10);
  EXPECT_STREQ(a->GetCaption(), "ok");
  EXPECT_EQ(a->SetCaption(""), K_BADARG);
  EXPECT_EQ(a->SetCaption("Okay"), K_OK);
  EXPECT_STREQ(a->GetCaption(), "Okay");
  a->SetFlags(FBIT_NEEDHIGHESTCHILD | FBIT_BG_RAISED | FBIT_DRAGGABLE, true);
  EXPECT_TRUE(a->TestFlags(FBIT_NEEDHIGHESTCHILD | FBIT_DRAGGABLE));
  EXPECT_FALSE(a->TestFlags(FBIT_NEEDHIGHESTCHILD | FBIT_TIMED));
  EXPECT_TRUE(a->IsRaised() && a->HasBorder() && a->IsDraggable());
  a->SetSizeFlags(FBIT_COLUMN);
  EXPECT_EQ(a->GetFlagWord() & FBIT_SIZE_MASK, static_cast<uint32_t>(FBIT_COLUMN));
  EXPECT_TRUE(a->IsRaised());  // only the size bits changed
  a->SetBackgroundStyle(FBIT_BG_SUNKEN | FBIT_DRAGGABLE);
  EXPECT_TRUE(a->IsSunken());
  EXPECT_FALSE(a->IsRaised());
  EXPECT_TRUE(a->IsDraggable());
  a->SetBorderStyle(0);
  EXPECT_FALSE(a->HasBorder());
  EXPECT_TRUE(a->IsShown());
  (void)a->Hide();
  EXPECT_FALSE(a->IsVisible());
  (void)a->Show();
  EXPECT_TRUE(a->IsShown());
  gadget* b = s.add(a, "b", 0, 0, 1, 1);
  (void)s.root->SetEnabledRecursive(false);
  EXPECT_TRUE(s.root->IsDisabled() && a->IsDisabled() && b->IsDisabled());
  (void)a->SetEnabled(true);
  EXPECT_TRUE(a->IsEnabled());
  EXPECT_TRUE(b->IsDisabled());
}

TEST(GadgetTree, PeerDirtyObjectAndInput) {
  screen s;
  gadget* a = s.add(s.root, "a", 0, 0, 10, 10);
  EXPECT_EQ(a->SetPeer(nullptr), K_FAIL);
  object* made = a->GetPeerObject("int");
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->IsType("int"));
  EXPECT_EQ(a->GetMember("Peer"), made);
  EXPECT_EQ(a->GetPeerObject("not a type!"), made);  // no parse: the current peer
  EXPECT_EQ(a->GetPeerObject(""), nullptr);
  object* list = a->GetPeerObject("int[]");
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->IsType("array"));
  EXPECT_EQ(a->SendInputToPeer(), K_FAIL);  // the peer is no gadget
  EXPECT_FALSE(a->SignalDirty());
  gtest_grafix::made doc("object");
  EXPECT_EQ(a->SetDirtyObject(doc.ref.member), K_OK);
  EXPECT_TRUE(a->SignalDirty());
  EXPECT_TRUE(doc.ref.member->TestFlag(OBJ_MODIFIED));
  EXPECT_EQ(a->SetDirtyObject(nullptr), K_OK);
  EXPECT_FALSE(a->SignalDirty());
}

TEST(GadgetTree, DottedPreferenceSections) {
  screen s;
  gadget* panel = s.add(s.root, "dir/panel", 0, 0, 10, 10);
  gadget* field = s.add(panel, "c:field", 0, 0, 10, 10);
  kstring section;
  ASSERT_EQ(field->GetPreferenceSection(&section), K_OK);
  EXPECT_STREQ(section.GetText(), "gadget.panel.gadget.field");
  (void)s.root->SetText("");
  ASSERT_EQ(panel->GetPreferenceSection(&section), K_OK);
  EXPECT_STREQ(section.GetText(), "gadget.gadget.panel");
}

// A gadget removed while something else still holds it has no parent: the gui, read-only and
// pixel-target walks stop at it instead of following its old tree.
TEST(GadgetTree, RemovedButHeldGadgetIsLeftWithoutParent) {
  screen s;
  gadget* a = s.add(s.root, "a", 0, 0, 50, 50);
  gadget* b = s.add(a, "b", 5, 5, 20, 20);
  a->SetFlags(FBIT_READONLY, true);
  ASSERT_EQ(s.g->RebuildHoverList(s.root, gfxpoint(10, 10)), K_OK);
  EXPECT_EQ(names(s.g->HoverList()), "b,a,root");
  // b leaves with its parent; the hover list's "stashed" references keep both alive.
  ASSERT_EQ(s.root->RemoveChild(a), K_OK);
  for (gadget* x : {a, b}) {
    EXPECT_EQ(x->GetParent(), nullptr);
    EXPECT_EQ(x->GetGui(), nullptr);
    EXPECT_EQ(x->GetPixelRect(nullptr), nullptr);
    pixelimage view;
    EXPECT_EQ(x->CopyPixels(&view), K_FAIL);
    EXPECT_EQ(x->Draw(s.g), K_OK);  // draws nothing, touches nothing
  }
  EXPECT_FALSE(b->IsReadOnly());  // its old parent's flag no longer reaches it
  EXPECT_EQ(s.g->GetGadgetUnderMouse(), b);
  EXPECT_EQ(b->Invalidate(nullptr), K_FAIL);
  s.g->ClearHoverList();  // the last references go: both are deleted here (ASan checks the rest)
  EXPECT_EQ(s.g->GetGadgetUnderMouse(), nullptr);
}

// A child that leaves its parent's Children by any way, not only RemoveChild, has no parent; one still
// named by another element of the list keeps it.
TEST(GadgetTree, ParentFollowsTheChildrenList) {
  screen s;
  gadget* a = s.add(s.root, "a", 0, 0, 50, 50);
  array* children = a->ChildrenArray();
  ASSERT_NE(children, nullptr);
  a_ref held(A_REF_HERE);
  {  // the element is deleted by the array
    gadget* b = s.add(a, "b", 5, 5, 20, 20);
    ASSERT_EQ(held.Attach(b, "held"), K_OK);
    EXPECT_EQ(b->GetParent(), a);
    ASSERT_EQ(children->Remove(b), K_OK);
    EXPECT_EQ(b->GetParent(), nullptr);
  }
  {  // the element is pointed at another object
    gadget* c = s.add(a, "c", 5, 5, 20, 20);
    ASSERT_EQ(held.Attach(c, "held"), K_OK);
    a_ref* element = children->FindRef(c);
    ASSERT_NE(element, nullptr);
    gtest_grafix::made other("gadget");
    ASSERT_EQ(element->Attach(other.ref.member, nullptr), K_OK);
    EXPECT_EQ(c->GetParent(), nullptr);
    ASSERT_EQ(children->Remove(other.ref.member), K_OK);
  }
  {  // the element is taken out of the list and kept
    gadget* d = s.add(a, "d", 5, 5, 20, 20);
    ASSERT_EQ(held.Attach(d, "held"), K_OK);
    a_ref* element = children->FindRef(d);
    ASSERT_NE(element, nullptr);
    ASSERT_EQ(children->Elements().Remove(kslot(element)), K_OK);
    EXPECT_EQ(d->GetParent(), nullptr);
    delete element;
  }
  {  // a second element names it: one going leaves it a child
    gadget* e = s.add(a, "e", 5, 5, 20, 20);
    ASSERT_EQ(children->AddObject(e), K_OK);
    ASSERT_EQ(held.Attach(e, "held"), K_OK);
    a_ref* first = children->FindRef(e);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(children->Elements().RemoveAndDelete(kslot(first)), K_OK);
    EXPECT_EQ(e->GetParent(), a);
    ASSERT_EQ(children->Remove(e), K_OK);
    EXPECT_EQ(e->GetParent(), nullptr);
  }
}

// The parent is deleted while a child is still held: the child does not point at freed memory.
TEST(GadgetTree, ChildOutlivesItsDeletedParent) {
  gtest_grafix::setup();
  a_ref child_ref(A_REF_HERE);
  gtest_grafix::made other("object");
  {
    gtest_grafix::made parent_ref("gadget");
    auto* parent = parent_ref.as<gadget>();
    gadget* child = parent->CreateChild(nullptr, "gadget", "child");
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(child_ref.Attach(child, "kept"), K_OK);
    (void)child->SetPeer(other.ref.member);  // the child no longer holds its parent alive
  }  // the parent is deleted here with the child still in its Children
  auto* child = dynamic_cast<gadget*>(child_ref.member);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->GetParent(), nullptr);
  EXPECT_EQ(child->GetGui(), nullptr);
  EXPECT_FALSE(child->IsReadOnly());
}

}  // namespace
