// Tests of object references: counting, typed attaching, releasing, dumps and object files.
#include "kernel/a_ref.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cinttypes>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/kitem.h"
#include "kernel/kobjlist.h"
#include "sos/ktext/kresult.h"
#include "kernel/tests/kernel_fixture.h"

TEST(ObjectRef, AttachCountsOnceAndChecksTypes) {
  ktest::the_kernel();
  a_ref s("string", "s", 0, A_REF_HERE);
  object* obj = s.member;
  EXPECT_EQ(obj->GetRefCount(), 1);
  EXPECT_EQ(s.Attach(obj, "again"), K_OK);
  EXPECT_EQ(obj->GetRefCount(), 1);
  EXPECT_STREQ(s.GetType(), "string");

  a_ref i("int", "i", 0, A_REF_HERE);
  EXPECT_EQ(s.Attach(i.member, "x"), K_BADARG);  // a string reference refuses an int
  EXPECT_EQ(s.member, obj);
  a_ref loose(A_REF_HERE);
  EXPECT_EQ(loose.Attach(i.member, "  spaced  "), K_OK);  // untyped takes anything and its type
  EXPECT_STREQ(loose.GetType(), "int");
  EXPECT_STREQ(loose.GetName(), "spaced");
  EXPECT_EQ(loose.Attach(i.member, ""), K_OK);
  EXPECT_STREQ(loose.GetName(), "spaced");  // the former name stays
  EXPECT_EQ(i.member->GetRefCount(), 2);
  EXPECT_EQ(loose.Attach(nullptr, "x"), K_BADARG);
}

TEST(ObjectRef, ReleasingTheLastReferenceDeletesTheObject) {
  kernel* k = ktest::the_kernel();
  a_ref first("string", "s", 0, A_REF_HERE);
  object* obj = first.member;
  {
    a_ref second(A_REF_HERE);
    ASSERT_EQ(second.Attach(obj, "two"), K_OK);
    EXPECT_EQ(obj->GetRefCount(), 2);
  }
  EXPECT_TRUE(k->objects.Contains(kslot(obj)));
  EXPECT_EQ(obj->GetRefCount(), 1);
  const int32_t before = k->objects.GetCount();
  first.Release();
  EXPECT_EQ(k->objects.GetCount(), before - 1);
  EXPECT_FALSE(first.IsAttached());
  EXPECT_STREQ(first.GetName(), "");
  EXPECT_STREQ(first.GetType(), "string");  // the type text stays
}

TEST(ObjectRef, MembersAreReleasedWithTheirObject) {
  kernel* k = ktest::the_kernel();
  a_class* c = register_class("ref_holder", "object", object_factory);
  c->AddProperty("string", "A", 0, nullptr, false, false, false);
  c->AddProperty("string", "B", 0, nullptr, false, false, false);
  const int32_t before = k->objects.GetCount();
  {
    a_ref r("ref_holder", "h", 0, A_REF_HERE);
    EXPECT_EQ(k->objects.GetCount(), before + 3);
  }
  EXPECT_EQ(k->objects.GetCount(), before);
}

// Objects are let go in any order (a refused load, a closed project, a tree taken apart), each taken
// out of the kernel's list of every object: that passes over no object made after it, so letting go
// of twice as many objects costs twice as much, not four times. Sizes and orders, counted.
TEST(ObjectRef, LettingObjectsGoInAnyOrderPassesOverNoneMadeAfterThem) {
  ktest::the_kernel();
  a_class* c = register_class("ref_pair", "object", object_factory);
  c->AddProperty("string", "A", 0, nullptr, false, false, false);
  c->AddProperty("int", "B", 0, nullptr, false, false, false);
  std::mt19937 rng(5);
  for (const int count : {1000, 8000}) {
    for (const bool shuffled : {false, true}) {
      SCOPED_TRACE(std::to_string(count) + (shuffled ? " shuffled" : " first made first"));
      const int32_t before = get_kernel()->objects.GetCount();
      std::vector<std::unique_ptr<a_ref>> refs;
      for (int i = 0; i < count; i++) {
        refs.push_back(std::make_unique<a_ref>(A_REF_HERE));
        ASSERT_EQ(refs.back()->Construct("ref_pair", "p", 0, A_REF_HERE), K_OK);
      }
      if (shuffled) std::shuffle(refs.begin(), refs.end(), rng);
      const uint64_t passed = kobjlist::ItemsPassedOnThisThread();
      for (auto& r : refs) r->Release();
      // Three objects each (the pair and its two members), taken out one by one.
      EXPECT_LE(kobjlist::ItemsPassedOnThisThread() - passed, static_cast<uint64_t>(count));
      EXPECT_EQ(get_kernel()->objects.GetCount(), before);
    }
  }
}

TEST(ObjectRef, Dump) {
  ktest::the_kernel();
  a_ref s("string", "s", 0, A_REF_HERE);
  (void)s.member->SetText("hi");
  kstring out;
  ASSERT_EQ(s.Dump(nullptr, &out), K_OK);
  char id[32];
  std::snprintf(id, sizeof id, "%08" PRIxPTR, reinterpret_cast<uintptr_t>(s.member));
  EXPECT_EQ(std::string(out.GetText()), std::string("string s (") + id + "  value=\"hi\" refs=1)");

  a_ref loose(A_REF_HERE);
  kstring none;
  EXPECT_EQ(loose.Dump(nullptr, &none), K_EMPTY);
  a_ref plain("object", "p", 0, A_REF_HERE);
  ASSERT_EQ(plain.Dump(nullptr, &none), K_OK);
  std::snprintf(id, sizeof id, "%08" PRIxPTR, reinterpret_cast<uintptr_t>(plain.member));
  // The blank after the identity and the one before "refs=" both stand when no value comes between.
  EXPECT_EQ(std::string(none.GetText()), std::string("object p (") + id + "  refs=1)");
}

TEST(ObjectRef, ObjectFilesRoundTrip) {
  ktest::the_kernel();
  const std::string dir = qx7test::output_dir("a_ref_files");
  const std::string path = dir + "/saved.qx7object";
  a_ref s("string", "s", 0, A_REF_HERE);
  (void)s.member->SetText("stored text");
  EXPECT_EQ(s.SaveToFile(nullptr, path.c_str()), K_BADARG);  // needs a process
  kstring process_stand_in;  // any non-null process pointer will do for saving
  ASSERT_EQ(s.SaveToFile(reinterpret_cast<k_process*>(&process_stand_in), path.c_str()), K_OK);
  EXPECT_STREQ(s.member->GetName(), path.c_str());

  a_ref back(A_REF_HERE);
  ASSERT_EQ(back.LoadFromFile(nullptr, "back", path.c_str()), K_OK);
  // The saved object is still loaded from that path, so the same object comes back.
  EXPECT_EQ(back.member, s.member);
  (void)s.Release();
  (void)back.Release();

  a_ref fresh(A_REF_HERE);
  ASSERT_EQ(fresh.LoadFromFile(nullptr, "fresh", path.c_str()), K_OK);
  EXPECT_STREQ(fresh.member->GetText(), "stored text");
  EXPECT_STREQ(fresh.member->GetName(), path.c_str());
  a_ref twice(A_REF_HERE);
  ASSERT_EQ(twice.LoadFromFile(nullptr, "twice", path.c_str()), K_OK);
  EXPECT_EQ(twice.member, fresh.member);
  EXPECT_EQ(fresh.member->GetRefCount(), 2);

  a_ref missing(A_REF_HERE);
  EXPECT_EQ(missing.LoadFromFile(nullptr, "m", (dir + "/none").c_str()), K_NOOPEN);
  EXPECT_EQ(missing.LoadFromFile(nullptr, "", path.c_str()), K_BADARG);
}

TEST(ObjectRef, FilesThatAreNoObjectsAreRefused) {
  kernel* k = ktest::the_kernel();
  const std::string dir = qx7test::output_dir("a_ref_files");
  struct row {
    const char* name;
    std::string bytes;
    int32_t result;
  };
  const row rows[] = {
      {"riff", std::string("RIFF\x0c\0\0\0Kcls\x03\0\0\0int\0", 20), K_NOTFOUND},
      {"unknown_class", std::string("Kobj\x0c\0\0\0Kcls\x03\0\0\0zzz\0", 20), K_NOTFOUND},
      {"no_class", std::string("Kobj\x0c\0\0\0Knam\x03\0\0\0abc\0", 20), K_NOTFOUND},
      {"abstract", std::string("Kobj\x0c\0\0\0Kcls\x03\0\0\0num\0", 20), K_NOTFOUND},
      {"short", std::string("Kob", 3), K_BADARG},
  };
  for (const row& r : rows) {
    const std::string path = dir + "/" + r.name;
    ASSERT_TRUE(qx7test::write_file(path, r.bytes));
    const int32_t before = k->objects.GetCount();
    a_ref ref(A_REF_HERE);
    EXPECT_EQ(ref.LoadFromFile(nullptr, "x", path.c_str()), r.result) << r.name;
    EXPECT_FALSE(ref.IsAttached()) << r.name;
    EXPECT_EQ(k->objects.GetCount(), before) << r.name;
  }
}

TEST(ObjectRef, LoadFromStream) {
  ktest::the_kernel();
  a_ref s("string", "s", 0, A_REF_HERE);
  (void)s.member->SetText("streamed");
  kstring bytes;
  klist saved;
  ASSERT_EQ(s.member->SaveToChunk(&bytes, &saved, nullptr), K_OK);
  a_ref back(A_REF_HERE);
  ASSERT_EQ(back.LoadFromStream(&bytes, nullptr), K_OK);
  EXPECT_STREQ(back.GetName(), "loaded");
  EXPECT_STREQ(back.member->GetText(), "streamed");
  EXPECT_NE(back.member, s.member);
  EXPECT_EQ(back.LoadFromStream(nullptr, "x"), K_FAIL);
}

TEST(ObjectRef, MemberRefHelpers) {
  ktest::the_kernel();
  kobjlist list;
  EXPECT_EQ(new_member_ref(nullptr, "string", "a", 0, A_REF_HERE), nullptr);
  EXPECT_EQ(new_member_ref(&list, "", "a", 0, A_REF_HERE), nullptr);
  EXPECT_EQ(new_member_ref(&list, "no_such_class", "a", 0, A_REF_HERE), nullptr);
  a_ref* made = new_member_ref(&list, "string", "a", 0, A_REF_HERE);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_EQ(add_member_ref(&list, made->member, "b", A_REF_HERE), K_OK);
  EXPECT_EQ(made->member->GetRefCount(), 2);
  EXPECT_EQ(add_member_ref(&list, nullptr, "b", A_REF_HERE), K_BADARG);
  a_ref fresh(A_REF_HERE);
  object* o = create_member_object(&fresh, "int", nullptr, A_REF_HERE);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->GetClass(), find_class("int"));
  EXPECT_STREQ(fresh.GetName(), "int");  // the name defaults to the class name
  // A typed reference refuses an object of another class, and the new object does not linger.
  const int32_t before = get_kernel()->objects.GetCount();
  EXPECT_EQ(create_member_object(made, "int", "x", A_REF_HERE), nullptr);
  EXPECT_EQ(get_kernel()->objects.GetCount(), before);
}

// A reference keeps its name trimmed, and its type as its first object's type name: short texts and
// long ones, plain words and texts with white space or other bytes at their ends, a piece of its own
// name, and nothing (the former name stays). Each step is checked against a plain trim.
TEST(ObjectRef, NamesAndTypesOfEveryLengthAndShape) {
  ktest::the_kernel();
  auto trimmed = [](const std::string& text) {
    size_t a = 0, b = text.size();
    while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) a++;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) b--;
    return text.substr(a, b - a);
  };
  // Attaching the object held already changes nothing: each step attaches the other of two objects.
  a_ref i("int", "i", 0, A_REF_HERE), j("int", "j", 0, A_REF_HERE);
  object* next = i.member;
  auto other = [&] { return next = next == i.member ? j.member : i.member; };
  a_ref r(A_REF_HERE);
  const std::string long_name(40, 'n');
  const char* steps[] = {"b", "  b", "b\t", " \n ", "", "x y", long_name.c_str(), "\xc3\xa4name\xc3\xa4",
                         " \xa0q\xa0 ", "short", "\vv\r", "_", "  padded both  "};
  std::string expect;
  for (const char* step : steps) {
    ASSERT_EQ(r.Attach(other(), step), K_OK);
    const std::string t = trimmed(step);
    if (!t.empty()) expect = t;
    EXPECT_EQ(std::string(r.GetName()), expect) << "after [" << step << "]";
  }
  // A piece of the reference's own name, and the whole of it.
  ASSERT_EQ(r.Attach(other(), r.GetName() + 2), K_OK);
  EXPECT_STREQ(r.GetName(), "dded both");
  ASSERT_EQ(r.Attach(other(), long_name.c_str()), K_OK);
  ASSERT_EQ(r.Attach(other(), r.GetName() + 30), K_OK);
  EXPECT_STREQ(r.GetName(), "nnnnnnnnnn");
  ASSERT_EQ(r.Attach(other(), r.GetName()), K_OK);
  EXPECT_STREQ(r.GetName(), "nnnnnnnnnn");
  ASSERT_EQ(r.Attach(other(), nullptr), K_OK);
  EXPECT_STREQ(r.GetName(), "nnnnnnnnnn");
  EXPECT_EQ(r.member, next);
  EXPECT_STREQ(r.GetType(), "int");

  // Types: a plain object of a class with a long name, and an array.
  const char* long_class = "ref_class_with_a_name_longer_than_most";
  register_class(long_class, "object", object_factory);
  a_ref plain(long_class, "p", 0, A_REF_HERE);
  ASSERT_TRUE(plain.IsAttached());
  EXPECT_STREQ(plain.GetType(), long_class);
  a_ref loose(A_REF_HERE);
  ASSERT_EQ(loose.Attach(plain.member, long_name.c_str()), K_OK);
  EXPECT_STREQ(loose.GetType(), long_class);
  EXPECT_EQ(loose.GetName(), long_name);
  loose.ReleaseAndUntype();
  EXPECT_STREQ(loose.GetType(), "");
  EXPECT_STREQ(loose.GetName(), "");
  ASSERT_EQ(loose.Attach(i.member, "again"), K_OK);
  EXPECT_STREQ(loose.GetType(), "int");
  if (find_class("array")) {
    a_ref arr("int", "arr", 2, A_REF_HERE);
    ASSERT_TRUE(arr.IsAttached());
    EXPECT_STREQ(arr.GetType(), "int[][]");
  }
}

// A reference attached by an object that ends after the rest of its thread's own objects (as a
// static's destructor runs after them at the program's exit, deleting a screen whose application is
// still attached) takes its object's type and name as any other: nothing it uses has ended.
TEST(ObjectRef, AttachingAfterTheThreadsOwnObjectsEnded) {
  ktest::the_kernel();
  a_ref i("int", "i", 0, A_REF_HERE);
  struct seen {
    kresult result = K_FAIL;
    std::string type, name;
  } late;
  struct attach_at_end {
    object* target = nullptr;
    seen* out = nullptr;
    ~attach_at_end() {
      if (!out) return;
      a_ref r(A_REF_HERE);
      out->result = r.Attach(target, " late ");
      out->type = r.GetType();
      out->name = r.GetName();
    }
  };
  std::thread([&] {
    // Made before the thread's first reference, so it ends after whatever that reference made.
    static thread_local attach_at_end at_end;
    at_end.target = i.member;
    at_end.out = &late;
    a_ref early(A_REF_HERE);
    ASSERT_EQ(early.Attach(i.member, "early"), K_OK);
    EXPECT_STREQ(early.GetType(), "int");
  }).join();
  EXPECT_EQ(late.result, K_OK);
  EXPECT_EQ(late.type, "int");
  EXPECT_EQ(late.name, "late");
  EXPECT_EQ(i.member->GetRefCount(), 1);
}
