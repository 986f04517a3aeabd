// Dig documents: entries and their list operations, the saved history, ".vekdig" files written and read
// back (and walked by an outside reader), hostile files, and links planted under a dig file's name.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/i_array.h"
#include "kernel/kernel.h"
#include "kernel/i_document.h"
#include "kernel/i_num.h"
#include "kernel/knamedlist.h"
#include "kernel/knamedvalue.h"
#include "plugin/document_dig/dig_filecheck.h"
#include "plugin/document_dig/tests/dig_fixture.h"
#include "sos/vekpix/pixelimage.h"

namespace {

using digtest::entry;

const char* kSuite = "document_dig";

// A dig on its own reference.
struct made_dig {
  a_ref ref{A_REF_HERE};
  made_dig() { EXPECT_NE(create_dig_object(&ref, "dig"), nullptr); }
  dig* get() { return dynamic_cast<dig*>(ref.member); }
};

std::string path_of(digentry* e) { return e ? e->GetMediaPath() : "(null)"; }

TEST(DigEntries, ListOperationsAndEquality) {
  digtest::setup();
  made_dig d;
  entry a("digentry", "/m/a.wav", 0, 100), b("digentry", "/m/a.wav", 100, 200), c("digentry", "/m/a.wav", 200, 300);
  for (entry* e : {&a, &b, &c}) ASSERT_EQ((*e)->AddTo(d.get()), K_OK);
  const std::vector<digentry*> in = digtest::entries_of(d.get());
  ASSERT_EQ(in.size(), 3u);
  // The dig holds copies of its own entries' classes, in the order added.
  EXPECT_NE(in[0], a.get());
  EXPECT_TRUE(in[0]->Equals(a.get()));

  entry b_again("digentry", "/m/a.wav", 100, 200);  // equal to b, another object
  entry outsider("digentry", "/m/a.wav", 300, 400);
  entry other_case("digentry", "/m/A.wav", 100, 200);
  entry meta("digentry", "/m/a.wav", 100, 200, DIGTYPE_META);
  made_dig empty;
  struct row {
    const char* what;
    digentry* got;
    digentry* want;
  } rows[] = {
      {"next of A", a->NextIn(d.get(), false), in[1]},
      {"next of C, wrap", c->NextIn(d.get(), true), in[0]},
      {"next of C, no wrap", c->NextIn(d.get(), false), nullptr},
      {"previous of A, wrap", a->PreviousIn(d.get(), true), in[2]},
      {"previous of A, no wrap", a->PreviousIn(d.get(), false), nullptr},
      {"previous of C", c->PreviousIn(d.get(), false), in[1]},
      {"next of an outsider, wrap", outsider->NextIn(d.get(), true), in[0]},
      {"next of an outsider, no wrap", outsider->NextIn(d.get(), false), nullptr},
      {"previous of an outsider, wrap", outsider->PreviousIn(d.get(), true), in[2]},
      {"next of an equal but distinct B", b_again->NextIn(d.get(), false), in[2]},
      {"find an equal but distinct B", b_again->FindIn(d.get(), nullptr), in[1]},
      {"paths differing in case are other entries", other_case->FindIn(d.get(), nullptr), nullptr},
      {"the kind takes part", meta->FindIn(d.get(), nullptr), nullptr},
      {"first", a->FirstIn(d.get()), in[0]},
      {"last", a->LastIn(d.get()), in[2]},
      {"first of an empty dig", a->FirstIn(empty.get()), nullptr},
      {"next in an empty dig, wrap", a->NextIn(empty.get(), true), nullptr},
      {"next in no dig", a->NextIn(nullptr, true), nullptr},
  };
  for (const row& r : rows) EXPECT_EQ(r.got, r.want) << r.what << ": " << path_of(r.got);
  int32_t index = -1;
  EXPECT_EQ(c->FindIn(d.get(), &index), in[2]);
  EXPECT_EQ(index, 2);

  // Adding and removing.
  EXPECT_EQ(b_again->AddTo(d.get()), K_EXISTS);
  EXPECT_EQ(outsider->RemoveFrom(d.get()), K_NOTFOUND);
  EXPECT_EQ(outsider->AddTo(nullptr), K_BADARG);
  EXPECT_EQ(outsider->RemoveFrom(nullptr), K_BADARG);
  EXPECT_EQ(digtest::entries_of(d.get()).size(), 3u);  // unchanged
  EXPECT_EQ(other_case->AddTo(d.get()), K_OK);
  EXPECT_EQ(b_again->RemoveFrom(d.get()), K_OK);
  const std::vector<digentry*> after = digtest::entries_of(d.get());
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0], in[0]);
  EXPECT_EQ(after[1], in[2]);
  EXPECT_EQ(path_of(after[2]), "/m/A.wav");

  // Copying: start, end, kind and path; a null source answers 1 and changes nothing.
  entry copy("digentry");
  EXPECT_EQ(copy->Assign(meta.get()), K_OK);
  EXPECT_TRUE(copy->Equals(meta.get()));
  EXPECT_EQ(copy->Length(), 100);
  EXPECT_EQ(copy->Assign(nullptr), K_FAIL);
  EXPECT_TRUE(copy->Equals(meta.get()));
  EXPECT_FALSE(copy->SpareQuery());

  pixelimage img;
  ASSERT_EQ(img.Allocate(3, 2), 0);
  EXPECT_EQ(copy->FillPreview(&img), K_OK);
  EXPECT_EQ(img.Row(1)[2], 0xFF000000u);
  EXPECT_EQ(copy->FillPreview(nullptr), K_FAIL);
  EXPECT_EQ(d.get()->FindEntryOfType("digentry"), in[0]);
  EXPECT_EQ(d.get()->FindEntryOfType("dig_video"), nullptr);
}

TEST(DigDocument, RegisteredOnceUnderBothTypesAndTheExtension) {
  digtest::setup();
  a_class* record = register_document_dig_classes();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(document_dig_module_init(nullptr), record);
  EXPECT_STREQ(record->GetName(), "document_dig");
  EXPECT_TRUE(record->DerivesFrom("document_object"));
  knamedlist* mimes = document_mime_registry();
  for (const char* type : {"application/vek/dig", "vek/application/dig"}) {
    knamedvalue* v = mimes->Find(type);
    ASSERT_NE(v, nullptr) << type;
    EXPECT_STREQ(v->GetValue()->GetText(), "document_dig");
  }
  kstring cls;
  ASSERT_EQ(find_document_class_by_extension(".vekdig", &cls), K_OK);
  EXPECT_STREQ(cls.GetText(), "document_dig");
  a_ref ref(A_REF_HERE);
  ASSERT_EQ(ref.Construct("document_dig", "d", 0, A_REF_HERE), K_OK);
  a_ref type_ref(A_REF_HERE);
  ASSERT_EQ(type_ref.Construct("string", "type", 0, A_REF_HERE), K_OK);
  object& type = *type_ref.member;
  auto* doc = dynamic_cast<document_dig*>(ref.member);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetMimeType(&type), K_OK);
  EXPECT_STREQ(type.GetText(), "application/vek/dig");
  // The base's answer (the first registry entry for the class) agrees with the override.
  EXPECT_EQ(doc->document::GetMimeType(&type), K_OK);
  EXPECT_STREQ(type.GetText(), "application/vek/dig");
  a_class* d = find_class("digtype");
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->DerivesFrom("enum"));
}

TEST(DigDocument, OpensOnlyTheDigOfAnExistingFile) {
  digtest::setup();
  const std::string dir = digtest::folder(kSuite, "open");
  a_ref ref(A_REF_HERE);
  EXPECT_EQ(open_dig_document(nullptr, "x"), nullptr);
  EXPECT_EQ(open_dig_document(&ref, nullptr), nullptr);
  EXPECT_EQ(open_dig_document(&ref, ""), nullptr);
  EXPECT_EQ(open_dig_document(&ref, (dir + "/missing.wav").c_str()), nullptr);
  EXPECT_EQ(open_dig_document(&ref, dir.c_str()), nullptr);  // a folder
  const std::string wav = digtest::media(dir, "a.wav");
  document_dig* doc = open_dig_document(&ref, wav.c_str());
  ASSERT_NE(doc, nullptr);
  ASSERT_NE(doc->GetDig(), nullptr);
  EXPECT_EQ(digtest::entries_of(doc->GetDig()).size(), 0u);
  EXPECT_FALSE(std::filesystem::exists(wav + ".vekdig"));  // nothing written until SaveFile
  EXPECT_EQ(doc->SaveFile(), K_OK);
  EXPECT_TRUE(std::filesystem::exists(wav + ".vekdig"));
}

TEST(DigFile, WrittenThroughTheDocumentReadBackAndWalkedByPython) {
  digtest::setup();
  const std::string dir = digtest::folder(kSuite, "walk");
  const std::string jpg = digtest::media(dir, "a.jpg");
  {
    a_ref ref(A_REF_HERE);
    document_dig* doc = open_dig_document(&ref, jpg.c_str());
    ASSERT_NE(doc, nullptr);
    entry one("digentry", jpg, 1000000, 2500000), two("digentry", jpg, -5, 7, DIGTYPE_META);
    ASSERT_EQ(one->AddTo(doc->GetDig()), K_OK);
    ASSERT_EQ(two->AddTo(doc->GetDig()), K_OK);
    ASSERT_EQ(doc->SaveFile(), K_OK);
  }
  const std::string file = jpg + ".vekdig";
  if (!qx7test::have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
  std::string out, err;
  ASSERT_EQ(qx7test::run_tool({"python3", qx7test::source_path("plugin/document_dig/tests/data/vekdig_walk.py"), file},
                              &out, &err),
            0)
      << err;
  // The root is the dig without a name; one Kobj per entry with its class and members; the
  // class-wide history is not part of the file.
  EXPECT_NE(out.find("root dig named=0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("entry digentry digtype=0 digstarttime=1000000 digendtime=2500000 digfilename=" + jpg + "\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("entry digentry digtype=1 digstarttime=-5 digendtime=7 digfilename=" + jpg + "\n"),
            std::string::npos)
      << out;
  const size_t names = out.find("names ");
  ASSERT_NE(names, std::string::npos);
  const std::string name_list = "," + out.substr(names + 6, out.find('\n', names) - names - 6) + ",";
  for (const char* present : {",Entries,", ",Document,", ",digfilename,", ",MixPoint,"})
    EXPECT_NE(name_list.find(present), std::string::npos) << present;
  for (const char* absent : {",History,", ",HistorySize,"}) EXPECT_EQ(name_list.find(absent), std::string::npos) << absent;

  // Read back: the same entries, in order.
  a_ref ref(A_REF_HERE);
  document_dig* doc = open_dig_document(&ref, jpg.c_str());
  ASSERT_NE(doc, nullptr);
  const std::vector<digentry*> back = digtest::entries_of(doc->GetDig());
  ASSERT_EQ(back.size(), 2u);
  entry one("digentry", jpg, 1000000, 2500000), two("digentry", jpg, -5, 7, DIGTYPE_META);
  EXPECT_TRUE(back[0]->Equals(one.get()));
  EXPECT_TRUE(back[1]->Equals(two.get()));
  klist list;
  object** items = nullptr;
  EXPECT_EQ(doc->ListEntries(&list, &items, nullptr), 2);
}

// The sizes of History after saving the digs of n files with HistorySize 500.
TEST(DigHistory, FiveHundredAndOneSavesKeepTheNewestFirst) {
  digtest::setup();
  ASSERT_EQ(dig_history_size(), 500);
  const std::string dir = digtest::folder(kSuite, "history");
  std::vector<std::string> paths;
  for (int i = 0; i < 501; i++) {
    paths.push_back(digtest::media(dir, "f" + std::to_string(i) + ".jpg"));
    a_ref ref(A_REF_HERE);
    document_dig* doc = open_dig_document(&ref, paths.back().c_str());
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->SaveFile(), K_OK);
  }
  array* history = dig_history();
  ASSERT_NE(history, nullptr);
  auto texts = [&] {
    std::vector<std::string> out;
    for (a_ref* r : kitems<a_ref>(history->Elements())) out.push_back(r->member->GetText());
    return out;
  };
  std::vector<std::string> h = texts();
  ASSERT_EQ(h.size(), 500u);
  EXPECT_EQ(h.front(), paths[500]);
  EXPECT_EQ(h.back(), paths[1]);
  EXPECT_EQ(find_in_dig_history(paths[0].c_str()), nullptr);  // the oldest went

  // A file saved again moves to the front instead of appearing twice; a path differing only in case
  // counts as the same file.
  const std::string upper = digtest::media(dir, "F7.jpg");
  {
    a_ref ref(A_REF_HERE);
    ASSERT_EQ(open_dig_document(&ref, upper.c_str())->SaveFile(), K_OK);
  }
  h = texts();
  ASSERT_EQ(h.size(), 500u);
  EXPECT_EQ(h.front(), paths[7]);
  EXPECT_EQ(std::count(h.begin(), h.end(), paths[7]), 1);
  // A path that names no file never enters.
  EXPECT_EQ(add_to_dig_history((dir + "/gone.jpg").c_str()), K_FAIL);
  EXPECT_EQ(add_to_dig_history(""), K_FAIL);
  EXPECT_EQ(find_in_dig_history(nullptr), nullptr);
}

TEST(DigHistory, SizesOutsideTheRangeReadAs500AndPersist) {
  digtest::setup();
  a_class* c = find_class("dig");
  ASSERT_NE(c, nullptr);
  auto* size = dynamic_cast<num*>(c->GetMember("HistorySize"));
  ASSERT_NE(size, nullptr);
  struct row {
    int32_t stored, read, kept;
  } rows[] = {{3, 500, 500}, {6000, 500, 500}, {4, 500, 500}, {5, 5, 5}, {5000, 5000, 5000}, {0, 500, 500}, {-1, 500, 500}};
  for (const row& r : rows) {
    ASSERT_EQ(size->SetInt(r.stored), K_OK);
    EXPECT_EQ(dig_history_size(), r.read) << r.stored;
    EXPECT_EQ(size->GetInt(), r.kept) << r.stored;
  }
  // Both class-wide members are written and read back by the kernel's persistence; a size from an
  // older run outside the range is mended when it is next used.
  const std::string dir = digtest::folder(kSuite, "persist");
  const std::string wav = digtest::media(dir, "p.wav");
  ASSERT_EQ(add_to_dig_history(wav.c_str()), K_OK);
  {
    // The kernel's autosave pass (every 500 ms, under the class list's lock) would otherwise save the
    // 77 between the save and the load.
    scopedlock autosave_held;
    get_kernel()->classes.Lock(&autosave_held);
    ASSERT_EQ(size->SetInt(3), K_OK);
    ASSERT_EQ(c->SaveStaticMembers(), K_OK);
    ASSERT_EQ(size->SetInt(77), K_OK);
    dig_history()->Clear();
    ASSERT_EQ(c->LoadStaticMember("HistorySize"), K_OK);
    ASSERT_EQ(c->LoadStaticMember("History"), K_OK);
  }
  EXPECT_EQ(size->GetInt(), 3);
  EXPECT_EQ(dig_history_size(), 500);
  EXPECT_NE(find_in_dig_history(wav.c_str()), nullptr);
}

TEST(DigFile, AFailedSaveKeepsTheHistory) {
  digtest::setup();
  const std::string dir = digtest::folder(kSuite, "failed_save");
  const std::string wav = digtest::media(dir, "a.wav");
  // A folder stands where the dig file would go: nothing can replace it.
  std::filesystem::create_directories(wav + ".vekdig/inside");
  a_ref ref(A_REF_HERE);
  document_dig* doc = open_dig_document(&ref, wav.c_str());
  ASSERT_NE(doc, nullptr);
  entry e("digentry", wav, 0, 10);
  ASSERT_EQ(e->AddTo(doc->GetDig()), K_OK);
  const int32_t known = dig_history()->Elements().GetCount();
  EXPECT_EQ(doc->SaveFile(), K_FAIL);
  EXPECT_EQ(dig_history()->Elements().GetCount(), known);
  EXPECT_EQ(find_in_dig_history(wav.c_str()), nullptr);
  EXPECT_EQ(digtest::entries_of(doc->GetDig()).size(), 1u);  // the dig in memory is unchanged
  EXPECT_TRUE(std::filesystem::is_directory(wav + ".vekdig/inside"));
  int files = 0;
  for (const auto& f : std::filesystem::directory_iterator(dir)) files += f.path().filename().string().rfind("a.wav", 0) == 0;
  EXPECT_EQ(files, 2);  // no temporary file left behind
  a_ref plain(A_REF_HERE);
  ASSERT_EQ(plain.Construct("document_dig", "d", 0, A_REF_HERE), K_OK);
  EXPECT_EQ(dynamic_cast<document_dig*>(plain.member)->SaveFile(), K_FAIL);  // no media path, no dig
}

// Hand-made files: each loads as an empty dig (or with the entries given), makes no object of a class
// outside the allow-list, and is replaced by the next save.
TEST(DigFile, HostileFilesLoadAsAnEmptyDig) {
  digtest::setup();
  using namespace digtest;
  const std::string dir = folder(kSuite, "hostile");
  const std::string good = kdig({kentry("digentry", "x.jpg")}).bytes();
  std::string deep_entry;
  {
    chunk node = kentry("digentry", "x.jpg");
    for (int i = 0; i < 20; i++) node = kentry("digentry", "x.jpg", {karray("TimeChildren", "timevanda", {node})});
    deep_entry = kdig({node}).bytes();
  }
  chunk long_entries = karray("Entries", "digentry", {kentry("digentry", "x.jpg")});
  long_entries.kids.back().length_override = 4000;
  // An odd Kval without its pad byte, the root's length counting what is there.
  const std::string body = data("Kcls", "dig").bytes() + "Kval" + std::string("\3\0\0\0", 4) + "abc";
  const std::string no_pad = "Kobj" + std::string(1, static_cast<char>(body.size())) + std::string(3, '\0') + body + '\0';
  struct row {
    const char* what;
    std::string bytes;
    std::vector<std::string> paths;  // the entries' media paths after loading (in the dig's folder)
    bool passes = false;             // the check lets it through
    std::string reason = "";         // a part of the check's reason when it refuses
  } rows[] = {
      {"a good file", good, {"x.jpg"}, true},
      {"root of class file", kdig({}, {}, "file").bytes(), {}, false, "class \"file\" in a slot of \"dig\""},
      {"root of class digentry", kentry("digentry", "x.jpg").bytes(), {}, false, "in a slot of \"dig\""},
      {"root not a Kobj", container("Kmbr", {kdig({})}).bytes(), {}, false, "root is no Kobj"},
      {"an entry of class file", kdig({kentry("file", "x.jpg")}).bytes(), {}, false, "\"file\" in a slot of \"digentry\""},
      {"an entry of class tcpip", kdig({kentry("tcpip", "x.jpg")}).bytes(), {}, false, "\"tcpip\" in a slot of \"digentry\""},
      {"entries stored as file[]", kobj("dig", "", "", {karray("Entries", "file", {kobj("file")})}).bytes(), {}, false,
       "array of \"file\""},
      {"entries stored two deep", kobj("dig", "", "", {karray("Entries", "digentry", {}, "2")}).bytes(), {}, false,
       "array of \"digentry\" in a slot"},
      {"a time-line property of class tcpip", kdig({}, {karray("TimedProperties", "object", {kobj("tcpip")})}).bytes(), {},
       false, "\"tcpip\" in a slot of \"object\""},
      {"Document of class tcpip", kdig({}, {kobj("tcpip", "Document")}).bytes(), {}, false, "\"tcpip\" in a slot of \"localfile\""},
      {"a member the class does not declare", kdig({}, {kobj("int", "Surprise", "1")}).bytes(), {}, false, "no member \"Surprise\""},
      {"a volatile member", kdig({}, {kobj("timevanda", "TimeParent")}).bytes(), {}, false, "volatile"},
      {"an unknown chunk tag", container("Kobj", {data("Kcls", "dig"), data("RIFF", "xx")}).bytes(), {}, false, "unknown chunk tag"},
      {"two classes", container("Kobj", {data("Kcls", "dig"), data("Kcls", "digentry")}).bytes(), {}, false, "two Kcls"},
      {"a class name with a zero byte", container("Kobj", {data("Kcls", std::string("dig\0x", 5))}).bytes(), {}, false,
       "without a readable class"},
      {"cut in the middle", good.substr(0, good.size() / 2), {}, false, "longer than what holds it"},
      {"cut in a header", good.substr(0, 5), {}, false, "too short"},
      {"a chunk longer than its parent", kobj("dig", "", "", {long_entries}).bytes(), {}, false, "Kmbr is longer"},
      {"a missing pad byte", no_pad, {}, false, "Kval lacks its pad byte"},
      {"trailing bytes", good + "Kval", {}, false, "header is cut"},
      {"two roots", good + good, {}, false, "more than one root"},
      {"nested deeper than 64 chunks", deep_entry, {}, false, "deeper than 64"},
      {"an empty file", "", {}, false, "too short"},
      {"paths climbing out", kdig({kentry("digentry", "../../x"), kentry("digentry", "C:\\pics\\y.jpg")}).bytes(),
       {"x", "y.jpg"}, true},
      {"entries without a usable name", kdig({kentry("digentry", ""), kentry("digentry", "a/.."), kentry("digentry", "/")}).bytes(),
       {}, true},
  };
  int i = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string jpg = media(dir, "case" + std::to_string(i++) + ".jpg");
    ASSERT_TRUE(qx7test::write_file(jpg + ".vekdig", r.bytes));
    const int32_t files = count_objects("stream"), classes = count_objects("file");
    a_ref ref(A_REF_HERE);
    document_dig* doc = open_dig_document(&ref, jpg.c_str());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(count_objects("stream"), files);
    EXPECT_EQ(count_objects("file"), classes);
    std::vector<std::string> got;
    for (digentry* e : entries_of(doc->GetDig())) got.push_back(e->GetMediaPath());
    std::vector<std::string> want;
    for (const std::string& p : r.paths) want.push_back(dir + "/" + p);
    EXPECT_EQ(got, want);
    kstring why;
    EXPECT_EQ(check_dig_file(r.bytes.data(), static_cast<int64_t>(r.bytes.size()), &why) == K_OK, r.passes)
        << why.GetText();
    EXPECT_NE(std::string(why.GetText()).find(r.reason), std::string::npos) << why.GetText();
    // The document tells why it refused the file; the next save keeps the refused file under another
    // name and writes a good one.
    EXPECT_EQ(std::string(doc->GetRefusal()).empty(), r.passes) << doc->GetRefusal();
    ASSERT_EQ(doc->SaveFile(), K_OK);
    std::string saved;
    ASSERT_TRUE(qx7test::read_file(jpg + ".vekdig", &saved));
    EXPECT_EQ(check_dig_file(saved.data(), static_cast<int64_t>(saved.size()), &why), K_OK) << why.GetText();
    std::string kept;
    EXPECT_EQ(qx7test::read_file(jpg + ".vekdig.refused", &kept), !r.passes);
    if (!r.passes) EXPECT_EQ(kept, r.bytes);
  }
}

// A file of many small chunks costs far more once read than its bytes: the counts are capped before
// anything is made (the chunks of the file, the objects loading would make, the elements of an array,
// the points of a shape), and entries dropped for want of a name go in one pass. Each refused file is
// kept by the next save.
TEST(DigFile, CountsAreCappedBeforeAnythingIsMade) {
  digtest::setup();
  using namespace digtest;
  if (!find_class("point")) ASSERT_NE(register_class("point", "object", object_factory), nullptr);  // as the graphics plug-in's
  const std::string dir = folder(kSuite, "capped");
  auto many = [](int n, const chunk& one) { return std::vector<chunk>(static_cast<size_t>(n), one); };
  // Objects of five chunks each (class, name, value and empty members): many chunks, few objects.
  const chunk chunky = container("Kobj", {data("Kcls", "object"), data("Knam", "n"), data("Kval", "v"), container("Kmbr", {})});
  const chunk wide_entry = kobj("digentry", "", "", {karray("TimedProperties", "object", many(1000, chunky))});
  const chunk costly_entry = kobj("digentry", "", "", {karray("TimedProperties", "object", many(40, kobj("digentry")))});
  struct row {
    const char* what;
    std::string bytes;
    size_t entries;      // after loading
    std::string reason;  // a part of the refusal; empty when the file passes
  } rows[] = {
      {"1024 entries", kdig(many(kDigMaxEntries, kentry("digentry", "x.jpg"))).bytes(), size_t(kDigMaxEntries), ""},
      {"1025 entries", kdig(many(kDigMaxEntries + 1, kobj("digentry"))).bytes(), 0, "more than 1024 digentry elements"},
      {"a shape of 64 points", kdig({}, {karray("TimedProperties", "point", many(kDigMaxPoints, kobj("point")))}).bytes(), 0, ""},
      {"a shape of 65 points", kdig({}, {karray("TimedProperties", "point", many(kDigMaxPoints + 1, kobj("point")))}).bytes(), 0,
       "more than 64 point elements"},
      {"more chunks than 131072", kdig(many(28, wide_entry)).bytes(), 0, "more than 131072 chunks"},
      {"objects that make more than 32768", kdig(many(1000, costly_entry)).bytes(), 0, "more than 32768 objects"},
      {"1000 entries without a name", kdig(many(1000, kobj("digentry"))).bytes(), 0, ""},
  };
  int i = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string jpg = media(dir, "case" + std::to_string(i++) + ".jpg");
    ASSERT_TRUE(qx7test::write_file(jpg + ".vekdig", r.bytes));
    a_ref ref(A_REF_HERE);
    document_dig* doc = open_dig_document(&ref, jpg.c_str());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(entries_of(doc->GetDig()).size(), r.entries);
    EXPECT_NE(std::string(doc->GetRefusal()).find(r.reason), std::string::npos) << doc->GetRefusal();
    EXPECT_EQ(std::string(doc->GetRefusal()).empty(), r.reason.empty()) << doc->GetRefusal();
    ASSERT_EQ(doc->SaveFile(), K_OK);
    std::string kept;
    EXPECT_EQ(qx7test::read_file(jpg + ".vekdig.refused", &kept), !r.reason.empty());
    if (!r.reason.empty()) EXPECT_EQ(kept.size(), r.bytes.size());
  }
}

TEST(DigFile, LargerThan16MiBIsNotRead) {
  digtest::setup();
  const std::string dir = digtest::folder(kSuite, "large");
  const std::string jpg = digtest::media(dir, "big.jpg");
  const std::string good = digtest::kdig({digtest::kentry("digentry", "big.jpg")}).bytes();
  ASSERT_TRUE(qx7test::write_file(jpg + ".vekdig", good));
  ASSERT_EQ(::truncate((jpg + ".vekdig").c_str(), kDigFileMaxBytes + 1), 0);  // sparse: nothing to write
  a_ref ref(A_REF_HERE);
  document_dig* doc = open_dig_document(&ref, jpg.c_str());
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->body.GetLength(), 0);  // refused by its size, before reading
  EXPECT_EQ(digtest::entries_of(doc->GetDig()).size(), 0u);
  EXPECT_EQ(doc->Load((jpg + ".vekdig").c_str()), K_FAIL);
}

// A link planted under a dig file's name (to an outside file with set-user and set-group bits, to a dig
// elsewhere, to nothing) is replaced by a file of the umask's mode; what it pointed at is untouched.
TEST(DigFile, APlantedLinkIsReplacedAndItsTargetUntouched) {
  digtest::setup();
  const std::string dir = digtest::folder(kSuite, "link");
  const std::string victim = dir + "/victim.txt", outside = dir + "/outside.vekdig";
  ASSERT_TRUE(qx7test::write_file(victim, "keep me"));
  ASSERT_EQ(::chmod(victim.c_str(), 06755), 0);
  const std::string outside_bytes = digtest::kdig({}).bytes();
  ASSERT_TRUE(qx7test::write_file(outside, outside_bytes));
  ASSERT_EQ(::chmod(outside.c_str(), 06755), 0);
  const mode_t mask = ::umask(022);
  ::umask(mask);
  struct row {
    const char* media;
    std::string target;
  } rows[] = {{"x.jpg", victim}, {"y.jpg", dir + "/not-there.txt"}, {"z.jpg", outside}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.media);
    const std::string jpg = digtest::media(dir, r.media);
    const std::string file = jpg + ".vekdig";
    ASSERT_EQ(::symlink(r.target.c_str(), file.c_str()), 0);
    a_ref ref(A_REF_HERE);
    document_dig* doc = open_dig_document(&ref, jpg.c_str());
    ASSERT_NE(doc, nullptr);
    entry e("digentry", jpg, 0, 10);
    ASSERT_EQ(e->AddTo(doc->GetDig()), K_OK);
    ASSERT_EQ(doc->SaveFile(), K_OK);
    struct stat st;
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));  // the link itself was replaced
    EXPECT_EQ(st.st_mode & 07777, 0666u & ~unsigned(mask));
    std::string kept;
    ASSERT_TRUE(qx7test::read_file(victim, &kept));
    EXPECT_EQ(kept, "keep me");
    ASSERT_TRUE(qx7test::read_file(outside, &kept));
    EXPECT_EQ(kept, outside_bytes);
    ASSERT_EQ(::stat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 06755u);
    EXPECT_FALSE(std::filesystem::exists(dir + "/not-there.txt"));
    a_ref again(A_REF_HERE);
    document_dig* back = open_dig_document(&again, jpg.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(digtest::entries_of(back->GetDig()).size(), 1u);
  }
}

}  // namespace
