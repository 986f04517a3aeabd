// Folder tree through the test back-end: the three roots with their labels, expanding a fixture folder
// with and without a filter (folders first, then by name without case, dot names hidden), items whose
// path is no file, the keys an item swallows, a release on a folder's text, and the icon style keys.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/kobjlist.h"
#include "kernel/kresult.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/grafix/views/i_folderview.h"
#include "plugin/grafix/views/i_guiapp.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_stringbox.h"

namespace {

using gtest_testgui::ev;
using gtest_testgui::tscreen;

std::string fixture_root() { return qx7test::output_dir("folderview"); }

void write_file(const std::string& path, const std::string& text = "x") { std::ofstream(path) << text; }

// <root>/<name> with a subfolder a, the files B.jpg and c.txt and a hidden .d.jpg.
std::string make_fixture(const std::string& name) {
  const std::string dir = fixture_root() + "/" + name;
  (void)std::system(("rm -rf '" + dir + "'").c_str());
  (void)mkdir(dir.c_str(), 0755);
  (void)mkdir((dir + "/a").c_str(), 0755);
  write_file(dir + "/B.jpg");
  write_file(dir + "/c.txt");
  write_file(dir + "/.d.jpg");
  return dir;
}

// The documents and desktop folders of the kernel information, through the XDG settings file.
void set_user_folders(const std::string& documents, const std::string& desktop) {
  gtest_testgui::register_classes();  // the test kernel starts first: it sets its own home folder
  // One settings folder per test: the tests run side by side.
  const std::string config =
      fixture_root() + "/config-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  (void)mkdir(config.c_str(), 0755);
  write_file(config + "/user-dirs.dirs",
             "XDG_DOCUMENTS_DIR=\"" + documents + "\"\nXDG_DESKTOP_DIR=\"" + desktop + "\"\n");
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
}

std::string info_text(treeitem* item) {
  kstring t;
  auto* box = dynamic_cast<stringbox*>(item->GetInfo());
  if (!box || box->GetText(&t) != K_OK) return "(none)";
  return t.GetText();
}

template <class T>
std::vector<T*> children_of(gadget* container) {
  std::vector<T*> out;
  klist list;
  (void)container->ListChildGadgets(&list);
  for (gadget* c : kitems<gadget>(list))
    if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
  return out;
}

std::vector<std::string> texts_of(treeitem* item) {
  std::vector<std::string> out;
  if (!item->GetMore()) return out;
  for (treeitem* c : children_of<treeitem>(item->GetMore())) out.push_back(info_text(c));
  return out;
}

// A screen with a folder view filling it; the view's roots come from the user folders set before.
struct folder_screen : tscreen {
  folderview* view = nullptr;
  explicit folder_screen(const char* name = "fv") : tscreen(300, 300) {
    view = dynamic_cast<folderview*>(root->CreateChild(g, "folderview", name));
    EXPECT_NE(view, nullptr);
    if (!view) return;
    (void)view->SetSize(300, 300);
    (void)view->Layout(g);
  }
  std::vector<folderitem*> roots() { return children_of<folderitem>(view->GetContent()); }
  folderitem* add(const std::string& path) {
    return dynamic_cast<folderitem*>(view->AddTreeItem(g, "folderitem", path.c_str()));
  }
  void click(gadget* at) {
    gfxrect r;
    (void)at->GetRect(&r);
    const gfxpoint p = get_gui_position(at);
    const int32_t x = p.x + r.Width() / 2, y = p.y + r.Height() / 2;
    g->Play({ev(GE_MOUSE_DOWN, x, y), ev(GE_MOUSE_UP, x, y)});
  }
};

TEST(FolderView, ThreeRootsWithTheirLabels) {
  const std::string docs = make_fixture("docs"), desk = make_fixture("desk");
  set_user_folders(docs, desk);
  folder_screen s;
  ASSERT_NE(s.view, nullptr);
  std::vector<folderitem*> roots = s.roots();
  ASSERT_EQ(roots.size(), 3u);
  EXPECT_EQ(info_text(roots[0]), "My Documents");
  EXPECT_EQ(info_text(roots[1]), "Filing System");
  EXPECT_EQ(info_text(roots[2]), "Desktop Directory");
  EXPECT_TRUE(roots[0]->IsHome() && !roots[0]->IsDrives());
  EXPECT_TRUE(roots[1]->IsDrives() && !roots[1]->IsHome());
  EXPECT_FALSE(roots[2]->IsHome() || roots[2]->IsDrives());
  for (folderitem* r : roots) {
    EXPECT_TRUE(r->IsFolder() && r->IsExpandable());
    EXPECT_TRUE(r->GetInfo()->IsReadOnly());
  }
  kstring path;
  ASSERT_EQ(roots[0]->GetPath(&path), K_OK);
  EXPECT_EQ(std::string(path.GetText()), docs);
  // The drives root lists the drive roots, "/" first.
  ASSERT_EQ(roots[1]->Expand(s.g), K_OK);
  std::vector<std::string> drives = texts_of(roots[1]);
  ASSERT_FALSE(drives.empty());
  EXPECT_EQ(drives[0], "/");
  // Attached again, the view adds no second set of roots.
  ASSERT_EQ(s.view->OnAttach(s.g), K_OK);
  EXPECT_EQ(s.roots().size(), 3u);
  // The view is offered to the side bar.
  kobjlist sidebar;
  ASSERT_GT(list_sidebar_views(&sidebar), 0);
  bool listed = false;
  for (kstring* n : kitems<kstring>(sidebar)) listed = listed || std::string(n->GetText()) == "folderview";
  EXPECT_TRUE(listed);
}

TEST(FolderView, ARootWhoseFolderIsMissingIsLeftOut) {
  const std::string docs = make_fixture("docs2");
  set_user_folders(docs, fixture_root() + "/no-such-desktop");
  folder_screen s;
  std::vector<folderitem*> roots = s.roots();
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(info_text(roots[0]), "My Documents");
  EXPECT_EQ(info_text(roots[1]), "Filing System");
}

TEST(FolderView, ExpandingFiltersAndSorts) {
  const std::string dir = make_fixture("tree");
  set_user_folders(dir, dir);
  struct row {
    std::vector<const char*> filters;
    std::vector<std::string> shown;
  } rows[] = {
      {{".jpg"}, {"a", "B.jpg"}},
      {{}, {"a", "B.jpg", "c.txt"}},
      {{".JPG", ".txt"}, {"a", "B.jpg", "c.txt"}},  // suffixes compared without case
      {{".png"}, {"a"}},                            // a folder always shows
  };
  for (const row& r : rows) {
    folder_screen s;
    for (const char* f : r.filters) ASSERT_EQ(s.view->AddFilter(f), K_OK);
    folderitem* item = s.add(dir);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->Expand(s.g), K_OK);
    EXPECT_EQ(texts_of(item), r.shown) << (r.filters.empty() ? "no filter" : r.filters[0]);
    std::vector<folderitem*> kids = children_of<folderitem>(item->GetMore());
    ASSERT_FALSE(kids.empty());
    EXPECT_TRUE(kids[0]->IsFolder());
    EXPECT_EQ(kids[0]->GetIcon()->GetPattern(), 16);  // closed folder
    kstring path;
    ASSERT_EQ(kids[0]->GetPath(&path), K_OK);
    EXPECT_EQ(std::string(path.GetText()), dir + "/a");
    if (kids.size() > 1) {
      EXPECT_FALSE(kids[1]->IsFolder() || kids[1]->IsExpandable());
      EXPECT_TRUE(kids[1]->IsDraggable());
    }
    // Expanding again lists the folder again instead of adding to the children.
    ASSERT_EQ(item->Expand(s.g), K_OK);
    EXPECT_EQ(texts_of(item), r.shown);
  }
}

TEST(FolderView, PathsThatAreNoFileAndRoots) {
  const std::string dir = make_fixture("paths");
  set_user_folders(dir, dir);
  folder_screen s;
  const size_t before = s.roots().size();
  EXPECT_EQ(s.add(dir + "/no-such-file"), nullptr);
  EXPECT_EQ(s.roots().size(), before);  // removed again
  // The root of the file system shows itself: folder part "/", no name.
  folderitem* slash = s.add("/");
  ASSERT_NE(slash, nullptr);
  EXPECT_EQ(info_text(slash), "/");
  EXPECT_STREQ(slash->GetFolderPart(), "/");
  EXPECT_STREQ(slash->GetNamePart(), "");
  // A file item: the file's name, the file icon, no plus box.
  folderitem* file = s.add(dir + "/c.txt");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(info_text(file), "c.txt");
  EXPECT_FALSE(file->IsExpandable());
  (void)s.view->Layout(s.g);
  EXPECT_EQ(file->GetIcon()->GetPattern(), 15);
  // Once built, the view and its items make folder items only.
  EXPECT_EQ(s.view->CreateChild(s.g, "treeitem", "plain"), nullptr);
  EXPECT_EQ(slash->CreateChild(s.g, "treeitem", "plain"), nullptr);
  // The path of an item outside a folder view cannot be set.
  gtest_grafix::made loose("folderitem");
  EXPECT_EQ(loose.as<folderitem>()->SetPath(dir.c_str()), K_FAIL);
}

TEST(FolderView, NavigationKeysDoNothing) {
  const std::string dir = make_fixture("keys");
  set_user_folders(dir, dir);
  folder_screen s;
  folderitem* item = s.add(dir);
  ASSERT_NE(item, nullptr);
  for (int32_t key = GE_KB_UP; key <= GE_KB_PAGEDOWN; key++) {
    guievent_record e(GE_KEYBOARD, 0, 0, key);
    EXPECT_EQ(item->OnEvent(s.g, &e), K_OK) << key;
  }
  EXPECT_FALSE(item->IsExpanded());
  EXPECT_TRUE(texts_of(item).empty());
  EXPECT_EQ(s.view->GetCurrentItem(), nullptr);
}

TEST(FolderView, ReleaseOnAFolderTextExpandsItAndAFileGoesToThePeer) {
  const std::string dir = make_fixture("click");
  set_user_folders(fixture_root() + "/none", fixture_root() + "/none");
  folder_screen s;
  auto* inbox = dynamic_cast<gtest_testgui::t_inbox*>(s.root->CreateChild(s.g, "t_inbox", "inbox"));
  ASSERT_NE(inbox, nullptr);
  ASSERT_EQ(s.view->SetPeer(inbox), K_OK);
  folderitem* item = s.add(dir);
  ASSERT_NE(item, nullptr);
  (void)s.view->Layout(s.g);
  s.click(item->GetInfo());
  EXPECT_TRUE(item->IsExpanded());
  EXPECT_EQ(s.view->GetCurrentItem(), item);
  EXPECT_EQ(texts_of(item), (std::vector<std::string>{"a", "B.jpg", "c.txt"}));
  EXPECT_TRUE(inbox->got.empty());  // a folder is only expanded
  std::vector<folderitem*> kids = children_of<folderitem>(item->GetMore());
  ASSERT_EQ(kids.size(), 3u);
  (void)s.view->Layout(s.g);
  s.click(kids[1]->GetInfo());
  ASSERT_EQ(inbox->got.size(), 1u);
  EXPECT_EQ(inbox->got[0], kids[1]);
  EXPECT_EQ(s.view->GetCurrentItem(), kids[1]);
}

TEST(FolderView, IconKeysFromTheStyle) {
  const std::string dir = make_fixture("icons");
  set_user_folders(dir, fixture_root() + "/none");
  folder_screen s;
  kstring help;
  ASSERT_EQ(s.view->AppendStyleHelp(&help), K_OK);
  const std::string h = help.GetText();
  for (const char* key : folderview_icon_keys)
    EXPECT_NE(h.find(std::string(key) + "<i>=icon.png</i> "), std::string::npos) << key;
  EXPECT_NE(h.find("color<i>="), std::string::npos);  // the gadget's keys follow
  // Two small pictures in the style's folder: the folder pair and the home icon (no open variant).
  gtest_grafix::made_bitmap closed(4, 4), open(5, 5), home(6, 6);
  const std::string closed_path = gtest_grafix::write_png(closed.get()->GetImage(), "fv_closed.png");
  const std::string open_path = gtest_grafix::write_png(open.get()->GetImage(), "fv_open.png");
  const std::string home_path = gtest_grafix::write_png(home.get()->GetImage(), "fv_home.png");
  ASSERT_FALSE(closed_path.empty() || open_path.empty() || home_path.empty());
  const std::string style_folder = qx7test::output_dir("grafix");
  knamedlist style, keys;
  (void)style.Set("imagefolder", "fv_closed.png");
  (void)style.Set("imagefolderopen", "fv_open.png");
  (void)style.Set("imagehome", "fv_home.png");
  (void)style.Set("imagedisk", "../../etc/passwd");  // outside the style's folder: not read
  ASSERT_EQ(s.view->ApplyStyle(style_folder.c_str(), &style, &keys), K_OK);
  auto* folder_icon = dynamic_cast<bitmap*>(s.view->GetMember("imagefolder"));
  ASSERT_NE(folder_icon, nullptr);
  EXPECT_EQ(folder_icon->Width(), 4);
  auto* disk_icon = dynamic_cast<bitmap*>(s.view->GetMember("imagedisk"));
  EXPECT_TRUE(!disk_icon || !disk_icon->HasPixels());

  std::vector<folderitem*> roots = s.roots();
  ASSERT_EQ(roots.size(), 2u);  // home and drives
  (void)s.view->Layout(s.g);
  EXPECT_TRUE(s.view->IconsApplied());
  auto fg = [](folderitem* item, const char* member) {
    auto* b = dynamic_cast<bitmap*>(item->GetIcon()->GetMember(member));
    return b ? b->Width() : -1;
  };
  EXPECT_EQ(fg(roots[0], "BMForground"), 6);   // home
  EXPECT_EQ(fg(roots[0], "BMForground1"), 6);  // no open home icon: the closed one again
  EXPECT_LE(fg(roots[1], "BMForground"), 0);  // the disk icon did not load: none
  ASSERT_EQ(roots[0]->Expand(s.g), K_OK);
  std::vector<folderitem*> kids = children_of<folderitem>(roots[0]->GetMore());
  ASSERT_FALSE(kids.empty());
  ASSERT_TRUE(kids[0]->IsFolder());
  EXPECT_EQ(fg(kids[0], "BMForground"), 4);
  EXPECT_EQ(fg(kids[0], "BMForground1"), 5);
}

TEST(FolderView, CompareFolderItemsOrder) {
  const std::string dir = make_fixture("order");
  write_file(dir + "/A.txt");
  (void)mkdir((dir + "/Z").c_str(), 0755);
  set_user_folders(fixture_root() + "/none", fixture_root() + "/none");
  folder_screen s;
  folderitem* item = s.add(dir);
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(item->Expand(s.g), K_OK);
  EXPECT_EQ(texts_of(item), (std::vector<std::string>{"a", "Z", "A.txt", "B.jpg", "c.txt"}));
}

}  // namespace
