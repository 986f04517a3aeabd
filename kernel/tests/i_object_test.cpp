// Tests of the kernel class object: types, members, typed access, dispatch by name, operators,
// saving and loading in the chunk format, and change tracking.
#include "kernel/i_object.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/kchunk.h"
#include "kernel/kitem.h"
#include "sos/ktext/kresult.h"
#include "kernel/kthreadlist.h"
#include "kernel/tests/kernel_fixture.h"

namespace {

// A class that answers one method of its own and hands everything else to object.
class greeter : public object {
 public:
  using base = object;
  int calls = 0;
  object* CallMethod(k_process* p, a_classmember* m, object* in, object* out) override {
    switch (m->NameHash()) {
      case kname("Greet"):
        if (m->Is("Greet")) {
          calls++;
          (void)out->SetText("hello");
          return out;
        }
        break;
    }
    return base::CallMethod(p, m, in, out);
  }
};
object* greeter_factory() { return new greeter(); }

a_class* member_class() {
  a_class* c = find_class("obj_members");
  if (c) return c;
  c = register_class("obj_members", "object", object_factory);
  c->AddProperty("int", "Count", 0, nullptr, false, false, false);
  c->AddProperty("float", "Ratio", 0, nullptr, false, false, false);
  c->AddProperty("string", "Title", 0, nullptr, false, false, false);
  c->AddProperty("bool", "On", 0, nullptr, false, false, false);
  c->AddProperty("obj_members_inner", "Inner", 0, nullptr, false, false, false);
  return c;
}

a_class* inner_class() {
  a_class* c = find_class("obj_members_inner");
  if (c) return c;
  c = register_class("obj_members_inner", "object", object_factory);
  c->AddProperty("string", "Leaf", 0, nullptr, false, false, false);
  return c;
}

a_classmember* method_named(const char* name) {
  static kobjlist keep;  // member records made here live for the test program
  auto* m = new a_classmember();
  m->SetName(name);
  (void)keep.Adopt(m);
  return m;
}

}  // namespace

TEST(Object, TypeTests) {
  ktest::the_kernel();
  a_ref i("int", "i", 0, A_REF_HERE);
  ASSERT_TRUE(i.IsAttached());
  EXPECT_TRUE(i.member->IsType("int"));
  EXPECT_TRUE(i.member->IsType("num"));
  EXPECT_TRUE(i.member->IsType("object"));
  EXPECT_FALSE(i.member->IsType("float"));
  EXPECT_FALSE(i.member->IsType("int[]"));
  EXPECT_FALSE(i.member->IsType(""));
  EXPECT_FALSE(i.member->IsType(nullptr));
  EXPECT_TRUE(i.member->IsTypeWithDims("int", 0));
  EXPECT_FALSE(i.member->IsTypeWithDims("int", 1));
  EXPECT_FALSE(i.member->IsTypeWithDims("int[", 0));
  object loose;  // made outside class creation: no class
  EXPECT_FALSE(loose.IsType("object"));
  EXPECT_FALSE(loose.CanAssignTo(i.member));
  EXPECT_TRUE(i.member->CanAssignTo(&loose));
  EXPECT_FALSE(i.member->CanAssignTo(nullptr));
  kstring t;
  EXPECT_EQ(loose.GetTypeName(&t), K_BADARG);
  EXPECT_EQ(i.member->GetTypeName(&t), K_OK);
  EXPECT_STREQ(t.GetText(), "int");
}

TEST(Object, FlagsAndModifiedBit) {
  ktest::the_kernel();
  a_ref s("string", "s", 0, A_REF_HERE);
  object* o = s.member;
  EXPECT_FALSE(o->TestFlag(OBJ_MODIFIED));
  (void)o->SetText("x");
  EXPECT_TRUE(o->TestFlag(OBJ_MODIFIED));
  EXPECT_TRUE(o->SetFlag(OBJ_MODIFIED, false));
  (void)o->SetInt(3);
  EXPECT_TRUE(o->TestFlag(OBJ_MODIFIED));
  o->SetFlag(OBJ_MODIFIED, false);
  (void)o->SetInt64(3);  // not a marking setter
  EXPECT_FALSE(o->TestFlag(OBJ_MODIFIED));
  EXPECT_FALSE(o->SetFlag(32, true));
  EXPECT_FALSE(o->TestFlag(-1));
  EXPECT_FALSE(o->SetFlag(31, true));
  EXPECT_TRUE(o->TestFlag(31));
}

TEST(Object, MembersByNameAndPath) {
  ktest::the_kernel();
  inner_class();
  member_class();
  a_ref r("obj_members", "m", 0, A_REF_HERE);
  ASSERT_TRUE(r.IsAttached());
  object* o = r.member;
  EXPECT_EQ(o->GetMemberByPath(""), o);
  EXPECT_EQ(o->GetMemberByPath("Inner."), o->GetMember("Inner"));
  EXPECT_NE(o->GetMemberByPath("Inner.Leaf"), nullptr);
  EXPECT_EQ(o->GetMemberByPath("Inner.Leaf"), o->GetMember("Inner")->GetMember("Leaf"));
  EXPECT_EQ(o->GetMemberByPath(".Inner"), nullptr);
  EXPECT_EQ(o->GetMemberByPath("Nope"), nullptr);
  EXPECT_EQ(o->GetMember("count"), nullptr);  // exact case

  EXPECT_EQ(o->SetMemberInt("Count", 42), K_OK);
  EXPECT_EQ(o->GetMemberInt("Count", 5), 42);
  EXPECT_EQ(o->GetMemberInt("Title", 5), 5);  // a string is no int
  EXPECT_EQ(o->SetMemberFloat("Ratio", 2.75), K_OK);
  EXPECT_EQ(o->GetMemberInt("Ratio", 5), 2);  // float derives from int
  EXPECT_DOUBLE_EQ(o->GetMemberFloat("Ratio", 0), 2.75);
  EXPECT_EQ(o->SetMemberString("Title", "hi"), K_OK);
  kstring s;
  EXPECT_EQ(o->GetMemberString("Title", &s, "dflt"), K_OK);
  EXPECT_STREQ(s.GetText(), "hi");
  EXPECT_EQ(o->GetMemberString("Count", &s, "dflt"), K_OK);
  EXPECT_STREQ(s.GetText(), "dflt");
  EXPECT_EQ(o->GetMemberString("Count", nullptr, "dflt"), K_BADARG);
  EXPECT_EQ(o->SetMemberBool("On", true), K_OK);
  EXPECT_TRUE(o->GetMemberBool("On", false));

  // Refusals change nothing.
  EXPECT_EQ(o->SetMemberBool("Missing", true), K_NOTFOUND);
  EXPECT_EQ(o->SetMemberInt("Title", 1), K_NOTFOUND);
  EXPECT_EQ(o->SetMemberInt("", 1), K_BADARG);
  EXPECT_STREQ(o->GetMember("Title")->GetText(), "hi");

  // SetMember rebinds the member reference; AttachMember hands the member to another reference.
  a_ref other("obj_members_inner", "x", 0, A_REF_HERE);
  EXPECT_EQ(o->SetMember("Inner", other.member), K_OK);
  EXPECT_EQ(o->GetMember("Inner"), other.member);
  EXPECT_EQ(o->SetMember("Missing", other.member), K_NOTFOUND);
  EXPECT_EQ(o->SetMember("Inner", nullptr), K_BADARG);
  a_ref taker(A_REF_HERE);
  EXPECT_EQ(o->AttachMember(&taker, "Inner"), other.member);
  EXPECT_EQ(other.member->GetRefCount(), 3);
}

TEST(Object, DebugTextAndValues) {
  ktest::the_kernel();
  a_ref i("string", "i", 0, A_REF_HERE);
  (void)i.member->SetText("12");
  kstring out;
  ASSERT_EQ(i.member->GetDebugText(&out), K_OK);
  EXPECT_STREQ(out.GetText(), "string 12");
  (void)i.member->SetText(std::string(40, 'x').c_str());
  ASSERT_EQ(i.member->GetDebugText(&out), K_OK);
  EXPECT_STREQ(out.GetText(), "string");
  object loose;
  ASSERT_EQ(loose.GetDebugText(&out), K_OK);
  EXPECT_STREQ(out.GetText(), "invalidobject");
  EXPECT_EQ(loose.DescribeValues(&out), K_EMPTY);
  EXPECT_EQ(i.member->DescribeValues(&out), K_OK);
  EXPECT_STREQ(out.GetText(), "string");
  kstring printed;
  (void)i.member->SetText("v");
  EXPECT_EQ(i.member->PrintTo(&printed, 0), K_OK);
  EXPECT_EQ(i.member->PrintTo(&printed, 0), K_OK);
  EXPECT_STREQ(printed.GetText(), "vv");
}

TEST(Object, MethodsDispatchByNameUpTheClasses) {
  ktest::the_kernel();
  register_class("greeter", "object", greeter_factory);
  register_class("greeter_sub", "greeter", nullptr);
  a_ref g("greeter_sub", "g", 0, A_REF_HERE);
  a_ref out("string", "out", 0, A_REF_HERE);
  a_ref flag("bool", "flag", 0, A_REF_HERE);
  a_ref res("result", "res", 0, A_REF_HERE);
  a_ref text("string", "t", 0, A_REF_HERE);
  object* o = g.member;
  EXPECT_EQ(o->CallMethod(nullptr, method_named("Greet"), nullptr, out.member), out.member);
  EXPECT_STREQ(out.member->GetText(), "hello");
  EXPECT_EQ(static_cast<greeter*>(o)->calls, 1);
  // Names the class does not answer go to object.
  EXPECT_EQ(o->CallMethod(nullptr, method_named("GetClass"), nullptr, out.member), find_class("greeter_sub"));
  (void)text.member->SetText("greeter");
  EXPECT_EQ(o->CallMethod(nullptr, method_named("IsType"), text.member, flag.member), flag.member);
  EXPECT_TRUE(flag.member->GetBool());
  EXPECT_EQ(o->CallMethod(nullptr, method_named("QueryInput"), nullptr, res.member), res.member);
  EXPECT_STREQ(res.member->GetText(), "1");
  EXPECT_EQ(o->CallMethod(nullptr, method_named("Input"), text.member, res.member), text.member);
  EXPECT_EQ(o->CallMethod(nullptr, method_named("Write"), text.member, res.member), res.member);
  EXPECT_STREQ(res.member->GetText(), "9");  // no process
  EXPECT_EQ(o->CallMethod(nullptr, method_named("Interpret"), text.member, res.member), res.member);
  EXPECT_STREQ(res.member->GetText(), "9");
  // A name nobody answers fails the call; so does a near miss of a known name.
  EXPECT_EQ(o->CallMethod(nullptr, method_named("Unknown"), nullptr, out.member), nullptr);
  EXPECT_EQ(o->CallMethod(nullptr, method_named("greet"), nullptr, out.member), nullptr);
  a_ref plain("object", "p", 0, A_REF_HERE);
  EXPECT_EQ(plain.member->CallMethod(nullptr, nullptr, nullptr, out.member), nullptr);
  // A class record answers Extends.
  EXPECT_EQ(find_class("greeter_sub")->CallMethod(nullptr, method_named("Extends"), nullptr, out.member),
            out.member);
  EXPECT_STREQ(out.member->GetText(), "greeter");
  find_class("object")->CallMethod(nullptr, method_named("Extends"), nullptr, out.member);
  EXPECT_STREQ(out.member->GetText(), "");
}

TEST(Object, Operators) {
  ktest::the_kernel();
  a_ref a("string", "a", 0, A_REF_HERE);
  a_ref b("string", "b", 0, A_REF_HERE);
  a_ref flag("bool", "f", 0, A_REF_HERE);
  (void)a.member->SetText("same");
  (void)b.member->SetText("same");
  a.member->CallOperator(nullptr, "==", b.member, flag.member);
  EXPECT_TRUE(flag.member->GetBool());
  (void)b.member->SetText("Same");
  a.member->CallOperator(nullptr, "==", b.member, flag.member);
  EXPECT_FALSE(flag.member->GetBool());
  // Plain objects compare by identity.
  a_ref p("object", "p", 0, A_REF_HERE);
  a_ref q("object", "q", 0, A_REF_HERE);
  (void)p.member->SetText("x");
  (void)q.member->SetText("x");
  p.member->CallOperator(nullptr, "==", q.member, flag.member);
  EXPECT_FALSE(flag.member->GetBool());
  p.member->CallOperator(nullptr, "==", p.member, flag.member);
  EXPECT_TRUE(flag.member->GetBool());
  // object's own "=" copies values between primitives and hands over other objects (string's "=",
  // which writes into the output, is tested with the string classes).
  EXPECT_EQ(a.member->object::CallOperator(nullptr, "=", b.member, flag.member), flag.member);
  EXPECT_STREQ(a.member->GetText(), "Same");
  EXPECT_EQ(p.member->CallOperator(nullptr, "=", q.member, flag.member), q.member);
  EXPECT_EQ(p.member->CallOperator(nullptr, "*", q.member, flag.member), flag.member);
}

TEST(Object, SavesAsOneObjectChunk) {
  ktest::the_kernel();
  a_ref w("int", "Width", 0, A_REF_HERE);
  (void)w.member->SetInt(640);
  kstring bytes;
  klist saved;
  ASSERT_EQ(w.member->SaveToChunk(&bytes, &saved, "Width"), K_OK);
  const std::string expect = std::string("Kobj\x26\0\0\0", 8) + std::string("Kcls\x03\0\0\0int\0", 12) +
                             std::string("Knam\x05\0\0\0Width\0", 14) + std::string("Kval\x03\0\0\0" "640\0", 12);
  ASSERT_EQ(bytes.GetLength(), 46);
  EXPECT_EQ(std::string(bytes.GetText(), 46), expect);
  EXPECT_FALSE(w.member->TestFlag(OBJ_MODIFIED));
  // The same object twice in one pass is refused; volatile objects write nothing.
  EXPECT_EQ(w.member->SaveToChunk(&bytes, &saved, "Width"), K_VISITED);
  w.member->SetFlag(OBJ_VOLATILE, true);
  kstring none;
  klist saved2;
  EXPECT_EQ(w.member->SaveToChunk(&none, &saved2, "Width"), K_OK);
  EXPECT_EQ(none.GetLength(), 0);
}

TEST(Object, LoadsMembersByName) {
  ktest::the_kernel();
  inner_class();
  member_class();
  a_ref src("obj_members", "src", 0, A_REF_HERE);
  (void)src.member->SetText("top");
  (void)src.member->SetMemberInt("Count", 7);
  (void)src.member->SetMemberString("Title", "name");
  (void)src.member->GetMember("Inner")->SetMemberString("Leaf", "deep");
  kstring bytes;
  klist saved;
  ASSERT_EQ(src.member->SaveToChunk(&bytes, &saved, nullptr), K_OK);

  a_ref dst("obj_members", "dst", 0, A_REF_HERE);
  (void)bytes.Rewind();
  kchunk root;
  ASSERT_EQ(root.Parse(&bytes), K_OK);
  ASSERT_EQ(dst.member->LoadFromChunk(&root), K_OK);
  EXPECT_STREQ(dst.member->GetText(), "top");
  EXPECT_EQ(dst.member->GetMemberInt("Count", 0), 7);
  EXPECT_STREQ(dst.member->GetMemberByPath("Inner.Leaf")->GetText(), "deep");
  EXPECT_TRUE(dst.member->TestFlag(OBJ_MODIFIED));  // loading marks

  // A chunk of an unrelated class is refused and changes nothing.
  a_ref other("obj_members_inner", "o", 0, A_REF_HERE);
  (void)other.member->SetText("keep");
  EXPECT_EQ(other.member->LoadFromChunk(&root), K_FAIL);
  EXPECT_STREQ(other.member->GetText(), "keep");
}

TEST(Object, ChangeTracking) {
  ktest::the_kernel();
  inner_class();
  member_class();
  a_ref r("obj_members", "m", 0, A_REF_HERE);
  r.member->HasPendingChanges();
  EXPECT_FALSE(r.member->HasPendingChanges());
  (void)r.member->GetMember("Inner")->GetMember("Leaf")->SetText("x");
  EXPECT_TRUE(r.member->HasPendingChanges());
  EXPECT_FALSE(r.member->HasPendingChanges());
  klist visited;
  bool changed = false;
  EXPECT_EQ(r.member->TestAndClearModified(nullptr, &changed), K_FAIL);
  EXPECT_EQ(r.member->TestAndClearModified(&visited, &changed), K_OK);
  EXPECT_EQ(r.member->TestAndClearModified(&visited, &changed), K_VISITED);

  klist seen, found;
  EXPECT_EQ(r.member->CollectByType(&seen, &found, "string"), 2);  // Title and Inner.Leaf
}

TEST(Object, MembersStoredAsASubclassAreRecreated) {
  ktest::the_kernel();
  a_class* c = find_class("obj_recreate");
  if (!c) {
    c = register_class("obj_recreate", "object", object_factory);
    c->AddProperty("int", "Size", 0, nullptr, false, false, false);
    c->AddProperty("int", "Other", 0, nullptr, false, false, false);
  }
  a_ref src("obj_recreate", "s", 0, A_REF_HERE);
  // The saved members: Size as a float (a subclass of int), Other as a string (unrelated).
  ASSERT_EQ(src.member->Members().GetCount(), 2);
  a_ref* size_ref = src.member->FindMember("Size");
  ASSERT_EQ(size_ref->Construct("float", "Size", 0, A_REF_HERE), K_OK);
  (void)size_ref->member->SetText("2.5");
  kstring bytes;
  klist saved;
  ASSERT_EQ(src.member->SaveToChunk(&bytes, &saved, nullptr), K_OK);
  a_ref dst("obj_recreate", "d", 0, A_REF_HERE);
  object* old_other = dst.member->GetMember("Other");
  (void)bytes.Rewind();
  kchunk root;
  ASSERT_EQ(root.Parse(&bytes), K_OK);
  ASSERT_EQ(dst.member->LoadFromChunk(&root), K_OK);
  EXPECT_STREQ(dst.member->GetMember("Size")->GetClass()->GetName(), "float");
  EXPECT_STREQ(dst.member->GetMember("Size")->GetText(), "2.5");
  EXPECT_EQ(dst.member->GetMember("Other"), old_other);  // stored as declared: loaded in place

  // A stored class that does not derive from the declared one leaves the member as it was.
  auto chunk = [](const std::string& tag, const std::string& body) {
    std::string c = tag;
    const uint32_t n = static_cast<uint32_t>(body.size());
    c += std::string{static_cast<char>(n & 255), static_cast<char>(n >> 8 & 255), 0, 0};
    c += body;
    if (n % 2) c += '\0';
    return c;
  };
  const std::string member = chunk("Kobj", chunk("Kcls", "string") + chunk("Knam", "Other") + chunk("Kval", "x"));
  const std::string file = chunk("Kobj", chunk("Kcls", "obj_recreate") + chunk("Kmbr", member));
  kstring stored;
  int32_t w = 0;
  (void)stored.Write(file.data(), static_cast<int32_t>(file.size()), &w);
  (void)stored.Rewind();
  kchunk tree;
  ASSERT_EQ(tree.Parse(&stored), K_OK);
  const int32_t objects = get_kernel()->objects.GetCount();
  ASSERT_EQ(dst.member->LoadFromChunk(&tree), K_OK);
  EXPECT_EQ(dst.member->GetMember("Other"), old_other);
  EXPECT_STREQ(old_other->GetClass()->GetName(), "int");
  EXPECT_EQ(get_kernel()->objects.GetCount(), objects);  // the refused object did not stay behind
}

TEST(Object, VolatileMembersLeaveAnEmptyMemberChunk) {
  ktest::the_kernel();
  a_class* c = find_class("obj_volatile");
  if (!c) {
    c = register_class("obj_volatile", "object", object_factory);
    c->AddProperty("string", "Scratch", 0, nullptr, false, false, true);
  }
  a_ref r("obj_volatile", "v", 0, A_REF_HERE);
  kstring bytes;
  klist saved;
  ASSERT_EQ(r.member->SaveToChunk(&bytes, &saved, nullptr), K_OK);
  // "Kobj", "Kcls" with "obj_volatile" (12 bytes), and "Kmbr" with length 0.
  ASSERT_EQ(bytes.GetLength(), 8 + 8 + 12 + 8);
  EXPECT_EQ(std::string(bytes.GetText() + 28, 8), std::string("Kmbr\0\0\0\0", 8));
  a_ref back(A_REF_HERE);
  EXPECT_EQ(back.LoadFromStream(&bytes, "back"), K_OK);
}

TEST(Object, ObjectsTravelThroughStreams) {
  ktest::the_kernel();
  a_ref s("string", "s", 0, A_REF_HERE);
  (void)s.member->SetText("over the wire");
  kstring wire;
  ASSERT_EQ(wire.WriteObject(s.member), K_OK);
  EXPECT_EQ(wire.WriteObject(nullptr), K_BADARG);
  (void)wire.Rewind();
  a_ref into("string", "into", 0, A_REF_HERE);
  ASSERT_EQ(wire.ReadObject(&into), K_OK);
  EXPECT_STREQ(into.member->GetText(), "over the wire");
  a_ref unattached(A_REF_HERE);
  (void)wire.Rewind();
  EXPECT_EQ(wire.ReadObject(&unattached), K_BADARG);
  kstring not_an_object("RIFF\x04\0\0\0abcd");
  EXPECT_EQ(not_an_object.ReadObject(&into), K_FAIL);
}

TEST(Object, ArraysNeedTheArrayClass) {
  ktest::the_kernel();
  a_ref arr(A_REF_HERE);
  if (!array_record()) {
    EXPECT_EQ(arr.Construct("int", "list", 1, A_REF_HERE), K_NOMEM);
  }
}

TEST(Object, PreferencesInTheClassFolder) {
  ktest::the_kernel();
  register_class("obj_prefs", "object", object_factory);
  a_ref r("obj_prefs", "p", 0, A_REF_HERE);
  kstring folder;
  ASSERT_EQ(r.member->GetClass()->GetStaticFolder(&folder), K_OK);
  std::filesystem::remove_all(folder.GetText());
  // An object without value text has no section.
  EXPECT_EQ(r.member->WritePreference("k", "v"), K_FAIL);
  (void)r.member->SetText("window one");
  ASSERT_EQ(r.member->WritePreferenceDouble("Scale", 0.1), K_OK);
  ASSERT_EQ(r.member->WritePreferenceInt("Width", 640), K_OK);
  ASSERT_EQ(r.member->WritePreference("Note", "abc"), K_OK);
  std::string ini;
  ASSERT_TRUE(qx7test::read_file(std::string(folder.GetText()) + "__auto_preferences__", &ini));
  EXPECT_NE(ini.find("[window one]"), std::string::npos);
  EXPECT_NE(ini.find("Scale=0.1\n"), std::string::npos);
  double d = 0;
  ASSERT_EQ(r.member->ReadPreferenceDouble("Scale", &d), K_OK);
  EXPECT_EQ(d, 0.1);
  int32_t w = 0;
  ASSERT_EQ(r.member->ReadPreferenceInt("Width", &w), K_OK);
  EXPECT_EQ(w, 640);
  ASSERT_EQ(r.member->ReadPreferenceInt("Note", &w), K_OK);
  EXPECT_EQ(w, 0);  // not a number
  int32_t untouched = 5;
  EXPECT_NE(r.member->ReadPreferenceInt("Missing", &untouched), K_OK);
  EXPECT_EQ(untouched, 5);
}

// An object's member and thread lists and its file name are made when first asked for. Until then
// the object answers as one with empty lists and no name; the list made is the one every later
// question gets.
TEST(Object, ListsAndNameAreMadeOnFirstUse) {
  kernel* k = ktest::the_kernel();
  a_ref plain("object", "plain", 0, A_REF_HERE);
  object* o = plain.member;
  EXPECT_EQ(o->MembersIfMade(), nullptr);
  EXPECT_EQ(o->ThreadsIfMade(), nullptr);
  EXPECT_STREQ(o->GetName(), "");
  EXPECT_EQ(o->GetMember("Count"), nullptr);
  kstring saved;
  klist visited;
  ASSERT_EQ(o->SaveToChunk(&saved, &visited, "plain"), K_OK);
  EXPECT_EQ(o->MembersIfMade(), nullptr);  // asking and saving made nothing
  a_ref back(A_REF_HERE);
  ASSERT_EQ(back.LoadFromStream(&saved, "back"), K_OK);
  EXPECT_EQ(back.member->MembersIfMade(), nullptr);
  EXPECT_EQ(o->ThreadsIfMade(), nullptr);
  EXPECT_EQ(o->SetName("/some/where"), K_OK);
  EXPECT_STREQ(o->GetName(), "/some/where");
  kobjlist& made = o->Members();
  EXPECT_EQ(o->MembersIfMade(), &made);
  EXPECT_EQ(&o->Members(), &made);
  EXPECT_STREQ(made.GetLabel(), "Property");
  EXPECT_EQ(made.GetCount(), 0);
  EXPECT_EQ(o->Threads().GetCount(), 0);
  EXPECT_NE(o->ThreadsIfMade(), nullptr);
  // A class record's member list holds its static members and is labelled so from the start.
  inner_class();  // before the class whose member is of it
  a_class* c = member_class();
  ASSERT_NE(c->MembersIfMade(), nullptr);
  EXPECT_STREQ(c->Members().GetLabel(), "static");
  // An object with declared members has its list made with them, in declaration order.
  a_ref full("obj_members", "full", 0, A_REF_HERE);
  ASSERT_NE(full.member->MembersIfMade(), nullptr);
  EXPECT_EQ(full.member->Members().GetCount(), 5);
  EXPECT_STREQ(kitem<a_ref>(full.member->Members().Items()[0])->GetName(), "Count");
  EXPECT_TRUE(k->objects.Contains(kslot(full.member)));
}

// Several threads asking at once for the member list of an object that has none yet: they all get
// the one list, labelled before any of them sees it, and every member they add is in it.
TEST(Object, MembersAddedFromSeveralThreadsToAListNotYetMade) {
  ktest::the_kernel();
  a_ref target("int", "target", 0, A_REF_HERE);
  constexpr int kThreads = 4;
  for (int round = 0; round < 100; round++) {
    a_ref holder("object", "holder", 0, A_REF_HERE);
    object* o = holder.member;
    ASSERT_EQ(o->MembersIfMade(), nullptr);
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<kobjlist*> seen(kThreads + 1, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
      threads.emplace_back([&, t] {
        ready++;
        while (!go.load()) std::this_thread::yield();
        kobjlist& list = o->Members();
        seen[t] = &list;
        scopedlock lock;
        list.Lock(&lock);
        EXPECT_EQ(add_member_ref(&list, target.member, ("m" + std::to_string(t)).c_str(), A_REF_HERE), K_OK);
      });
    // A reader that only looks: the list it finds is whole (labelled).
    threads.emplace_back([&] {
      ready++;
      while (!go.load()) std::this_thread::yield();
      kobjlist* list = nullptr;
      while (!(list = o->MembersIfMade())) std::this_thread::yield();
      EXPECT_STREQ(list->GetLabel(), "Property");
      seen[kThreads] = list;
    });
    while (ready.load() < kThreads + 1) std::this_thread::yield();
    go = true;
    for (auto& t : threads) t.join();
    kobjlist* list = o->MembersIfMade();
    ASSERT_NE(list, nullptr);
    for (kobjlist* s : seen) EXPECT_EQ(s, list);
    ASSERT_EQ(list->GetCount(), kThreads);
    std::vector<bool> found(kThreads, false);
    for (a_ref* r : kitems<a_ref>(*list)) found[size_t(r->GetName()[1] - '0')] = true;
    for (int t = 0; t < kThreads; t++) EXPECT_TRUE(found[size_t(t)]) << "m" << t << " lost in round " << round;
  }
  EXPECT_EQ(target.member->GetRefCount(), 1);
}

// An object released by one thread while another, holding its own reference, reads its members: the
// object and its lists live until the last reference goes, whichever thread lets it go.
TEST(Object, ReleasedWhileAnotherThreadReadsItsMembers) {
  kernel* k = ktest::the_kernel();
  inner_class();
  member_class();
  const int32_t before = k->objects.GetCount();
  for (int round = 0; round < 50; round++) {
    auto* first = new a_ref("obj_members", "first", 0, A_REF_HERE);
    ASSERT_TRUE(first->IsAttached());
    auto* plain = new a_ref("object", "plain", 0, A_REF_HERE);
    object* o = first->member;
    object* p = plain->member;
    a_ref second(A_REF_HERE), third(A_REF_HERE);
    ASSERT_EQ(second.Attach(o, "second"), K_OK);
    ASSERT_EQ(third.Attach(p, "third"), K_OK);
    std::atomic<bool> released{false};
    std::thread reader([&] {
      int reads = 0;
      while (!released.load() || reads < 200) {
        reads++;
        EXPECT_EQ(o->GetMemberInt("Count", -1), 0);
        EXPECT_NE(o->GetMemberByPath("Inner.Leaf"), nullptr);
        EXPECT_EQ(p->GetMember("Count"), nullptr);  // a list that another thread may be making
        if (kobjlist* list = p->MembersIfMade()) { EXPECT_STREQ(list->GetLabel(), "Property"); }
      }
      (void)second.Release();  // the last reference: deleted here, with its member list
      (void)third.Release();
    });
    delete first;
    (void)plain->member->Members();  // made while the reader looks
    delete plain;
    released = true;
    reader.join();
    EXPECT_EQ(k->objects.GetCount(), before);
  }
}
