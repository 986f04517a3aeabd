// fontview, fontclass and fontitem: the class items, the faces of the font class registry, icons.
#include "plugin/grafix/views/i_fontview.h"

#include <cstring>
#include <new>

#include "kernel/a_class.h"
#include "kernel/i_array.h"
#include "kernel/kitem.h"
#include "kernel/knamedvalue.h"
#include "plugin/grafix/core/registries.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/gadget/styleimage.h"
#include "plugin/grafix/views/i_guiapp.h"
#include "plugin/grafix/widgets/i_button.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"

namespace {

// Builds a two-level tree: one class item for each kind of "font", and under it the faces the font
// class registry maps to that class. Attaching the view creates the class items; expanding one
// walks the registry, adds face items and sorts them, and collapsing it clears a flag so that the
// next expansion lists them anew. Icons are read into bitmap members of the view by its style,
// then put on class items at layout and on face items as they are created. Items added by class
// name are checked for their kind, before creation or after it.
bool has_text(const char* s) { return s && *s; }

// Order matters: entries 0 and 1 are the closed and open icons of class items, 2 and 3 those of
// face items, and ApplyIcons picks them by index.
const char* const kIconKeys[4] = {"img_fonttype", "img_fonttypeopen", "img_typeface", "img_typefaceopen"};

// An empty or unregistered class name counts as no kind at all, so callers refuse it.
bool is_kind_of(const char* class_name, const char* base) {
  a_class* c = has_text(class_name) ? find_class(class_name) : nullptr;
  return c && c->DerivesFrom(base);
}

// Null covers a missing view, a missing member, a member that is no bitmap and a bitmap without
// pixels, so callers need one test only.
bitmap* icon_bitmap(fontview* view, const char* key) {
  auto* b = view ? dynamic_cast<bitmap*>(view->GetMember(key)) : nullptr;
  return b && b->HasPixels() ? b : nullptr;
}

// The closed icon and its open variant (the closed one again without it) on the item's Icon part.
void put_icons(treeitem* item, fontview* view, const char* closed_key, const char* open_key) {
  toggle* icon = item->GetIcon();
  bitmap* closed = icon_bitmap(view, closed_key);
  // Without a usable closed bitmap the item keeps the icon pattern set in its constructor, even if
  // an open bitmap exists.
  if (!icon || !closed) return;
  bitmap* open = icon_bitmap(view, open_key);
  // Set as the toggle looks when off, so that it remembers the pair and shows the open one when on.
  const bool on = icon->GetState();
  icon->SetState(false);
  icon->SetMember("BMForground", closed);
  icon->SetMember("BMForground1", open ? open : closed);
  // Restores the state saved above, so an item that was on when the icons arrived still looks on.
  icon->SetState(on);
}

// A child made by a tree-item operation stays only when it is of the wanted kind.
gadget* keep_kind(gadget* made, const char* kind) {
  // The kind can be tested only after the base class has made the item, so a wrong one is taken
  // out through its parent and the caller gets null.
  if (!made || made->IsType(kind)) return made;
  if (gadget* owner = made->GetParentGadget()) owner->RemoveChild(made);
  return nullptr;
}

// The face items of a children array by face text, without regard to case.
int compare_faces(const void* a, const void* b) {
  // Each slot holds a pointer to a list item wrapping an a_ref. A detached reference, or a child
  // that is no fontitem, yields "" and so sorts before the named faces.
  auto face_of = [](const void* slot) -> const char* {
    auto* r = kitem<a_ref>(*static_cast<void* const*>(slot));
    auto* item = r && r->IsAttached() ? dynamic_cast<fontitem*>(r->member) : nullptr;
    return item ? item->GetFace() : "";
  };
  const char* x = face_of(a);
  const char* y = face_of(b);
  const int32_t c = compare_text_nocase(x, y);
  // Names differing only in case fall back to a byte comparison, which keeps the order definite:
  // "Arial" comes before "arial", since 'A' is 65 and 'a' is 97.
  return c != 0 ? c : std::strcmp(x, y);
}

}  // namespace

// ---- fontview -----------------------------------------------------------------------------------------

fontview::fontview() { align = GALIGN_LEFT | GALIGN_TOP; }

gadget* fontview::CreateChild(gui* g, const char* class_name, const char* name) {
  if (IsBuilt() && !is_kind_of(class_name, "fontclass")) return nullptr;
  return base::CreateChild(g, class_name, name);
}

gadget* fontview::AddTreeItem(gui* g, const char* class_name, const char* text) {
  return keep_kind(base::AddTreeItem(g, class_name, text), "fontclass");
}

fontclass* fontview::AddFontClassItem(gui* g, a_class* font_class) {
  if (!font_class || !font_class->DerivesFrom("font")) return nullptr;
  auto* item = dynamic_cast<fontclass*>(AddTreeItem(g, "fontclass", font_class->GetName()));
  if (!item) return nullptr;
  if (gadget* info = item->GetInfo()) info->SetFlags(FBIT_READONLY, true);
  // Expand compares registry values with this class's name; an item without a class expands to
  // nothing and still returns K_OK.
  item->SetFontClass(font_class);
  item->SetText(font_class->GetName());
  return item;
}

kresult fontview::OnAttach(gui* g) {
  // Read before the base call, which may itself complete the build; read afterwards, a first
  // attach could pass for a repeated one and the class items would never be added.
  const bool built = IsBuilt();
  if (kresult r = base::OnAttach(g); r != K_OK) return r;
  SetSizeFlags(FBIT_COLUMN);
  if (built) return K_OK;  // attached again: the class items are there
  klist classes;
  void** items = nullptr;
  int32_t count = 0;
  // A failed listing does not fail the attach: the view stays usable, just without class items.
  if (list_subclasses(&classes, "font", &items, &count, true) != K_OK) return K_OK;
  for (a_class* c : kitems<a_class>(classes)) AddFontClassItem(g, c);
  return K_OK;
}

kresult fontview::Layout(gui* g) {
  if (!icons_applied) {
    bool any_member = false;
    for (const char* key : kIconKeys) any_member = any_member || GetMember(key) != nullptr;
    klist items;
    // The flag is set only once there is both a bitmap member and a class item, so earlier layouts
    // leave it false and a later one tries again.
    if (any_member && FindAllOfClass(&items, "fontclass") > 0) {
      for (fontclass* item : kitems<fontclass>(items)) item->ApplyIcons(g, this);
      icons_applied = true;
    }
  }
  return base::Layout(g);
}

kresult fontview::AppendStyleHelp(kstring* out) {
  if (!out) return K_BADARG;
  for (const char* key : kIconKeys) {
    out->Append(key);
    out->Append("<i>=icon.png</i> ");
  }
  return base::AppendStyleHelp(out);
}

kresult fontview::ApplyStyle(const char* folder, knamedlist* source, knamedlist* keys) {
  if (source && source != keys)
    for (const char* key : kIconKeys)
      if (read_style_image(this, folder, source, key) == K_OK) icons_applied = false;  // new icons at next layout
  return base::ApplyStyle(folder, source, keys);
}

// ---- fontclass ----------------------------------------------------------------------------------------

fontclass::fontclass() { SetIconPatterns(pattern_font_class, pattern_font_class); }

fontview* fontclass::GetFontView() { return dynamic_cast<fontview*>(FindAncestorOfClass("fontview", true)); }

kresult fontclass::WriteClassName(object* text) {
  if (!record || !text) return K_FAIL;
  return text->SetText(record->GetName());
}

kresult fontclass::OnAttach(gui* g) {
  flag_word |= FBIT_READONLY;
  return base::OnAttach(g);
}

kresult fontclass::OnEvent(gui* g, guievent_record* event) {
  // A release is passed on as input from the plus/minus part, so the whole item acts like that
  // button. Until that part exists, the event goes to the base class.
  if (event && event->type == GE_MOUSE_UP && plus_minus) {
    Input(plus_minus);
    return K_OK;
  }
  return base::OnEvent(g, event);
}

gadget* fontclass::CreateChild(gui* g, const char* class_name, const char* name) {
  // While there is no more part, any class passes, so the check cannot block children created
  // before it exists.
  if (more && !is_kind_of(class_name, "fontitem")) return nullptr;
  return base::CreateChild(g, class_name, name);
}

gadget* fontclass::AddTreeItem(gui* g, const char* class_name, const char* text) {
  gadget* made = base::AddTreeItem(g, class_name, text);
  return more ? keep_kind(made, "fontitem") : made;
}

kresult fontclass::Expand(gui* g) {
  fontview* view = GetFontView();
  if (!view) return K_FAIL;
  if (filled || !record) return K_OK;  // the faces are listed once
  knamedlist& registry = font_class_registry();
  for (int32_t i = 0; i < registry.GetCount(); i++) {
    knamedvalue* pair = registry.At(i);
    const char* face = pair->GetName()->GetText();
    // A registry pair has the face as name and the class as value. The match is exact and
    // case-sensitive: a pair "Arial" = "x" is listed under class "x" only, not under a class "X"
    // or a parent of "x".
    if (!has_text(face) || std::strcmp(pair->GetValue()->GetText(), record->GetName()) != 0) continue;
    auto* item = dynamic_cast<fontitem*>(AddTreeItem(g, "fontitem", face));
    // A face whose item cannot be made is skipped, and the walk goes on with the remaining ones.
    if (!item) continue;
    if (item->SetFace(face) != K_OK || item->SetClassText(record->GetName()) != K_OK) {
      more->RemoveChild(item);
      continue;
    }
    item->ApplyIcons(g, view);
    item->SetPeer(item);
  }
  // Sorted once after the walk, because items were added in registry order.
  if (array* children = more ? more->ChildrenArray() : nullptr) children->Sort(compare_faces);
  // Set even when no face matched, so an empty class is not searched again until it is collapsed.
  filled = true;
  return K_OK;
}

// The flag is cleared before the base call, so the next Expand walks the registry again whatever
// the base returns.
kresult fontclass::Collapse(gui* g) {
  // The faces go with the collapse; without this the item would stay empty once collapsed.
  filled = false;
  return base::Collapse(g);
}

void fontclass::ApplyIcons(gui*, fontview* view) { put_icons(this, view, kIconKeys[0], kIconKeys[1]); }

// ---- fontitem -----------------------------------------------------------------------------------------

fontitem::fontitem() { SetIconPatterns(pattern_letter, pattern_letter); }

fontview* fontitem::GetFontView() { return dynamic_cast<fontview*>(FindAncestorOfClass("fontview", true)); }

fontclass* fontitem::GetFontClassItem() { return dynamic_cast<fontclass*>(FindAncestorOfClass("fontclass", true)); }

kresult fontitem::OnAttach(gui* g) {
  // Set ahead of the base call, so the flag is already in place while the base class attaches the
  // item.
  flag_word |= FBIT_READONLY;
  return base::OnAttach(g);
}

gadget* fontitem::AddTreeItem(gui* g, const char* class_name, const char* text) {
  gadget* made = base::AddTreeItem(g, class_name, text);
  auto* item = dynamic_cast<fontitem*>(made);
  if (!made) return nullptr;
  // The text is appended with no separator: face "Arial" with text " Bold" gives "Arial Bold",
  // while a null text repeats this item's face.
  kstring joined(face.GetText());
  joined.Append(text ? text : "");
  // The new item is kept only if it is a fontitem and both texts were stored; otherwise it is
  // removed, so no half-filled face stays in the tree.
  if (!item || item->SetClassText(class_text.GetText()) != K_OK || item->SetFace(joined.GetText()) != K_OK) {
    if (gadget* owner = made->GetParentGadget()) owner->RemoveChild(made);
    return nullptr;
  }
  return item;
}

kresult fontitem::Expand(gui*) { return K_OK; }

void fontitem::ApplyIcons(gui*, fontview* view) { put_icons(this, view, kIconKeys[2], kIconKeys[3]); }

// ---- registration -------------------------------------------------------------------------------------

object* fontview_factory() { return new (std::nothrow) fontview(); }
// The non-throwing new makes a factory return null when memory runs out, instead of raising an
// exception.
object* fontclass_factory() { return new (std::nothrow) fontclass(); }
object* fontitem_factory() { return new (std::nothrow) fontitem(); }

kresult register_fontclass_class() {
  return register_class("fontclass", "treeitem", fontclass_factory) ? K_OK : K_FAIL;
}

kresult register_fontitem_class() { return register_class("fontitem", "treeitem", fontitem_factory) ? K_OK : K_FAIL; }

kresult register_fontview_class() {
  a_class* c = register_class("fontview", "treeview", fontview_factory);
  if (!c) return K_FAIL;
  c->SetText("translation", "view typeface groups");
  // Declares the members under the same keys that icon_bitmap and Layout later look up, so the
  // names must come from the one table.
  for (const char* key : kIconKeys) c->AddProperty("bitmap", key, 0, nullptr, false, false, true);
  add_sidebar_view("fontview");
  return K_OK;
}
