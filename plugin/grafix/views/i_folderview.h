// folderitem and folderview: a tree of folders and files rooted at the documents folder, the drives and
// the desktop. A folder item lists its folder each time it is expanded (folders always, files only when
// their name ends with one of the view's filter suffixes) and drops the children when collapsed; each
// node shows an icon by its kind from the view's eight icon bitmaps. Child paths are made only from the
// names a folder listing gives (never "." or "..", dot names left out), so a tree never leaves the
// folder it expands.
#pragma once
#include <cstdint>

#include "kernel/kfilesys.h"
#include "kernel/kobjlist.h"
#include "kernel/kstring.h"
#include "plugin/grafix/widgets/i_treeitem.h"

class folderview;

class folderitem : public treeitem {
 public:
  using base = treeitem;
  // Icon patterns pattern_folders (expanded) and pattern_folder (collapsed).
  folderitem();
  ~folderitem() override = default;

  // Once built, only folder item classes: the tree item's, else null.
  gadget* CreateChild(gui* g, const char* class_name, const char* name) override;
  // The tree item's, then SetPath(text); an item whose path cannot be set is removed again: null.
  gadget* AddTreeItem(gui* g, const char* class_name, const char* text) override;
  // Read-only, then the tree item's build.
  kresult OnAttach(gui* g) override;
  // Keys 10 to 17 are taken and do nothing; a release over the text part of an expandable item whose
  // text part and folder view have a Peer makes it current and expands it (K_OK); the rest as a tree item.
  kresult OnEvent(gui* g, guievent_record* event) override;
  // Lists the folder into child items, sorted with compare_folder_items: K_OK, K_FAIL without a folder view.
  kresult Expand(gui* g) override;

  // New slots, in order.
  // The nearest folder view above the item.
  virtual folderview* GetFolderView();
  // K_OK; K_FAIL without a folder view, a string box text part or its string; K_BADARG for a path that is
  // neither a folder nor a file.
  virtual kresult SetPath(const char* path);
  // The folder part followed by the name part: K_OK, K_FAIL without a folder view or text part.
  virtual kresult GetPath(kstring* out);

  // Not virtual. The closed and open icons of the item's kind from the view's bitmaps that have pixels.
  void UpdateIcon(gui* g, folderview* view);
  bool IsFolder() const { return is_folder; }
  bool IsHome() const { return is_home; }
  bool IsDrives() const { return is_drives; }
  void SetRootKind(bool home, bool drives) {
    is_home = home;
    is_drives = drives;
  }
  const char* GetFolderPart() const { return folder_part.GetText(); }
  const char* GetNamePart() const { return name_part.GetText(); }

 private:
  kstring folder_part;
  kstring name_part;
  bool is_folder = false;
  bool is_home = false;
  bool is_drives = false;
};

class folderview : public treeview {
 public:
  using base = treeview;
  // The tree view's, aligned left and top (align word 17).
  folderview();
  ~folderview() override = default;

  // Once built, only folder item classes: the tree view's, else null.
  gadget* CreateChild(gui* g, const char* class_name, const char* name) override;
  // The tree view's, then SetPath(text); an item whose path cannot be set is removed again: null.
  gadget* AddTreeItem(gui* g, const char* class_name, const char* text) override;
  // The tree view's build, column size flags, then the three roots (documents, drives, desktop), each
  // only when its folder exists: the build's result.
  kresult OnAttach(gui* g) override;
  // The first time an icon member exists and the view holds folder items, every item gets its icon;
  // then the pane's layout.
  kresult Layout(gui* g) override;
  // The eight icon keys with "icon.png", then the gadget's keys.
  kresult AppendStyleHelp(kstring* out) override;
  // The eight icon keys read as image files into their bitmap members, then the gadget's style.
  kresult ApplyStyle(const char* folder, knamedlist* source, knamedlist* keys) override;

  // A top-level item for the kernel information item, labelled with the text the class holds for the
  // key (else the path's last component, "Home" for the documents folder): the item, or null when the
  // information names no existing folder. The drives item without a path of its own stands for the
  // drive roots (the empty path).
  folderitem* AddRoot(gui* g, int32_t info_item, a_class* info_class, const char* key);

  // A file written while its folder is listed: every expanded item of that folder shows it at once, in
  // its sorted place (a file the filter hides, or one already shown, is left alone). K_OK when an item
  // took it, K_NOTFOUND when no listed folder holds it, K_BADARG for a path that is no file.
  kresult ShowNewFile(gui* g, const char* path);

  // Suffixes a file name must end with to be shown (letters without regard to case); none: every file.
  kobjlist& Filters() { return filters; }
  kresult AddFilter(const char* suffix);
  // True when the file name passes the filter list.
  bool PassesFilter(const char* name);
  kfilesys& Files() { return files; }
  bool IconsApplied() const { return icons_applied; }

 private:
  kfilesys files;
  kobjlist filters;
  bool icons_applied = false;
};

// The order of a folder item's children: folder items before any other child, folders before files,
// then by name part without regard to case. Arguments point to the children array's items (a_ref*).
int compare_folder_items(const void* a, const void* b);

// The eight icon members of a folder view, in closed/open pairs: home, folder, document, disk.
extern const char* const folderview_icon_keys[8];

object* folderitem_factory();
object* folderview_factory();
// "folderitem" from "treeitem": K_OK, or K_FAIL when the class cannot be registered.
kresult register_folderitem_class();
// "folderview" from "treeview", its description, its eight volatile bitmap members and its side-bar
// entry: K_OK, or K_FAIL when the class cannot be registered.
kresult register_folderview_class();
