// gadget: style sheets. A sheet's sections are named after gadget classes, style names and gadget names;
// each gadget applies the sections that match it and hands the keys in effect down to its children.
#include <cstring>
#include <string>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_array.h"
#include "kernel/kitem.h"
#include "kernel/knamedvalue.h"
#include "kernel/kprofile.h"
#include "kernel/kresult.h"
#include "plugin/grafix/i_font.h"
#include "plugin/grafix/i_gadget.h"
#include "plugin/grafix/i_sprite.h"
#include "plugin/grafix/i_styleclass.h"
#include "plugin/grafix/stylevalues.h"
#include "sos/vekpix/colours.h"

namespace {

// The value under the key in the list, or null when the list lacks it or the value is empty.
const char* value_of(knamedlist* list, const char* key) {
  knamedvalue* v = list ? list->Find(key) : nullptr;
  return v && v->GetValue()->HasText() ? v->GetValue()->GetText() : nullptr;
}

// A value the source has for the key and that is worth applying: when the source is the key list
// itself, a value equal to the list's own is skipped (which is every value).
const char* new_value(knamedlist* source, knamedlist* keys, const char* key) {
  const char* v = value_of(source, key);
  if (!v) return nullptr;
  if (source == keys) {
    const char* kept = value_of(keys, key);
    if (kept && std::strcmp(kept, v) == 0) return nullptr;
  }
  return v;
}

struct colour_key {
  const char* key;
  int32_t (surface::*set)(argb);
};

const colour_key colour_keys[] = {
    {"color", &surface::SetColor},
    {"background-color", &surface::SetBackgroundColor},
    {"color-highlight", &surface::SetHighlightColor},
    {"background-highlight", &surface::SetBackgroundHighlightColor},
};

struct image_key {
  const char* key;
  const char* member;
  bool written_back;
};

const image_key image_keys[] = {
    {"image", "BMForground", false},
    {"image-highlight", "BMForground1", false},
    {"background-image", "BMBackground", true},
    {"background-image-highlight", "BMBackground1", true},
    {"mouse-pointer", "MousePointer", true},
};

// The member reference when the member is declared as a bitmap (or a subclass) or holds one.
a_ref* bitmap_member(gadget* g, const char* name) {
  a_ref* r = g->FindMember(name);
  if (!r) return nullptr;
  if (r->IsAttached() && r->member) return r->member->IsType("bitmap") ? r : nullptr;
  std::string type = r->GetType();
  if (type.find('[') != std::string::npos) return nullptr;  // an array is no image
  a_class* c = find_class(type.c_str());
  return c && c->DerivesFrom("bitmap") ? r : nullptr;
}

void apply_colours(gadget* g, knamedlist* source, knamedlist* keys) {
  for (const colour_key& c : colour_keys) {
    const char* v = new_value(source, keys, c.key);
    if (!v) continue;
    (void)(g->*c.set)(parse_colour(v));
    (void)keys->Set(c.key, v);
  }
}

void apply_sizes(gadget* g, knamedlist* source) {
  intrect& m = g->Margins();
  if (const char* v = value_of(source, "margin")) m.x1 = m.y1 = m.x2 = m.y2 = parse_style_int(v);
  if (const char* v = value_of(source, "margin-left")) m.x1 = parse_style_int(v);
  if (const char* v = value_of(source, "margin-top")) m.y1 = parse_style_int(v);
  if (const char* v = value_of(source, "margin-right")) m.x2 = parse_style_int(v);
  if (const char* v = value_of(source, "margin-bottom")) m.y2 = parse_style_int(v);
  if (const char* v = value_of(source, "width")) g->FixedSize().x = parse_style_int(v);
  if (const char* v = value_of(source, "height")) g->FixedSize().y = parse_style_int(v);
}

void apply_aligns(gadget* g, knamedlist* source) {
  uint32_t word = 0;
  if (parse_style_align(value_of(source, "align"), &word)) g->SetAlign(word);
  if (parse_style_align(value_of(source, "background-image-align"), &word)) g->SetBackgroundAlign(word);
}

void apply_images(gadget* g, const char* folder, knamedlist* source, knamedlist* keys) {
  for (const image_key& k : image_keys) {
    a_ref* member = bitmap_member(g, k.member);
    if (!member) continue;
    const char* v = new_value(source, keys, k.key);
    kstring path;
    if (!v || !style_image_path(folder, v, &path)) continue;
    // Loaded aside first: an image that does not load leaves the member as it was.
    a_ref loaded(A_REF_HERE);
    if (load_sprite(path.GetText(), k.member, &loaded, nullptr) != K_OK || !loaded.member) continue;
    if (member->Attach(loaded.member, k.member) != K_OK) continue;
    if (k.written_back) (void)keys->Set(k.key, v);
  }
}

void apply_font(gadget* g, knamedlist* source, knamedlist* keys) {
  font* f = g->GetFont();
  const int32_t h = f ? f->GetHeight() : 0;
  if (h == 0 || !f->GetName() || !*f->GetName()) return;
  std::string face = f->GetName();
  if (const char* v = new_value(source, keys, "font-face")) {
    const std::string spec = std::string(v) + " " + std::to_string(h);
    if (g->SetFontSpec(spec.c_str()) == K_OK) {
      face = v;
      (void)keys->Set("font-face", v);
    }
  }
  if (const char* v = new_value(source, keys, "font-size")) {
    int32_t size = 0;
    if (!parse_style_font_size(v, h, &size)) return;
    const std::string spec = face + " " + std::to_string(size);
    if (g->SetFontSpec(spec.c_str()) == K_OK) (void)keys->Set("font-size", v);
  }
}

// The stored sheet applied to the other gadget with a copy of the stored keys: its result, or 1.
int32_t apply_stored(gadget* from, gadget* to) {
  kprofile* sheet = from->GetStyleSheet();
  if (!sheet || !to) return K_FAIL;
  knamedlist keys;
  (void)keys.Assign(&from->StyleKeys());
  return to->ApplyStyleSheet(sheet->GetPath()->GetText(), sheet, &keys);
}

}  // namespace

int32_t collect_gadget_classes(gadget* g, klist* out) {
  if (!g || !out) return 0;
  const int32_t start = out->GetCount();
  for (a_class* c = g->GetClass(); c; c = c->GetParent()) {
    (void)out->AddFirst(kslot(c));
    if (std::strcmp(c->GetName(), "gadget") == 0) break;
  }
  return out->GetCount() - start;
}

int32_t gadget::ApplyStyle(const char* folder, knamedlist* source, knamedlist* keys) {
  if (!source || !keys) return K_OK;
  apply_colours(this, source, keys);
  apply_sizes(this, source);
  apply_aligns(this, source);
  apply_images(this, folder, source, keys);
  apply_font(this, source, keys);
  return K_OK;
}

int32_t gadget::ApplyStyleSheet(const char* folder, kprofile* sheet, knamedlist* keys) {
  if (!folder || !*folder || !sheet || !keys) return K_BADARG;
  (void)ApplyStyle(folder, keys, keys);
  klist classes;
  (void)collect_gadget_classes(this, &classes);
  const std::string style = style_name.GetText();
  const std::string name = GetText();
  std::string section;
  auto apply_section = [&](const std::string& n) {
    if (kprofilesection* s = sheet->FindSection(n.c_str())) (void)ApplyStyle(folder, s, keys);
  };
  for (a_class* c : kitems<a_class>(classes)) {
    const std::string cls = c->GetName();
    apply_section(cls);
    if (!style.empty()) apply_section(cls + "." + style);
    if (!name.empty()) apply_section(cls + "." + name);
    if (!style.empty() && !name.empty()) apply_section(cls + "." + style + "." + name);
  }
  if (&style_keys != keys) (void)style_keys.Assign(keys);
  style_sheet = sheet;
  return ApplyStyleToChildren();
}

int32_t gadget::ApplyStyleToChildren() {
  if (!style_sheet) return K_FAIL;
  array* children = ChildrenArray();
  if (!children) return K_OK;
  // The children of a snapshot: styling a child never adds or removes its siblings, but the array's
  // own list stays untouched while the walk runs.
  klist list;
  for (a_ref* r : kitems<a_ref>(children->Elements()))
    if (auto* g = r->IsAttached() ? dynamic_cast<gadget*>(r->member) : nullptr) (void)list.AddLast(kslot(g));
  for (gadget* g : kitems<gadget>(list)) (void)apply_stored(this, g);
  return K_OK;
}

int32_t gadget::ApplyStyleTo(gadget* other) {
  if (!style_sheet || !other) return K_FAIL;
  (void)apply_stored(this, other);
  return K_OK;
}

int32_t gadget::ApplyStoredStyleTo(gadget* other) { return apply_stored(this, other); }

int32_t gadget::AppendStyleHelp(kstring* out) { return append_style_help(out); }

object* gadget::ResolveStyleKey(a_ref* reference, const char* key, gadget** out) {
  if (!reference || !key || !*key) return nullptr;
  gadget* at = this;
  while (at) {
    auto* style = dynamic_cast<styleclass*>(at->GetMember("Style"));
    object* value = style ? style->GetKey(key, reference) : nullptr;
    if (!value) {
      at = at->GetParentGadget();
      continue;
    }
    if (!value->IsType("classname_gadget")) {
      if (out) *out = at;
      return value;
    }
    // A class name sends the search to the nearest gadget of that class. One that names the class of
    // the gadget where it was found would send it back there: that gadget is skipped.
    a_class* c = find_class(value->GetText());
    reference->ReleaseAndUntype();  // the reference takes the type of the value found next
    if (!c || !c->DerivesFrom("gadget")) {
      at = at->GetParentGadget();
      continue;
    }
    gadget* next = at->FindAncestorOfClass(c->GetName(), true);
    at = next == at ? at->GetParentGadget() : next;
  }
  return nullptr;
}
