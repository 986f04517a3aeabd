// gadget: fields, the child tree (building, finding, removing, attaching), peer and dirty object, flags
// and texts, the preference section, and the registration of "gadget".
#include "plugin/grafix/gadget/i_gadget.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "kernel/i_array.h"
#include "kernel/i_classname.h"
#include "kernel/i_flags.h"
#include "kernel/kernel.h"
#include "kernel/kitem.h"
#include "kernel/ktextutil.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "sos/ktext/kresult.h"

namespace {

a_class* gadget_record = nullptr;

bool has_text(const char* s) { return s && *s; }

// The part of a name after its last "/", "\" or ":".
const char* last_name_part(const char* name) {
  const char* part = name ? name : "";
  for (const char* p = part; *p; ++p)
    if (*p == '/' || *p == '\\' || *p == ':') part = p + 1;
  return part;
}

void append_part(kstring* out, const char* part) {
  if (!has_text(part)) return;
  if (out->HasText()) out->Append(".");
  out->Append(part);
}

const char* class_name_of(object* o) { return o && o->GetClass() ? o->GetClass()->GetName() : ""; }

}  // namespace

namespace {
std::atomic<uint64_t> next_serial{1};
}  // namespace

namespace {

// A container of fewer children is searched child by child.
constexpr int32_t kNamedChildren = 32;

std::atomic<uint64_t> children_compared{0};

gadget* gadget_of(void* item) {
  auto* r = kitem<a_ref>(item);
  return r && r->IsAttached() ? dynamic_cast<gadget*>(r->member) : nullptr;
}

gadget* scan_for_child(kobjlist& list, const char* name) {
  for (a_ref* r : kitems<a_ref>(list)) {
    children_compared.fetch_add(1, std::memory_order_relaxed);
    auto* g = r->IsAttached() ? dynamic_cast<gadget*>(r->member) : nullptr;
    if (g && std::strcmp(g->GetText(), name) == 0) return g;
  }
  return nullptr;
}

}  // namespace

// Children made one by one under names of their own (a project's clips in the tree and the time line)
// each asked whether their name was taken: a search through every earlier child, time in the square of
// their number. A container of many children keeps each name's first child instead, brought up to date
// by the changes its list counts and by the children's SetText: a child added at the end joins it,
// a renamed child moves in it, anything else has it made again at the next search.
uint64_t gadget_children_compared() { return children_compared.load(std::memory_order_relaxed); }

struct gadget::child_names {
  struct spot {
    int32_t at = 0;
    bool heads = false;  // the first child of its name
  };
  std::mutex lock;
  bool valid = false;
  uint64_t changes = 0;  // the list's count of changes when it was last taken in
  int32_t count = 0;
  std::unordered_map<std::string, gadget*> first;  // a name's first child in the list's order
  std::unordered_map<gadget*, spot> place;         // every child taken in

  void Take(gadget* child, int32_t at) {
    children_compared.fetch_add(1, std::memory_order_relaxed);
    const char* text = child->GetText();
    // An earlier child of the name stays first.
    place[child] = spot{at, *text && first.emplace(text, child).second};
  }
  // Up to date with the list (true), or to be made again.
  bool CatchUp(kobjlist& list) {
    const uint64_t now = list.Changes();
    if (!valid) return false;
    if (now == changes) return true;
    void** items = nullptr;
    int32_t n = 0;
    list.GetItems(&items, &n);
    gadget* last = n > 0 ? gadget_of(items[n - 1]) : nullptr;
    // One change that added one item, found at the end and never seen before: an append.
    if (now != changes + 1 || n != count + 1 || !last || place.count(last)) return false;
    Take(last, n - 1);
    changes = now;
    count = n;
    return true;
  }
  void Make(kobjlist& list) {
    first.clear();
    place.clear();
    changes = list.Changes();  // before the items are read: a change meanwhile shows next time
    void** items = nullptr;
    int32_t n = 0;
    list.GetItems(&items, &n);
    for (int32_t i = 0; i < n; i++)
      if (gadget* g = gadget_of(items[i])) Take(g, i);
    count = n;
    valid = true;
  }
  // The child's text is new: it may now head its name; the name it headed is found again next time.
  void Renamed(kobjlist& list, gadget* child) {
    const bool seen = place.count(child) != 0;
    if (!CatchUp(list)) {
      valid = false;
      return;
    }
    const auto at = place.find(child);
    if (at == place.end() || !seen) return;  // not in the list, or just taken in under its new text
    const char* text = child->GetText();
    const auto it = *text ? first.find(text) : first.end();
    if (at->second.heads) {
      if (it == first.end() || it->second != child) valid = false;  // else the same text again
      return;
    }
    if (!*text) return;
    if (it == first.end()) {
      first.emplace(text, child);
      at->second.heads = true;
    } else if (place[it->second].at > at->second.at) {
      place[it->second].heads = false;
      it->second = child;
      at->second.heads = true;
    }
  }
};

gadget::gadget() : serial(next_serial.fetch_add(1, std::memory_order_relaxed)), redraw_root(this) {
  // The gadget's own: only the GUI thread reads and grows it, so a short list takes a short block.
  style_keys.SizeBlockToContent();
}

gadget::~gadget() {
  flag_word &= ~FBIT_TIMED;
  OnDetach(nullptr);
  for (klazy<held_ref>* held : {&user_data, &dirty_object, &active_tool})
    if (a_ref* r = held->IfMade()) forget_reference(r);
  delete child_names_.exchange(nullptr);
}

object* gadget::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  return base::CallMethod(process, method, input, output);
}

bool gadget::ClipsToParent() { return (flag_word & FBIT_NOANDPARENTRECT) == 0; }

// ---- tree helpers -----------------------------------------------------------------------------------

gadget* gadget::GetParentGadget() { return dynamic_cast<gadget*>(GetParent()); }

namespace {
// The gadgets held by the elements of a Children array, in order, appended to out.
int32_t list_gadgets_of(array* children, klist* out) {
  if (!children || !out) return 0;
  int32_t n = 0;
  for (a_ref* r : kitems<a_ref>(children->Elements())) {
    if (!r->IsAttached() || !r->member) continue;
    if (auto* g = dynamic_cast<gadget*>(r->member)) {
      if (out->AddLast(g) == K_OK) n++;
    }
  }
  return n;
}
}  // namespace

int32_t gadget::ListChildGadgets(klist* out) {
  if (!out) return 0;
  out->Clear();
  return list_gadgets_of(ChildrenArrayIfMade(), out);
}

int32_t gadget::ListContainerGadgets(klist* out) {
  if (!out) return 0;
  out->Clear();
  gadget* c = GetChildContainer();
  return list_gadgets_of(c ? c->ChildrenArrayIfMade() : nullptr, out);
}

void gadget::DropChildArray(array* children) {
  if (!children) return;
  // The children leave with no parent: a child still held elsewhere (a hover list, a script) never
  // walks up into a tree it no longer belongs to.
  for (a_ref* r : kitems<a_ref>(children->Elements()))
    if (auto* g = r->IsAttached() ? dynamic_cast<gadget*>(r->member) : nullptr) g->SetParent(nullptr);
  children->Clear();
}

a_ref* gadget::CachedMember(a_ref** cache, const char* name) {
  if (kernel_stopping()) return FindMember(name);
  if (!*cache) *cache = FindMember(name);
  return *cache;
}

// ---- building -----------------------------------------------------------------------------------------

gadget* gadget::GetChildContainer() { return this; }

kresult gadget::AddChild(gui* g, gadget* child, const char* name) {
  gadget* container = GetChildContainer();
  if (!child || !container || child == this) return K_FAIL;
  if (container->AppendChild(child) != K_OK) return K_FAIL;
  child->TypeChildrenAsGadgets();
  child->SetPeer(this);
  child->SetText(name ? name : "");
  child->InheritColors(this);
  if (!g) return K_OK;
  if (child->OnAttach(g) != K_OK) return K_FAIL;
  klist grandchildren;
  child->ListChildGadgets(&grandchildren);
  for (gadget* c : kitems<gadget>(grandchildren))
    if (c->OnAttach(g) != K_OK) return K_FAIL;
  return K_OK;
}

gadget* gadget::CreateChild(gui* g, const char* class_name, const char* name) {
  if (!has_text(class_name) || !has_text(name)) return nullptr;
  a_class* c = find_class(class_name);
  if (!c || !c->DerivesFrom("gadget")) return nullptr;
  gadget* container = GetChildContainer();
  if (!container) return nullptr;
  if (gadget* existing = container->FindChild(name)) return existing;
  auto* child = dynamic_cast<gadget*>(container->NewChild(class_name));
  if (!child) return nullptr;
  child->SetText(name);
  child->TypeChildrenAsGadgets();
  child->SetPeer(this);
  child->InheritColors(this);
  // A child that cannot attach cannot work: it is taken out again and the creation fails, so that a
  // builder learns of it.
  if (g && child->OnAttach(g) != K_OK) {
    RemoveChild(child);
    return nullptr;
  }
  return child;
}

gadget* gadget::AddMemberChild(gui* g, const char* name) {
  gadget* child = GetChildGadget(name);
  if (!child) return nullptr;
  return AddChild(g, child, name) == K_OK ? child : nullptr;
}

kresult gadget::NameChild(gadget* child, const char* suffix) {
  if (!child || *child->GetStyleName()) return K_BADARG;
  kstring made(*GetStyleName() ? GetStyleName() : class_name_of(this));
  if (has_text(suffix)) {
    made.Append("_");
    made.Append(suffix);
  }
  return child->SetStyleName(made.GetText());
}

// ---- finding ------------------------------------------------------------------------------------------

gadget* gadget::GetChildGadget(const char* name) {
  if (!has_text(name)) return nullptr;
  return dynamic_cast<gadget*>(GetMember(name));
}

gadget* gadget::FindChild(const char* name) {
  if (!has_text(name)) return nullptr;
  gadget* container = GetChildContainer();
  array* children = container ? container->ChildrenArrayIfMade() : nullptr;
  if (!children) return nullptr;
  if (children->Elements().GetCount() < kNamedChildren) return scan_for_child(children->Elements(), name);
  return container->FindNamedChild(children->Elements(), name);
}

gadget* gadget::FindNamedChild(kobjlist& list, const char* name) {
  child_names* names = child_names_.load(std::memory_order_acquire);
  if (!names) {
    auto* made = new (std::nothrow) child_names();
    if (!made) return scan_for_child(list, name);
    list.CountChanges();
    if (child_names_.compare_exchange_strong(names, made, std::memory_order_acq_rel)) {
      names = made;
    } else {
      delete made;  // another thread's came first
    }
  }
  std::lock_guard<std::mutex> hold(names->lock);
  if (!names->CatchUp(list)) names->Make(list);
  const auto it = names->first.find(name);
  return it == names->first.end() ? nullptr : it->second;
}

void gadget::ChildRenamed(gadget* child) {
  child_names* names = child_names_.load(std::memory_order_acquire);
  array* children = ChildrenArrayIfMade();
  if (!names || !children) return;
  std::lock_guard<std::mutex> hold(names->lock);
  names->Renamed(children->Elements(), child);
}

kresult gadget::SetText(const char* text) {
  const kresult r = base::SetText(text);
  auto* container = dynamic_cast<gadget*>(GetParent());
  if (container && container->child_names_.load(std::memory_order_acquire)) container->ChildRenamed(this);
  return r;
}

gadget* gadget::FindAncestorOfClass(const char* class_name, bool include_self) {
  if (!has_text(class_name)) return nullptr;
  for (gadget* s = include_self ? this : GetParentGadget(); s; s = s->GetParentGadget())
    if (s->IsType(class_name)) return s;
  return nullptr;
}

gui* gadget::GetGui() {
  for (surface* s = this; s; s = s->GetParent())
    if (auto* g = dynamic_cast<gui*>(s)) return g;
  return nullptr;
}

gadget* gadget::GetPane() { return FindAncestorOfClass("pane", true); }

gadget* gadget::GetGuiApp() { return FindAncestorOfClass("guiapp", true); }

int32_t gadget::LacksGuiApp(int32_t, int32_t) { return GetGuiApp() ? 0 : 1; }

int32_t gadget::FindAllOfClass(klist* list, const char* class_name) {
  if (!list) return 0;
  if (has_text(class_name) && IsType(class_name)) list->AddLast(this);
  array* children = ChildrenArrayIfMade();
  if (!children) return list->GetCount();  // a leaf
  for (a_ref* r : kitems<a_ref>(children->Elements()))
    if (auto* g = r->IsAttached() ? dynamic_cast<gadget*>(r->member) : nullptr) g->FindAllOfClass(list, class_name);
  return list->GetCount();
}

int32_t gadget::CollectGadgets(kobjlist* references, klist* list, const char* class_name) {
  if (!references || !list || !has_text(class_name)) return 0;
  a_class* c = find_class(class_name);
  if (!c || !c->DerivesFrom("gadget")) return 0;
  int32_t added = 0;
  klist children;
  ListChildGadgets(&children);
  for (gadget* child : kitems<gadget>(children)) added += child->CollectGadgets(references, list, class_name);
  if (IsType(class_name)) {
    kstring name("gad_");
    name.AppendInt(references->GetCount());
    if (add_member_ref(references, this, name.GetText(), A_REF_HERE) == K_OK && list->AddLast(this) == K_OK) added++;
  }
  return added;
}

bool gadget::IsDescendantOf(gadget* other) {
  if (!other || other == this) return false;
  for (surface* s = GetParent(); s; s = s->GetParent())
    if (s == other) return true;
  return false;
}

bool gadget::IsAncestorOf(gadget* other) { return other && other->IsDescendantOf(this); }

// ---- removing -----------------------------------------------------------------------------------------

kresult gadget::RemoveChild(gadget* child) {
  scopedlock lock;
  AttachLock(&lock);
  gadget* container = GetChildContainer();
  array* children = container ? container->ChildrenArray() : nullptr;
  if (!child || !GetClass() || !children) return K_BADARG;
  if (!children->FindRef(child)) return K_NOTFOUND;
  // Held while it is detached and taken out, so that the removal cannot delete it half-way.
  a_ref hold(A_REF_HERE);
  hold.Attach(child, "removed");
  child->OnDetach(nullptr);
  child->SetParent(nullptr);
  children->Remove(child);
  return K_OK;
}

kresult gadget::RemoveChildNamed(const char* name) {
  gadget* container = GetChildContainer();
  if (!has_text(name) || !GetClass() || !container || !container->ChildrenArray()) return K_BADARG;
  gadget* child = FindChild(name);
  if (!child) return K_NOTFOUND;
  return RemoveChild(child);
}

kresult gadget::DeleteChild(gadget* child) { return RemoveChild(child); }

kresult gadget::DeleteChildNamed(const char* name) { return RemoveChildNamed(name); }

kresult gadget::RemoveAllChildren() {
  gui* g = GetGui();
  if (g) g->ClearFocus();
  scopedlock lock;
  AttachLock(&lock);
  gadget* container = GetChildContainer();
  array* children = container ? container->ChildrenArray() : nullptr;
  if (!GetClass() || !children) return K_BADARG;
  klist list;
  ListChildGadgets(&list);
  for (gadget* c : kitems<gadget>(list)) c->OnDetach(g);
  DropChildArray(children);
  return K_OK;
}

kresult gadget::ClearChildren() {
  gadget* container = GetChildContainer();
  array* children = container ? container->ChildrenArray() : nullptr;
  if (!GetClass() || !children) return K_BADARG;
  DropChildArray(children);
  return K_OK;
}

kresult gadget::InheritColors(surface* from) {
  if (!from) return K_BADARG;
  argb c = 0;
  SetColor(*from->GetColor(&c));
  SetBackgroundColor(*from->GetBackgroundColor(&c));
  SetHighlightColor(*from->GetHighlightColor(&c));
  SetBackgroundHighlightColor(*from->GetBackgroundHighlightColor(&c));
  return K_OK;
}

gadget* gadget::AddTreeItem(gui*, const char*, const char*) { return nullptr; }

// ---- attaching ----------------------------------------------------------------------------------------

kresult gadget::OnAttach(gui*) {
  if (sprite* normal = gadget_class_record() ? dynamic_cast<sprite*>(gadget_class_record()->GetMember("MousePointerNormal")) : nullptr)
    SetMousePointer(normal);
  return K_OK;
}

kresult gadget::OnDetach(gui* g) {
  array* children = ChildrenArrayIfMade();
  if (!children) return K_OK;
  klist list;
  ListChildGadgets(&list);
  for (gadget* c : kitems<gadget>(list)) c->OnDetach(g);
  DropChildArray(children);
  return K_OK;
}

// ---- peer, input and dirty object ---------------------------------------------------------------------

kresult gadget::SetPeer(object* peer) {
  a_ref* r = FindMember("Peer");
  if (!peer || !r) return K_FAIL;
  return r->Attach(peer, "Peer");
}

object* gadget::GetPeerObject(const char* type_text) {
  a_ref* r = FindMember("Peer");
  if (!has_text(type_text) || !r) return nullptr;
  kstring cls;
  uint8_t dims = 0;
  if (parse_type_text(type_text, &cls, &dims) != K_OK || !find_class(cls.GetText()))
    return r->IsAttached() ? r->member : nullptr;
  if (r->Construct(cls.GetText(), "Peer", dims, A_REF_HERE) != K_OK) return nullptr;
  return r->member;
}

kresult gadget::SendInputToPeer() {
  auto* peer = dynamic_cast<gadget*>(GetMember("Peer"));
  if (!peer || peer == this) return K_FAIL;
  peer->Input(this);
  return K_OK;
}

object* gadget::Input(object* input) {
  gadget* p = GetParentGadget();
  if (p && p != this) return p->Input(input);
  return base::Input(input);
}

kresult gadget::SetDirtyObject(object* obj) {
  if (!obj) {
    if (a_ref* r = dirty_object.IfMade()) r->Release();
    return K_OK;
  }
  return dirty_object.Get().Attach(obj, "dirty");
}

bool gadget::SignalDirty() {
  a_ref* r = dirty_object.IfMade();
  if (!r || !r->IsAttached() || !r->member) return false;
  r->member->SetFlag(OBJ_MODIFIED, true);
  return true;
}

// ---- flags and texts ----------------------------------------------------------------------------------

bool gadget::TestFlags(uint32_t mask) { return (flag_word & mask) == mask; }

void gadget::SetFlags(uint32_t mask, bool on) {
  flag_word = on ? flag_word | mask : flag_word & ~mask;
}

bool gadget::IsDraggable() { return (flag_word & FBIT_DRAGGABLE) != 0; }
bool gadget::IsRaised() { return (flag_word & FBIT_BG_RAISED) != 0; }
bool gadget::IsSunken() { return (flag_word & FBIT_BG_SUNKEN) != 0; }
bool gadget::HasBorder() { return IsRaised() || IsSunken(); }
bool gadget::IsHighlightable() { return (flag_word & FBIT_HIGHLIGHTABLE) != 0; }

bool gadget::IsReadOnly() {
  for (gadget* g = this; g; g = g->GetParentGadget())
    if (g->flag_word & FBIT_READONLY) return true;
  return false;
}

bool gadget::IsShown() { return (flag_word & FBIT_HIDDEN) == 0; }
bool gadget::IsVisible() { return IsShown(); }
kresult gadget::Hide() {
  SetFlags(FBIT_HIDDEN, true);
  return K_OK;
}
kresult gadget::Show() {
  SetFlags(FBIT_HIDDEN, false);
  return K_OK;
}
void gadget::SetDraggable(bool on) { SetFlags(FBIT_DRAGGABLE, on); }
void gadget::SetHighlightable(bool on) { SetFlags(FBIT_HIGHLIGHTABLE, on); }

bool gadget::IsDisabled() { return (flag_word & FBIT_DISABLED) != 0; }
bool gadget::IsEnabled() { return !IsDisabled(); }
kresult gadget::SetDisabled(bool on) {
  SetFlags(FBIT_DISABLED, on);
  return K_OK;
}
kresult gadget::SetEnabled(bool on) {
  SetFlags(FBIT_DISABLED, !on);
  return K_OK;
}

kresult gadget::SetEnabledRecursive(bool on) {
  klist all;
  FindAllOfClass(&all, "gadget");
  // The flag of each, set directly: a gadget whose SetEnabled covers its parts (a choice) calls this
  // one, and must not be called back.
  for (gadget* g : kitems<gadget>(all)) g->gadget::SetEnabled(on);
  return K_OK;
}

void gadget::SetBackgroundStyle(uint32_t bits) {
  flag_word = (flag_word & ~FBIT_BG_MASK) | (bits & FBIT_BG_MASK);
}

void gadget::SetBorderStyle(uint32_t bits) { SetBackgroundStyle(bits); }

kresult gadget::OnSelect(gui*, bool) { return K_OK; }

kresult gadget::SetCaption(const char* text) {
  if (!has_text(text)) return K_BADARG;
  return caption.SetText(text);
}

const char* gadget::GetCaption() { return caption.HasText() ? caption.GetText() : GetText(); }

kresult gadget::Spare1g() { return K_OK; }
kresult gadget::Spare2g(int32_t) { return K_OK; }

gadget* gadget::InterceptFromChild(object*, gadget*, gadget*) { return nullptr; }

// ---- styles (the rest in i_gadget_style.cpp) --------------------------------------------------------

kresult gadget::SetStyleName(const char* text) {
  if (!style_name.IfMade() && !(text && *text)) return K_OK;  // no name, as before
  return style_name.Get().SetText(text ? text : "");
}

// ---- preferences --------------------------------------------------------------------------------------

kresult gadget::GetPreferenceSection(kstring* out) {
  if (!out) return K_FAIL;
  out->Clear();
  gadget* app = GetGuiApp();
  if (app && app != this) append_part(out, class_name_of(app));
  gadget* p = GetParentGadget();
  if (p && !p->IsType("guiapp")) {
    append_part(out, class_name_of(p));
    append_part(out, last_name_part(p->GetText()));
  }
  append_part(out, class_name_of(this));
  append_part(out, last_name_part(GetText()));
  return K_OK;
}

// ---- registration -------------------------------------------------------------------------------------

a_class* gadget_class_record() { return gadget_record; }

object* gadget_factory() { return new (std::nothrow) gadget(); }

namespace {

struct pointer_member {
  const char* member;
  const char* pointer_class;
};

const pointer_member pointer_members[] = {
    {"MousePointerNormal", "mpnormal"},     {"MousePointerCannotDrop", "mpdropbad"},
    {"MousePointerCanDrop", "mpdropok"},    {"MousePointerNorthSouth", "mpns"},
    {"MousePointerEastWest", "mpew"},       {"MousePointerNorthSouthEastWest", "mpnsew"},
};

constexpr int32_t kPointerSize = 32;

}  // namespace

kresult register_gadget_class() {
  a_class* c = register_class("gadget", "surface", gadget_factory);
  if (!c) return K_FAIL;
  gadget_record = c;
  c->AddProperty("object", "Peer", 0, nullptr, false, false, false);
  c->AddProperty("sprite", "MousePointer", 0, nullptr, false, false, false);
  c->AddProperty("dragtool", "DragTools", 1, nullptr, true, true, true);
  // The pictures and the pointer are made when first asked for: most gadgets show none of them.
  for (const char* name : {"BMForground", "BMBackground", "BMForground1", "BMBackground1"})
    if (c->AddProperty("bitmap", name, 0, nullptr, false, false, true)) (void)c->MakeMemberWhenAsked(name);
  (void)c->MakeMemberWhenAsked("MousePointer");
  register_classname_class("gadget");
  // The pointer sprites are static members that the auto-save walks under the class list's lock: they
  // are made, and drawn, under the same lock, so that a pass never meets one half built.
  class_list_hold hold;
  for (const pointer_member& p : pointer_members) {
    a_ref* ref = nullptr;
    if (!c->AddProperty("sprite", p.member, 0, &ref, true, false, false) || !ref) continue;
    if (ref->Construct(p.pointer_class, p.member, 0, A_REF_HERE) != K_OK) continue;
    ref->member->MakeSavedMembersAskedFor();  // what the auto-save writes of it is made now, not by a save
    if (auto* s = dynamic_cast<sprite*>(ref->member)) s->MakeImage(kPointerSize);
  }
  if (a_class* f = register_class("gadget_flags", "flags", nullptr)) {
#define GADGET_FLAG_REGISTER(bit, name) add_flag_bit(f, #name, bit);
    GADGET_FLAG_BITS(GADGET_FLAG_REGISTER)
#undef GADGET_FLAG_REGISTER
  }
  c->SetText("hoverf1", "Hover Mouse and Press F1 for Help");
  return K_OK;
}
