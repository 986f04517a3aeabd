// showfolder: the folder list of a document view and the opening of its entries.
#include "plugin/grafix/views/i_showfolder.h"

#include <new>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_document.h"
#include "kernel/kitem.h"
#include "plugin/grafix/core/gfxrect.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "sos/ktext/kresult.h"

namespace {

bool has_text(const char* s) { return s && *s; }

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The localfile a row or value stands for: a gadget's UserData of that class, or the object itself.
object* localfile_of(object* o) {
  // A gadget is judged by its UserData alone, even when the gadget itself is not a localfile; only
  // an object that is no gadget is tested directly. Null gives null, so callers may pass whatever
  // they received.
  if (!o) return nullptr;
  if (auto* g = dynamic_cast<gadget*>(o)) {
    object* data = g->GetUserDataObject();
    return data && data->GetClass() && data->IsType("localfile") ? data : nullptr;
  }
  return o->GetClass() && o->IsType("localfile") ? o : nullptr;
}

}  // namespace

showfolder::~showfolder() = default;

gadget* showfolder::GetListPane() { return dynamic_cast<gadget*>(GetMember("Pane")); }

kresult showfolder::OnAttach(gui* g) { return base::OnAttach(g); }

kresult showfolder::BuildView(gui* g) {
  // The entries go before the gui is looked for, so a build that fails with K_BADARG still leaves
  // the list empty.
  entries.Clear();
  if (!g) g = GetGui();
  if (!g) return K_BADARG;
  RemoveAllChildren();
  base::BuildView(g);
  gadget* pane = GetListPane();
  if (!pane) return K_FAIL;
  // The Pane is a member that outlives RemoveAllChildren on the view, so its own rows are dropped
  // here too; otherwise the rows of an earlier build would stand above the new ones.
  pane->RemoveAllChildren();
  if (AddChild(g, pane, "Pane") != K_OK) return K_FAIL;
  return ListFolder(g);
}

kresult showfolder::ListFolder(gui* g) {
  gadget* pane = GetListPane();
  if (!pane) return K_FAIL;
  pane->SetFlags(FBIT_NEEDWIDESTCHILD | FBIT_NEEDCHILDHEIGHTSADDED, true);
  kstring path;
  object* doc = GetDocument(&path);
  // The path is checked on disk as well as by document type, so a folder that has since
  // disappeared gives K_FAIL and an empty Pane.
  if (!doc || !doc->IsType("document_folder") || !path.HasText() || !files.IsDirectory(path.GetText()))
    return K_FAIL;
  kobjlist names;
  files.ListFolder(path.GetText(), &names, false);  // never "." or "..", dot names left out
  kstring folder(path.GetText());
  const int32_t n = folder.GetLength();
  // The folder must end in a separator because names are appended to it directly: "/docs" becomes
  // "/docs/", and "a.txt" then gives "/docs/a.txt". A path that already ends in either kind of
  // slash is left alone.
  if (n == 0 || !is_separator(folder.GetText()[n - 1])) folder.Append("/");
  for (kstring* name : kitems<kstring>(names)) {
    auto* entry = new (std::nothrow) folder_entry();
    if (!entry) return K_NOMEM;
    entry->folder.SetText(folder.GetText());
    entry->name.SetText(name->GetText());
    entry->path.SetText(folder.GetText());
    entry->path.Append(name->GetText());
    // The file facts come first because AddEntry reads info.folder to word the row. Until Adopt
    // the entry belongs to this loop, so a failure of either call deletes it and the listing goes
    // on with the next name.
    if (files.GetFileInfo(entry->path.GetText(), &entry->info) != K_OK || AddEntry(g, pane, entry) != K_OK) {
      delete entry;
      continue;
    }
    if (entries.Adopt(entry) != K_OK) return K_NOMEM;  // a refused entry is deleted by the list
  }
  return K_OK;
}

kresult showfolder::AddEntry(gui* g, gadget* pane, folder_entry* entry) {
  if (!pane || !entry || !entry->name.HasText()) return K_FAIL;
  kstring row(entry->name.GetText());
  // Only the shown text gets the suffix: a folder "src" reads "src (folder)", while the box is
  // still named "src" and the localfile gets the plain path.
  if (entry->info.folder) row.Append(" (folder)");
  gadget* box = pane->AddStringBox(g, "localfile", entry->name.GetText(), row.GetText(), true);
  if (!box) return K_FAIL;
  box->SetAlign(GALIGN_LEFT);
  a_ref file(A_REF_HERE);
  // A row whose localfile cannot be made still counts as added, so its entry stays in the list.
  if (file.Construct("localfile", "localfile", 0, A_REF_HERE) != K_OK || !file.member) return K_OK;
  file.member->SetText(entry->path.GetText());
  box->SetUserData(file.member);
  return K_OK;
}

kresult showfolder::Layout(gui* g) {
  gadget* pane = GetListPane();
  int32_t h = 0;
  // The Pane can exist as a member without being a child of this view, for example before the
  // first build, so its parent is tested as well as the pointer.
  if (!heading || !pane || pane->GetParentGadget() != this || !heading->GetNeededHeight(g, &h)) return base::Layout(g);
  gfxrect a, strip;
  GetRect(&a);
  // The strip is cut from the top of a, which keeps the remainder: in a view 300 high with a
  // heading of 20, the Pane gets the lower 280.
  carve_rect(&strip, &a, h, GFX_SIDE_TOP);
  heading->SetRect(&strip);
  heading->Layout(g);
  pane->SetRect(&a);
  pane->Layout(g);
  return K_OK;
}

kresult showfolder::Draw(gui* g) {
  gadget* pane = GetListPane();
  // The same parent test as in Layout, so a Pane that was not placed here is not drawn here
  // either.
  if (!heading || !pane || pane->GetParentGadget() != this) return base::Draw(g);
  heading->Draw(g);
  pane->Draw(g);
  return K_OK;
}

bool showfolder::OpenEntry(const char* path) {
  if (!has_text(path)) return false;
  gadget* browser = FindAncestorOfClass("objectview", false);
  if (!browser) return false;
  a_ref opened(A_REF_HERE);
  // The reference lives until the function returns, so the document is held at least while the
  // browser takes it in.
  object* doc = open_document(&opened, path);
  if (!doc) return false;
  browser->Input(doc);
  return true;
}

kresult showfolder::OnEvent(gui* g, guievent_record* event) {
  if (!event || event->type != GE_MOUSE_UP) return K_FAIL;
  gui* screen = g ? g : GetGui();
  gadget* under = screen ? screen->GetGadgetUnderMouse() : nullptr;
  object* file = under ? localfile_of(under) : nullptr;
  // A release over the heading or an empty part of the Pane finds no localfile and is reported as
  // not handled.
  if (!file) return K_FAIL;
  // The browser rebuilds its views, this one among them: the row and its path are held meanwhile.
  a_ref held(A_REF_HERE), keep(A_REF_HERE);
  held.Attach(under, "held");
  keep.Attach(file, "file");
  // The path is copied before the browser is called. The result of OpenEntry is not passed on: a
  // release over a row counts as handled even when nothing could be opened.
  const kstring path(file->GetText());
  OpenEntry(path.GetText());
  return K_OK;
}

object* showfolder::Input(object* input) {
  // Gadgets and bare localfiles take the same way here as in OnEvent. One without a path falls
  // through to the kernel object's Input rather than to showdocument's.
  object* file = localfile_of(input);
  if (file && file->HasText()) {
    const kstring path(file->GetText());
    OpenEntry(path.GetText());
    return input;
  }
  return object::Input(input);
}

object* showfolder_factory() { return new (std::nothrow) showfolder(); }

kresult register_showfolder_class() {
  a_class* c = register_class("showfolder", "showdocument", showfolder_factory);
  if (!c) return K_FAIL;
  c->SetText("translation", "show list of folder contents");
  // The member name must stay "Pane", since GetListPane finds the gadget by it.
  c->AddProperty("pane", "Pane", 0, nullptr, false, false, false);
  add_document_view("document_folder", "showfolder");
  return K_OK;
}
