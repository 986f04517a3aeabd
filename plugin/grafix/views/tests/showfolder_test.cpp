// The folder list view: its rows under the heading (a folder's name followed by " (folder)", dot names
// left out), the entries that open in the browser when a row is released or handed in, and a folder
// that was removed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/i_document.h"
#include "kernel/kresult.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/views/i_showfolder.h"
#include "plugin/grafix/widgets/i_pane.h"
#include "plugin/grafix/widgets/i_stringbox.h"

namespace {

using gtest_testgui::ev;
using gtest_testgui::tscreen;

// <output>/<name> with a subfolder a, the files B.jpg and c.txt and a hidden .d.jpg.
std::string make_fixture(const std::string& name) {
  const std::string dir = qx7test::output_dir("showfolder") + "/" + name;
  (void)std::system(("rm -rf '" + dir + "'").c_str());
  (void)mkdir(dir.c_str(), 0755);
  (void)mkdir((dir + "/a").c_str(), 0755);
  for (const char* f : {"B.jpg", "c.txt", ".d.jpg"}) std::ofstream(dir + "/" + f) << "x";
  return dir;
}

// The rows of the view's pane: "text" each, and the rows themselves.
std::vector<gadget*> rows_of(showfolder* view) {
  std::vector<gadget*> out;
  auto* p = dynamic_cast<pane*>(view->GetListPane());
  if (!p || !p->GetContent()) return out;
  klist list;
  (void)p->GetContent()->ListChildGadgets(&list);
  for (gadget* c : kitems<gadget>(list)) out.push_back(c);
  return out;
}

std::string row_text(gadget* row) {
  kstring t;
  auto* box = dynamic_cast<stringbox*>(row);
  if (!box || box->GetText(&t) != K_OK) return "(none)";
  return t.GetText();
}

struct browser_screen {
  tscreen s{600, 400};
  objectview* b = nullptr;
  browser_screen() {
    b = dynamic_cast<objectview*>(s.root->CreateChild(s.g, "objectview", "Browser"));
    EXPECT_NE(b, nullptr);
    if (b) (void)b->SetSize(600, 400);
  }
  viewselect* vs() { return b ? dynamic_cast<viewselect*>(b->FindChild("viewselect")) : nullptr; }
  showfolder* folder_view() {
    viewselect* v = vs();
    return v && v->GetViews() ? dynamic_cast<showfolder*>(v->GetViews()->FindChild("showfolder")) : nullptr;
  }
};

TEST(ShowFolder, ListsTheEntriesAndOpensThemInTheBrowser) {
  gtest_testgui::register_classes();
  const std::string dir = make_fixture("list");
  browser_screen t;
  ASSERT_NE(t.b, nullptr);
  ASSERT_NE(t.b->ShowDocument(dir.c_str()), nullptr);
  showfolder* view = t.folder_view();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->GetHeading(), nullptr);
  std::vector<std::string> texts;
  for (gadget* row : rows_of(view)) {
    texts.push_back(row_text(row));
    EXPECT_TRUE(row->IsReadOnly());
    object* file = row->GetUserDataObject();
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->IsType("localfile"));
    EXPECT_EQ(std::string(file->GetText()), dir + "/" + row->GetText());
  }
  std::sort(texts.begin(), texts.end());  // the file system's order is its own
  EXPECT_EQ(texts, (std::vector<std::string>{"B.jpg", "a (folder)", "c.txt"}));
  EXPECT_EQ(view->Entries().GetCount(), 3);

  // A row handed in opens its entry: the browser shows the file's document.
  gadget* c_row = nullptr;
  for (gadget* row : rows_of(view))
    if (row_text(row) == "c.txt") c_row = row;
  ASSERT_NE(c_row, nullptr);
  ASSERT_EQ(view->Input(c_row), c_row);
  ASSERT_NE(t.b->GetShownObject(), nullptr);
  EXPECT_EQ(std::string(t.b->GetShownObject()->GetText()), dir + "/c.txt");
  EXPECT_EQ(t.folder_view(), nullptr);  // a file has no folder view

  // Released over a row on the screen: the subfolder opens.
  ASSERT_NE(t.b->ShowDocument(dir.c_str()), nullptr);
  ASSERT_NE(t.vs()->SelectViewByName(t.s.g, "showfolder"), nullptr);
  view = t.folder_view();
  ASSERT_NE(view, nullptr);
  (void)t.b->Layout(t.s.g);
  gadget* a_row = nullptr;
  for (gadget* row : rows_of(view))
    if (row_text(row) == "a (folder)") a_row = row;
  ASSERT_NE(a_row, nullptr);
  gfxrect r;
  ASSERT_EQ(a_row->GetScreenRect(&r), K_OK);
  ASSERT_GT(r.Width(), 0);
  const int32_t x = r.left + 2, y = (r.top + r.bottom) / 2;
  t.s.g->Play({ev(GE_MOUSE_DOWN, x, y), ev(GE_MOUSE_UP, x, y)});
  ASSERT_NE(t.b->GetShownObject(), nullptr);
  EXPECT_EQ(std::string(t.b->GetShownObject()->GetText()), dir + "/a");
  EXPECT_TRUE(t.b->GetShownObject()->IsType("document_folder"));
}

TEST(ShowFolder, ARemovedFolderListsNothing) {
  gtest_testgui::register_classes();
  const std::string dir = make_fixture("gone");
  tscreen s(300, 200);
  auto* view = dynamic_cast<showfolder*>(s.root->CreateChild(s.g, "showfolder", "view"));
  ASSERT_NE(view, nullptr);
  a_ref doc_ref(A_REF_HERE);
  object* doc = open_document(&doc_ref, dir.c_str());
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(doc->IsType("document_folder"));
  (void)std::system(("rm -rf '" + dir + "'").c_str());
  ASSERT_EQ(view->SetDocument(doc), doc);
  EXPECT_TRUE(rows_of(view).empty());
  EXPECT_EQ(view->ListFolder(s.g), K_FAIL);
  EXPECT_EQ(view->Entries().GetCount(), 0);
  // Anything that is no localfile goes to the plain input, and no event but a release is taken.
  gtest_grafix::made plain("string");
  EXPECT_EQ(view->Input(plain.ref.member), plain.ref.member);
  guievent_record key(GE_KEYBOARD, 0, 0, GE_KB_UP);
  EXPECT_EQ(view->OnEvent(s.g, &key), K_FAIL);
}

}  // namespace
