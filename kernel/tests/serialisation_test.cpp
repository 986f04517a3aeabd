// Tests of saving and loading object trees: exact bytes, trees with arrays and key values, the
// repeated-object and volatile rules, type checks of stored classes, damaged files, and members made
// when first asked for.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_array.h"
#include "kernel/i_buddy.h"
#include "kernel/i_keyvalues.h"
#include "kernel/i_object.h"
#include "kernel/k_process.h"
#include "kernel/kchunk.h"
#include "kernel/kitem.h"
#include "kernel/kseenlist.h"
#include "sos/ktext/kresult.h"
#include "kernel/tests/kernel_fixture.h"

namespace {

// Objects of this class count how often they were made: a refused class must never be built.
int hostile_made = 0;
object* hostile_factory() {
  hostile_made++;
  return new object();
}

void register_test_classes() {
  ktest::the_kernel();
  if (find_class("ser_doc")) return;
  // The kernel registered keyvalue before the test's value classes existed: declare its members now.
  ASSERT_EQ(register_keyvalues_classes(), K_OK);
  register_class("ser_hostile", "object", hostile_factory);
  a_class* inner = register_class("ser_inner", "object", object_factory);
  inner->AddProperty("string", "Leaf", 0, nullptr, false, false, false);
  a_class* doc = register_class("ser_doc", "object", object_factory);
  doc->AddProperty("int", "Width", 0, nullptr, false, false, false);
  doc->AddProperty("string", "Tags", 1, nullptr, false, false, false);
  doc->AddProperty("keyvalues", "Props", 0, nullptr, false, false, false);
  doc->AddProperty("ser_inner", "Child", 0, nullptr, false, false, false);
  doc->AddProperty("object", "Scratch", 0, nullptr, false, false, true);  // volatile
  // object declares Load and Save when the kernel starts; the test's string and result classes come
  // later, so the document declares them itself (the calls reach object's methods by name).
  doc->AddMethod("result", "Save", "string", "input", false);
  doc->AddMethod("result", "Load", "string", "input", false);
}

std::string save(object* o, const char* name, int32_t* result = nullptr) {
  kstring bytes;
  klist saved;
  int32_t r = o->SaveToChunk(&bytes, &saved, name);
  if (result) *result = r;
  return std::string(bytes.GetText(), static_cast<size_t>(bytes.GetLength()));
}

// Parses bytes and loads them into o; the parse error or the load result.
kresult load(object* o, const std::string& bytes) {
  kstring data;
  int32_t written = 0;
  if (!bytes.empty()) (void)data.Write(bytes.data(), static_cast<int32_t>(bytes.size()), &written);
  (void)data.Rewind();
  kchunk root;
  kresult r = root.Parse(&data);
  return r != K_OK ? r : o->LoadFromChunk(&root);
}

std::string chunk(const char* tag, const std::string& body) {
  std::string s(tag, 4);
  const uint32_t n = static_cast<uint32_t>(body.size());
  for (int i = 0; i < 4; i++) s.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
  s += body;
  if (n & 1) s.push_back('\0');
  return s;
}

// The objects of a walk's list, in order.
std::vector<void*> order_of(klist& l) {
  void** items = nullptr;
  int32_t n = 0;
  l.GetItems(&items, &n);
  return std::vector<void*>(items, items + n);
}

// A document with a value in every kind of member.
void fill(object* doc) {
  (void)doc->SetText("doc");
  (void)doc->SetMemberInt("Width", 640);
  array* tags = dynamic_cast<array*>(doc->GetMember("Tags"));
  ASSERT_NE(tags, nullptr);
  (void)tags->CreateElement("string", 0)->SetText("red");
  (void)tags->CreateElement("string", 0)->SetText("green");
  keyvalues* props = dynamic_cast<keyvalues*>(doc->GetMember("Props"));
  ASSERT_NE(props, nullptr);
  a_ref v1(A_REF_HERE), v2(A_REF_HERE);
  ASSERT_NE(props->CreateValue(&v1, "speed", "int", 0), nullptr);
  (void)v1.member->SetInt(25);
  ASSERT_NE(props->CreateValue(&v2, "title", "string", 0), nullptr);
  (void)v2.member->SetText("odd");
  (void)doc->GetMember("Child")->SetMemberString("Leaf", "deep");
  (void)doc->GetMember("Scratch")->SetText("never saved");
}

}  // namespace

TEST(Serialisation, IntWidthIsTheFortySixByteChunkBothWays) {
  ktest::the_kernel();
  a_ref w("int", "Width", 0, A_REF_HERE);
  (void)w.member->SetInt(640);
  const std::string expect = std::string("Kobj\x26\0\0\0", 8) + std::string("Kcls\x03\0\0\0int\0", 12) +
                             std::string("Knam\x05\0\0\0Width\0", 14) + std::string("Kval\x03\0\0\0" "640\0", 12);
  EXPECT_EQ(save(w.member, "Width"), expect);
  a_ref back("int", "Other", 0, A_REF_HERE);
  ASSERT_EQ(load(back.member, expect), K_OK);
  EXPECT_STREQ(back.member->GetText(), "640");
  EXPECT_EQ(back.member->GetMemberInt(nullptr, 0), 0);  // no member of that name; the value is the text
}

TEST(Serialisation, TreeWithArraysKeyValuesAndNestedObjectsRoundTrips) {
  register_test_classes();
  a_ref src("ser_doc", "src", 0, A_REF_HERE);
  fill(src.member);
  int32_t r = -1;
  const std::string bytes = save(src.member, nullptr, &r);
  ASSERT_EQ(r, K_OK);
  EXPECT_EQ(bytes.find("never saved"), std::string::npos);

  a_ref dst("ser_doc", "dst", 0, A_REF_HERE);
  ASSERT_EQ(load(dst.member, bytes), K_OK);
  object* d = dst.member;
  EXPECT_STREQ(d->GetText(), "doc");
  EXPECT_EQ(d->GetMemberInt("Width", 0), 640);
  array* tags = dynamic_cast<array*>(d->GetMember("Tags"));
  ASSERT_NE(tags, nullptr);
  ASSERT_EQ(tags->Elements().GetCount(), 2);
  EXPECT_STREQ(tags->GetElementType(), "string");
  EXPECT_STREQ(tags->GetElement(0)->member->GetText(), "red");
  EXPECT_STREQ(tags->GetElement(1)->member->GetText(), "green");
  EXPECT_STREQ(tags->GetElement(0)->GetName(), "");  // loaded elements carry no names
  object* speed = d->GetMemberByPath("Props.speed");
  ASSERT_NE(speed, nullptr);
  EXPECT_TRUE(speed->IsType("int"));  // re-created as the stored subclass of the declared object
  EXPECT_STREQ(speed->GetText(), "25");
  EXPECT_STREQ(d->GetMemberByPath("Props.title")->GetText(), "odd");
  EXPECT_STREQ(d->GetMemberByPath("Child.Leaf")->GetText(), "deep");
  EXPECT_STREQ(d->GetMember("Scratch")->GetText(), "");
  // Saving the loaded tree gives the same bytes.
  EXPECT_EQ(save(d, nullptr), bytes);
}

TEST(Serialisation, SharedObjectsEndThePassAndVolatileOnesLeaveNoTrace) {
  register_test_classes();
  a_ref doc("ser_doc", "doc", 0, A_REF_HERE);
  array* tags = dynamic_cast<array*>(doc.member->GetMember("Tags"));
  object* e = tags->CreateElement("string", 0);
  (void)e->SetText("x");
  // The same element twice: the second meeting ends the pass with 20.
  ASSERT_EQ(tags->AddObject(e), K_OK);
  int32_t r = 0;
  save(doc.member, nullptr, &r);
  EXPECT_EQ(r, K_VISITED);
  // Volatile elements are passed over; the array then writes an empty member chunk.
  e->SetFlag(OBJ_VOLATILE, true);
  const std::string bytes = save(tags, "Tags", &r);
  EXPECT_EQ(r, K_OK);
  EXPECT_EQ(bytes.substr(bytes.size() - 8), std::string("Kmbr\0\0\0\0", 8));
  EXPECT_EQ(bytes.find("Kval\x01\0\0\0x", 0), std::string::npos);
}

// Whatever list of written objects a save is given, the bytes and the answer are the same: the file
// writer's hashed list writes what a plain list (each object looked up by a scan) writes, shared
// objects included.
TEST(Serialisation, TheWrittenObjectsListChangesNoByte) {
  register_test_classes();
  const std::string dir = qx7test::output_dir("serialisation_seen");
  a_ref doc("ser_doc", "doc", 0, A_REF_HERE), shared("ser_doc", "shared", 0, A_REF_HERE);
  fill(doc.member);
  fill(shared.member);
  array* tags = dynamic_cast<array*>(shared.member->GetMember("Tags"));
  ASSERT_NE(tags, nullptr);
  ASSERT_EQ(tags->AddObject(tags->GetElement(0)->member), K_OK);  // the same element twice
  for (a_ref* ref : {&doc, &shared}) {
    object* o = ref->member;
    SCOPED_TRACE(ref->GetName());
    kstring by_scan, by_hash;
    klist scanned;
    kseenlist hashed;
    const kresult r = o->SaveToChunk(&by_scan, &scanned, "top");
    EXPECT_EQ(o->SaveToChunk(&by_hash, &hashed, "top"), r);
    EXPECT_EQ(std::string(by_hash.GetText(), by_hash.GetLength()), std::string(by_scan.GetText(), by_scan.GetLength()));
    EXPECT_EQ(order_of(hashed), order_of(scanned));
    if (r != K_OK) continue;
    const std::string file = dir + "/" + ref->GetName() + ".obj";
    ASSERT_EQ(write_object_file(file.c_str(), o, "top"), K_OK);
    std::string written;
    ASSERT_TRUE(qx7test::read_file(file, &written));
    EXPECT_EQ(written, std::string(by_scan.GetText(), by_scan.GetLength()));
  }
}

TEST(Serialisation, StoredClassesOutsideTheDeclaredTypeAreRefusedBeforeBuilding) {
  register_test_classes();
  hostile_made = 0;
  // A member declared int stored as an unrelated class.
  const std::string member = chunk("Kobj", chunk("Kcls", "ser_hostile") + chunk("Knam", "Width") + chunk("Kval", "7"));
  const std::string file = chunk("Kobj", chunk("Kcls", "ser_doc") + chunk("Kmbr", member));
  a_ref doc("ser_doc", "doc", 0, A_REF_HERE);
  (void)doc.member->SetMemberInt("Width", 3);
  ASSERT_EQ(load(doc.member, file), K_OK);  // a refused member does not fail its owner
  EXPECT_TRUE(doc.member->GetMember("Width")->IsType("int"));
  EXPECT_EQ(doc.member->GetMemberInt("Width", 0), 3);
  EXPECT_EQ(hostile_made, 0);

  // As the root: into an int it is refused with 1, through an int reference before anything is made.
  a_ref w("int", "w", 0, A_REF_HERE);
  EXPECT_EQ(load(w.member, member), K_FAIL);
  kstring data;
  int32_t written = 0;
  (void)data.Write(member.data(), static_cast<int32_t>(member.size()), &written);
  EXPECT_NE(w.LoadFromStream(&data, "w"), K_OK);
  EXPECT_TRUE(w.member->IsType("int"));
  EXPECT_EQ(hostile_made, 0);
}

TEST(Serialisation, DamagedFilesGiveErrorsNeverACrash) {
  register_test_classes();
  a_ref src("ser_doc", "src", 0, A_REF_HERE);
  fill(src.member);
  const std::string good = save(src.member, nullptr);
  // Every truncation: the root chunk is refused (it claims more than there is).
  for (size_t n = 0; n < good.size(); n++) {
    a_ref dst("ser_doc", "dst", 0, A_REF_HERE);
    EXPECT_NE(load(dst.member, good.substr(0, n)), K_OK) << "cut at " << n;
  }
  auto arr = [](const std::string& dep, const std::string& acl) {
    return chunk("Kobj", chunk("Kcls", "array") + chunk("Knam", "Tags") + chunk("Kdep", dep) + chunk("Kacl", acl) +
                             chunk("Kmbr", chunk("Kobj", chunk("Kcls", "string") + chunk("Kval", "v"))));
  };
  std::string huge = good;
  huge[4] = '\xff';
  huge[7] = '\x7f';
  struct row {
    const char* what;
    std::string bytes;
    int32_t root;       // expected result of the load
    int32_t elements;   // elements of Tags afterwards
  } rows[] = {
      {"not an object", chunk("RIFF", "abcd"), K_FAIL, 0},
      {"no class", chunk("Kobj", chunk("Kval", "x")), K_FAIL, 0},
      {"unknown class", chunk("Kobj", chunk("Kcls", "no_such_class")), K_FAIL, 0},
      {"length beyond the end", huge, K_FAIL, 0},
      {"well-formed array", chunk("Kobj", chunk("Kcls", "ser_doc") + chunk("Kmbr", arr("1", "string"))), K_OK, 1},
      {"zero dimensions", chunk("Kobj", chunk("Kcls", "ser_doc") + chunk("Kmbr", arr("0", "string"))), K_OK, 0},
      {"dimensions not a number", chunk("Kobj", chunk("Kcls", "ser_doc") + chunk("Kmbr", arr("1x", "string"))), K_OK, 0},
      {"unknown element class", chunk("Kobj", chunk("Kcls", "ser_doc") + chunk("Kmbr", arr("1", "nope"))), K_OK, 0},
      {"element outside the element class", chunk("Kobj", chunk("Kcls", "ser_doc") + chunk("Kmbr", arr("1", "int"))),
       K_OK, 0},
  };
  for (const row& c : rows) {
    a_ref dst("ser_doc", "dst", 0, A_REF_HERE);
    dynamic_cast<array*>(dst.member->GetMember("Tags"))->CreateElement("string", 0);
    const int32_t r = load(dst.member, c.bytes);
    if (c.root == K_OK) EXPECT_EQ(r, K_OK) << c.what;
    else EXPECT_NE(r, K_OK) << c.what;
    if (r == K_OK) {
      EXPECT_EQ(dynamic_cast<array*>(dst.member->GetMember("Tags"))->Elements().GetCount(), c.elements) << c.what;
    }
  }
}

TEST(Serialisation, SharedObjectDoesNotHideAChangeFromTheWalk) {
  register_test_classes();
  a_ref doc("ser_doc", "doc", 0, A_REF_HERE);
  array* tags = dynamic_cast<array*>(doc.member->GetMember("Tags"));
  object* shared = tags->CreateElement("string", 0);
  ASSERT_EQ(tags->AddObject(shared), K_OK);  // reachable twice
  (void)doc.member->HasPendingChanges();
  EXPECT_FALSE(doc.member->HasPendingChanges());
  (void)doc.member->GetMember("Child")->SetMemberString("Leaf", "changed");  // after the shared one
  EXPECT_TRUE(doc.member->HasPendingChanges());
  EXPECT_FALSE(doc.member->HasPendingChanges());
}

namespace {

// The script methods Save and Load with a path: resolved by the process in its data folder, written
// whole (a temporary file renamed over the target) and read back into the same object.
TEST(Serialisation, ScriptSaveAndLoadThroughAProcessPath) {
  register_test_classes();
  k_process p;
  p.SetFolderFlags(false, true);
  a_class* doc_class = find_class("ser_doc");
  a_classmember* save_method = doc_class->FindMethod("Save", "result", 0, "string", 0, false);
  a_classmember* load_method = doc_class->FindMethod("Load", "result", 0, "string", 0, false);
  ASSERT_NE(save_method, nullptr);
  ASSERT_NE(load_method, nullptr);
  a_ref doc(A_REF_HERE), path(A_REF_HERE), result(A_REF_HERE), again(A_REF_HERE);
  ASSERT_EQ(doc.Construct("ser_doc", "doc", 0, A_REF_HERE), K_OK);
  ASSERT_EQ(path.Construct("string", "path", 0, A_REF_HERE), K_OK);
  ASSERT_EQ(result.Construct("result", "r", 0, A_REF_HERE), K_OK);
  fill(doc.member);
  (void)path.member->SetText("saved_doc");
  ASSERT_NE(doc.member->CallMethod(&p, save_method, path.member, result.member), nullptr);
  EXPECT_EQ(std::atoi(result.member->GetText()), K_OK);
  kstring full;
  ASSERT_EQ(p.ResolveFile("saved_doc", &full, true), K_OK);
  std::string written;
  ASSERT_TRUE(qx7test::read_file(full.GetText(), &written));
  EXPECT_EQ(written, save(doc.member, nullptr));

  ASSERT_EQ(again.Construct("ser_doc", "again", 0, A_REF_HERE), K_OK);
  ASSERT_NE(again.member->CallMethod(&p, load_method, path.member, result.member), nullptr);
  EXPECT_EQ(std::atoi(result.member->GetText()), K_OK);
  EXPECT_EQ(again.member->GetMemberInt("Width", 0), 640);
  kstring leaf;
  ASSERT_EQ(again.member->GetMember("Child")->GetMemberString("Leaf", &leaf, ""), K_OK);
  EXPECT_STREQ(leaf.GetText(), "deep");

  // A missing file, a path that cannot be resolved, and an input that is neither path nor stream.
  const char* bad_paths[] = {"no_such_file", "../../escape", "a b"};
  for (const char* bad : bad_paths) {
    (void)path.member->SetText(bad);
    ASSERT_NE(again.member->CallMethod(&p, load_method, path.member, result.member), nullptr);
    EXPECT_EQ(std::atoi(result.member->GetText()), K_NOOPEN) << bad;
  }
  EXPECT_EQ(again.member->GetMemberInt("Width", 0), 640);  // a failed load keeps the content
  ASSERT_NE(again.member->CallMethod(&p, save_method, result.member, result.member), nullptr);
  EXPECT_EQ(std::atoi(result.member->GetText()), K_BADARG);
}

}  // namespace

namespace {

// An object file gets 0666 less the umask (read once per run: the test leaves it as the run has it),
// or the mode of the file it replaces; a file that holds a password or a buddy (its hash) is the
// owner's alone.
TEST(Serialisation, ObjectFilesFollowTheUmaskAndSecretsStayPrivate) {
  register_test_classes();
  ASSERT_EQ(register_buddy_classes(), K_OK);
  const std::string dir = qx7test::output_dir("serialisation_modes");
  const mode_t mask = ::umask(022);
  ::umask(mask);
  auto mode_of = [](const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
  };
  a_ref plain("ser_inner", "plain", 0, A_REF_HERE), secret("password", "password", 0, A_REF_HERE);
  a_ref holder("object", "holder", 0, A_REF_HERE);
  ASSERT_NE(new_member_ref(&holder.member->Members(), "buddy", "friend", 0, A_REF_HERE), nullptr);
  const std::string plain_path = dir + "/plain.obj", kept_path = dir + "/kept.obj";
  for (const std::string& p : {plain_path, kept_path}) std::filesystem::remove(p);
  ASSERT_EQ(write_object_file(plain_path.c_str(), plain.member, "plain"), K_OK);
  EXPECT_EQ(mode_of(plain_path), 0666u & ~unsigned(mask));
  ASSERT_EQ(write_object_file(kept_path.c_str(), plain.member, "plain"), K_OK);
  ASSERT_EQ(::chmod(kept_path.c_str(), 0640), 0);
  ASSERT_EQ(write_object_file(kept_path.c_str(), plain.member, "plain"), K_OK);
  EXPECT_EQ(mode_of(kept_path), 0640u);
  const struct {
    a_ref* ref;
    const char* file;
  } secrets[] = {{&secret, "/password.obj"}, {&holder, "/buddies.obj"}};
  for (const auto& s : secrets) {
    const std::string p = dir + s.file;
    std::filesystem::remove(p);
    ASSERT_EQ(write_object_file(p.c_str(), s.ref->member, s.ref->member->GetName()), K_OK) << s.file;
    EXPECT_EQ(mode_of(p), 0600u) << s.file;
  }
}

}  // namespace

namespace {

// Classes that serve, connect or hold credentials are made from data only where the slot names them:
// a file never fills a slot typed "object" with a listener, a connection or a buddy.
TEST(Serialisation, ServingAndConnectingClassesOnlyWhereTheSlotNamesThem) {
  register_test_classes();
  static int made = 0;
  if (!find_class("ser_holder")) {
    register_class("ser_server", "server", [] { return made++, new object(); });
    register_class("ser_socket", "stream", [] { return made++, new object(); });
    a_class* holder = register_class("ser_holder", "object", object_factory);
    holder->AddProperty("object", "Any", 0, nullptr, false, false, false);
    holder->AddProperty("object", "Many", 1, nullptr, false, false, false);
    a_class* exact = register_class("ser_exact", "object", object_factory);
    exact->AddProperty("ser_socket", "Exact", 0, nullptr, false, false, false);
  }
  made = 0;
  for (const char* cls : {"ser_server", "ser_socket", "buddy", "userpass", "process"}) {
    const std::string any = chunk("Kobj", chunk("Kcls", cls) + chunk("Knam", "Any"));
    const std::string element = chunk("Kobj", chunk("Kcls", cls));
    const std::string many = chunk("Kobj", chunk("Kcls", "array") + chunk("Knam", "Many") + chunk("Kmbr", element));
    a_ref holder("ser_holder", "h", 0, A_REF_HERE);
    ASSERT_EQ(load(holder.member, chunk("Kobj", chunk("Kcls", "ser_holder") + chunk("Kmbr", any + many))), K_OK);
    EXPECT_TRUE(holder.member->GetMember("Any")->IsType("object")) << cls;
    EXPECT_FALSE(holder.member->GetMember("Any")->GetClass()->DerivesFrom(cls)) << cls;
    EXPECT_EQ(dynamic_cast<array*>(holder.member->GetMember("Many"))->Elements().GetCount(), 0) << cls;
    // As the root, into a reference typed "object" or without a type.
    for (const char* type : {"object", ""}) {
      a_ref slot(A_REF_HERE);
      if (*type) { ASSERT_EQ(slot.Construct(type, "slot", 0, A_REF_HERE), K_OK); }
      kstring data;
      int32_t written = 0;
      (void)data.Write(element.data(), int32_t(element.size()), &written);
      EXPECT_NE(slot.LoadFromStream(&data, "slot"), K_OK) << cls << " into [" << type << "]";
      EXPECT_TRUE(!slot.member || !slot.member->GetClass()->DerivesFrom(cls)) << cls;
    }
  }
  EXPECT_EQ(made, 0);
  // Where the slot names the class, it loads.
  const std::string exact = chunk("Kobj", chunk("Kcls", "ser_socket") + chunk("Knam", "Exact"));
  a_ref holder("ser_exact", "h", 0, A_REF_HERE);
  ASSERT_EQ(load(holder.member, chunk("Kobj", chunk("Kcls", "ser_exact") + chunk("Kmbr", exact))), K_OK);
  EXPECT_TRUE(holder.member->GetMember("Exact")->IsType("ser_socket"));
}

}  // namespace

namespace {

// Two classes declaring the same members, the second making "Middle" and "Picture" (volatile) only when
// they are asked for. The names are as long as each other, so that their objects' bytes compare.
void register_member_timing_classes() {
  register_test_classes();
  if (find_class("ser_eager")) return;
  for (const char* name : {"ser_eager", "ser_later"}) {
    a_class* c = register_class(name, "object", object_factory);
    ASSERT_NE(c, nullptr);
    c->AddProperty("int", "First", 0, nullptr, false, false, false);
    c->AddProperty("ser_inner", "Middle", 0, nullptr, false, false, false);
    c->AddProperty("string", "Last", 0, nullptr, false, false, false);
    c->AddProperty("object", "Picture", 0, nullptr, false, false, true);
  }
  a_class* later = find_class("ser_later");
  ASSERT_EQ(later->MakeMemberWhenAsked("Middle"), K_OK);
  ASSERT_EQ(later->MakeMemberWhenAsked("Picture"), K_OK);
  EXPECT_EQ(later->MakeMemberWhenAsked("Nothing"), K_NOTFOUND);
}

std::vector<std::string> member_names(object* o) {
  std::vector<std::string> names;
  for (a_ref* r : kitems<a_ref>(o->MembersIfMade())) names.push_back(r->GetName());
  return names;
}

std::string as_eager(std::string bytes) {
  for (size_t at = bytes.find("ser_later"); at != std::string::npos; at = bytes.find("ser_later", at)) bytes.replace(at, 9, "ser_eager");
  return bytes;
}

}  // namespace

// A member made when asked for is not made with its object, is made in its declared place when asked
// for (and only then), and changes no byte: an object saves and loads as one with every member made.
TEST(Serialisation, AMemberMadeWhenAskedForSavesAndLoadsAsOneMadeWithItsObject) {
  register_member_timing_classes();
  a_ref eager("ser_eager", "e", 0, A_REF_HERE), asked("ser_later", "a", 0, A_REF_HERE), saved("ser_later", "s", 0, A_REF_HERE);
  for (object* o : {eager.member, asked.member, saved.member}) {
    (void)o->SetMemberInt("First", 7);
    (void)o->SetMemberString("Last", "end");
  }
  EXPECT_EQ(member_names(eager.member), (std::vector<std::string>{"First", "Middle", "Last", "Picture"}));
  EXPECT_EQ(member_names(asked.member), (std::vector<std::string>{"First", "Last"}));
  EXPECT_EQ(asked.member->FindMemberIfMade("Middle"), nullptr);
  EXPECT_EQ(asked.member->GetMemberIfMade("Picture"), nullptr);
  EXPECT_NE(asked.member->FindMemberIfMade("Last"), nullptr);

  // Asked for: made between the members declared around it, once, and held.
  a_ref* middle = asked.member->FindMember("Middle");
  ASSERT_NE(middle, nullptr);
  EXPECT_EQ(asked.member->FindMember("Middle"), middle);
  EXPECT_EQ(asked.member->FindMemberIfMade("Middle"), middle);
  EXPECT_EQ(member_names(asked.member), (std::vector<std::string>{"First", "Middle", "Last"}));
  object* picture = asked.member->GetMember("Picture");
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(picture->TestFlag(OBJ_VOLATILE));
  EXPECT_EQ(member_names(asked.member), (std::vector<std::string>{"First", "Middle", "Last", "Picture"}));

  // The same bytes whether the members were made with the object, asked for, or never asked for.
  const std::string expected = save(eager.member, "x");
  EXPECT_EQ(as_eager(save(asked.member, "x")), expected);
  EXPECT_EQ(as_eager(save(saved.member, "x")), expected);
  EXPECT_EQ(saved.member->GetMemberIfMade("Picture"), nullptr);  // a volatile one is never saved

  // A load fills a member not made yet.
  (void)eager.member->GetMember("Middle")->SetMemberString("Leaf", "deep");
  a_ref loaded("ser_later", "l", 0, A_REF_HERE);
  std::string bytes = save(eager.member, "x");
  for (size_t at = bytes.find("ser_eager"); at != std::string::npos; at = bytes.find("ser_eager", at)) bytes.replace(at, 9, "ser_later");
  ASSERT_EQ(load(loaded.member, bytes), K_OK);
  ASSERT_NE(loaded.member->GetMemberIfMade("Middle"), nullptr);
  EXPECT_STREQ(loaded.member->GetMemberByPath("Middle.Leaf")->GetText(), "deep");
  EXPECT_EQ(loaded.member->GetMemberInt("First", 0), 7);
  EXPECT_EQ(loaded.member->GetMemberIfMade("Picture"), nullptr);
}

// Threads asking for a member not made yet at the same moment get the one member.
TEST(Serialisation, ThreadsAskingForAMemberAtOnceGetTheOneMember) {
  register_member_timing_classes();
  for (int round = 0; round < 20; round++) {
    a_ref o("ser_later", "o", 0, A_REF_HERE);
    std::atomic<bool> go{false};
    a_ref* seen[4] = {};
    std::vector<std::thread> askers;
    for (int i = 0; i < 4; i++)
      askers.emplace_back([&, i] {
        while (!go.load()) std::this_thread::yield();
        seen[i] = o.member->FindMember("Middle");
      });
    go.store(true);
    for (std::thread& t : askers) t.join();
    ASSERT_NE(seen[0], nullptr);
    for (a_ref* r : seen) EXPECT_EQ(r, seen[0]);
    EXPECT_EQ(member_names(o.member), (std::vector<std::string>{"First", "Middle", "Last"}));
  }
}
