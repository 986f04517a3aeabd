// Document views: the picture documents, the map from document classes to their views with its
// visiting order, and the file heading of showdocument.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kernel/i_document.h"
#include "kernel/kclassmap.h"
#include "kernel/kfilesys.h"
#include "kernel/kitem.h"
#include "plugin/grafix/i_stringbox.h"
#include "plugin/grafix/i_document_image.h"
#include "plugin/grafix/i_font.h"
#include "plugin/grafix/i_showdocument.h"
#include "plugin/grafix/tests/testgui_fixture.h"

namespace {

std::vector<std::string> views_of(const char* document_class) {
  kobjlist out;
  EXPECT_EQ(find_document_views(document_class, &out), K_OK) << document_class;
  std::vector<std::string> names;
  for (kstring* s : kitems<kstring>(out)) names.emplace_back(s->GetText());
  return names;
}

TEST(DocumentImage, BothClassesHoldABitmap) {
  gtest_testgui::register_classes();
  for (const char* name : {"document_image", "document_font"}) {
    a_class* c = find_class(name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_TRUE(c->DerivesFrom("document")) << name;
    gtest_grafix::made m(name);
    auto* doc = m.as<document_image>();
    ASSERT_NE(doc, nullptr) << name;
    EXPECT_NE(doc->GetBitmap(), nullptr) << name;
  }
}

TEST(DocumentViewMap, VisitsClassesInTheOrderTheyWereFirstMapped) {
  gtest_testgui::register_classes();
  // The base pair comes with the showdocument registration.
  EXPECT_EQ(views_of("document"), std::vector<std::string>{"showdocument"});
  // Stand-in views and documents, mapped as later registrations would: a class mapped again keeps its
  // place, a subclass's own views come after its ancestors' that were mapped before it.
  for (const char* v : {"t_view_a", "t_view_b", "t_view_c"})
    ASSERT_NE(register_class(v, "showdocument", showdocument_factory), nullptr);
  ASSERT_NE(register_class("t_doc", "document", document_factory), nullptr);
  ASSERT_NE(register_class("t_doc_child", "t_doc", document_factory), nullptr);
  ASSERT_NE(register_class("t_doc_other", "document", document_factory), nullptr);
  EXPECT_EQ(add_document_view("t_doc_child", "t_view_c"), K_OK);
  EXPECT_EQ(add_document_view("t_doc", "t_view_a"), K_OK);
  EXPECT_EQ(add_document_view("t_doc_other", "t_view_b"), K_OK);
  EXPECT_EQ(add_document_view("t_doc_child", "t_view_b"), K_OK);
  EXPECT_EQ(views_of("t_doc"), (std::vector<std::string>{"showdocument", "t_view_a"}));
  EXPECT_EQ(views_of("t_doc_child"), (std::vector<std::string>{"showdocument", "t_view_c", "t_view_b", "t_view_a"}));
  EXPECT_EQ(views_of("t_doc_other"), (std::vector<std::string>{"showdocument", "t_view_b"}));
  // Classes outside the map's bases are refused.
  EXPECT_EQ(add_document_view("t_doc", "gadget"), K_BADARG);
  EXPECT_EQ(add_document_view("gadget", "t_view_a"), K_BADARG);
  EXPECT_EQ(add_document_view("t_no_such_class", "t_view_a"), K_BADARG);
}

// A screen with a document view filling it.
struct view_screen {
  gtest_testgui::tscreen s{300, 200};
  showdocument* view = nullptr;
  explicit view_screen(const char* view_class = "showdocument") {
    view = dynamic_cast<showdocument*>(s.root->CreateChild(s.g, view_class, "view"));
    EXPECT_NE(view, nullptr) << view_class;
    if (view) (void)view->SetSize(300, 200);
  }
  // The rows of the heading by name, each "name=text".
  std::vector<std::string> heading_rows() {
    std::vector<std::string> rows;
    gadget* h = view->GetHeading();
    if (!h) return rows;
    klist children;
    (void)h->ListChildGadgets(&children);
    for (gadget* c : kitems<gadget>(children)) {
      kstring text;
      auto* box = dynamic_cast<stringbox*>(c);
      if (box) (void)box->GetText(&text);
      rows.push_back(std::string(c->GetText()) + "=" + (box ? text.GetText() : "?"));
    }
    return rows;
  }
};

std::string test_dir() { return qx7test::output_dir("document_views"); }

// The file's facts as the kernel reads them.
kfileinfo facts(const std::string& path) {
  kfileinfo info;
  EXPECT_EQ(get_file_info(path.c_str(), &info), K_OK) << path;
  return info;
}

// python's time.ctime of the time, or "" without python.
std::string python_ctime(int64_t seconds) {
  const std::string cmd = "python3 -c 'import time; print(time.ctime(" + std::to_string(seconds) + "))' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "";
  char line[128] = {};
  const bool got = fgets(line, sizeof line, p) != nullptr;
  (void)pclose(p);
  std::string s = got ? line : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

void write_file(const std::string& path, const std::string& body) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fputs(body.c_str(), f);
  fclose(f);
}

// Sets the last-write time (whole seconds).
void set_mtime(const std::string& path, int64_t seconds) {
  struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

TEST(ShowDocument, FileNameTakesTheLastComponent) {
  struct name_case {
    const char* path;
    bool has;
    const char* name;
  } cases[] = {
      {"/a/b/photo.jpg", true, "photo.jpg"}, {"C:\\pics\\photo.jpg", true, "photo.jpg"},
      {"/a/b/folder/", true, "folder"},     {"/a/b/folder//", true, "folder"},
      {"C:\\", true, ""},                   {"C:photo.jpg", true, "photo.jpg"},
      {"/", false, ""},                     {"", false, ""},
      {"mixed/sep\\end", true, "end"},
  };
  for (const name_case& c : cases) {
    kstring out("unchanged");
    EXPECT_EQ(document_file_name(c.path, &out), c.has) << c.path;
    EXPECT_EQ(std::string(out.GetText()), c.has ? c.name : "unchanged") << c.path;
  }
}

TEST(ShowDocument, HeadingRowsOfAFileAndAFolder) {
  view_screen v;
  const std::string dir = test_dir() + "/heading";
  (void)make_directories(dir.c_str());
  const std::string file = dir + "/notes.bin";
  write_file(file, "twelve bytes");

  // Last written long after it was made: the two times differ.
  const kfileinfo made = facts(file);
  set_mtime(file, made.created + 100000);
  a_ref doc_ref{A_REF_HERE};
  object* doc = open_document(&doc_ref, file.c_str());
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(v.view->SetDocument(doc), doc);
  kfileinfo info = facts(file);
  kstring created, changed;
  ASSERT_TRUE(calendar_text(info.created, &created));
  ASSERT_TRUE(calendar_text(info.changed, &changed));
  std::vector<std::string> want = {"filename=notes.bin", "size=Size: 12 Bytes",
                                   std::string("created=Created: ") + created.GetText()};
  if (info.changed != info.created) want.push_back(std::string("changed=Changed: ") + changed.GetText());
  want.push_back("mimetype=Mimetype: application/octet-stream");
  EXPECT_EQ(v.heading_rows(), want);
  // The calendar text is the C library's: python's ctime of the same time.
  const std::string py = python_ctime(info.created);
  if (!py.empty()) {
    EXPECT_EQ(std::string(created.GetText()), py);
  }
  // The file name row is a localfile in the larger font.
  gadget* name_row = v.view->GetHeading()->FindChild("filename");
  ASSERT_NE(name_row, nullptr);
  object* peer = name_row->GetMember("Peer");
  ASSERT_NE(peer, nullptr);
  EXPECT_TRUE(peer->IsType("localfile"));
  ASSERT_NE(name_row->GetFont(), nullptr);
  EXPECT_EQ(name_row->GetFont()->GetHeight(), 21);

  // Written before it was made: the change time is the creation time and there is no "changed" row.
  set_mtime(file, info.created - 100000);
  ASSERT_EQ(v.view->BuildView(v.s.g), K_OK);
  info = facts(file);
  for (const std::string& row : v.heading_rows()) EXPECT_NE(row.rfind("changed=", 0), 0u) << row;
  EXPECT_EQ(info.changed, info.created);

  // A folder: its mark, no size and no MIME type.
  a_ref folder_ref{A_REF_HERE};
  object* folder = open_document(&folder_ref, (dir + "/").c_str());
  ASSERT_NE(folder, nullptr);
  ASSERT_EQ(v.view->SetDocument(folder), folder);
  info = facts(dir);
  ASSERT_TRUE(calendar_text(info.created, &created));
  ASSERT_TRUE(calendar_text(info.changed, &changed));
  want = {"filename=heading", "isdir=Type: Directory", std::string("created=Created: ") + created.GetText()};
  if (info.changed != info.created) want.push_back(std::string("changed=Changed: ") + changed.GetText());
  EXPECT_EQ(v.heading_rows(), want);
}

TEST(ShowDocument, ASparseFileOfThreeGigabytesShowsItsWholeSize) {
  view_screen v;
  const std::string path = test_dir() + "/sparse3g.bin";
  const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  const bool sized = ftruncate(fd, 3LL << 30) == 0;
  close(fd);
  if (!sized) GTEST_SKIP() << "the file system refuses a sparse 3 GiB file";
  a_ref doc_ref{A_REF_HERE};
  object* doc = open_document(&doc_ref, path.c_str());
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(v.view->SetDocument(doc), doc);
  const std::vector<std::string> rows = v.heading_rows();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[1], "size=Size: 3221225472 Bytes");
  (void)remove_file(path.c_str());
}

TEST(ShowDocument, SetDocumentRefusesWhatIsNoDocument) {
  view_screen v;
  gtest_grafix::made not_doc("gadget");
  EXPECT_EQ(v.view->SetDocument(nullptr), nullptr);
  EXPECT_EQ(v.view->SetDocument(not_doc.ref.member), nullptr);
  EXPECT_EQ(v.view->GetHeading(), nullptr);
  kstring path;
  EXPECT_EQ(v.view->GetDocument(nullptr), nullptr);
  // A document of a path that names nothing: only the file name and the MIME type.
  gtest_grafix::made doc("document");
  (void)doc.ref.member->SetText("/no/such/place/file.txt");
  ASSERT_EQ(v.view->SetDocument(doc.ref.member), doc.ref.member);
  EXPECT_EQ(v.heading_rows(),
            (std::vector<std::string>{"filename=file.txt", "mimetype=Mimetype: application/octet-stream"}));
  EXPECT_EQ(v.view->GetDocument(&path), doc.ref.member);
  EXPECT_STREQ(path.GetText(), "/no/such/place/file.txt");
  // Events are not handled; input comes back untouched.
  guievent_record e(GE_MOUSE_DOWN, 5, 5, 0);
  EXPECT_EQ(v.view->OnEvent(v.s.g, &e), K_FAIL);
  EXPECT_EQ(v.view->Input(doc.ref.member), doc.ref.member);
  // Without a gui there is nothing to build on.
  gtest_grafix::made loose("showdocument");
  EXPECT_EQ(loose.as<showdocument>()->BuildView(nullptr), K_BADARG);
}

}  // namespace
