// The object browser and its views: objectview, viewselect, viewobject, viewgadget, the view map and the
// registrations.
#include "plugin/grafix/views/i_objectview.h"

#include <cstring>
#include <new>
#include <string>

#include "kernel/a_class.h"
#include "kernel/i_document.h"
#include "kernel/kclassmap.h"
#include "kernel/kitem.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/views/i_showdocument.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_tabs.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"

namespace {

constexpr int32_t kTitleFontSize = 21;

bool has_text(const char* s) { return s && *s; }

// Gives "" for a null object or one without a class, so results can go straight into strcmp and
// map lookups without a null check.
const char* class_name_of(object* o) { return o && o->GetClass() ? o->GetClass()->GetName() : ""; }

// The part of a name after its last "/", "\" or ":".
const char* last_name_part(const char* name) {
  // The result points into the name passed in and lives no longer than it does. For "docs/a:b.txt"
  // part moves to "a:b.txt" and then to "b.txt"; a name that ends in a separator gives "", and so
  // does null.
  const char* part = name ? name : "";
  for (const char* p = part; *p; ++p)
    if (*p == '/' || *p == '\\' || *p == ':') part = p + 1;
  return part;
}

// The view's "show this" operation: an object view's SetObject, a document view's SetDocument.
void give_to_view(gadget* view, object* obj) {
  // The two casts are tried independently, and a view that is neither kind is left without an
  // object.
  if (auto* v = dynamic_cast<viewobject*>(view)) v->SetObject(obj);
  if (auto* d = dynamic_cast<showdocument*>(view)) d->SetDocument(obj);
}

// The view class names for a document: those of the document view map, else the single fallback.
int32_t document_views(object* doc, kobjlist* out) {
  // The map's answer counts only when it succeeded and named at least one view. Otherwise the list
  // is emptied, so that the fallback is its single entry.
  if (find_document_views(class_name_of(doc), out) == K_OK && out->GetCount() > 0) return out->GetCount();
  out->Clear();
  const char* fallback = doc->IsType("document_folder") ? "showfolder" : "showdocument";
  auto* name = new (std::nothrow) kstring(fallback);
  // Once Adopt succeeds the list owns the name; after a failure it still belongs here and is
  // deleted. If no name could be made the count is 0, and ShowDocument then builds no views.
  if (name && out->Adopt(name) != K_OK) delete name;
  return out->GetCount();
}

// The gadget children of a container, in order.
int32_t gadgets_of(gadget* container, klist* out) { return container ? container->ListChildGadgets(out) : 0; }

}  // namespace

// ---- the view map -------------------------------------------------------------------------------------

kclassmap& object_view_map() {
  static kclassmap* map = new kclassmap();  // lives until exit
  return *map;
}

kresult add_object_view(const char* object_class, const char* view_class) {
  return object_view_map().Add(object_class, view_class);
}

// Fills out with the view class names and returns their number. A failed lookup empties the list,
// so the list and the returned 0 agree.
int32_t find_object_views(const char* class_name, kobjlist* out) {
  if (!out) return 0;
  void** items = nullptr;
  int32_t count = 0;
  if (object_view_map().FindHandlers(out, class_name, &items, &count) != K_OK) {
    out->Clear();
    return 0;
  }
  return count;
}

// ---- objectview ---------------------------------------------------------------------------------------

objectview::objectview() = default;

objectview::~objectview() { shown = nullptr; }

// Accepts the same objects that ShowObject does: non-null and with a class.
kresult objectview::QueryInput(object* input) { return input && input->GetClass() ? K_OK : K_FAIL; }

kresult objectview::OnAttach(gui* g) {
  if (kresult r = base::OnAttach(g); r != K_OK) return r;
  // A history member is required: without one the attach is reported as failed, although the base
  // class has already attached.
  object* h = GetMember("History");
  if (!h || !h->IsType("history")) return K_FAIL;
  h->SetMember("HistoryPeer", this);
  SetSizeFlags(FBIT_COLUMN);
  SetBackgroundStyle(FBIT_BG_NONE);
  // A fresh browser starts by showing itself, so it has content before any input arrives. The
  // result is ignored: finding no views does not fail the attach.
  ShowObject(this);
  return K_OK;
}

// Undoes OnAttach: the history's link back to this browser is dropped, except while the kernel is
// stopping. The "Object" reference goes first, and it may well point to this browser itself, since
// OnAttach shows it.
kresult objectview::OnDetach(gui* g) {
  if (a_ref* r = FindMember("Object")) forget_reference(r);
  if (object* h = GetMember("History"); h && !kernel_stopping()) {
    if (a_ref* peer = h->FindMember("HistoryPeer")) forget_reference(peer);
  }
  shown = nullptr;
  return base::OnDetach(g);
}

// Makes one viewselect and one view per name in it. The viewselect's CreateChild also adds the tab
// and selects the first view, so a view may already be the shown one before it gets its object. A
// name that yields no gadget is skipped.
gadget* objectview::BuildViews(gui* g, kobjlist* names, object* obj) {
  auto* vs = dynamic_cast<viewselect*>(CreateChild(g, "viewselect", "viewselect"));
  if (!vs) return nullptr;
  for (kstring* name : kitems<kstring>(*names))
    if (gadget* view = vs->CreateChild(g, name->GetText(), name->GetText())) give_to_view(view, obj);
  return vs;
}

// Replaces the views and the "Object" reference. The old views are removed first, before the
// object they show is released; a call that fails after that point leaves the browser empty.
object* objectview::ShowObject(object* obj) {
  if (!obj || !obj->GetClass()) return nullptr;
  RemoveAllChildren();
  gui* g = GetGui();
  a_ref* r = FindMember("Object");
  if (!g || !r) return nullptr;
  r->ReleaseAndUntype();
  if (r->Attach(obj, "Object") != K_OK) return nullptr;
  shown = obj;
  kobjlist names;
  // Null here does not mean that nothing changed: "Object" and shown already refer to the new
  // object, there is just no view for it.
  if (find_object_views(class_name_of(obj), &names) == 0) return nullptr;
  BuildViews(g, &names, obj);
  return obj;
}

// Like ShowObject, but opens the document from its path and takes the views from the document map.
// The children are removed before the path is checked, so an empty or unreadable path leaves an
// empty browser.
object* objectview::ShowDocument(const char* path) {
  RemoveAllChildren();
  gui* g = GetGui();
  a_ref* r = FindMember("Object");
  if (!g || !r || !has_text(path)) return nullptr;
  a_ref opened(A_REF_HERE);
  object* doc = open_document(&opened, path);
  if (!doc || !doc->IsType("document")) return nullptr;
  r->ReleaseAndUntype();
  // The local reference holds the document only until this method returns; this attachment is what
  // keeps it for the views.
  if (r->Attach(doc, "Object") != K_OK) return nullptr;
  shown = doc;
  kobjlist names;
  if (document_views(doc, &names) == 0) return nullptr;
  BuildViews(g, &names, doc);
  return doc;
}

object* objectview::Input(object* input) {
  if (!input) return this;
  gui* g = GetGui();
  if (!g) return base::Input(input);
  // A document is passed on by its text, used as the path to open, and not as the object itself.
  // Whether the showing succeeded is not reported: the caller gets its input back either way.
  if (input->IsType("document")) {
    ShowDocument(input->GetText());
  } else {
    ShowObject(input);
  }
  // The gadget that had the focus may have been among the views just removed.
  g->ClearFocus();
  Invalidate(g);
  return input;
}

// ---- viewselect ---------------------------------------------------------------------------------------

viewselect::viewselect() {
  flag_word = (flag_word & ~(FBIT_BG_MASK | FBIT_DRAGGABLE)) | FBIT_BG_NONE;
}

viewselect::~viewselect() { forget_reference(&shown_view); }

// Until views_part is set, new children go to this gadget itself; from then on they go into Views,
// which is the parent SelectView insists on.
gadget* viewselect::GetChildContainer() { return views_part ? views_part : this; }

kresult viewselect::OnAttach(gui* g) {
  // Attached again by a parent that attaches its subtree: the views already built stay.
  if (tabs_part && views_part && tabs_part->GetParentGadget() == this && views_part->GetParentGadget() == this)
    return base::OnAttach(g);
  // Both pointers are reset before anything is added, so that GetChildContainer answers this
  // gadget while the two parts are being put in place.
  tabs_part = nullptr;
  views_part = nullptr;
  RemoveAllChildren();
  if (kresult r = base::OnAttach(g); r != K_OK) return r;
  gadget* t = GetChildGadget("Tabs");
  gadget* v = GetChildGadget("Views");
  if (!t || !v) return K_FAIL;
  if (AddChild(g, t, "Tabs") != K_OK) return K_FAIL;
  // With this gadget as peer, the choice of a tab comes back to Input.
  t->SetPeer(this);
  NameChild(t, "Tabs");
  v->RemoveAllChildren();
  v->SetBackgroundStyle(FBIT_BG_NONE);
  if (AddChild(g, v, "Views") != K_OK) return K_FAIL;
  NameChild(v, "Views");
  // Set only after both AddChild calls. Setting views_part earlier would redirect the container
  // into Views, and AddView refuses to work until both pointers are there.
  tabs_part = t;
  views_part = v;
  return K_OK;
}

// The pointers are cleared before the base class detaches, so that a call arriving meanwhile finds
// no parts and does nothing.
kresult viewselect::OnDetach(gui* g) {
  views_part = nullptr;
  tabs_part = nullptr;
  forget_reference(&shown_view);
  return base::OnDetach(g);
}

gadget* viewselect::CreateChild(gui* g, const char* class_name, const char* name) {
  return AddView(g, class_name, name, true);
}

// Returns null before the attach has put Tabs and Views in place. A toggle that cannot be made is
// no failure: the view is still added, only without a tab.
gadget* viewselect::AddView(gui* g, const char* class_name, const char* name, bool with_toggle) {
  if (!views_part || !tabs_part) return nullptr;
  // The base version is called on purpose: this class's CreateChild leads back here.
  gadget* view = base::CreateChild(g, class_name, name);
  if (!view) return nullptr;
  if (with_toggle) {
    if (gadget* t = tabs_part->AddToggleFor(g, view->GetClass(), "translation")) {
      // The caption is the class's own description (its "translation" text); the label the class text
      // gives for that key is only the class name.
      kstring caption;
      object* texts = view->GetClass()->GetText("translation");
      if (texts && texts->GetMemberString("Text", &caption, "") == K_OK && caption.HasText())
        t->SetCaption(caption.GetText());
      // The toggle's text must equal the view's text, because Input finds the view to show by it.
      // The caption is only what the user reads.
      t->SetText(view->GetText());
      t->SetPeer(this);
      NameChild(t, view->GetText());
    }
  }
  // With no view shown yet this selects one; for later views it finds the current one and changes
  // nothing.
  GetShownView(g);
  return view;
}

// Makes one view the shown one. It must be a direct child of Views; anything else gives null and
// leaves the selection as it was.
gadget* viewselect::SelectView(gui* g, gadget* view) {
  if (!views_part || !tabs_part || !view || !view->IsType("gadget") || view->GetParentGadget() != views_part)
    return nullptr;
  // The reference is replaced only when the view really changes. This comes before the OnSelect
  // calls, so GetCurrentView already answers the new view during them.
  if (!(shown_view.IsAttached() && shown_view.member == view)) {
    shown_view.ReleaseAndUntype();
    if (shown_view.Attach(view, "viewselect") != K_OK) return nullptr;
  }
  klist views;
  gadgets_of(views_part, &views);
  for (gadget* other : kitems<gadget>(views)) {
    if (other == view) continue;
    const gfxrect none(0, 0, 0, 0);
    // An empty rectangle leaves a view that is not shown without any area; Layout later sizes only
    // the shown one.
    other->SetRect(&none);
    other->OnSelect(g, false);
  }
  view->OnSelect(g, true);
  // A choice that cannot be remembered costs only that: the next start shows the first view.
  if (has_text(view->GetText())) (void)WritePreference("defaultview", view->GetText());  // best effort
  Invalidate(g);
  // The tab is looked up by the view's class name, while AddView names toggles after the view's
  // text. BuildViews passes one string for both, which makes them agree.
  if (auto* t = dynamic_cast<tabs*>(tabs_part)) t->SelectTabByName(g, class_name_of(view));
  return view;
}

gadget* viewselect::SelectViewByName(gui* g, const char* name) {
  if (!views_part || !has_text(name)) return nullptr;
  return SelectView(g, views_part->FindChild(name));
}

// Only looks, and may return null; GetShownView is the one that selects a view when none is shown.
gadget* viewselect::GetCurrentView() {
  return shown_view.IsAttached() ? dynamic_cast<gadget*>(shown_view.member) : nullptr;
}

// Returns the current view, else selects one: the view whose text equals the stored preference,
// ignoring case, or the first one when none matches. Null when there are no views.
gadget* viewselect::GetShownView(gui* g) {
  if (gadget* v = GetCurrentView()) return v;
  klist views;
  if (gadgets_of(views_part, &views) == 0) return nullptr;
  gadget* pick = kitem<gadget>(views.Items()[0]);
  kstring preferred;
  if (ReadPreference("defaultview", &preferred) == K_OK && preferred.HasText()) {
    for (gadget* v : kitems<gadget>(views))
      if (compare_text_nocase(v->GetText(), preferred.GetText()) == 0) {
        pick = v;
        break;
      }
  }
  return SelectView(g, pick);
}

kresult viewselect::SetTabsName(const char* name) { return tabs_part ? tabs_part->SetStyleName(name) : K_FAIL; }

object* viewselect::Input(object* input) {
  // While the selected view handles the input below, it may pass the same input back up. The guard
  // ends that round at once, where it would otherwise call the view again without end.
  if (guard) return input;
  if (!input) return this;
  gui* g = GetGui();
  if (input->IsType("toggle") && views_part && views_part->FindChild(input->GetText()) &&
      SelectViewByName(g, input->GetText())) {
    if (gadget* view = GetCurrentView()) {
      guard = input;
      // The view gets the toggle too. A viewobject, for one, recognises a toggle that carries its
      // own class name and returns without rebuilding.
      view->Input(input);
      guard = nullptr;
    }
    Invalidate(g);
    return input;
  }
  return base::Input(input);
}

// Selecting passes true to the shown view and false to the others. When deselecting, view is null
// and the second loop gives false to all; when selecting finds no view to show, that loop selects
// the first child.
kresult viewselect::OnSelect(gui* g, bool selected) {
  klist views;
  if (gadgets_of(views_part, &views) == 0) return K_OK;
  gadget* view = selected ? GetShownView(g) : nullptr;
  if (view) {
    for (gadget* c : kitems<gadget>(views)) c->OnSelect(g, c == view);
    return K_OK;
  }
  bool first = true;
  for (gadget* c : kitems<gadget>(views)) {
    c->OnSelect(g, first ? selected : false);
    first = false;
  }
  return K_OK;
}

// Claims the request by returning this gadget, but only if the view could be selected, so a view
// that is not a direct child of Views gives null.
gadget* viewselect::InterceptFromChild(object*, gadget* child, gadget* view) {
  return child && view && SelectView(GetGui(), view) ? this : nullptr;
}

bool viewselect::GetNeededHeight(gui* g, int32_t* out) {
  gadget* view = GetCurrentView();
  int32_t vh = 0, th = 0;
  if (!out || !view || !tabs_part || !views_part || !tabs_part->GetNeededHeight(g, &th)) return false;
  // The Views container is asked first, and the shown view only when the container has no answer.
  // The heights add up: tabs of 20 and a view of 300 need 320.
  if (!views_part->GetNeededHeight(g, &vh) && !view->GetNeededHeight(g, &vh)) return false;
  *out = vh + th;
  return true;
}

bool viewselect::GetNeededWidth(gui* g, int32_t* out) {
  gadget* view = GetCurrentView();
  int32_t vw = 0, tw = 0;
  if (!out || !view || !tabs_part || !views_part || !tabs_part->GetNeededWidth(g, &tw)) return false;
  // Tabs and view lie above one another, so the wider one decides: tabs of 180 and a view of 120
  // need 180.
  if (!views_part->GetNeededWidth(g, &vw) && !view->GetNeededWidth(g, &vw)) return false;
  *out = vw > tw ? vw : tw;
  return true;
}

kresult viewselect::Layout(gui* g) {
  gadget* view = GetCurrentView();
  if (!view || !tabs_part || !views_part) return K_NOTFOUND;
  gfxrect a;
  GetRect(&a);
  int32_t th = 0;
  if (!tabs_part->GetNeededHeight(g, &th)) th = 0;
  gfxrect strip;
  // Carving takes the strip off a, so a is the remaining area afterwards and must not be used for
  // the views before this.
  carve_rect(&strip, &a, th, GetMemberBool("TabsAtBottom", false) ? GFX_SIDE_BOTTOM : GFX_SIDE_TOP);
  tabs_part->SetRect(&strip);
  tabs_part->Layout(g);
  views_part->SetRect(&a);
  // Kept for Draw, which clears exactly this area.
  view_rect = a;
  view->SetSize(a.Width(), a.Height());
  // The view is placed relative to Views, hence the origin and not the corner of a.
  view->MoveTo(0, 0);
  return view->Layout(g);
}

kresult viewselect::Draw(gui* g) {
  gadget* view = GetCurrentView();
  if (!view || !tabs_part || !views_part) return K_NOTFOUND;
  if (IsNotDrawable(g)) return K_OK;
  tabs_part->Draw(g);
  // The views' area is cleared first: a view that draws no background of its own never shows what the
  // view shown before it left there.
  argb c = 0;
  GetBackgroundColor(&c);
  // The alpha is forced to full, since a background colour may carry none: 0x00FFFFFF becomes
  // 0xFFFFFFFF and really covers the old pixels.
  FillRectWith(c | 0xFF000000u, &view_rect);
  view->Draw(g);
  return K_OK;
}

// ---- viewobject ---------------------------------------------------------------------------------------

viewobject::viewobject() {
  SetSizeFlags(FBIT_COLUMN);
  flag_word = (flag_word & ~(FBIT_BG_MASK | FBIT_DRAGGABLE)) | FBIT_BG_NONE;
}

viewobject::~viewobject() { shown = nullptr; }

// Gadgets created directly in the view only display, so they start read-only and without a
// background.
gadget* viewobject::CreateChild(gui* g, const char* class_name, const char* name) {
  gadget* child = base::CreateChild(g, class_name, name);
  if (!child) return nullptr;
  child->SetBackgroundStyle(FBIT_BG_NONE);
  child->SetFlags(FBIT_READONLY, true);
  return child;
}

// Puts a "pane" in the place of the plain gadget that the class declares as "Body". A pane that is
// already there is kept, so attaching again does not replace it.
kresult viewobject::CreateBodyPane() {
  a_ref* r = FindMember("Body");
  if (!r) return K_FAIL;
  if (r->IsAttached() && r->member && r->member->IsType("pane")) return K_OK;
  r->ReleaseAndUntype();
  return r->Construct("pane", "Body", 0, A_REF_HERE);
}

kresult viewobject::OnAttach(gui* g) {
  if (kresult r = base::OnAttach(g); r != K_OK) return r;
  // Only for the class itself: a subclass such as viewgadget keeps the declared "Body".
  if (std::strcmp(class_name_of(this), "viewobject") == 0) CreateBodyPane();
  return K_OK;
}

kresult viewobject::OnDetach(gui* g) {
  if (a_ref* r = FindMember("Object")) forget_reference(r);
  shown = nullptr;
  heading = footing = title_row = nullptr;
  return base::OnDetach(g);
}

// Attaches the object and then triggers the build through Input. shown has to be set before that,
// because Rebuild reads shown and not the input.
object* viewobject::SetObject(object* obj) {
  a_ref* r = FindMember("Object");
  if (!r || !obj || !obj->IsType("object")) return nullptr;
  r->ReleaseAndUntype();
  if (r->Attach(obj, "Object") != K_OK) return nullptr;
  shown = obj;
  Input(obj);
  return obj;
}

// The "Object" member decides what is shown, and shown is brought in line with it here. With
// nothing attached the answer is null and shown stays untouched.
object* viewobject::GetObject() {
  a_ref* r = FindMember("Object");
  if (!r || !r->IsAttached()) return nullptr;
  shown = r->member;
  return shown;
}

// Builds heading, body and footing anew for shown. A part whose member is missing or cannot be
// added is skipped without failing the whole.
kresult viewobject::Rebuild(gui* g) {
  if (!g) return K_BADARG;
  if (!shown) return K_FAIL;
  RemoveAllChildren();
  heading = footing = title_row = nullptr;
  auto add_part = [&](const char* name) -> gadget* {
    gadget* part = GetChildGadget(name);
    if (!part) return nullptr;
    // The parts are members and are used again for each build, so what the last build put in them
    // has to go first.
    part->RemoveAllChildren();
    if (AddChild(g, part, name) != K_OK) return nullptr;
    part->SetBackgroundStyle(FBIT_BG_NONE);
    part->SetSizeFlags(FBIT_COLUMN);
    return part;
  };
  if ((heading = add_part("Heading"))) {
    title_row = heading->AddRow(g, 0);
    if (title_row) BuildHeading(g);
  }
  if (add_part("Body")) BuildBody(g);
  if ((footing = add_part("Footing"))) {
    // Unlike the rest of the view, the footing may hold controls that take input.
    footing->SetFlags(FBIT_READONLY, false);
    BuildFooting(g);
  }
  return K_OK;
}

kresult viewobject::GetTitleText(kstring* out) {
  if (!out || !shown) return K_FAIL;
  if (!shown->IsType("password")) return shown->GetDebugText(out);
  // A password is never shown in clear: one '*' per character, as string boxes show it.
  if (kresult r = shown->GetTypeName(out); r != K_OK) return r;
  const int32_t n = shown->GetLength();
  // Five characters give the type name, a space and "*****". An empty password, or one of 32
  // characters or more, shows the type name alone.
  if (n > 0 && n < 32) {
    out->Append(" ");
    out->Append(std::string(static_cast<size_t>(n), '*').c_str());
  }
  return K_OK;
}

kresult viewobject::BuildHeading(gui* g) {
  if (!shown || !heading) return K_FAIL;
  kstring title;
  // Having no title is not an error: the heading just stays empty.
  if (GetTitleText(&title) != K_OK || !title.HasText() || !title_row) return K_OK;
  if (gadget* box = title_row->AddStringBox(g, "string", "title", title.GetText(), true))
    box->SetFontSize(kTitleFontSize);
  return K_OK;
}

kresult viewobject::BuildBody(gui* g) {
  gadget* body = GetChildGadget("Body");
  if (!shown || !body) return K_FAIL;
  body->AddEditorFor(g, shown, "editobject", class_name_of(shown));
  // An object with a name also gets a read-only box with the last part of that name, so
  // "docs/a.txt" shows as "a.txt".
  if (has_text(shown->GetName())) {
    if (gadget* box = body->CreateChild(g, "stringbox", "filename")) {
      box->SetBorderStyle(0);
      box->SetFlags(FBIT_READONLY, true);
      if (object* file = box->GetPeerObject("localfile")) file->SetText(last_name_part(shown->GetName()));
    }
  }
  return K_OK;
}

kresult viewobject::BuildFooting(gui*) { return K_OK; }

object* viewobject::Input(object* input) {
  gui* g = GetGui();
  if (!g) return base::Input(input);
  // viewselect passes the toggle on after switching to this view; that is no new object, and the
  // parts already built stay.
  if (input && input->IsType("toggle") && compare_text_nocase(input->GetText(), class_name_of(this)) == 0) return input;
  if (auto_build) {
    // Rebuild returns early when no object is shown and would then leave the old children in
    // place.
    RemoveAllChildren();
    Rebuild(g);
    Invalidate(g);
  }
  return input;
}

// Heading and footing take their strips off the rectangle first, and the body gets what is left,
// so the order of the calls matters. Subclasses use the base layout.
kresult viewobject::Layout(gui* g) {
  if (std::strcmp(class_name_of(this), "viewobject") != 0) return base::Layout(g);
  gfxrect a;
  GetRect(&a);
  gfxrect strip;
  auto place = [&](gadget* part, int32_t side) {
    if (!part) return;
    int32_t h = 0;
    if (!part->GetNeededHeight(g, &h)) {
      // A part that cannot tell its height shrinks to nothing and takes no space from the others.
      part->SetSize(0, 0);
      return;
    }
    carve_rect(&strip, &a, h, side);
    part->SetRect(&strip);
    part->Layout(g);
  };
  place(heading, GFX_SIDE_TOP);
  place(footing, GFX_SIDE_BOTTOM);
  // The member can exist without having been added as a child, for instance before the first
  // build.
  if (gadget* body = GetChildGadget("Body"); body && body->GetParentGadget() == this) {
    body->SetRect(&a);
    body->Layout(g);
  }
  return K_OK;
}

// When the mouse is released over a string box whose "Peer" is a string, the view takes that
// string as input and lays itself out again. True means the event is used up; false leaves it to
// the caller.
bool viewobject::TakeStringRelease(gui* g, guievent_record* event) {
  if (!g || !event || event->type != GE_MOUSE_UP) return false;
  gadget* under = g->GetGadgetUnderMouse();
  object* value = under && under->IsType("stringbox") ? under->GetMember("Peer") : nullptr;
  if (!value || !value->IsType("string")) return false;
  a_ref hold(A_REF_HERE);  // the rebuild removes the box
  hold.Attach(under, "held");
  Input(value);
  Layout(g);
  Invalidate(g);
  return true;
}

// Other events are answered with K_FAIL and do not reach the base class; viewgadget passes them
// on.
kresult viewobject::OnEvent(gui* g, guievent_record* event) { return TakeStringRelease(g, event) ? K_OK : K_FAIL; }

// ---- viewgadget ---------------------------------------------------------------------------------------

object* viewgadget::Input(object* input) {
  auto* gad = input ? dynamic_cast<gadget*>(input) : nullptr;
  // Only gadgets can be shown here; other input goes back unchanged.
  if (!gad || !input->IsType("gadget")) return input;
  gui* g = GetGui();
  if (!g) return base::Input(input);
  // Its own view toggle shows nothing new.
  if (input->IsType("toggle") && compare_text_nocase(input->GetText(), class_name_of(this)) == 0) return input;
  // Input from inside this view comes from its own controls and is not a gadget to show. Only the
  // "Parent" button acts, and it moves to the parent of the shown gadget; a gadget without a
  // parent leaves things as they are.
  if (gad->IsDescendantOf(this)) {
    if (gad != parent_button) return input;
    gadget* parent = shown_gadget ? shown_gadget->GetParentGadget() : nullptr;
    if (!parent) return input;
    // Inside a browser the parent is shown by the whole browser, which chooses the views anew.
    // That removes this view as well, so nothing of it is touched after the call.
    if (gadget* browser = FindAncestorOfClass("objectview", false)) return browser->Input(parent);
    SetObject(parent);
    return this;
  }
  RemoveAllChildren();
  shown_gadget = gad;
  // When the call comes through SetObject, the member already holds the gadget and is not attached
  // a second time.
  if (a_ref* r = FindMember("Object"); r && !(r->IsAttached() && r->member == gad)) {
    r->ReleaseAndUntype();
    r->Attach(gad, "Object");
  }
  shown = gad;
  Rebuild(g);
  Invalidate(g);
  return input;
}

kresult viewgadget::OnDetach(gui* g) {
  shown_gadget = nullptr;
  parent_button = nullptr;
  return base::OnDetach(g);
}

kresult viewgadget::BuildBody(gui* g) {
  gadget* body = GetChildGadget("Body");
  // The button of the last build has been removed with the other children, so Input must not
  // compare against it any more.
  parent_button = nullptr;
  if (!shown || !body) return K_FAIL;
  parent_button = body->AddButton(g, "Parent", "Parent");
  // As the button's peer, this view receives the press in Input, where the button is recognised by
  // its pointer.
  if (parent_button) parent_button->SetPeer(this);
  return K_OK;
}

kresult viewgadget::OnEvent(gui* g, guievent_record* event) {
  if (TakeStringRelease(g, event)) return K_OK;
  return base::OnEvent(g, event);
}

// ---- registration -------------------------------------------------------------------------------------

object* objectview_factory() { return new (std::nothrow) objectview(); }
object* viewselect_factory() { return new (std::nothrow) viewselect(); }
object* viewobject_factory() { return new (std::nothrow) viewobject(); }
object* viewgadget_factory() { return new (std::nothrow) viewgadget(); }

// The member names are the ones the methods look up: ShowObject needs "Object", and OnAttach fails
// without "History".
kresult register_objectview_class() {
  a_class* c = register_class("objectview", "gadget", objectview_factory);
  if (!c) return K_FAIL;
  c->AddProperty("object", "Object", 0, nullptr, false, false, false);
  c->AddProperty("history", "History", 0, nullptr, false, false, false);
  return K_OK;
}

// OnAttach fails unless both "Tabs" and "Views" exist; "TabsAtBottom" is read by Layout and counts
// as false when unset.
kresult register_viewselect_class() {
  a_class* c = register_class("viewselect", "gadget", viewselect_factory);
  if (!c) return K_FAIL;
  c->AddProperty("tabs", "Tabs", 0, nullptr, false, false, false);
  c->AddProperty("gfxbool", "TabsAtBottom", 0, nullptr, false, false, false);
  c->AddProperty("gadget", "Views", 0, nullptr, false, false, false);
  return K_OK;
}

kresult register_viewobject_class() {
  a_class* c = register_class("viewobject", "gadget", viewobject_factory);
  if (!c) return K_FAIL;
  c->SetText("translation", "display object information");
  // The map is set up before its first entry. register_viewgadget_class adds to the same map and
  // derives from this class, so it has to run after this function.
  object_view_map().Init("object", "gadget", false);
  object_view_map().Add("object", "viewobject");
  c->AddProperty("object", "Object", 0, nullptr, false, false, false);
  for (const char* part : {"Heading", "Body", "Footing"}) c->AddProperty("gadget", part, 0, nullptr, false, false, false);
  return K_OK;
}

kresult register_viewgadget_class() {
  a_class* c = register_class("viewgadget", "viewobject", viewgadget_factory);
  if (!c) return K_FAIL;
  c->SetText("translation", "display gadget information");
  // The result is that of the map entry, so a failure here can come after the class itself was
  // registered.
  return add_object_view("gadget", "viewgadget");
}
