// classitem and classview: class nodes with their labels, help texts and icons, expanding into the
// subclasses, the tree's root from the view maps, and register_classview_for.
#include "plugin/gadclsview/i_classview.h"

#include <new>
#include <string>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/kitem.h"
#include "kernel/knamedvalue.h"
#include "sos/ktext/kresult.h"
#include "kernel/ktextutil.h"
#include "plugin/grafix/core/stylevalues.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "sos/ktext/ktext.h"

namespace {

// Shows class records as a tree whose nodes get their children only on expansion. When a classview
// attaches, it looks up its root class and display flags in two program-wide maps under its own
// class name, so registration must have filled them by then. AddTreeItem makes a node and passes
// its text to SetClass, which finds the class and asks the enclosing view for the flags. Expand
// sends each subclass name back through AddTreeItem. The icon bitmaps belong to the view: Layout
// hands them to the nodes that exist, Expand to those it adds.
bool has_text(const char* s) { return s && *s; }

// The four icon members: closed and open icons of abstract and instantiable classes.
constexpr const char* kIconKeys[] = {"imageabstract", "imageabstractopen", "imageinstance", "imageinstanceopen"};

// The bitmap member of the view when it holds pixels, else null.
bitmap* icon_with_pixels(gadget* view, const char* name) {
  // The cast gives null for a missing member as well as for one of another type, so callers need a
  // single null test for all the ways an icon can be absent.
  auto* b = dynamic_cast<bitmap*>(view->GetMember(name));
  return b && b->HasPixels() ? b : nullptr;
}

}  // namespace

// ---- the maps -----------------------------------------------------------------------------------------

knamedlist& classview_root_map() {
  static knamedlist& list = *new knamedlist();  // lives until exit
  return list;
}

knamedlist& classview_flags_map() {
  // Made on first use and never deleted, like the root map, so no static destructor can take it
  // from a view still using it.
  static knamedlist& list = *new knamedlist();
  return list;
}

// ---- classitem ----------------------------------------------------------------------------------------

classitem::classitem() { SetIconPatterns(pattern_linked_squares, pattern_linked_squares); }

classview* classitem::GetClassView() { return dynamic_cast<classview*>(FindAncestorOfClass("classview", false)); }

kresult classitem::OnAttach(gui* g) {
  // Set before the base attaches, so the base's build already sees a read-only node.
  flag_word |= FBIT_READONLY;
  return base::OnAttach(g);
}

// Needs the node to be inside a view and to have its text part, which is why both AddTreeItem
// methods call it only after the base has made the child.
kresult classitem::SetClass(const char* class_name) {
  classview* view = GetClassView();
  auto* box = dynamic_cast<stringbox*>(info);
  if (!view || !box) return K_FAIL;
  a_class* c = find_class(class_name);
  if (!c) return K_FAIL;
  shown_class = c;
  expandable = c->SubclassRecords().GetCount() > 0;

  // The class's short and long text of "translation" in the current languages.
  kstring short_text, long_text;
  if (object* texts = c->GetText("translation")) {
    texts->GetMemberString("String", &short_text, "");
    texts->GetMemberString("Text", &long_text, "");
  }
  kstring label, help;
  // A bit test: flags 1, as registered for the plain classview, show class names; 4 or 5 show the
  // translated texts.
  if (view->GetDisplayFlags() & CLASSVIEW_FLAG_TRANSLATED) {
    // A class without a short text keeps its name as the label rather than an empty row.
    label.SetText(short_text.HasText() ? short_text.GetText() : c->GetName());
    // The long text becomes the help only when it adds something: short "Button" and long "button"
    // compare equal without case, so the help stays empty.
    if (long_text.HasText() && compare_text_nocase(long_text.GetText(), short_text.GetText()) != 0)
      help.SetText(long_text.GetText());
  } else {
    label.SetText(c->GetName());
    if (short_text.HasText()) help.SetText(short_text.GetText());
  }

  // The label goes into the text part's value object and may be a translation, so it can't be
  // relied on to name the class; GetClassRecord gives the class itself.
  object* name_value = box->GetPeerObject("classname");
  if (!name_value) return K_FAIL;
  name_value->SetText(label.GetText());
  box->SetFlags(FBIT_DRAGGABLE, false);
  if (SetPeer(c) != K_OK) return K_FAIL;
  flag_word |= FBIT_DRAGGABLE;
  SetHelpText(help.GetText());
  SetIconPatterns(pattern_linked_squares, pattern_linked_squares);
  return K_OK;
}

// The text doubles as the class name. A child that is not a classitem is returned as it is; a
// classitem whose class cannot be set is taken out again through its actual parent, so no node
// without a class stays behind.
gadget* classitem::AddTreeItem(gui* g, const char* class_name, const char* text) {
  gadget* child = base::AddTreeItem(g, class_name, text);
  auto* item = dynamic_cast<classitem*>(child);
  if (!item) return child;
  if (item->SetClass(text) == K_OK) return item;
  if (gadget* parent = item->GetParentGadget()) parent->RemoveChild(item);
  return nullptr;
}

kresult classitem::Expand(gui* g) {
  classview* view = GetClassView();
  if (!view) return K_FAIL;
  // A class without subclasses is no error. The flag is corrected here because it dates from
  // SetClass.
  if (!shown_class || shown_class->SubclassRecords().GetCount() == 0) {
    expandable = false;
    return K_OK;
  }
  // The names first: the list is the class system's, and a child's registration must not move it
  // under the walk.
  std::vector<std::string> names;
  for (a_class* sub : kitems<a_class>(shown_class->SubclassRecords())) names.emplace_back(sub->GetName());
  for (const std::string& name : names) {
    // A subclass whose node cannot be made is skipped; the others still appear and the result
    // stays K_OK.
    auto* child = dynamic_cast<classitem*>(AddTreeItem(g, "classitem", name.c_str()));
    if (!child) continue;
    view->ApplyStyleTo(child);
    child->UpdateIcon(g, view);
  }
  return K_OK;
}

kresult classitem::Collapse(gui*) { return K_OK; }

void classitem::UpdateIcon(gui*, classview* view) {
  if (!view || !icon || !shown_class) return;
  const bool abstract = shown_class->is_abstract;
  bitmap* closed = icon_with_pixels(view, abstract ? "imageabstract" : "imageinstance");
  // Without a closed icon the node keeps the pictures it has, even when an open one exists.
  if (!closed) return;
  bitmap* open = icon_with_pixels(view, abstract ? "imageabstractopen" : "imageinstanceopen");
  icon->SetMember("BMForground", closed);
  icon->SetMember("BMForground1", open ? open : closed);
}

object* classitem::Input(object* input) { return base::Input(input); }

kresult classitem::OnEvent(gui* g, guievent_record* event) {
  if (!event) return K_FAIL;
  gui* screen = g ? g : GetGui();
  // Only a release over the text part itself counts as a choice; over the icon, for instance, the
  // event goes on to the F1 test and the base.
  if (event->type == GE_MOUSE_UP && screen && info && shown_class && screen->GetGadgetUnderMouse() == info) {
    classview* view = GetClassView();
    object* peer = view ? view->GetMember("Peer") : nullptr;
    if (peer) {
      // Set before the peer gets the class, so a peer that asks the view during Input finds the
      // clicked node.
      view->SetCurrentItem(this);
      peer->Input(shown_class);
      if (expandable) {
        Expand(screen);
        expanded = true;
      }
      Invalidate(screen);
      return K_OK;
    }
  }
  if (event->IsF1(screen)) {
    classview* view = GetClassView();
    if (view && view->OnItemHelp(screen, this) == K_OK) return K_OK;
  }
  return base::OnEvent(g, event);
}

// ---- classview ----------------------------------------------------------------------------------------

classview::classview() { align = GALIGN_LEFT | GALIGN_TOP; }

gadget* classview::AddTreeItem(gui* g, const char* class_name, const char* text) {
  gadget* child = base::AddTreeItem(g, class_name, text);
  auto* item = dynamic_cast<classitem*>(child);
  if (!item) return child;
  if (item->SetClass(text) == K_OK) return item;
  if (gadget* parent = item->GetParentGadget()) parent->RemoveChild(item);
  return nullptr;
}

kresult classview::OnAttach(gui* g) {
  // The state of an earlier attach is dropped first: the nodes about to be made have no icons yet.
  root_item = nullptr;
  icons_applied = false;
  if (kresult r = base::OnAttach(g); r != K_OK) return r;
  SetSizeFlags(FBIT_COLUMN);
  SetBackgroundStyle(FBIT_BG_SUNKEN);
  // The maps are keyed by the object's own class, so a view registered as "classview_gadget" finds
  // its own root through this same code.
  const char* own = GetClass() ? GetClass()->GetName() : "";
  kstring root;
  if (classview_root_map().Get(own, &root) != K_OK || !root.HasText()) return K_FAIL;
  root_class.SetText(root.GetText());
  int32_t flags = 0;
  // Missing flags count as 0, whereas a missing root makes the attach fail. They must be stored
  // before the root item is made, since SetClass reads them for its label.
  display_flags = classview_flags_map().GetInt(own, &flags) == K_OK ? flags : 0;
  root_item = dynamic_cast<classitem*>(AddTreeItem(g, "classitem", root_class.GetText()));
  return root_item ? K_OK : K_FAIL;
}

kresult classview::OnDetach(gui* g) {
  root_item = nullptr;
  return base::OnDetach(g);
}

kresult classview::OnItemHelp(gui*, classitem*) { return K_FAIL; }

kresult classview::Layout(gui* g) {
  if (!icons_applied) {
    bool any_icon = false;
    // While no bitmap has pixels or no item exists, icons_applied stays false and the next Layout
    // tries again.
    for (const char* key : kIconKeys) any_icon = any_icon || icon_with_pixels(this, key);
    klist items;
    if (any_icon && FindAllOfClass(&items, "classitem") > 0) {
      for (classitem* item : kitems<classitem>(items)) item->UpdateIcon(g, this);
      icons_applied = true;
    }
  }
  return base::Layout(g);
}

kresult classview::AppendStyleHelp(kstring* out) {
  if (!out) return K_BADARG;
  for (const char* key : kIconKeys) {
    out->Append(key);
    out->Append("<i>=icon.png</i> ");
  }
  return base::AppendStyleHelp(out);
}

kresult classview::ApplyStyle(const char* folder, knamedlist* source, knamedlist* keys) {
  for (const char* key : kIconKeys) {
    knamedvalue* v = source ? source->Find(key) : nullptr;
    kstring path;
    if (!v || !style_image_path(folder, v->GetValue()->GetText(), &path)) continue;
    a_ref* member = FindMember(key);
    if (!member) continue;
    // Loaded aside first: an image that does not load leaves the icon as it was.
    a_ref loaded(A_REF_HERE);
    if (load_sprite(path.GetText(), key, &loaded, nullptr) != K_OK || !loaded.member) continue;
    if (member->Attach(loaded.member, key) != K_OK) continue;
    // Makes the next Layout hand the new bitmap to the nodes that already exist.
    icons_applied = false;
  }
  return base::ApplyStyle(folder, source, keys);
}

// ---- registration -------------------------------------------------------------------------------------

object* classitem_factory() { return new (std::nothrow) classitem(); }
object* classview_factory() { return new (std::nothrow) classview(); }

kresult register_classitem_class() {
  return register_class("classitem", "treeitem", classitem_factory) ? K_OK : K_FAIL;
}

kresult register_classview_class() {
  a_class* c = register_class("classview", "treeview", classview_factory);
  if (!c) return K_FAIL;
  c->SetText("translation", "vek class hierarchy");
  for (const char* key : kIconKeys) c->AddProperty("bitmap", key, 0, nullptr, false, false, true);
  classview_root_map().Set("classview", "object");
  classview_flags_map().SetInt("classview", 1);
  return K_OK;
}

a_class* register_classview_for(const char* class_name, int32_t display_flags, kfactory factory) {
  // Checked first, because a view rooted at an unknown class would register but fail on attaching.
  if (!has_text(class_name) || !find_class(class_name)) return nullptr;
  const std::string view_name = std::string("classview_") + class_name;
  a_class* c = register_class(view_name.c_str(), "classview", factory);
  if (!c) return nullptr;
  // The key must be exactly the registered name, as OnAttach looks it up by class name: "gadget"
  // gives "classview_gadget".
  classview_root_map().Set(view_name.c_str(), class_name);
  classview_flags_map().SetInt(view_name.c_str(), display_flags);
  return c;
}
