// Tests of documents: the class chosen by extension, the MIME types, loading text, objects and folders,
// and saving.
#include "kernel/i_document.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_array.h"
#include "kernel/i_document_folder.h"
#include "kernel/i_document_object.h"
#include "kernel/i_document_text.h"
#include "sos/ktext/kresult.h"
#include "kernel/tests/kernel_fixture.h"
#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;

// All tests of the file write into this one folder, so each uses file names of its own, and a case
// that counts entries works in a subfolder.
std::string dir() { return qx7test::output_dir("documents"); }

// The static initialiser runs the registrations once per process, however many tests call this.
// Each test calls it first, so a test run alone still finds the document classes.
void setup() {
  static const bool done = [] {
    ktest::the_kernel();
    // "localfile" stands in for the string family's class; the member declarations that need these
    // classes are made again now that they exist.
    (void)register_class("localfile", "string", ktest::value_factory);
    (void)register_document_text_class();
    (void)register_document_folder_class();
    return true;
  }();
  (void)done;
}

// Creates the missing parent folders first, so a name may hold a subfolder such as "listing/x".
// The full path comes back, ready for open_document.
std::string write(const std::string& name, const std::string& bytes) {
  const std::string path = dir() + "/" + name;
  fs::create_directories(fs::path(path).parent_path());
  qx7test::write_file(path, bytes);
  return path;
}

// Answers "?" when the string object or the type can't be had, which matches no expected MIME type
// and so fails the caller's comparison. The object must be a document, as the cast isn't checked.
std::string mime_of(object* doc) {
  kstring out;
  a_ref type(A_REF_HERE);
  if (type.Construct("string", "t", 0, A_REF_HERE) != K_OK) return "?";
  if (dynamic_cast<document*>(doc)->GetMimeType(type.member) != K_OK) return "?";
  // The text is copied into a std::string before the reference to the string object is released.
  std::string text = type.member->GetText();
  (void)type.Release();
  return text;
}

TEST(Documents, ClassByExtensionAndMimeType) {
  setup();
  fs::create_directories(dir() + "/plainfolder");
  // A real folder with a text extension: the extension picks the class even here, while IsFolder
  // still answers true.
  fs::create_directories(dir() + "/listed.txt");
  struct row {
    std::string path;
    const char* cls;
    const char* mime;
    bool folder;
  };
  // SHOUT.TXT must open as text although the registry lookup itself is case-sensitive, as the next
  // test checks. Files with an unregistered extension or none fall back to the plain document
  // class, and a folder without an extension gets document_folder.
  const row rows[] = {
      {write("notes.txt", "a\n"), "document_text", "text/plain", false},
      {write("SHOUT.TXT", "a\n"), "document_text", "text/plain", false},
      {write("run.qx7script", "x = 1\n"), "document_script", "qx7/script", false},
      {write("thing.vek", "Kobj"), "document_object", "text/plain", false},
      {write("blob.bin", "\x01\x02"), "document", "application/octet-stream", false},
      {write("noext", "z"), "document", "application/octet-stream", false},
      {dir() + "/plainfolder", "document_folder", "vek/dir", true},
      {dir() + "/listed.txt", "document_text", "text/plain", true},  // a folder named like a text file
  };
  for (const row& r : rows) {
    a_ref ref("object", "doc", 0, A_REF_HERE);
    object* d = open_document(&ref, r.path.c_str());
    ASSERT_NE(d, nullptr) << r.path;
    EXPECT_STREQ(d->GetClass()->GetName(), r.cls) << r.path;
    EXPECT_EQ(mime_of(d), r.mime) << r.path;
    EXPECT_EQ(dynamic_cast<document*>(d)->IsFolder(), r.folder) << r.path;
    // Name and text both become the path, replacing the name "doc" given to the reference. Later
    // tests rely on this when they pass GetName() to Load.
    EXPECT_STREQ(d->GetName(), r.path.c_str());
    EXPECT_STREQ(d->GetText(), r.path.c_str());
    (void)ref.Release();
  }
  // The MIME registry maps the registered types to their classes; a document answers its own.
  kstring cls;
  // This direction isn't the inverse of GetMimeType: "application/vek/object" leads to
  // document_object, yet the .vek document above answers "text/plain".
  EXPECT_EQ(document_mime_registry()->Get("application/vek/object", &cls), K_OK);
  EXPECT_STREQ(cls.GetText(), "document_object");
  EXPECT_EQ(document_mime_registry()->Get("vek/dir", &cls), K_OK);
  EXPECT_STREQ(cls.GetText(), "document_folder");
}

TEST(Documents, RegistryErrorsAndMisses) {
  setup();
  kstring out;
  EXPECT_EQ(find_document_class_by_extension(".txt", &out), K_OK);
  EXPECT_STREQ(out.GetText(), "document_text");
  EXPECT_EQ(find_document_class_by_extension(".TXT", &out), K_NOTFOUND);  // exact text
  // The leading dot is part of the key. Without it the argument is rejected as bad instead of
  // being reported as not found.
  EXPECT_EQ(find_document_class_by_extension("txt", &out), K_BADARG);
  EXPECT_EQ(find_document_class_by_extension(".txt", nullptr), K_BADARG);
  EXPECT_EQ(register_document_extension("txt", "document_text"), K_BADARG);
  EXPECT_EQ(register_document_extension(".x", ""), K_BADARG);
  // A well-formed extension with an unknown class answers K_NOTFOUND, while an empty class name is
  // a bad argument.
  EXPECT_EQ(register_document_extension(".x", "no_such_class"), K_NOTFOUND);
  EXPECT_EQ(register_document_mime_type("", "document"), K_BADARG);
  EXPECT_EQ(register_document_mime_type("a/b", "no_such_class"), K_NOTFOUND);

  // An extension bound to a class that is not a document gives no document and no attachment.
  ASSERT_EQ(register_document_extension(".notadoc", "array"), K_OK);
  // The reference starts out holding a plain object, so the IsAttached check shows that a failed
  // open also drops what was attached before.
  a_ref ref("object", "doc", 0, A_REF_HERE);
  EXPECT_EQ(open_document(&ref, write("x.notadoc", "1").c_str()), nullptr);
  EXPECT_FALSE(ref.IsAttached());
  // A registered extension isn't enough: the path must exist for a document to be made.
  EXPECT_EQ(open_document(&ref, (dir() + "/missing.txt").c_str()), nullptr);
  EXPECT_EQ(open_document(&ref, ""), nullptr);
  EXPECT_EQ(open_document(nullptr, write("y.txt", "1").c_str()), nullptr);
  // An unnamed reference names the document "document" until it takes the path.
  a_ref unnamed(A_REF_HERE);
  ASSERT_NE(open_document(&unnamed, write("z.txt", "1").c_str()), nullptr);
  (void)unnamed.Release();
}

// Flattens the "Lines" member, an array holding one single-element array per line. The bracketed
// texts stand for a wrong structure, so it shows up in the comparison instead of passing as an
// empty list.
std::vector<std::string> rows_of(object* doc) {
  std::vector<std::string> rows;
  auto* lines = dynamic_cast<array*>(doc->GetMember("Lines"));
  if (!lines) return {"<no Lines>"};
  for (int32_t i = 0; i < lines->Elements().GetCount(); ++i) {
    auto* row = dynamic_cast<array*>(lines->GetElement(i)->member);
    if (!row || row->Elements().GetCount() != 1) return {"<bad row>"};
    rows.push_back(row->GetElement(0)->member->GetText());
  }
  return rows;
}

TEST(Documents, TextLoadsOneRowPerLine) {
  setup();
  struct row {
    const char* text;
    std::vector<std::string> rows;
  };
  // A newline ends a row instead of separating two: "\n" gives one empty row, and "a\n\nb\n" gives
  // three rows, not four. A last line without a newline still counts, a carriage return before the
  // newline is dropped, and an empty file has no rows.
  const row rows[] = {
      {"a\r\nb", {"a", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"", {}},
      {"\n", {""}},
      {"one line", {"one line"}},
  };
  int n = 0;
  for (const row& r : rows) {
    a_ref ref(A_REF_HERE);
    object* d = open_document(&ref, write("lines" + std::to_string(n++) + ".txt", r.text).c_str());
    ASSERT_NE(d, nullptr);
    // Opening only picks the class and sets the path; the rows come from this Load.
    ASSERT_EQ(dynamic_cast<document*>(d)->Load(d->GetName()), K_OK) << r.text;
    EXPECT_EQ(rows_of(d), r.rows) << r.text;
    (void)ref.Release();
  }
  // Loading again appends the lines again.
  a_ref ref(A_REF_HERE);
  // The script extension is used here to show that a script document fills "Lines" in the same way
  // as a text document.
  object* d = open_document(&ref, write("twice.qx7script", "x\ny\n").c_str());
  auto* doc = dynamic_cast<document*>(d);
  ASSERT_EQ(doc->Load(d->GetName()), K_OK);
  ASSERT_EQ(doc->Load(d->GetName()), K_OK);
  EXPECT_EQ(rows_of(d), (std::vector<std::string>{"x", "y", "x", "y"}));
  EXPECT_STREQ(doc->GetDefaultExtension(), ".qx7script");
  // Load needs an explicit path, unlike Save, which takes an empty one to mean the document's own.
  EXPECT_EQ(doc->Load(""), K_BADARG);
  (void)ref.Release();
}

TEST(Documents, SaveWritesTheBodyBesideAndReplaces) {
  setup();
  a_ref ref(A_REF_HERE);
  const std::string path = write("saved.bin", "old");
  auto* doc = dynamic_cast<document*>(open_document(&ref, path.c_str()));
  ASSERT_NE(doc, nullptr);
  // An empty body is not written, and the file stays.
  EXPECT_EQ(doc->Save(nullptr), K_EMPTY);
  // Load brings "old" into the body, so the append makes it "old+new". The Save before this found
  // the body empty because opening had read nothing.
  ASSERT_EQ(doc->Load(path.c_str()), K_OK);
  ASSERT_EQ(doc->body.Append("+new"), K_OK);
  EXPECT_EQ(doc->Save(""), K_OK);  // its own path
  std::string bytes;
  ASSERT_TRUE(qx7test::read_file(path, &bytes));
  EXPECT_EQ(bytes, "old+new");
  const std::string other = dir() + "/saved_copy.bin";
  EXPECT_EQ(doc->Save(other.c_str()), K_OK);
  ASSERT_TRUE(qx7test::read_file(other, &bytes));
  EXPECT_EQ(bytes, "old+new");
  // Save doesn't create missing folders, so a path below one that doesn't exist must fail.
  EXPECT_NE(doc->Save((dir() + "/no/such/folder/x.bin").c_str()), K_OK);
  // This process's temporary files only: the other tests of the folder run beside it and save there.
  const std::string own_temp = ".tmp" + std::to_string(getpid()) + ".";
  for (const auto& e : fs::directory_iterator(dir()))
    EXPECT_EQ(e.path().filename().string().find(own_temp), std::string::npos) << e.path();
  (void)ref.Release();

  // Built directly from the class and not by open_document, so it has a name but no path.
  a_ref empty("document", "e", 0, A_REF_HERE);
  EXPECT_EQ(dynamic_cast<document*>(empty.member)->Save(nullptr), K_BADARG);  // no path at all
  const std::string never = dir() + "/never.bin";
  // With a path given, the empty body is what stops the save. The call above lacked both and
  // answered K_BADARG, so the path is checked first.
  EXPECT_EQ(dynamic_cast<document*>(empty.member)->Save(never.c_str()), K_EMPTY);
  EXPECT_FALSE(fs::exists(never));
  (void)empty.Release();
}

TEST(Documents, ObjectDocumentRebuildsTheSavedObject) {
  setup();
  // The object is written and released before the document is opened, so the text found later must
  // come from the file.
  a_ref saved("object", "saved", 0, A_REF_HERE);
  (void)saved.member->SetText("payload");
  const std::string path = dir() + "/one.vek";
  ASSERT_EQ(write_object_file(path.c_str(), saved.member, "saved"), K_OK);
  (void)saved.Release();

  a_ref ref(A_REF_HERE);
  auto* doc = dynamic_cast<document_object*>(open_document(&ref, path.c_str()));
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->Load(path.c_str()), K_OK);
  // Load puts the rebuilt object under the member "Object".
  object* loaded = doc->GetMember("Object");
  ASSERT_NE(loaded, nullptr);
  EXPECT_STREQ(loaded->GetText(), "payload");
  // The default extension belongs to the class and not to the opened file, which ends in .vek
  // here.
  EXPECT_STREQ(doc->GetDefaultExtension(), ".qx7object");
  // Bytes that are no saved object.
  const std::string junk = write("junk.vek", "not a chunk file");
  EXPECT_EQ(doc->Load(junk.c_str()), K_FAIL);
  (void)ref.Release();
}

TEST(Documents, FolderListsVisibleEntries) {
  setup();
  const std::string folder = dir() + "/listing";
  // Clears what an earlier run left, since the exact number of entries is checked below.
  fs::remove_all(folder);
  write("listing/x", "1");
  write("listing/.hidden", "1");
  a_ref ref(A_REF_HERE);
  auto* doc = dynamic_cast<document_folder*>(open_document(&ref, folder.c_str()));
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->Load(folder.c_str()), K_OK);
  auto* entries = dynamic_cast<array*>(doc->GetMember("Entries"));
  ASSERT_NE(entries, nullptr);
  // Two files were written, but the one whose name starts with a dot is left out.
  ASSERT_EQ(entries->Elements().GetCount(), 1);
  // Entries hold the full path, with a backslash between folder and name even though the folder
  // part uses slashes.
  EXPECT_EQ(std::string(entries->GetElement(0)->member->GetText()), folder + "\\x");
  // The path of an existing file is refused, because only a folder can be listed.
  EXPECT_EQ(doc->Load((folder + "/x").c_str()), K_BADARG);
  (void)ref.Release();
}

}  // namespace
