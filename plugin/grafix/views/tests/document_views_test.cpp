// Document views: the picture documents, the map from document classes to their views with its
// visiting order, and the file heading of showdocument.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/i_array.h"
#include "kernel/i_document.h"
#include "kernel/kclassmap.h"
#include "kernel/kfilesys.h"
#include "kernel/kitem.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/grafix/views/i_document_image.h"
#include "plugin/grafix/views/i_showdocument.h"
#include "plugin/grafix/views/i_showimage.h"
#include "plugin/grafix/views/i_showtext.h"
#include "plugin/grafix/widgets/i_canvas.h"
#include "plugin/grafix/widgets/i_stringbox.h"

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

// The views a class gets, as the registered classes give them: views not built yet are left out.
std::vector<std::string> registered(std::vector<std::string> names) {
  std::vector<std::string> out;
  for (const std::string& n : names)
    if (find_class(n.c_str())) out.push_back(n);
  return out;
}

TEST(DocumentViewMap, TheViewsOfTheDocumentClassesInOrder) {
  gtest_testgui::register_classes();
  EXPECT_EQ(views_of("document"), std::vector<std::string>{"showdocument"});
  EXPECT_EQ(views_of("document_text"), (std::vector<std::string>{"showdocument", "showtext"}));
  EXPECT_EQ(views_of("document_image"), registered({"showdocument", "showimage", "showimages"}));
  EXPECT_EQ(views_of("document_folder"), registered({"showdocument", "showfolder", "showimages"}));
  EXPECT_EQ(views_of("document_font"), registered({"showdocument", "showfont"}));
}

// The boxes of a text view, row by row: "l_0[t_0=text,...] l_1[...]".
std::string text_rows(showdocument* view) {
  std::string out;
  klist rows;
  (void)view->ListChildGadgets(&rows);
  for (gadget* row : kitems<gadget>(rows)) {
    if (std::string(row->GetText()) == "Heading") continue;
    out += (out.empty() ? "" : " ") + std::string(row->GetText()) + "[";
    klist boxes;
    (void)row->ListChildGadgets(&boxes);
    bool first = true;
    for (gadget* b : kitems<gadget>(boxes)) {
      kstring t;
      if (auto* sb = dynamic_cast<stringbox*>(b)) (void)sb->GetText(&t);
      out += (first ? "" : ",") + std::string(b->GetText()) + "=" + t.GetText();
      first = false;
    }
    out += "]";
  }
  return out;
}

TEST(ShowText, OneRowPerLineHoldingTheDocumentsOwnStrings) {
  view_screen v("showtext");
  const std::string path = test_dir() + "/three.txt";
  write_file(path, "first line\n\nthird\n");
  a_ref doc_ref{A_REF_HERE};
  object* doc = open_document(&doc_ref, path.c_str());
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(doc->IsType("document_text"));
  ASSERT_EQ(v.view->SetDocument(doc), doc);
  EXPECT_EQ(text_rows(v.view), "l_0[t_0=first line] l_1[t_0=] l_2[t_0=third]");
  // The boxes show the document's strings themselves, and the rows are read-only rows.
  auto* lines = dynamic_cast<array*>(doc->GetMember("Lines"));
  ASSERT_NE(lines, nullptr);
  auto* first_line = dynamic_cast<array*>(lines->GetElement(0)->member);
  ASSERT_NE(first_line, nullptr);
  gadget* row = v.view->FindChild("l_0");
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->TestFlags(FBIT_ROW));
  gadget* box = row->FindChild("t_0");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetMember("Peer"), first_line->GetElement(0)->member);
  EXPECT_TRUE(box->TestFlags(FBIT_READONLY));
  // Built again (the file is read again): the same rows, not twice as many.
  write_file(path, "changed\n");
  ASSERT_EQ(v.view->BuildView(v.s.g), K_OK);
  EXPECT_EQ(text_rows(v.view), "l_0[t_0=changed]");
  // A document that is no text shows only the heading.
  gtest_grafix::made plain("document");
  (void)plain.ref.member->SetText(path.c_str());
  ASSERT_EQ(v.view->SetDocument(plain.ref.member), plain.ref.member);
  EXPECT_EQ(text_rows(v.view), "");
  EXPECT_NE(v.view->GetHeading(), nullptr);
}

// A picture view filling a 200 × 100 screen.
struct image_screen : view_screen {
  showimage* img = nullptr;
  a_ref doc{A_REF_HERE};
  image_screen() : view_screen("showimage") {
    img = dynamic_cast<showimage*>(view);
    if (img) (void)img->SetSize(200, 100);
    (void)img->SetBackgroundColor(0xFF102030u);
  }
  // Shows the file as a document_image, laid out, painted and presented.
  void show(const std::string& path) {
    ASSERT_EQ(doc.Construct("document_image", "doc", 0, A_REF_HERE), K_OK);
    (void)doc.member->SetText(path.c_str());
    ASSERT_EQ(img->SetDocument(doc.member), doc.member);
    redraw();
  }
  // As the screen's pass paints a view that asked to be redrawn.
  void redraw() {
    ASSERT_EQ(img->Invalidate(s.g), K_OK);
    (void)s.g->PaintPass();
  }
  // The bounding box (l,t,r,b) of the shown pixels that are not the background.
  std::string shown_box() {
    pixelimage& shown = s.g->Shown();
    int32_t l = 1 << 30, t = 1 << 30, r = -1, b = -1;
    for (int32_t y = 0; y < 100; y++)
      for (int32_t x = 0; x < 200; x++)
        if (shown.Row(y)[x] != 0xFF102030u) {
          l = std::min(l, x), t = std::min(t, y), r = std::max(r, x + 1), b = std::max(b, y + 1);
        }
    return std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," + std::to_string(b);
  }
};

// Colours equal to within one step per channel (blending an opaque pixel may round down by one).
bool near_colour(argb a, argb b) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 1) return false;
  return true;
}

std::string png_of(const std::string& name, int32_t w, int32_t h, bool pattern, argb colour) {
  pixelimage img;
  EXPECT_EQ(img.Allocate(w, h), 0);
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++)
      img.Row(y)[x] = pattern ? 0xFF000000u | static_cast<argb>(x * 11) << 16 | static_cast<argb>(y * 23) << 8 | 0x40u
                              : colour;
  return gtest_grafix::write_png(&img, name);
}

TEST(ShowImage, ASmallPictureAtOneToOneCentredAndALargeOneShrunk) {
  image_screen v;
  ASSERT_NE(v.img, nullptr);
  const std::string small = png_of("showimage_small.png", 20, 10, true, 0);
  v.show(small);
  ASSERT_NE(v.img->GetCanvas(), nullptr);
  EXPECT_EQ(v.img->GetCanvas()->GetParent(), v.img);
  EXPECT_EQ(v.shown_box(), "90,45,110,55");
  // Pixel for pixel the file's picture, at (90, 45) of what the window shows (the blend over the
  // background may round a channel by one).
  for (int32_t y = 0; y < 10; y++)
    for (int32_t x = 0; x < 20; x++)
      ASSERT_TRUE(near_colour(v.s.g->Shown().Row(45 + y)[90 + x], v.img->Picture().GetImage()->Row(y)[x]))
          << x << "," << y;

  const std::string large = png_of("showimage_large.png", 400, 300, false, 0xFF3366CCu);
  v.show(large);
  EXPECT_EQ(v.img->Picture().Width(), 400);
  // 400 × 300 into 200 × 100: 133 × 100, centred.
  EXPECT_EQ(v.shown_box(), "34,0,167,100");
  EXPECT_TRUE(near_colour(v.s.g->Shown().Row(50)[100], 0xFF3366CCu));
}

TEST(ShowImage, AnUnloadablePictureShowsThePlaceholder) {
  image_screen v;
  const std::string broken = test_dir() + "/broken.png";
  write_file(broken, "not a picture at all");
  for (const std::string& path : {broken, test_dir() + "/missing.png"}) {
    v.show(path);
    EXPECT_EQ(v.img->Picture().Width(), 64) << path;
    EXPECT_EQ(v.img->Picture().Height(), 64) << path;
    const intrect d = v.img->Viewport().dstrect;
    EXPECT_EQ(d.x1, 68) << path;
    EXPECT_EQ(d.y1, 18) << path;
    EXPECT_EQ(d.x2 - d.x1, 64) << path;
    EXPECT_EQ(d.y2 - d.y1, 64) << path;
  }
  // A plain document (not a picture document) gets the placeholder too.
  gtest_grafix::made plain("document");
  (void)plain.ref.member->SetText(png_of("showimage_plain.png", 8, 8, false, 0xFFFF0000u).c_str());
  ASSERT_EQ(v.img->SetDocument(plain.ref.member), plain.ref.member);
  EXPECT_EQ(v.img->Picture().Width(), 64);
}

TEST(ShowImage, TheWheelZoomsAboutThePointerAndTheKeysPanAndFit) {
  image_screen v;
  v.show(png_of("showimage_zoom.png", 40, 20, true, 0));
  imageviewport& vp = v.img->Viewport();
  const double zoom = vp.GetZoom();
  const intrect before = vp.dstrect;
  const gfxpoint pointer(97, 52);
  intpoint at_before;
  vp.ViewToImage(pointer.x, pointer.y, &at_before);

  // Under one notch either way: nothing.
  for (int32_t d : {119, -119, 0}) {
    v.s.g->Play(gtest_testgui::ev(GE_MOUSEWHEEL, pointer.x, pointer.y, d));
    EXPECT_EQ(vp.GetZoom(), zoom) << d;
    EXPECT_EQ(vp.dstrect.x1, before.x1) << d;
  }
  // Two notches: 1.03 squared, and the picture point under the pointer stays there.
  v.s.g->Play(gtest_testgui::ev(GE_MOUSEWHEEL, pointer.x, pointer.y, 240));
  EXPECT_NEAR(vp.GetZoom(), zoom * 1.03 * 1.03, 1e-9);
  intpoint at_after;
  vp.ViewToImage(pointer.x, pointer.y, &at_after);
  EXPECT_NEAR(at_after.x, at_before.x, 1);
  EXPECT_NEAR(at_after.y, at_before.y, 1);
  EXPECT_TRUE(v.s.g->ShownEqualsScreen());
  // Back down by the same two notches.
  v.s.g->Play(gtest_testgui::ev(GE_MOUSEWHEEL, pointer.x, pointer.y, -240));
  EXPECT_NEAR(vp.GetZoom(), zoom, 1e-9);

  // Zoomed in far enough to pan: Left moves the picture right by an eighth of the view.
  guievent_record wheel(GE_MOUSEWHEEL, 100, 50, 120 * 100);
  ASSERT_EQ(v.img->OnEvent(v.s.g, &wheel), K_OK);
  const intrect wide = vp.dstrect;
  ASSERT_GT(wide.x2 - wide.x1, 400);
  guievent_record left(GE_KEYBOARD, 100, 50, GE_KB_LEFT);
  ASSERT_EQ(v.img->OnEvent(v.s.g, &left), K_OK);
  EXPECT_EQ(vp.dstrect.x1, wide.x1 + 25);
  guievent_record right(GE_KEYBOARD, 100, 50, GE_KB_RIGHT);
  ASSERT_EQ(v.img->OnEvent(v.s.g, &right), K_OK);
  EXPECT_EQ(vp.dstrect.x1, wide.x1);
  // F5 fits the picture again; other events are not taken.
  guievent_record f5(GE_KEYBOARD, 100, 50, GE_KB_F5);
  ASSERT_EQ(v.img->OnEvent(v.s.g, &f5), K_OK);
  EXPECT_EQ(vp.dstrect.x1, before.x1);
  EXPECT_EQ(vp.GetZoom(), zoom);
  guievent_record other(GE_ASCII_CHAR, 100, 50, 'x');
  EXPECT_EQ(v.img->OnEvent(v.s.g, &other), K_FAIL);
}

}  // namespace
