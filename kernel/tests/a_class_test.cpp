// Tests of the class registry: registration rules, lookups, derivation, creation by class name and
// the start of the class system.
#include "kernel/a_class.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kernel/a_modules.h"
#include "kernel/k_options.h"
#include "kernel/kitem.h"
#include "sos/ktext/kresult.h"
#include "kernel/tests/kernel_fixture.h"

namespace {

// Walks the registry under its lock, so a registration on another thread cannot change the list
// midway. The names are copied into strings, which stay usable once the lock goes with the return.
// Tests compare two such snapshots to see what a call added.
std::vector<std::string> class_names_in_order() {
  std::vector<std::string> names;
  kernel* k = ktest::the_kernel();
  scopedlock lock;
  k->classes.Lock(&lock);
  for (a_class* c : kitems<a_class>(k->classes)) names.push_back(c->GetName());
  return names;
}

// Counts its constructions, which shows whether a factory really ran. The counter is shared by the
// whole process and never reset, so a test compares it with a value read beforehand.
class counting_object : public object {
 public:
  static int made;
  counting_object() { made++; }
};
int counting_object::made = 0;
object* counting_factory() { return new counting_object(); }

}  // namespace

TEST(ClassSystem, StartsWithoutModulesRegisteringTheBuiltInsInOrder) {
  ktest::the_kernel();
  std::vector<std::string> names = class_names_in_order();
  // The built-ins that exist so far come first, in their fixed order, and "class" right after them.
  const std::vector<std::string> built_ins = {
      "object",        "primitive",     "string",      "password",      "text",          "label",
      "localfile",     "vendorname",    "scripttoken", "scriptkeyword", "scriptspecialchar",
      "scriptcomment", "classname",     "classname_classname", "language", "bytes",    "num",
      "char",          "int",           "long",        "vekticks",      "result",        "float",
      "flagbit",       "flags",         "enum",        "enumid",        "kernel_info",   "floatmmd",
      "float021",      "float121",      "bool",        "keepalive",     "call",          "stringtext",
      "stringmatcher", "array",         "keyvalue",    "keyvalues",     "amix",          "object_peer",
      "process",       "class"};
  ASSERT_GE(names.size(), built_ins.size());
  // Rows of the other built-ins may land in between; the ones above keep this relative order.
  size_t at = 0;
  // Matches the list as a subsequence: the position moves on only when the next expected name
  // turns up, and other names are passed over. With "object", "x", "primitive" it goes 1, 1, 2. A
  // missing or misplaced built-in stops it there, so it ends short of the full size.
  for (const std::string& n : names)
    if (at < built_ins.size() && n == built_ins[at]) at++;
  EXPECT_EQ(at, built_ins.size());
  EXPECT_EQ(names[0], "object");
  EXPECT_TRUE(class_system_started());
  EXPECT_EQ(class_record(), find_class("class"));
  // Every record's class is the record of "class", including those registered before it.
  EXPECT_EQ(find_class("object")->GetClass(), class_record());
  // The record of "class" describes itself: its class is its own record, which ends the chain of
  // classes of classes.
  EXPECT_EQ(find_class("class")->GetClass(), class_record());
  // "-kplain": the module list did not run, and it was parsed into the option list.
  kstring value;
  EXPECT_EQ(kernel_option("-kplain", &value), K_OK);
  // The second start must leave the registry as it was, so the snapshot from the top of the test
  // is compared once more, order included.
  EXPECT_EQ(start_class_system(0, nullptr), 1);  // a second start changes nothing
  EXPECT_EQ(class_names_in_order(), names);
}

// Relies on the modules not having been registered earlier in the same process: they would then be
// in the first snapshot already, and the list of added names would come out empty.
TEST(ClassSystem, WithoutAProgramListTheKernelRegistersItsOwnModulesOnce) {
  ktest::the_kernel();
  const std::vector<std::string> before = class_names_in_order();
  register_plugin_modules();
  std::vector<std::string> added = class_names_in_order();
  // New classes go to the end of the registry, so cutting off as many names as there were before
  // leaves just the added ones, in the order they were registered.
  added.erase(added.begin(), added.begin() + long(before.size()));
  EXPECT_EQ(added, (std::vector<std::string>{"http", "tcpip", "gccutils", "sm_strcoll", "sm_stricoll"}));
  register_plugin_modules();  // a second run adds nothing
  EXPECT_EQ(class_names_in_order().size(), before.size() + 5);
}

TEST(ClassRegistry, RegistrationRules) {
  ktest::the_kernel();
  a_class* object_rec = find_class("object");
  ASSERT_NE(object_rec, nullptr);
  // For a class that already exists, a null or empty parent is accepted and gives back the
  // existing record. Naming the class as its own parent is refused, even though the record exists.
  EXPECT_EQ(register_class("object", nullptr, object_factory), object_rec);
  EXPECT_EQ(register_class("object", "", object_factory), object_rec);
  EXPECT_EQ(register_class("object", "object", object_factory), nullptr);
  EXPECT_EQ(register_class("orphan_rule", "no_such_parent", object_factory), nullptr);
  // A missing parent is tolerated above only because "object" exists already; a new name without
  // one is refused. So are names with a hyphen or a leading digit.
  EXPECT_EQ(register_class("orphan_rule", nullptr, object_factory), nullptr);
  EXPECT_EQ(register_class("bad-name", "object", object_factory), nullptr);
  EXPECT_EQ(register_class("1abc", "object", object_factory), nullptr);
  // A refused registration leaves no record behind under the name it asked for.
  EXPECT_EQ(find_class("orphan_rule"), nullptr);

  // A second registration with another parent returns the first record, parent kept, used once more.
  a_class* shape = register_class("rule_shape", "object", object_factory);
  ASSERT_NE(shape, nullptr);
  a_class* other = register_class("rule_other", "object", object_factory);
  // Both counts are read after the two registrations above, since each of those may change them;
  // the checks below then measure the repeated registration alone.
  const int32_t uses = shape->GetRefCount();
  const int32_t object_uses = object_rec->GetRefCount();
  EXPECT_EQ(register_class("rule_shape", "rule_other", nullptr), shape);
  EXPECT_EQ(shape->GetParent(), object_rec);
  // The repeated call passed a null factory, and that does not clear the one the record has.
  EXPECT_EQ(shape->GetFactory(), object_factory);
  EXPECT_EQ(shape->GetRefCount(), uses + 1);
  // A repeated registration counts as a use of the parent too, and it is the recorded parent that
  // gains it, not the one named in the call.
  EXPECT_EQ(object_rec->GetRefCount(), object_uses + 1);
  EXPECT_EQ(other->GetParent(), object_rec);
}

TEST(ClassRegistry, LookupIsExact) {
  ktest::the_kernel();
  EXPECT_NE(find_class("object"), nullptr);
  EXPECT_EQ(find_class("Object"), nullptr);
  EXPECT_EQ(find_class("obj-ect"), nullptr);
  EXPECT_EQ(find_class(""), nullptr);
  EXPECT_EQ(find_class(nullptr), nullptr);
}

TEST(ClassRegistry, SubclassesAreSortedIgnoringCase) {
  ktest::the_kernel();
  register_class("sorted_base", "object", object_factory);
  // Registered out of order and with a null factory, so the sorted result can't come from the
  // order of the calls.
  for (const char* n : {"zeta", "Alpha", "mid", "beta"}) ASSERT_NE(register_class(n, "sorted_base", nullptr), nullptr);
  a_class* base = find_class("sorted_base");
  std::vector<std::string> names;
  for (kstring* name : kitems<kstring>(base->SubclassNames())) names.push_back(name->GetText());
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "mid", "zeta"}));
  void** items = nullptr;
  int32_t count = 0;
  // The records are kept in a list of their own beside the names; both must be in the same order.
  base->SubclassRecords().GetItems(&items, &count);
  ASSERT_EQ(count, 4);
  EXPECT_STREQ(kitem<a_class>(items[0])->GetName(), "Alpha");
  EXPECT_STREQ(kitem<a_class>(items[3])->GetName(), "zeta");

  klist out;
  EXPECT_EQ(list_subclasses(&out, "sorted_base", &items, &count, false), K_OK);
  EXPECT_EQ(count, 4);
  klist with_self;
  // The last argument adds the class itself to its subclasses: 4 become 5.
  EXPECT_EQ(list_subclasses(&with_self, "sorted_base", &items, &count, true), K_OK);
  EXPECT_EQ(count, 5);
  klist none;
  // A known class without subclasses gives K_EMPTY, which callers can tell from K_NOTFOUND for an
  // unknown name.
  EXPECT_EQ(list_subclasses(&none, "zeta", &items, &count, false), K_EMPTY);
  EXPECT_EQ(list_subclasses(&none, "no_such_class", &items, &count, false), K_NOTFOUND);
  EXPECT_EQ(list_subclasses(nullptr, "zeta", &items, &count, false), K_BADARG);
}

TEST(ClassRegistry, DerivationTests) {
  ktest::the_kernel();
  a_class* a = register_class("der_a", "object", object_factory);
  a_class* b = register_class("der_b", "der_a", nullptr);
  a_class* c = register_class("der_c", "der_b", nullptr);
  EXPECT_TRUE(c->DerivesFrom("der_a"));
  EXPECT_TRUE(c->IsType("object"));
  EXPECT_FALSE(a->IsType("der_b"));
  EXPECT_FALSE(c->IsType("der_a[]"));
  EXPECT_TRUE(a->IsBaseOf("der_c"));
  EXPECT_FALSE(c->IsBaseOf("der_a"));
  EXPECT_FALSE(a->IsBaseOf(""));
  // The parent is returned only if the class and its parent both derive from the given name; an
  // empty name sets no condition. For der_c the parent is der_b, and both derive from der_a.
  EXPECT_EQ(c->GetParentIfBoth(""), b);
  EXPECT_EQ(c->GetParentIfBoth("der_a"), b);
  EXPECT_EQ(c->GetParentIfBoth("der_c"), nullptr);  // the parent does not derive from der_c
  EXPECT_EQ(find_class("object")->GetParentIfBoth("object"), nullptr);
  // Depth counts the ancestors: der_b, der_a and object make 3, so object itself is at 0.
  EXPECT_EQ(c->Depth(), 3);

  void* slots[] = {a, c, b};
  // The comparison puts the deepest class first: depths 1, 3, 2 become 3, 2, 1, so a derived class
  // comes before its bases.
  qsort(slots, 3, sizeof(void*), compare_class_depth);
  EXPECT_EQ(slots[0], c);
  EXPECT_EQ(slots[2], a);
}

TEST(ClassRegistry, CreatingByClassName) {
  ktest::the_kernel();
  a_class* base = register_class("make_base", "object", counting_factory);
  register_class("make_plain", "make_base", nullptr);  // no factory of its own
  a_ref ref(A_REF_HERE);
  const int before = counting_object::made;
  ASSERT_EQ(ref.Construct("make_plain", "it", 0, A_REF_HERE), K_OK);
  EXPECT_EQ(counting_object::made, before + 1);  // made by the base's factory...
  EXPECT_STREQ(ref.member->GetClass()->GetName(), "make_plain");  // ...carrying its own class
  EXPECT_STREQ(ref.GetName(), "it");
  EXPECT_TRUE(get_kernel()->objects.Contains(kslot(ref.member)));

  a_ref bad(A_REF_HERE);
  EXPECT_EQ(bad.Construct("no_such_class", "x", 0, A_REF_HERE), K_NOTFOUND);
  EXPECT_EQ(bad.Construct("", "x", 0, A_REF_HERE), K_BADARG);
  EXPECT_EQ(bad.Construct("num", "x", 0, A_REF_HERE), K_BADARG);  // abstract
  // The mark is taken off again right after the check, because the registry and its records
  // outlive this test.
  base->is_abstract = true;
  EXPECT_EQ(bad.Construct("make_base", "x", 0, A_REF_HERE), K_BADARG);
  base->is_abstract = false;
  // One reference went through all the refused calls; none of them may leave an object attached to
  // it.
  EXPECT_FALSE(bad.IsAttached());

  // The class "class" is not instantiated: the reference takes its record.
  a_ref cls(A_REF_HERE);
  ASSERT_EQ(cls.Construct("class", "c", 0, A_REF_HERE), K_OK);
  EXPECT_EQ(cls.member, class_record());
}

namespace {
class failing_object : public object {
 public:
  kresult OnCreated() override { return static_cast<kresult>(33); }  // any code that is not K_OK
};
object* failing_factory() { return new failing_object(); }
}  // namespace

// The code returned by OnCreated reaches the caller of Construct unchanged. By then the object has
// been made, so it must also be taken out of the kernel's object list, which the count before and
// after shows.
TEST(ClassRegistry, OnCreatedFailureRemovesTheObject) {
  ktest::the_kernel();
  register_class("make_failing", "object", failing_factory);
  const int32_t before = get_kernel()->objects.GetCount();
  a_ref ref(A_REF_HERE);
  EXPECT_EQ(ref.Construct("make_failing", "f", 0, A_REF_HERE), 33);
  EXPECT_FALSE(ref.IsAttached());
  EXPECT_EQ(get_kernel()->objects.GetCount(), before);
}

TEST(ClassRegistry, CreatedObjectsGetTheirMembersMostDerivedFirst) {
  ktest::the_kernel();
  a_class* base = register_class("mem_base", "object", object_factory);
  a_class* sub = register_class("mem_sub", "mem_base", nullptr);
  // The three booleans at the end mean static, constant and volatile, in that order.
  ASSERT_NE(base->AddProperty("int", "Width", 0, nullptr, false, false, false), nullptr);
  ASSERT_NE(base->AddProperty("string", "Scratch", 0, nullptr, false, false, true), nullptr);
  ASSERT_NE(sub->AddProperty("string", "Title", 0, nullptr, false, false, false), nullptr);
  ASSERT_NE(sub->AddProperty("int", "Shared", 0, nullptr, true, false, false), nullptr);  // static
  a_ref ref("mem_sub", "m", 0, A_REF_HERE);
  ASSERT_TRUE(ref.IsAttached());
  void** items = nullptr;
  int32_t count = 0;
  ref.member->Members().GetItems(&items, &count);
  // Four properties are declared but the object gets three: the static one belongs to the class.
  // The subclass's member comes first, then the base's two in the order they were declared.
  ASSERT_EQ(count, 3);
  EXPECT_STREQ(kitem<a_ref>(items[0])->GetName(), "Title");
  EXPECT_STREQ(kitem<a_ref>(items[1])->GetName(), "Width");
  EXPECT_STREQ(kitem<a_ref>(items[2])->GetName(), "Scratch");
  EXPECT_TRUE(kitem<a_ref>(items[2])->member->TestFlag(OBJ_VOLATILE));
  EXPECT_FALSE(kitem<a_ref>(items[1])->member->TestFlag(OBJ_VOLATILE));
  EXPECT_STREQ(kitem<a_ref>(items[0])->GetType(), "string");
}

// What an object is made with is worked out once per class and kept: a change anywhere up the class
// chain after objects were made (a member declared or taken away, a helper thread named, a flags
// class set) reaches the next object made, at every depth and with more declaring levels than are
// kept.
TEST(ClassRegistry, ChangesUpTheChainReachTheNextObjectMade) {
  ktest::the_kernel();
  std::vector<a_class*> chain;  // chain[0] the root, chain[8] the class made
  for (int i = 0; i < 9; i++) {
    const std::string name = "shape_" + std::to_string(i);
    // Only the root gets a factory, so making a shape_8 has to go up through all nine levels to
    // find one.
    chain.push_back(register_class(name.c_str(), i == 0 ? "object" : chain.back()->GetName(),
                                   i == 0 ? object_factory : nullptr));
    ASSERT_NE(chain.back(), nullptr);
  }
  auto members_of_new = [&] {
    std::vector<std::string> names;
    // Two objects are made: the first after a change has to work the members out afresh, the
    // second can use what was kept. The names returned are those of the second.
    for (int twice = 0; twice < 2; twice++) {
      a_ref ref("shape_8", "s", 0, A_REF_HERE);
      EXPECT_TRUE(ref.IsAttached());
      names.clear();
      for (a_ref* r : kitems<a_ref>(ref.member->MembersIfMade())) names.push_back(r->GetName());
    }
    return names;
  };
  using names = std::vector<std::string>;
  EXPECT_EQ(members_of_new(), names{});
  a_classmember* low = chain[0]->AddProperty("int", "Low", 0, nullptr, false, false, false);
  ASSERT_NE(low, nullptr);
  EXPECT_EQ(members_of_new(), names{"Low"});
  ASSERT_NE(chain[4]->AddProperty("string", "Mid", 0, nullptr, false, false, false), nullptr);
  EXPECT_EQ(members_of_new(), (names{"Mid", "Low"}));

  ASSERT_EQ(chain[2]->AddHelperThread("ShapePump", true), K_OK);
  for (int twice = 0; twice < 2; twice++) {
    a_ref ref("shape_8", "s", 0, A_REF_HERE);
    ASSERT_NE(ref.member->ThreadsIfMade(), nullptr);
    EXPECT_EQ(ref.member->Threads().GetCount(), 1);
  }
  (void)chain[2]->HelperThreadNames().Clear();
  {
    // Clearing the names changes the list directly, without a call on the class, and the very next
    // object must already come without helper threads.
    a_ref ref("shape_8", "s", 0, A_REF_HERE);
    EXPECT_EQ(ref.member->ThreadsIfMade(), nullptr);
  }

  // A flags class set on an ancestor, then a nearer one that goes first, then none.
  auto flags_of_new = [] {
    a_class* flags = nullptr;
    for (int twice = 0; twice < 2; twice++) {
      a_ref ref("shape_8", "s", 0, A_REF_HERE);
      flags = ref.member->GetFlagsClass();
    }
    return flags;
  };
  chain[3]->instance_flags_class = chain[3];
  EXPECT_EQ(flags_of_new(), chain[3]);
  // shape_6 is nearer to shape_8 than shape_3, so its flags class wins while both are set.
  chain[6]->instance_flags_class = chain[6];
  EXPECT_EQ(flags_of_new(), chain[6]);
  chain[6]->instance_flags_class = nullptr;
  chain[3]->instance_flags_class = nullptr;
  EXPECT_EQ(flags_of_new(), nullptr);

  // Every level declares something: more levels than are kept, all walked.
  names expected;
  // Runs from the most derived level down to the root, the order in which an object lists its
  // members. Levels 0 and 4 have "Low" and "Mid" from above, so the result is L8, L7, L6, L5, Mid,
  // L3, L2, L1, Low.
  for (int i = 8; i >= 0; i--) {
    if (i != 0 && i != 4) {
      const std::string name = "L" + std::to_string(i);
      ASSERT_NE(chain[size_t(i)]->AddProperty("int", name.c_str(), 0, nullptr, false, false, false), nullptr);
    }
    expected.push_back(i == 0 ? "Low" : i == 4 ? "Mid" : "L" + std::to_string(i));
  }
  EXPECT_EQ(members_of_new(), expected);
  // Deletes the declaration as well, so the pointer must not be used afterwards. "Low" belongs to
  // the root and is therefore the last expected name, the one popped next.
  ASSERT_EQ(chain[0]->Declarations().RemoveAndDelete(kslot(low)), K_OK);
  expected.pop_back();
  EXPECT_EQ(members_of_new(), expected);
}

TEST(ClassRegistry, ReleasingTheLastUseRemovesAClass) {
  ktest::the_kernel();
  a_class* base = register_class("rel_base", "object", object_factory);
  a_class* leaf = register_class("rel_leaf", "rel_base", nullptr);
  // Read after the leaf was registered, so it includes the use the leaf holds on its parent;
  // releasing the leaf must give back exactly that one.
  const int32_t base_uses = base->GetRefCount();
  // This was the leaf's only use, so the record goes and the pointer is no longer valid. The base
  // stays, held by its own registration, but drops the leaf from both subclass lists.
  leaf->ReleaseChain();
  EXPECT_EQ(find_class("rel_leaf"), nullptr);
  EXPECT_EQ(base->SubclassRecords().GetCount(), 0);
  EXPECT_EQ(base->SubclassNames().GetCount(), 0);
  EXPECT_EQ(base->GetRefCount(), base_uses - 1);
}

// A name found just before its class goes (or is made again) is looked up afresh afterwards.
TEST(ClassRegistry, AClassFoundBeforeItIsRemovedIsLookedUpAfresh) {
  ktest::the_kernel();
  for (int round = 0; round < 3; round++) {
    a_class* made = register_class("gone_again", "object", object_factory);
    ASSERT_NE(made, nullptr);
    // Looked up twice so that an answer remembered from the first lookup would be in use when the
    // class is removed.
    for (int i = 0; i < 2; i++) EXPECT_EQ(find_class("gone_again"), made);
    made->ReleaseChain();
    EXPECT_EQ(find_class("gone_again"), nullptr);
    a_ref ref(A_REF_HERE);
    // Creation by name must notice the removal as well, not just a direct lookup.
    EXPECT_EQ(ref.Construct("gone_again", "g", 0, A_REF_HERE), K_NOTFOUND);
  }
}

TEST(ClassRegistry, LookupsAndRegistrationsFromManyThreads) {
  ktest::the_kernel();
  std::vector<std::thread> threads;
  std::atomic<int> misses{0};
  for (int t = 0; t < 4; t++) {
    // The thread number is captured by value because the loop changes it while the threads run. It
    // is part of each name, so the 4 times 200 names never clash and every registration must
    // succeed.
    threads.emplace_back([t, &misses] {
      for (int i = 0; i < 200; i++) {
        std::string name = "mt_" + std::to_string(t) + "_" + std::to_string(i);
        if (!register_class(name.c_str(), "object", object_factory)) misses++;
        // Looks up an old class and the one just made while the other threads are adding theirs,
        // so lookups and insertions overlap.
        if (!find_class("object") || !find_class(name.c_str())) misses++;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(misses.load(), 0);
  EXPECT_NE(find_class("mt_3_199"), nullptr);
}
