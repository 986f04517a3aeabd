// surface: geometry, colours, fonts, children and the pixel-target search.
#include "plugin/grafix/draw/i_surface.h"

#include <cmath>
#include <new>

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "kernel/i_array.h"
#include "kernel/kernel.h"
#include "kernel/kitem.h"
#include "kernel/kname.h"
#include "plugin/grafix/core/gfxcolors.h"
#include "plugin/grafix/draw/fontcache.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/draw/i_font.h"
#include "sos/ktext/kresult.h"

// Places rectangles in a tree and turns drawing on one of them into drawing on the nearest surface
// up the parent chain that has pixels. Each surface keeps its size in rect_ and its offset within
// the parent in pos_x and pos_y; FindPixelTarget adds the offsets and clips on the way up. The
// tree is held twice: the script array "Children" holds the elements, while parent, parent_ref_
// and adopted_ are plain links that SetParent keeps in step. GetParent checks those links against
// the array before trusting them. Font and Children are made on first use, so the code tells "if
// made" lookups from creating ones.
std::atomic<uint8_t> surface_locking_enabled{0};

// No kernel at all counts as stopping, so callers need no null test of their own.
bool kernel_stopping() {
  kernel* k = get_kernel();
  return !k || k->IsStopping();
}

// Releases a reference in a way that also works during shutdown, when the object it names is not
// to be followed any more.
void forget_reference(a_ref* r) {
  if (!r) return;
  if (kernel_stopping()) r->member = nullptr;  // Release then touches nothing
  r->Release();
}

surface::surface()
    : colour(default_fg_color),
      bg_colour(default_bg_color),
      hl_colour(default_fg_highlight_color),
      bg_hl_colour(default_bg_highlight_color),
      cur_font(get_default_font()) {
  // Marks this object as one that wants to hear of dropped references; GetParent depends on
  // ReferenceDropped having cleared parent_ref_ before an element goes away.
  watches_references = true;
}

// Unlinks in both directions: children lose their pointer to this surface, then this surface
// leaves its parent's adopted_ list. The children's field is cleared directly, because SetParent
// would remove entries from adopted_ while the loop walks it.
surface::~surface() {
  // IfMade looks without creating, so a surface that never had a bitmap does not get one while
  // being destroyed.
  if (a_ref* r = attached_ref.IfMade()) forget_reference(r);
  // No child keeps a pointer to a surface that is gone.
  for (surface* child : kitems<surface>(adopted_)) child->parent = nullptr;
  adopted_.Clear();
  SetParent(nullptr);
}

// Keeps parent and the parent's adopted_ list in agreement. held_by is the element of the parent's
// Children that names this surface; it may be null, and GetParent then searches for it.
void surface::SetParent(surface* p, a_ref* held_by) {
  // Stored before the early return, so a second call with the same parent can still supply the
  // element. AppendChild relies on this.
  parent_ref_.store(p ? held_by : nullptr);
  if (parent == p) return;
  // Leaves the old parent's list first, so a surface is never in two adopted_ lists.
  if (parent) parent->adopted_.Remove(kslot(this));
  parent = p;
  if (p && p->adopted_.AddLast(kslot(this)) != K_OK) {
    parent = nullptr;  // never a parent that does not know us
    parent_ref_.store(nullptr);
  }
}

// The element that holds us is either alive or forgotten (ReferenceDropped), so looking at it is safe:
// it still belongs to the parent's Children while its owner is that list. Only when it does not is the
// list searched, for another element naming us; a surface found in none has left its parent.
surface* surface::GetParent() {
  if (!parent) return nullptr;
  array* siblings = parent->ChildrenArray();
  a_ref* held = parent_ref_.load();
  if (siblings && held && held->GetOwner() == &siblings->Elements()) return parent;
  a_ref* again = siblings ? siblings->FindRef(this) : nullptr;
  if (again) parent_ref_.store(again);
  else SetParent(nullptr);  // it has left its parent's Children
  return parent;
}

// Clears the remembered element only if it is still the one being dropped. If parent_ref_ has
// already moved from one element to another, a late notice about the first leaves the second in
// place.
void surface::ReferenceDropped(a_ref* by) {
  // GetParent then looks for another element, or lets go.
  if (a_ref* expected = by) parent_ref_.compare_exchange_strong(expected, nullptr);
}

array* surface::ChildrenArray() {
  // The member list holds its references for the object's whole life, so the one found is kept; what
  // it holds is read anew each time.
  if (kernel_stopping()) {
    // While the kernel stops, the member is looked up each time and not remembered, and no
    // settings are applied to it.
    a_ref* r = FindMember("Children");
    return r && r->IsAttached() ? dynamic_cast<array*>(r->member) : nullptr;
  }
  // A failed lookup leaves null here, so the next call tries again. The set-up below runs only in
  // the call that finds the member.
  if (!children_ref_) {
    children_ref_ = FindMember("Children");  // made now when it was not
    auto* made = children_ref_ && children_ref_->IsAttached() ? dynamic_cast<array*>(children_ref_->member) : nullptr;
    // Carries out a request that TypeChildrenAsGadgets had to leave pending because there was no
    // array yet.
    if (made && children_are_gadgets_) made->SetElementClass("gadget", 1);
    // A surface's children are its GUI thread's alone: a few children take a short block.
    if (made) made->Elements().SizeBlockToContent();
  }
  a_ref* r = children_ref_;
  return r && r->IsAttached() ? dynamic_cast<array*>(r->member) : nullptr;
}

// For callers that only want to look: it never creates the array, so asking a leaf for its
// children does not cost it one. A member found is remembered for later calls.
array* surface::ChildrenArrayIfMade() {
  if (!children_ref_ || kernel_stopping()) {
    a_ref* r = FindMemberIfMade("Children");
    if (!r || kernel_stopping()) return r && r->IsAttached() ? dynamic_cast<array*>(r->member) : nullptr;
    children_ref_ = r;
  }
  a_ref* r = children_ref_;
  return r && r->IsAttached() ? dynamic_cast<array*>(r->member) : nullptr;
}

// Works before or after the array exists: an existing one is restricted to "gadget" at once,
// otherwise the wish is noted and ChildrenArray applies it on creation.
void surface::TypeChildrenAsGadgets() {
  if (array* children = ChildrenArrayIfMade()) children->SetElementClass("gadget", 1);
  else children_are_gadgets_ = true;
}

// Hands lock_ to the caller's scopedlock, whose scope then bounds the locked section. The switch
// starts at 0, so by default nothing is locked and the calls cost one relaxed read.
void surface::AttachLock(scopedlock* lock) {
  if (surface_locking_enabled.load(std::memory_order_relaxed) && lock) lock->Acquire(&lock_);
}

object* surface::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  if (!method) return nullptr;
  switch (method->NameHash()) {
    case kname("Draw"):
      if (method->Is("Draw")) {
        // Accepts only a primitive object that has text, and draws it at the top left. Anything
        // else is reported through output as K_BADARG.
        if (input && input->IsPrimitive() && input->HasText())
          return SetResultOutput(output, DrawText(input->GetText(), TEXT_LEFT | TEXT_TOP, false));
        return SetResultOutput(output, K_BADARG);
      }
      break;
  }
  return base::CallMethod(process, method, input, output);
}

// Links the child in two steps: the parent is set before the child enters Children, then set again
// with the new element once there is one. If adding fails, the link is undone.
kresult surface::AppendChild(surface* child) {
  scopedlock lock;
  AttachLock(&lock);
  if (!child || !child->IsType("surface")) return K_BADARG;
  array* children = ChildrenArray();
  if (!children) return K_BADARG;
  child->SetParent(this);
  // Nothing may be added to Children between this and PeekLast below, or the child would remember
  // another child's element.
  const kresult r = children->AddObject(child);
  if (r != K_OK) child->SetParent(nullptr);  // not a child after all
  else child->SetParent(this, kitem<a_ref>(children->Elements().PeekLast()));  // the element just added
  return r;
}

// A plain surface has no pixels, so searches go on to its parent. A class that answers true ends
// the search and must handle PutPixel and GetPixel itself.
bool surface::HasPixels() { return false; }

// An answer of false lets a surface reach beyond its ancestors: FindPixelTarget stops clipping
// above it.
bool surface::ClipsToParent() { return true; }

// Wraps the point in a 1 × 1 rectangle so that FindPixelTarget can clip and shift it. For a
// surface at (10, 5) directly in a bitmap, (2, 3) becomes (12, 8). A point that is clipped away
// counts as done: K_OK.
kresult surface::PutPixel(int32_t x, int32_t y, argb c, surface* drawing) {
  surface* target = nullptr;
  gfxrect r(x, y, x + 1, y + 1);
  // A target equal to this would make the call below recurse without end, so it is treated like no
  // target.
  if (!FindPixelTarget(&target, &r, nullptr) || !target || target == this) return K_OK;
  return target->PutPixel(r.left, r.top, c, drawing);
}

// Finds the pixel the same way as PutPixel. Where there is nothing to read, the answer is the
// background colour, so out is filled whenever it is not null.
argb* surface::GetPixel(argb* out, int32_t x, int32_t y) {
  if (!out) return out;
  surface* target = nullptr;
  gfxrect r(x, y, x + 1, y + 1);
  if (!FindPixelTarget(&target, &r, nullptr) || !target || target == this) {
    *out = bg_colour;
    return out;
  }
  return target->GetPixel(out, r.left, r.top);
}

// Stores the pointer as given and takes no use count here, so the font must live as long as this
// surface draws with it. An object of another type leaves the current font unchanged.
kresult surface::SetFont(object* f) {
  auto* as_font = f && f->IsType("font") ? dynamic_cast<font*>(f) : nullptr;
  if (!as_font) return K_FAIL;
  cur_font = as_font;
  return K_OK;
}

// Goes through the "Font" member, a handle that is made on the first request and holds a use of
// the loaded font. cur_font only borrows that font from the handle.
kresult surface::SetFontSpec(const char* spec) {
  scopedlock lock;
  AttachLock(&lock);
  object* member = GetMember("Font");
  auto* handle = member && member->IsType("font") ? dynamic_cast<font*>(member) : nullptr;
  if (!handle) return K_MISSING;
  // On failure cur_font is not touched, so drawing goes on with the font used before.
  if (handle->ParseSpec(spec) == K_OK && handle->GetCurrentFont()) {
    cur_font = handle->GetCurrentFont();
    return K_OK;
  }
  return K_FAIL;
}

// Builds a font text from the current face and the new size, such as "internal 24", and lets
// SetFontSpec find the font.
kresult surface::SetFontSize(int32_t size) {
  kstring spec(cur_font ? cur_font->GetName() : "");
  spec.Append(" ");
  spec.AppendInt(size);
  return SetFontSpec(spec.GetText());
}

kresult surface::ScaleFont(double factor) {
  if (!cur_font) return K_BADARG;
  // Scales the line height, not the nominal size, and cuts toward zero: a height of 15 times 1.5
  // is 22.5, which asks for size 22.
  const double scaled = std::trunc(cur_font->GetHeight() * factor);
  // Outside the int range (or not a number) the size is refused like any other bad size.
  const int32_t size = scaled >= -2147483648.0 && scaled <= 2147483647.0 ? static_cast<int32_t>(scaled) : 0;
  return SetFontSize(size);
}

font* surface::GetFont() {
  scopedlock lock;
  AttachLock(&lock);
  return cur_font;
}

gfxrect* surface::GetRect(gfxrect* out) {
  scopedlock lock;
  AttachLock(&lock);
  if (out) out->AssignFrom(rect_);
  return out;
}

// rect_ is in the surface's own coordinates, so its corner is 0, 0 here; where the surface lies in
// its parent is kept apart in pos_x and pos_y.
kresult surface::SetSize(int32_t width, int32_t height) {
  scopedlock lock;
  AttachLock(&lock);
  rect_.Set(0, 0, width, height);
  return K_OK;
}

kresult surface::SetSizePoint(const gfxpoint* size) { return size ? SetSize(size->x, size->y) : K_BADARG; }

// Splits a rectangle in parent coordinates into place and size: (10, 20, 110, 70) gives position
// (10, 20) and rect_ (0, 0, 100, 50).
kresult surface::SetRect(const gfxrect* r) {
  if (!r) return K_BADARG;
  MoveTo(r->left, r->top);
  return SetSize(r->right - r->left, r->bottom - r->top);
}

// Compares with rect_ alone. The position plays no part, so r has to be in the surface's own
// coordinates.
int32_t surface::RectDiffers(gfxrect r) {
  scopedlock lock;
  AttachLock(&lock);
  return r == rect_ ? 0 : 1;
}

gfxpoint* surface::GetPosition(gfxpoint* out) {
  scopedlock lock;
  AttachLock(&lock);
  if (out) *out = gfxpoint(pos_x, pos_y);
  return out;
}

kresult surface::SetPositionPoint(const gfxpoint* p) {
  scopedlock lock;
  AttachLock(&lock);
  if (!p) return K_BADARG;
  pos_x = p->x;
  pos_y = p->y;
  return K_OK;
}

kresult surface::MoveTo(int32_t x, int32_t y) {
  const gfxpoint p(x, y);
  return SetPositionPoint(&p);
}

void surface::SetDrawMode(int32_t mode) {
  scopedlock lock;
  AttachLock(&lock);
  draw_mode = mode;
}

int32_t surface::GetDrawMode() {
  scopedlock lock;
  AttachLock(&lock);
  return draw_mode;
}

namespace {
// The colour getters write through out and hand the same pointer back; a null out is allowed and
// comes back as null.
argb* copy_word(argb* out, argb value) {
  if (out) *out = value;
  return out;
}
}  // namespace

// The colour setters and getters take no lock, unlike those for geometry and draw mode.
void surface::SetColor(argb c) {
  colour = c;
}
argb* surface::GetColor(argb* out) { return copy_word(out, colour); }
void surface::SetBackgroundColor(argb c) {
  bg_colour = c;
}
argb* surface::GetBackgroundColor(argb* out) { return copy_word(out, bg_colour); }
void surface::SetHighlightColor(argb c) {
  hl_colour = c;
}
argb* surface::GetHighlightColor(argb* out) { return copy_word(out, hl_colour); }
void surface::SetBackgroundHighlightColor(argb c) {
  bg_hl_colour = c;
}
argb* surface::GetBackgroundHighlightColor(argb* out) { return copy_word(out, bg_hl_colour); }
argb* surface::GetDefaultColor(argb* out) { return copy_word(out, default_fg_color); }
argb* surface::GetDefaultBackgroundColor(argb* out) { return copy_word(out, default_bg_color); }
argb* surface::GetDefaultHighlightColor(argb* out) { return copy_word(out, default_fg_highlight_color); }
argb* surface::GetDefaultBackgroundHighlightColor(argb* out) {
  return copy_word(out, default_bg_highlight_color);
}

// Delivers the elements of Children, not the surfaces they hold; FindChildrenOfClass gives the
// objects. A null or empty class name stands for "surface". Matches are appended, so out should be
// empty on entry if only this call's results are wanted.
kresult surface::ListChildren(klist* out, void*** items, int32_t* count, const char* class_name) {
  scopedlock lock;
  AttachLock(&lock);
  if (!out || !items || !count || !GetClass()) return K_BADARG;
  array* children = ChildrenArrayIfMade();  // none made: no children
  *count = 0;
  const char* type = class_name && *class_name ? class_name : "surface";
  if (children)
    for (a_ref* r : kitems<a_ref>(children->Elements()))
      if (r->IsAttached() && r->member && r->member->IsType(type)) out->AddLast(kslot(r));
  // Whatever else the snapshot answers is reported as K_EMPTY.
  return list_snapshot(out, items, count) == K_OK ? K_OK : K_EMPTY;
}

kresult surface::FindChildrenOfClass(klist* out, void*** items, int32_t* count, const char* class_name) {
  scopedlock lock;
  AttachLock(&lock);
  if (!out || !items || !count || !GetClass()) return K_BADARG;
  out->Clear();
  klist refs;
  void** ref_items = nullptr;
  int32_t ref_count = 0;
  // ListChildren takes the lock again while this method holds it, so with locking enabled the lock
  // must allow a second acquire by the same thread.
  const kresult r = ListChildren(&refs, &ref_items, &ref_count, class_name);
  // The results are cleared on this path, so the caller is not left with old values in items and
  // count.
  if (r != K_OK) {
    *items = nullptr;
    *count = 0;
    return r;
  }
  // Unwraps each element into its object. A null class name adds nothing here, although
  // ListChildren takes it to mean every surface.
  for (a_ref* ref : kitems<a_ref>(refs)) {
    if (ref->IsAttached()
 && ref->member && class_name && ref->member->IsType(class_name))
      out->AddLast(kslot(ref->member));
  }
  return list_snapshot(out, items, count) == K_OK ? K_OK : K_EMPTY;
}

// Creates the child inside Children and then links it to this surface. Null means a missing name,
// an unknown class, one not derived from "surface", or a failed creation.
object* surface::NewChild(const char* class_name) {
  scopedlock lock;
  AttachLock(&lock);
  if (!class_name || !*class_name) return nullptr;
  array* children = ChildrenArray();
  a_class* c = find_class(class_name);
  // The class is checked before anything is created, so an unsuitable one leaves no element in
  // Children.
  if (!children || !c || !c->DerivesFrom("surface")) return nullptr;
  object* made = children->CreateElement(class_name, 0);
  auto* child = dynamic_cast<surface*>(made);
  if (!child) return nullptr;
  child->SetParent(this, kitem<a_ref>(children->Elements().PeekLast()));  // the element just made
  return child;
}

// Finds this surface's element in its parent's Children, and the list it is in. Either output may
// be null when the caller does not need it.
kresult surface::FindChildRef(kobjlist** list, a_ref** item) {
  if (!parent) return K_BADARG;
  array* siblings = parent->ChildrenArray();
  if (!siblings) return K_BADARG;
  a_ref* r = siblings->FindRef(this);
  if (!r) return K_NOTFOUND;
  if (list) *list = &siblings->Elements();
  if (item) *item = r;
  return K_OK;
}

// Changes the order within the parent's Children only. A surface without a parent, or one not
// found there, stays as it is.
void surface::MoveToFront() {
  kobjlist* list = nullptr;
  a_ref* item = nullptr;
  if (FindChildRef(&list, &item) == K_OK) list->MoveToFront(kslot(item));
}

// Climbs from this surface, moving r into each parent's coordinates. Take a 50 × 30 surface at
// (10, 20) in a bitmap: r = (45, 5, 60, 10) is clipped to (45, 5, 50, 10), then shifted to (55,
// 25, 60, 30). other is shifted alike but not clipped, so a caller can tell how much was cut off.
// When the answer is false, both may already have been changed.
bool surface::FindPixelTarget(surface** target, gfxrect* r, gfxrect* other) {
  if (!target || !r) return false;
  bool clip = true;
  for (surface* s = this; s; s = s->GetParent()) {
    // Clipping comes before the pixel test, so r is also cut to the target's own rectangle, unless
    // clipping was switched off on the way.
    if (clip && !r->Intersect(s->rect_)) return false;
    if (s->HasPixels()) {
      *target = s;
      return true;
    }
    r->OffsetXY(s->pos_x, s->pos_y);
    if (other) other->OffsetXY(s->pos_x, s->pos_y);
    // Once off, clipping stays off for all higher ancestors, and r may then reach beyond the
    // target.
    if (clip) clip = s->ClipsToParent();
  }
  return false;
}

// The way back: turns a point in the pixel target's coordinates into this surface's own by
// subtracting each offset. With the surface at (10, 20), (55, 25) becomes (45, 5). If no target is
// found, the point has still been shifted.
bool surface::FromPixelTargetPoint(gfxpoint* point) {
  if (!point) return false;
  for (surface* s = this; s; s = s->GetParent()) {
    if (s->HasPixels()) return true;
    point->x -= s->pos_x;
    point->y -= s->pos_y;
  }
  return false;
}

// Tests with the whole rectangle, so the answer is also false when ancestors clip the surface away
// completely.
bool surface::HasPixelTarget() {
  surface* target = nullptr;
  gfxrect r;
  GetRect(&r);
  return FindPixelTarget(&target, &r, nullptr);
}

// Returns the bitmap attached to this surface, making one on the first request. attached_bitmap is
// refreshed from the reference on each success, since the reference may have come to hold another
// bitmap.
bitmap* surface::GetBitmapMember() {
  a_ref& ref = attached_ref.Get();
  if (ref.IsAttached() && ref.member && ref.member->IsType("bitmap")) {
    attached_bitmap = dynamic_cast<bitmap*>(ref.member);
    return attached_bitmap;
  }
  if (ref.Construct("bitmap", "bitmap", 0, A_REF_HERE) != K_OK) return nullptr;
  attached_bitmap = ref.member && ref.member->IsType("bitmap")
                        ? dynamic_cast<bitmap*>(ref.member)
                        : nullptr;
  return attached_bitmap;
}

object* surface_factory() { return new (std::nothrow) surface(); }

kresult register_surface_class() {
  a_class* c = register_class("surface", "grafix", surface_factory);
  if (!c) return K_FAIL;
  // The font handle and the children's array are made when first asked for: a surface draws with the
  // shared default font until a font is set on it, and a leaf never has children.
  if (c->AddProperty("font", "Font", 0, nullptr, false, false, false)) (void)c->MakeMemberWhenAsked("Font");
  if (c->AddProperty("surface", "Children", 1, nullptr, false, false, true)) (void)c->MakeMemberWhenAsked("Children");
  // Matches the "Draw" case in CallMethod, which accepts only text although any object is declared
  // here.
  c->AddMethod("object", "Draw", "object", "input", false);
  return K_OK;
}
