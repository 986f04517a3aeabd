// treeitem and treeview: the parts, expanding and collapsing, selection marks, layout and drawing of the
// rows, the drag picture, the tree view's item creation; and the child-order operations of gadgets.
#include "plugin/grafix/widgets/i_treeitem.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "kernel/a_class.h"
#include "kernel/i_array.h"
#include "kernel/kitem.h"
#include "kernel/knamedvalue.h"
#include "kernel/kobjlist.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/colours.h"
#include "sos/vekpix/heapbuffer.h"
#include "sos/vekpix/pixelimage.h"

namespace {

bool has_text(const char* s) { return s && *s; }

constexpr int32_t kDefaultRowHeight = 14;
// A depth for SetSelected, which counts down by one per level, so it only has to exceed any real
// nesting.
constexpr int32_t kWholeSubtree = 999999999;
// Where a hidden More part is put.
constexpr int32_t kHiddenAt = 32000;

// ApplyStyle reads these two keys and AppendStyleHelp lists them; sharing the constants keeps the
// help in step with what is read.
constexpr const char* kCurrentKey = "background-color-currentitem";
constexpr const char* kSelectedKey = "background-color-selected";

// The rectangle clipped to the bounds; an empty rectangle at its corner when nothing is left.
gfxrect clipped(gfxrect r, const gfxrect& bounds) {
  if (!r.Intersect(bounds)) r.Set(r.left, r.top, r.left, r.top);
  return r;
}

// The part stays a child and keeps its state; only its size and position take it out of sight.
// Layout gives it a real rectangle again when it is needed.
void hide_part(gadget* part) {
  part->SetSize(0, 0);
  part->MoveTo(kHiddenAt, kHiddenAt);
}

// The class is registered and a kind of tree item.
bool is_item_class(const char* class_name) {
  a_class* c = has_text(class_name) ? find_class(class_name) : nullptr;
  return c && c->DerivesFrom("treeitem");
}

// The layout pass of treeview::LayoutAndInvalidate: a number per pass, 0 outside one (GUI thread only).
uint64_t pass_counter = 0;
uint64_t active_pass = 0;

// Opens a numbered pass for as long as it lives. Passes may nest: inside pass 7 a new one becomes
// 8, and its end brings 7 back. Numbers only rise, so sizes an item kept from an earlier pass are
// not mistaken for current ones.
struct layout_pass {
  uint64_t saved;
  layout_pass() : saved(active_pass) { active_pass = ++pass_counter; }
  ~layout_pass() { active_pass = saved; }
  layout_pass(const layout_pass&) = delete;
  layout_pass& operator=(const layout_pass&) = delete;
};

}  // namespace

// ---- child order (any gadget) -------------------------------------------------------------------------

namespace {
// Null for a gadget without a parent, which the four move operations below turn into K_FAIL.
array* sibling_array(gadget* g) {
  gadget* parent = g->GetParentGadget();
  return parent ? parent->ChildrenArray() : nullptr;
}
}  // namespace

// Like the other three moves, this changes only the order in the parent's array. It starts no
// layout or redraw, so the caller has to see to that.
kresult gadget::MoveToFirst() {
  array* a = sibling_array(this);
  return a ? a->MoveToFront(this) : K_FAIL;
}

kresult gadget::MoveUp() {
  array* a = sibling_array(this);
  return a ? a->MoveUp(this) : K_FAIL;
}

kresult gadget::MoveDown() {
  array* a = sibling_array(this);
  return a ? a->MoveDown(this) : K_FAIL;
}

kresult gadget::MoveToLast() {
  array* a = sibling_array(this);
  return a ? a->MoveToBack(this) : K_FAIL;
}

// ---- treeitem: parts ------------------------------------------------------------------------------------

treeitem::treeitem() {
  // An item is not draggable until OnAttach sets that flag.
  flag_word |= FBIT_READONLY;
  flag_word &= ~FBIT_DRAGGABLE;
}

// more decides where children go: into the item itself while it is null, as during the building of
// the parts, and into More's container afterwards.
gadget* treeitem::GetChildContainer() { return more ? more->GetChildContainer() : this; }

// More than a test: it also refreshes parts_font and parts_font_height, and Layout uses the height
// right after calling it. A font less than 4 high counts as having no parts.
bool treeitem::HasParts() {
  if (!plus_minus || !icon || !info || !more) return false;
  parts_font = GetFont();
  parts_font_height = parts_font ? parts_font->GetHeight() : 0;
  return parts_font && parts_font_height >= 4;
}

// The style "tree" names the parts "tree_info", "tree_plusminus", "tree_icon" and "tree_more".
// Parts not yet built are passed over, and a null style counts as an empty one.
kresult treeitem::SetPartNames(const char* style) {
  const std::string s = style ? style : "";
  SetStyleName(s.c_str());
  const struct {
    gadget* part;
    const char* suffix;
  } parts[] = {{info, "_info"}, {plus_minus, "_plusminus"}, {icon, "_icon"}, {more, "_more"}};
  for (const auto& p : parts)
    if (p.part) p.part->SetStyleName((s + p.suffix).c_str());
  return K_OK;
}

gadget* treeitem::CreateInfo(gui* g) {
  gadget* part = GetChildGadget("Info");
  if (!part || AddChild(g, part, "Info") != K_OK) return nullptr;
  return part;
}

kresult treeitem::OnAttach(gui* g) {
  flag_word |= FBIT_DRAGGABLE | FBIT_READONLY;
  // Cleared before anything else is touched, so that GetChildContainer answers the item itself
  // while old children are removed and the new parts are added.
  more = nullptr;
  RemoveAllChildren();
  plus_minus = dynamic_cast<toggle*>(GetChildGadget("PlusMinus"));
  icon = dynamic_cast<toggle*>(GetChildGadget("Icon"));
  const struct {
    toggle* part;
    const char* name;
    const char* suffix;
    int32_t pattern;
  } toggles[] = {{plus_minus, "PlusMinus", "plusminus", pattern_plus}, {icon, "Icon", "icon", closed_pattern}};
  for (const auto& t : toggles) {
    // A failure here or further down leaves more null. HasParts then answers false, so Layout
    // fails and AddTreeItem refuses instead of working with half the parts.
    if (!t.part || AddChild(g, t.part, t.name) != K_OK) return K_FAIL;
    // With the item as their peer, the two toggles report to treeitem::Input, which expands or
    // collapses.
    t.part->SetPeer(this);
    t.part->SetPattern(t.pattern);
    t.part->SetFlags(0xFFFFFFFFu, false);
    t.part->SetFlags(FBIT_READONLY, true);
    NameChild(t.part, t.suffix);
  }
  info = CreateInfo(g);
  if (!info) return K_FAIL;
  info->SetFlags(FBIT_READONLY, true);
  NameChild(info, "info");
  gadget* m = GetChildGadget("More");
  if (!m || AddChild(g, m, "More") != K_OK) return K_FAIL;
  m->SetFlags(0xFFFFFFFFu, false);
  m->SetFlags(FBIT_NEEDWIDESTCHILD | FBIT_NEEDCHILDHEIGHTSADDED, true);
  NameChild(m, "more");
  // Set last, once all the parts are in. From here on new children go into More and have to be
  // tree items.
  more = m;
  return K_OK;
}

kresult treeitem::OnDetach(gui* g) {
  // The tree view keeps its current item as a plain pointer: an item leaving the tree (collapsed away,
  // removed) must not stay behind in it.
  if (treeview* tv = GetTreeView(); tv && tv->GetCurrentItem() == this) tv->SetCurrentItem(nullptr);
  // From here HasParts fails, so a detached item no longer lays out its parts. The tree view was
  // looked up first because that search goes through the item's ancestors.
  more = nullptr;
  return base::OnDetach(g);
}

// Searched for on each call, so it follows an item that moves to another view. Null outside a tree
// view, which the callers check for.
treeview* treeitem::GetTreeView() { return dynamic_cast<treeview*>(FindAncestorOfClass("treeview", false)); }

// ---- children -----------------------------------------------------------------------------------------

gadget* treeitem::CreateChild(gui* g, const char* class_name, const char* name) {
  // While the item is being built the base rules apply: its parts include toggles, which the tree
  // item test below would refuse.
  if (!more) return base::CreateChild(g, class_name, name);
  if (!has_text(name) || !is_item_class(class_name)) return nullptr;
  gadget* child = base::CreateChild(g, class_name, name);
  if (!child) return nullptr;
  child->SetText(name);
  // The child takes over this item's style name, so one style reaches down through all levels,
  // with the part suffixes added anew on each.
  if (auto* item = dynamic_cast<treeitem*>(child)) item->SetPartNames(GetStyleName());
  return child;
}

namespace {
// The child item of the class named by the text, its Info box showing the text.
gadget* add_item(gadget* parent, gui* g, const char* class_name, const char* text) {
  // CreateChild refuses an empty name, so the class name stands in for a missing text.
  const char* caption = has_text(text) ? text : class_name;
  gadget* child = parent->CreateChild(g, class_name, caption);
  if (!child) return nullptr;
  auto* item = dynamic_cast<treeitem*>(child);
  // If Info is not a string box, the item is still returned, with the caption only as its name.
  if (auto* box = item ? dynamic_cast<stringbox*>(item->GetInfo()) : nullptr) box->SetBoxText(caption);
  return child;
}
}  // namespace

gadget* treeitem::AddTreeItem(gui* g, const char* class_name, const char* text) {
  if (!HasParts() || !g || !has_text(class_name)) return nullptr;
  return add_item(this, g, class_name, text);
}

// Passes on the answer of GetChildItems, so a leaf gives K_EMPTY here rather than K_OK.
kresult treeitem::RefreshChildItems() { return GetChildItems(&child_cache); }

// Fills the item with six sample children and answers K_OK even if some could not be added.
// Neither this nor Collapse changes expanded: the callers set it next to the call.
kresult treeitem::Expand(gui* g) {
  static const char* const samples[] = {"Tree Item #1", "Branch 2",       "Twig 3",
                                        "Green Twig 4", "Rotten Twig 5", "Leaf 6"};
  for (const char* text : samples) AddTreeItem(g, "treeitem", text);
  return K_OK;
}

kresult treeitem::Collapse(gui*) { return RemoveAllChildren(); }

// Mode 1 marks and mode 2 unmarks; any other mode is refused before anything changes. Depth 0
// touches this item alone, 1 its children too, and so on. Nothing is redrawn here, so callers
// follow up with Invalidate.
kresult treeitem::SetSelected(gui* g, int32_t mode, int32_t depth) {
  if (mode == 1)
    selected = true;
  else if (mode == 2)
    selected = false;
  else
    return K_BADARG;
  if (depth <= 0) return K_OK;
  std::vector<treeitem*> children;
  const kresult r = GetChildItems(&children);
  if (r == K_EMPTY) return K_OK;  // a leaf: nothing below to mark
  if (r != K_OK) return K_FAIL;
  // The children's results are dropped: one that fails does not stop its siblings from being
  // marked.
  for (treeitem* c : children) c->SetSelected(g, mode, depth - 1);
  return K_OK;
}

// ---- sizes and layout ---------------------------------------------------------------------------------

int32_t treeitem::GetRowHeight(gui* g) {
  // The row is as high as the tallest of the font, Info and Icon. With a font of 14, an Info box
  // asking for 20 and an icon asking for 16, the row is 20. A part that cannot tell its height is
  // left out.
  font* f = GetFont();
  int32_t b = f ? f->GetHeight() : kDefaultRowHeight;
  int32_t h = 0;
  if (info && info->GetNeededHeight(g, &h)) b = std::max(b, h);
  if (icon && icon->GetNeededHeight(g, &h)) b = std::max(b, h);
  return b;
}

// Must run before any known_ value is read: the first call in a new pass forgets the sizes of the
// last one, and later calls in that pass keep them. Outside a pass it answers 0 and forgets
// nothing, and the callers then measure afresh.
uint64_t treeitem::JoinPass() {
  const uint64_t pass = treeview::CurrentPass();
  if (pass && sized_in_pass != pass) {
    sized_in_pass = pass;
    height_known = width_known = row_known = info_known = false;
  }
  return pass;
}

int32_t treeitem::RowHeightInPass(gui* g) {
  if (!JoinPass()) return GetRowHeight(g);
  if (!row_known) {
    known_row = GetRowHeight(g);
    row_known = true;
  }
  return known_row;
}

// Needs info to be set, so callers check HasParts first. A failed measurement is remembered too,
// so it is not repeated within the pass.
bool treeitem::InfoWidthInPass(gui* g, int32_t* out) {
  if (!JoinPass()) return info->GetNeededWidth(g, out);
  if (!info_known) {
    info_ok = info->GetNeededWidth(g, &known_info);
    info_known = true;
  }
  if (info_ok) *out = known_info;
  return info_ok;
}

// One row, plus the heights of the children when expanded: a row of 20 over three collapsed
// children of 20 each needs 80. Within a pass the answer is kept, because measuring and then
// laying out a nested tree asks for the same subtree repeatedly.
bool treeitem::GetNeededHeight(gui* g, int32_t* out) {
  if (!out) return false;
  const uint64_t pass = JoinPass();
  if (pass && height_known) {
    if (height_ok) *out = known_height;
    return height_ok;
  }
  bool ok = HasParts();
  int32_t h = 0;
  if (ok) {
    h = RowHeightInPass(g);
    std::vector<treeitem*> children;
    int32_t sum = 0;
    if (expanded && GetChildItems(&children) == K_OK && more->GetChildHeightsSum(g, &sum) &&
        sum > 0)
      h += sum;
  }
  // A failure is stored as well, so height_known with height_ok false means "asked, and there is
  // none".
  if (pass) {
    height_known = true;
    height_ok = ok;
    known_height = h;
  }
  if (ok) *out = h;
  return ok;
}

// Two squares of the row height for the toggles, then Info, at least one row height wide, then the
// widest child. With a row of 20, Info 50 and a widest child of 90 that is 40 + 50 + 90 = 180.
bool treeitem::GetNeededWidth(gui* g, int32_t* out) {
  if (!out) return false;
  const uint64_t pass = JoinPass();
  if (pass && width_known) {
    if (width_ok) *out = known_width;
    return width_ok;
  }
  bool ok = HasParts();
  int32_t w = 0;
  if (ok) {
    const int32_t b = RowHeightInPass(g);
    int32_t info_w = 0;
    if (!InfoWidthInPass(g, &info_w)) info_w = 0;
    w = 2 * b + std::max(b, info_w);
    std::vector<treeitem*> children;
    int32_t widest = 0;
    if (expanded && GetChildItems(&children) == K_OK &&
        more->GetWidestChildWidth(g, &widest) && widest > 0)
      w += widest;
  }
  if (pass) {
    width_known = true;
    width_ok = ok;
    known_width = w;
  }
  if (ok) *out = w;
  return ok;
}

kresult treeitem::Layout(gui* g) {
  if (IsNotDrawable(g)) return K_OK;
  if (!HasParts()) return K_FAIL;
  gfxrect R;
  GetRect(&R);
  // Emptied first and set again only when More is placed. Draw takes a valid guide as the sign
  // that children are shown.
  guide.Set(0, 0, 0, 0);
  const int32_t b = RowHeightInPass(g);
  const int32_t f = parts_font_height;
  int32_t info_w = 0;
  // Info gets at least the font height as its width, so an empty or unmeasurable box does not
  // shrink to nothing.
  if (!InfoWidthInPass(g, &info_w) || info_w < f) info_w = f;
  // Centres the font-high toggle in its square. With b = 20 and f = 14, d is 3: PlusMinus takes
  // (3, 3, 17, 17), Icon (20, 0, 40, 20), and Info starts at 40.
  const int32_t d = (b - f) / 2;
  gfxrect r = clipped(gfxrect(d, d, b - d, b - d), R);
  plus_minus->SetRect(&r);
  r = clipped(gfxrect(b, 0, 2 * b, b), R);
  icon->SetRect(&r);
  r = clipped(gfxrect(2 * b, 0, 2 * b + info_w, b), R);
  info->SetRect(&r);
  if (expanded) {
    icon->SetPattern(open_pattern);
    icon->SetState(true);
    plus_minus->SetPattern(pattern_minus);
    std::vector<treeitem*> children;
    int32_t w = 0, s = 0;
    if (GetChildItems(&children) == K_OK && more->GetWidestChildWidth(g, &w) &&
        more->GetChildHeightsSum(g, &s) && w > 0 && s > 0) {
      // Children are indented by one row height and start below the row. With b = 20, w = 100 and
      // s = 60, More takes (20, 20, 120, 80) and the guide (0, 20, 20, 80) to its left, before
      // clipping.
      r = clipped(gfxrect(b, b, b + w, b + s), R);
      more->SetRect(&r);
      // When clipping leaves nothing of More, its subtree is not laid out at all.
      if (r.IsValid()) more->Layout(g);
      guide.Set(0, b, b, b + s);
    } else {
      // An expanded item whose children are missing or have no size keeps its minus and open icon,
      // but shows no More.
      hide_part(more);
    }
  } else {
    icon->SetPattern(closed_pattern);
    icon->SetState(false);
    // Only an expandable item offers a plus; the others get the empty pattern.
    plus_minus->SetPattern(expandable ? pattern_plus : pattern_none);
    hide_part(more);
  }
  return K_OK;
}

// ---- drawing ------------------------------------------------------------------------------------------

kresult treeitem::Draw(gui* g) {
  if (IsNotDrawable(g) || !HasPixelTarget()) return K_OK;
  // An item clipped away entirely draws nothing; its parts are not asked to.
  gfxrect visible;
  if (!GetPixelRect(&visible)) return K_OK;
  argb bg = 0;
  GetBackgroundColor(&bg);
  if (guide.IsValid()) {
    pixelimage area;
    // The top byte of the background colour is the blend strength, from 0 to 255.
    if (CopyPixels(&area) == K_OK) area.BlendColour(&bg, static_cast<int>(bg >> 24));
  }
  treeview* tv = GetTreeView();
  // The current item is shown on the two toggles and a selected one on Info, so a row can carry
  // both marks at once. The colours are set on each draw because either mark may have changed
  // since the last one.
  const argb row_colour = tv && tv->GetCurrentItem() == this ? current_colour : bg;
  for (gadget* part : {static_cast<gadget*>(plus_minus), static_cast<gadget*>(icon)}) {
    if (!part) continue;
    part->SetBackgroundColor(row_colour);
    part->SetBackgroundHighlightColor(row_colour);
    part->Draw(g);
  }
  if (info) {
    const argb c = selected ? selected_colour : bg;
    info->SetBackgroundColor(c);
    info->SetBackgroundHighlightColor(c);
    info->Draw(g);
  }
  if (expanded && more) more->Draw(g);
  return K_OK;
}

// An item does not redraw itself alone: a changed height moves the rows below it, so the whole
// view is laid out again. Outside a tree view there is nothing to update and the answer is
// K_NOTFOUND.
kresult treeitem::Invalidate(gui* g) {
  treeview* tv = GetTreeView();
  if (!tv) return K_NOTFOUND;
  tv->LayoutAndInvalidate(g ? g : GetGui());
  return K_OK;
}

kresult treeitem::MakeDragImage(gui* g, sprite* drag) {
  pixelimage pixels;
  int32_t h = 0;
  if (!drag || CopyPixels(&pixels) != K_OK || !info || !info->GetNeededHeight(g, &h) || h <= 0) return K_FAIL;
  gfxrect own;
  GetRect(&own);
  const int64_t iw = own.Width(), ih = own.Height();
  int64_t w = iw, sh = ih;
  if (drag_whole) {
    // A whole item is scaled down to at most four times Info's height, keeping its proportions. An
    // item of 200 by 160 with h = 20 becomes 100 by 80.
    if (4 * static_cast<int64_t>(h) < ih) {
      sh = 4 * static_cast<int64_t>(h);
      w = iw * sh / ih;
    }
  } else {
    // Otherwise only the top row is taken, cut to the pixels there are.
    const intrect row(0, 0, pixels.width, static_cast<int32_t>(std::min<int64_t>(h, pixels.height)));
    if (pixels.Crop(&row) != VX_OK) return K_FAIL;
    sh = h;
  }
  // The width can round down to 0 for a narrow, tall item: 2 by 400 scaled to a height of 80 gives
  // 160 / 400 = 0.
  if (w <= 0 || sh <= 0 || w > INT32_MAX || sh > INT32_MAX) return K_FAIL;
  if (drag->AllocatePixels(static_cast<int32_t>(w), static_cast<int32_t>(sh)) != K_OK) return K_FAIL;
  gui* screen = g ? g : GetGui();
  const gfxpoint at = get_gui_position(this);
  const gfxpoint pointer = screen ? screen->PointerPosition() : gfxpoint();
  drag->SetHotSpot(pointer.x - at.x, pointer.y - at.y);
  pixelimage scaled;
  heapbuffer weights;
  pixels.ScaleTo(drag->GetImage(), &scaled, &weights);
  // Comes after the scaling, which writes the pixels, so that the finished picture is fully
  // opaque.
  drag->GetImage()->SetAlpha(255);
  return K_OK;
}

// ---- input --------------------------------------------------------------------------------------------

object* treeitem::Input(object* input) {
  auto* part = dynamic_cast<gadget*>(input);
  gui* g = GetGui();
  // Only the two toggles expand and collapse; any other input goes to the base class.
  if (!g || !part || (part != plus_minus && part != icon)) return base::Input(input);
  // Done before Collapse. A current item inside the collapsed subtree would be cleared by its own
  // OnDetach; by then the mark is already on this item and stays.
  if (treeview* tv = GetTreeView()) tv->SetCurrentItem(this);
  if (expanded) {
    Collapse(g);
    expanded = false;
  } else if (expandable) {
    Expand(g);
    expanded = true;
  }
  // Needed even if the item can do neither, since the current item may have changed above.
  Invalidate(g);
  return part;
}

kresult treeitem::OnEvent(gui* g, guievent_record* event) {
  if (!event) return K_FAIL;
  if (event->type == GE_KEYBOARD && event->value == GE_KB_ESC) {
    SetSelected(g, 2, kWholeSubtree);
    Invalidate(g);
    return K_OK;
  }
  // Relies on the key codes from GE_KB_UP to GE_KB_PAGEDOWN being consecutive. These keys count as
  // handled without any effect, so the base class does not see them.
  if (event->type == GE_KEYBOARD && event->value >= GE_KB_UP && event->value <= GE_KB_PAGEDOWN) return K_OK;
  if (event->type == GE_MOUSE_UP) return OnInfoReleased(g, event);
  return base::OnEvent(g, event);
}

kresult treeitem::OnInfoReleased(gui* g, guievent_record*) {
  gui* screen = g ? g : GetGui();
  treeview* tv = GetTreeView();
  // The release counts only while the pointer is over Info, so letting go elsewhere changes
  // nothing. This and the peer check below still answer K_OK, which keeps the event from going
  // further.
  if (!screen || !tv || !info || screen->GetGadgetUnderMouse() != info) return K_OK;
  object* tv_peer = tv->GetMember("Peer");
  if (!info->GetMember("Peer") || !tv_peer) return K_OK;
  const bool shift = screen->IsShiftDown(), alt = screen->IsAltDown(), ctrl = screen->IsCtrlDown();
  // A plain click makes the item current, passes it to the view's peer and expands it if it can
  // be. Alt or Ctrl flips the mark of this item only, and Shift alone marks a subtree. Shift
  // together with either of the others changes no mark.
  if (!shift && !alt && !ctrl) {
    tv->SetCurrentItem(this);
    a_ref held(A_REF_HERE);  // whatever the peer answers lives until it is let go here
    if (object* got = tv_peer->Input(this)) held.Attach(got, "answer");
    if (expandable) {
      Expand(screen);
      expanded = true;
    }
  } else if ((alt || ctrl) && !shift) {
    selected = !selected;
  } else if (shift && !alt && !ctrl) {
    // The whole subtree takes the opposite of this item's mark instead of flipping item by item,
    // so a mixed subtree ends up uniform.
    SetSelected(screen, selected ? 2 : 1, kWholeSubtree);
  }
  Invalidate(screen);
  return K_OK;
}

// ---- style --------------------------------------------------------------------------------------------

kresult treeitem::AppendStyleHelp(kstring* out) {
  if (!out) return K_BADARG;
  for (const char* key : {kCurrentKey, kSelectedKey}) {
    out->Append(key);
    out->Append("<i>=rrggbbaa</i> ");
  }
  return base::AppendStyleHelp(out);
}

kresult treeitem::ApplyStyle(const char* folder, knamedlist* source, knamedlist* keys) {
  // The base goes first because its highlight colour is the default for both marks. The colours
  // are set even when it fails, and its result is what the caller gets.
  const kresult r = base::ApplyStyle(folder, source, keys);
  argb hl = 0;
  GetBackgroundHighlightColor(&hl);
  current_colour = selected_colour = hl;
  if (source) {
    knamedvalue* v = source->Find(kCurrentKey);
    // A missing key or an empty value leaves the highlight colour in place.
    if (v && v->GetValue()->HasText()) current_colour = parse_colour(v->GetValue()->GetText());
    v = source->Find(kSelectedKey);
    if (v && v->GetValue()->HasText()) selected_colour = parse_colour(v->GetValue()->GetText());
  }
  return r;
}

// ---- treeview -----------------------------------------------------------------------------------------

namespace {
uint64_t& current_pass() { return active_pass; }
}  // namespace

// Gives the items the number of the running pass, or 0 outside one, while the counter itself stays
// private to the file.
uint64_t treeview::CurrentPass() { return current_pass(); }

treeview::treeview() {
  align = GALIGN_LEFT | GALIGN_TOP;
  flag_word &= ~FBIT_DRAGGABLE;
}

kresult treeview::OnAttach(gui* g) { return base::OnAttach(g); }

gadget* treeview::CreateChild(gui* g, const char* class_name, const char* name) {
  // The same switch as in treeitem: until content exists, the pane's own parts are created under
  // the base rules, and afterwards only tree items are let in.
  if (!content) return base::CreateChild(g, class_name, name);
  if (!has_text(name) || !is_item_class(class_name)) return nullptr;
  gadget* child = base::CreateChild(g, class_name, name);
  if (!child) return nullptr;
  child->SetText(name);
  if (auto* item = dynamic_cast<treeitem*>(child)) {
    // A view of class "treeview" with the text "files" gives its items the style "treeview_files",
    // and their Info parts "treeview_files_info". Deeper items inherit it through
    // treeitem::CreateChild.
    std::string style = GetClass() ? GetClass()->GetName() : "treeview";
    style += "_";
    style += GetText();
    item->SetPartNames(style.c_str());
  }
  return child;
}

gadget* treeview::AddTreeItem(gui* g, const char* class_name, const char* text) {
  if (!IsBuilt() || !g || !has_text(class_name)) return nullptr;
  return add_item(this, g, class_name, text);
}

kresult treeview::LayoutAndInvalidate(gui* g) {
  // Has to outlive both calls below, so that sizes measured during Layout can be used again during
  // Invalidate.
  layout_pass pass;
  Layout(g);  // an unbuilt or hidden view fails both; its Invalidate says so
  return Invalidate(g);
}

// ---- registration -------------------------------------------------------------------------------------

object* treeitem_factory() { return new (std::nothrow) treeitem(); }
object* treeview_factory() { return new (std::nothrow) treeview(); }

kresult register_treeitem_class() {
  a_class* c = register_class("treeitem", "gadget", treeitem_factory);
  if (!c) return K_FAIL;
  // The names must match those OnAttach asks for, and the classes its casts: PlusMinus and Icon
  // have to be toggles or the attach fails. add_item fills in the caption only if Info is a string
  // box.
  c->AddProperty("toggle", "PlusMinus", 0, nullptr, false, false, false);
  c->AddProperty("toggle", "Icon", 0, nullptr, false, false, false);
  c->AddProperty("stringbox", "Info", 0, nullptr, false, false, false);
  c->AddProperty("gadget", "More", 0, nullptr, false, false, false);
  return K_OK;
}

kresult register_treeview_class() { return register_class("treeview", "pane", treeview_factory) ? K_OK : K_FAIL; }
