// folderitem and folderview: paths, expanding a folder with the filter list and the sort, icons by kind,
// the three roots and the icon style keys.
#include "plugin/grafix/views/i_folderview.h"

#include <sys/stat.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/i_array.h"
#include "kernel/i_kernel_info.h"
#include "kernel/i_stringtext.h"
#include "kernel/k_options.h"
#include "kernel/kitem.h"
#include "kernel/knamedvalue.h"
#include "kernel/ktextutil.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/gadget/styleimage.h"
#include "plugin/grafix/views/i_guiapp.h"
#include "plugin/grafix/views/i_showdocument.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"
#include "sos/vekpix/platform/specialfolders.h"

// Shows the home directory, the drives and the desktop as trees of folders and files. OnAttach
// puts up the roots through AddRoot; new items pass settle_item, which sets their path or removes
// them. A release on a folder's label leads to Expand, which lists the folder, drops files the
// view's filters refuse, sets the icons and sorts. ShowNewFile inserts one file into listings
// already open. Items work only below a folderview, where they find filters and icon bitmaps; the
// order of this list, closed then open for each kind, is what UpdateIcon counts on.
const char* const folderview_icon_keys[8] = {"imagehome",     "imagehomeopen", "imagefolder", "imagefolderopen",
                                             "imagedocument", "imagedocumentopen", "imagedisk", "imagediskopen"};

namespace {

bool has_text(const char* s) { return s && *s; }

// Kernel information items of the roots.
constexpr int32_t kInfoHome = 13;
constexpr int32_t kInfoDesktop = 14;
constexpr int32_t kInfoDrives = 18;

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Whether two paths name the same folder, however each is written.
bool same_folder(const char* a, const char* b) {
  // Compares device and inode, so /a/b and /a/b/ match, and so does a link leading to the folder.
  // Checking one side for being a directory is enough, since equal device and inode mean the same
  // file.
  struct stat x {}, y {};
  return has_text(a) && has_text(b) && ::stat(a, &x) == 0 && ::stat(b, &y) == 0 && S_ISDIR(x.st_mode) &&
         x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

bool is_folder_item_class(const char* class_name) {
  a_class* c = has_text(class_name) ? find_class(class_name) : nullptr;
  return c && c->DerivesFrom("folderitem");
}

// The bitmap member of the view when it exists and has pixels.
bitmap* icon_bitmap(folderview* view, const char* key) {
  auto* b = dynamic_cast<bitmap*>(view->GetMember(key));
  return b && b->HasPixels() ? b : nullptr;
}

// A folder item added by its parent's tree-item operation keeps its place only when its path can be
// set; otherwise it is removed again.
folderitem* settle_item(gadget* made, const char* path) {
  auto* item = dynamic_cast<folderitem*>(made);
  if (!made) return nullptr;
  if (!item || item->SetPath(path) != K_OK) {
    if (gadget* owner = made->GetParentGadget()) owner->RemoveChild(made);
    return nullptr;
  }
  return item;
}

// The name part of a child of the children array, and whether it is a folder item and a folder.
struct sort_key {
  folderitem* item = nullptr;
  const char* name = "";
};

// The sort hands over pointers to slots, each slot pointing to an a_ref; an unattached reference
// yields no item and an empty name. The name is borrowed from the gadget and is meant only for the
// comparison.
sort_key key_of(const void* slot) {
  sort_key k;
  auto* r = kitem<a_ref>(*static_cast<void* const*>(slot));
  gadget* g = r && r->IsAttached() ? dynamic_cast<gadget*>(r->member) : nullptr;
  k.item = dynamic_cast<folderitem*>(g);
  if (k.item) k.name = k.item->GetNamePart();
  else if (g) k.name = g->GetText();
  return k;
}

}  // namespace

// Folder items come before other gadgets, folders before files, then names without regard to case.
// A folder zoo thus stands before A.png, and A.png before a.png by the final exact comparison.
int compare_folder_items(const void* a, const void* b) {
  const sort_key x = key_of(a), y = key_of(b);
  if ((x.item != nullptr) != (y.item != nullptr)) return x.item ? -1 : 1;
  if (x.item && y.item && x.item->IsFolder() != y.item->IsFolder()) return x.item->IsFolder() ? -1 : 1;
  const int32_t c = compare_text_nocase(x.name, y.name);
  if (c != 0) return c;
  return std::strcmp(x.name, y.name);  // names differing only in case keep one order
}

// ---- folderitem ---------------------------------------------------------------------------------------

folderitem::folderitem() { SetIconPatterns(pattern_folders, pattern_folder); }

folderview* folderitem::GetFolderView() {
  return dynamic_cast<folderview*>(FindAncestorOfClass("folderview", false));
}

kresult folderitem::OnAttach(gui* g) {
  flag_word |= FBIT_READONLY;
  return base::OnAttach(g);
}

gadget* folderitem::CreateChild(gui* g, const char* class_name, const char* name) {
  // Only once More exists are classes limited to folder items; before that the item's own parts,
  // of other classes, must be able to pass.
  if (more && !is_folder_item_class(class_name)) return nullptr;
  return base::CreateChild(g, class_name, name);
}

gadget* folderitem::AddTreeItem(gui* g, const char* class_name, const char* text) {
  return settle_item(base::AddTreeItem(g, class_name, text), text);
}

// Needs a folderview above and the label box inside, so the item must already hang in the tree.
// The folder state is reset first, and a path that is neither folder nor file leaves it reset and
// returns K_BADARG, on which settle_item removes the item.
kresult folderitem::SetPath(const char* path) {
  auto* box = dynamic_cast<stringbox*>(info);
  if (!GetFolderView() || !box) return K_FAIL;
  is_folder = false;
  SetExpandable(false);
  const char* p = path ? path : "";
  // The empty path and a lone separator are the drive roots: a folder, as is_directory says.
  if (is_directory(p)) {
    is_folder = true;
    SetExpandable(true);
    SetIconPatterns(pattern_folders, pattern_folder);
  } else if (is_file(p)) {
    SetIconPatterns(pattern_page, pattern_page);
  } else {
    return K_BADARG;
  }
  object* file = box->GetPeerObject("localfile");
  if (!file) return K_FAIL;
  box->SetFlags(FBIT_DRAGGABLE, false);
  // The file object becomes the item's peer and dragging moves from the label to the item, the
  // gadget that now carries the file.
  SetPeer(file);
  SetFlags(FBIT_DRAGGABLE, true);
  kstring folder, name;
  split_path(p, &folder, &name);  // the empty path leaves both empty
  folder_part.SetText(folder.GetText());
  name_part.SetText(name.GetText());
  const char* shown = name_part.HasText() ? name_part.GetText() : folder_part.HasText() ? folder_part.GetText() : "/";
  return box->SetBoxText(shown) == K_OK ? K_OK : K_FAIL;
}

kresult folderitem::GetPath(kstring* out) {
  if (!out || !GetFolderView() || !info) return K_FAIL;
  // The two parts are joined with nothing between them, so the folder part has to bring its own
  // trailing separator.
  out->SetText(folder_part.GetText());
  return out->Append(name_part.GetText());
}

kresult folderitem::Expand(gui* g) {
  folderview* view = GetFolderView();
  if (!view) return K_FAIL;
  if (!is_folder) return Invalidate(g);
  // Starting from an empty item makes a second expand read the folder anew without doubling its
  // children.
  Collapse(g);
  // An empty folder part stands for the drive roots: the listing of the empty path.
  kstring path;
  if (folder_part.HasText()) {
    // Backslashes become slashes before the join: a\b and c give a/b/c, and no second slash is put
    // after one already there.
    for (const char* s = folder_part.GetText(); *s; s++) path.PutCharValue(*s == '\\' ? '/' : *s);
    path.AppendCharUnlessLast('/');
    path.Append(name_part.GetText());
  }
  kobjlist names;
  view->Files().ListFolder(path.GetText(), &names, false);
  for (kstring* n : kitems<kstring>(names)) {
    const char* name = n->GetText();
    // The listing never gives "." or ".." and leaves dot names out; a name with a separator (only the
    // drive roots have one) stays a path of its own.
    if (!has_text(name) || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    std::string child = path.GetText();
    // The path / and the name x give /x, /home gives /home/x, and a name below the empty path
    // stands alone.
    if (!child.empty() && !is_separator(child.back())) child += '/';
    child += name;
    const bool folder = is_directory(child.c_str());
    // Filters look at the bare name and touch files only, so folders stay reachable whatever the
    // suffixes.
    if (!folder && !view->PassesFilter(name)) continue;
    auto* item = dynamic_cast<folderitem*>(AddTreeItem(g, "folderitem", child.c_str()));
    if (item) item->UpdateIcon(g, view);
  }
  if (array* children = more ? more->ChildrenArray() : nullptr) children->Sort(compare_folder_items);
  ApplyStyleToChildren();
  return K_OK;
}

void folderitem::UpdateIcon(gui*, folderview* view) {
  if (!view || !icon) return;
  // The pair indexes folderview_icon_keys: closed icon at 2 * pair, open one right after. Drives
  // have pair 3 and so keys 6 and 7; a home or drives root takes its own pair although it is a
  // folder too.
  int pair = 2;  // documents
  if (is_home) pair = 0;
  else if (is_drives) pair = 3;
  else if (is_folder) pair = 1;
  bitmap* closed = icon_bitmap(view, folderview_icon_keys[2 * pair]);
  if (!closed) return;
  bitmap* open = icon_bitmap(view, folderview_icon_keys[2 * pair + 1]);
  // Set as the toggle looks when off, so that it remembers the pair and shows the open one when on.
  icon->SetState(false);
  icon->SetMember("BMForground", closed);
  icon->SetMember("BMForground1", open ? open : closed);
  icon->SetState(expanded);
}

kresult folderitem::OnEvent(gui* g, guievent_record* event) {
  if (!event) return K_FAIL;
  if (event->type == GE_KEYBOARD && event->value >= GE_KB_UP && event->value <= GE_KB_PAGEDOWN) return K_OK;
  if (event->type == GE_MOUSE_UP) {
    gui* screen = g ? g : GetGui();
    folderview* view = GetFolderView();
    // A release on the label of an expandable item opens it, and does so again when it is already
    // open, which rereads the folder.
    if (screen && view && info && screen->GetGadgetUnderMouse() == info && info->GetMember("Peer") &&
        view->GetMember("Peer") && IsExpandable()) {
      view->SetCurrentItem(this);
      Expand(screen);
      // Expand does not set this flag itself, and ShowNewFile relies on it to find open listings.
      expanded = true;
      view->LayoutAndInvalidate(screen);
      return K_OK;
    }
  }
  return base::OnEvent(g, event);
}

// ---- folderview ---------------------------------------------------------------------------------------

folderview::folderview() { align = GALIGN_LEFT | GALIGN_TOP; }

kresult folderview::AddFilter(const char* suffix) {
  if (!has_text(suffix)) return K_BADARG;
  auto* s = new (std::nothrow) kstring(suffix);
  if (!s) return K_NOMEM;
  return filters.Adopt(s) == K_OK ? K_OK : K_NOMEM;  // a refused item is deleted by the list
}

bool folderview::PassesFilter(const char* name) {
  // Without filters every name passes; otherwise one matching suffix is enough: with .png and .jpg
  // set, a.jpg passes and a.txt does not.
  if (filters.GetCount() == 0) return true;
  for (kstring* s : kitems<kstring>(filters))
    if (ends_with(name, s->GetText(), nullptr, true)) return true;
  return false;
}

// K_BADARG means the path is no file; K_NOTFOUND means that the filters refuse it or that no
// expanded item could show it.
kresult folderview::ShowNewFile(gui* g, const char* path) {
  if (!is_file(path)) return K_BADARG;
  kstring folder, name;
  if (split_path(path, &folder, &name) != K_OK || !name.HasText() || !PassesFilter(name.GetText())) return K_NOTFOUND;
  klist items;
  (void)FindAllOfClass(&items, "folderitem");
  bool shown = false;
  // The items are walked without stopping at a match, because one folder can be listed in several
  // places, for example under home and under the drives.
  for (folderitem* item : kitems<folderitem>(items)) {
    kstring listed;
    if (!item->IsFolder() || !item->IsExpanded() || item->GetPath(&listed) != K_OK ||
        !same_folder(listed.GetText(), folder.GetText()))
      continue;
    std::vector<folderitem*> children;
    (void)item->GetChildItems(&children);
    bool there = false;
    for (folderitem* c : children) there = there || std::strcmp(c->GetNamePart(), name.GetText()) == 0;
    if (!there) {
      std::string child = listed.GetText();
      if (!child.empty() && !is_separator(child.back())) child += '/';
      child += name.GetText();
      auto* made = dynamic_cast<folderitem*>(item->AddTreeItem(g, "folderitem", child.c_str()));
      if (!made) continue;
      made->UpdateIcon(g, this);
      if (array* sorted = item->GetMore() ? item->GetMore()->ChildrenArray() : nullptr) sorted->Sort(compare_folder_items);
      (void)item->ApplyStyleToChildren();
    }
    shown = true;
  }
  if (shown && g) (void)LayoutAndInvalidate(g);
  return shown ? K_OK : K_NOTFOUND;
}

gadget* folderview::CreateChild(gui* g, const char* class_name, const char* name) {
  if (IsBuilt() && !is_folder_item_class(class_name)) return nullptr;
  return base::CreateChild(g, class_name, name);
}

gadget* folderview::AddTreeItem(gui* g, const char* class_name, const char* text) {
  return settle_item(base::AddTreeItem(g, class_name, text), text);
}

folderitem* folderview::AddRoot(gui* g, int32_t info_item, a_class* info_class, const char* key) {
  kstring path;
  // Tells whether the kernel information gave a path. Only the drives root may go on without one;
  // the others are left out, as is a path that is no directory.
  const bool named = kernel_info_text(info_item, &path) == K_OK && path.HasText();
  // The drives have no folder of their own here: their root is the listing of the drive roots.
  const bool drives = info_item == kInfoDrives;
  if (!named && !drives) return nullptr;
  if (!named) path.Clear();
  else if (!is_directory(path.GetText())) return nullptr;
  // An item for the drive roots is named by the key (the empty path names no child).
  gadget* made = base::AddTreeItem(g, "folderitem", named ? path.GetText() : key);
  // The item was made with base::AddTreeItem because the override would take the key for a path;
  // the real path is set here.
  folderitem* item = settle_item(made, path.GetText());
  if (!item) return nullptr;
  item->SetRootKind(info_item == kInfoHome, drives);
  auto* box = dynamic_cast<stringbox*>(item->GetInfo());
  if (!box) return item;
  box->SetFlags(FBIT_READONLY, true);
  kstring label;
  a_ref text_ref(A_REF_HERE);
  // The label is tried in steps: the text for the key in the user's language, then the file name
  // of the path, then Home for the home root. If none applies, the text from SetPath stays.
  if (info_class && has_text(key) && text_ref.Construct("stringtext", "label", 0, A_REF_HERE) == K_OK) {
    auto* st = dynamic_cast<stringtext*>(text_ref.member);
    if (st && info_class->LookupText(key, st, user_language_code()) == K_OK) st->Get(nullptr, &label, nullptr);
  }
  if (!label.HasText() && !document_file_name(path.GetText(), &label) && info_item == kInfoHome)
    label.SetText("Home");
  if (label.HasText()) box->SetBoxText(label.GetText());
  return item;
}

kresult folderview::OnAttach(gui* g) {
  // Read before the base attach, which builds the tree; read afterwards it would be true at the
  // first attach too, and the roots would not be added.
  const bool built = IsBuilt();
  if (kresult r = base::OnAttach(g); r != K_OK) return r;
  SetSizeFlags(FBIT_COLUMN);
  if (built) return K_OK;  // attached again: the roots are there
  a_class* info = kernel_info_class();
  AddRoot(g, kInfoHome, info, "KERNEL_INFO_HOMEDIR");
  AddRoot(g, kInfoDrives, info, "KERNEL_INFO_DIR_DRIVES");
  AddRoot(g, kInfoDesktop, info, "KERNEL_INFO_DIR_DESKTOP");
  return K_OK;
}

kresult folderview::Layout(gui* g) {
  // The flag is set only when both icons and items exist, so each layout tries again until then;
  // later items get their icon from Expand or ShowNewFile.
  if (!icons_applied) {
    bool any_icon = false;
    for (const char* key : folderview_icon_keys) any_icon = any_icon || GetMember(key) != nullptr;
    klist items;
    if (any_icon && FindAllOfClass(&items, "folderitem") > 0) {
      for (folderitem* item : kitems<folderitem>(items)) item->UpdateIcon(g, this);
      icons_applied = true;
    }
  }
  return base::Layout(g);
}

kresult folderview::AppendStyleHelp(kstring* out) {
  if (!out) return K_BADARG;
  for (const char* key : folderview_icon_keys) {
    out->Append(key);
    out->Append("<i>=icon.png</i> ");
  }
  return base::AppendStyleHelp(out);
}

kresult folderview::ApplyStyle(const char* folder, knamedlist* source, knamedlist* keys) {
  if (source && source != keys)
    for (const char* key : folderview_icon_keys)
      if (read_style_image(this, folder, source, key) == K_OK) icons_applied = false;  // new icons at next layout
  return base::ApplyStyle(folder, source, keys);
}

// ---- registration -------------------------------------------------------------------------------------

object* folderitem_factory() { return new (std::nothrow) folderitem(); }
object* folderview_factory() { return new (std::nothrow) folderview(); }

kresult register_folderitem_class() {
  return register_class("folderitem", "treeitem", folderitem_factory) ? K_OK : K_FAIL;
}

kresult register_folderview_class() {
  a_class* c = register_class("folderview", "treeview", folderview_factory);
  if (!c) return K_FAIL;
  c->SetText("translation", "view folders and documents");
  // The icon members are registered under the same keys that ApplyStyle reads and UpdateIcon looks
  // up.
  for (const char* key : folderview_icon_keys) c->AddProperty("bitmap", key, 0, nullptr, false, false, true);
  add_sidebar_view("folderview");
  return K_OK;
}
