// gadget: style sheets. A sheet's sections are named after gadget classes, style names and gadget names;
// each gadget applies the sections that match it and hands the keys in effect down to its children.
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_array.h"
#include "kernel/kitem.h"
#include "kernel/knamedvalue.h"
#include "kernel/kprofile.h"
#include "plugin/grafix/core/i_styleclass.h"
#include "plugin/grafix/core/stylevalues.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/colours.h"

namespace {

// The keys a style source may set: id, key, and the member an image key loads into.
#define STYLE_KEYS(X)                                               \
  X(SK_COLOR, "color", nullptr)                                     \
  X(SK_BG_COLOR, "background-color", nullptr)                       \
  X(SK_HL_COLOR, "color-highlight", nullptr)                        \
  X(SK_BG_HL_COLOR, "background-highlight", nullptr)                \
  X(SK_MARGIN, "margin", nullptr)                                   \
  X(SK_MARGIN_LEFT, "margin-left", nullptr)                         \
  X(SK_MARGIN_TOP, "margin-top", nullptr)                           \
  X(SK_MARGIN_RIGHT, "margin-right", nullptr)                       \
  X(SK_MARGIN_BOTTOM, "margin-bottom", nullptr)                     \
  X(SK_WIDTH, "width", nullptr)                                     \
  X(SK_HEIGHT, "height", nullptr)                                   \
  X(SK_ALIGN, "align", nullptr)                                     \
  X(SK_BG_ALIGN, "background-image-align", nullptr)                 \
  X(SK_IMAGE, "image", "BMForground")                               \
  X(SK_IMAGE_HL, "image-highlight", "BMForground1")                 \
  X(SK_BG_IMAGE, "background-image", "BMBackground")                \
  X(SK_BG_IMAGE_HL, "background-image-highlight", "BMBackground1")  \
  X(SK_MOUSE_POINTER, "mouse-pointer", "MousePointer")              \
  X(SK_FONT_FACE, "font-face", nullptr)                             \
  X(SK_FONT_SIZE, "font-size", nullptr)

enum style_key : int {
#define STYLE_KEY_ID(id, key, member) id,
  STYLE_KEYS(STYLE_KEY_ID)
#undef STYLE_KEY_ID
      SK_COUNT
};

struct style_key_row {
  const char* key;
  const char* member;
};

const style_key_row style_key_rows[] = {
#define STYLE_KEY_ROW(id, key, member) {key, member},
    STYLE_KEYS(STYLE_KEY_ROW)
#undef STYLE_KEY_ROW
};
static_assert(sizeof style_key_rows / sizeof style_key_rows[0] == SK_COUNT);

// The id of a key (exact), or -1.
int key_id(const char* key) {
  static const std::unordered_map<std::string_view, int> ids = [] {
    std::unordered_map<std::string_view, int> m;
    for (int i = 0; i < SK_COUNT; i++) m.emplace(style_key_rows[i].key, i);
    return m;
  }();
  const auto it = ids.find(key);
  return it == ids.end() ? -1 : it->second;
}

// The non-empty values of one source by key id, read in one pass over its pairs.
struct source_values {
  const char* v[SK_COUNT] = {};
  explicit source_values(knamedlist* source) {
    for (int32_t i = 0; i < source->GetCount(); i++) {
      knamedvalue* pair = source->At(i);
      if (!pair->GetValue()->HasText()) continue;
      const int id = key_id(pair->GetName()->GetText());
      if (id >= 0) v[id] = pair->GetValue()->GetText();
    }
  }
};

void set_colour(gadget* g, int id, argb c) {
  switch (id) {
    case SK_COLOR:
      g->SetColor(c);
      break;
    case SK_BG_COLOR:
      g->SetBackgroundColor(c);
      break;
    case SK_HL_COLOR:
      g->SetHighlightColor(c);
      break;
    case SK_BG_HL_COLOR:
      g->SetBackgroundHighlightColor(c);
      break;
    default:
      break;
  }
}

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

// Colours, images and fonts are applied only from a source that is not the key list itself: there
// every value equals the list's own, and unchanged values are skipped.
void apply_colours(gadget* g, const source_values& s, knamedlist* keys) {
  for (int id = SK_COLOR; id <= SK_BG_HL_COLOR; id++) {
    const char* v = s.v[id];
    if (!v) continue;
    set_colour(g, id, parse_colour(v));
    keys->Set(style_key_rows[id].key, v);
  }
}

void apply_sizes(gadget* g, const source_values& s) {
  intrect& m = g->Margins();
  if (const char* v = s.v[SK_MARGIN]) m.x1 = m.y1 = m.x2 = m.y2 = parse_style_int(v);
  if (const char* v = s.v[SK_MARGIN_LEFT]) m.x1 = parse_style_int(v);
  if (const char* v = s.v[SK_MARGIN_TOP]) m.y1 = parse_style_int(v);
  if (const char* v = s.v[SK_MARGIN_RIGHT]) m.x2 = parse_style_int(v);
  if (const char* v = s.v[SK_MARGIN_BOTTOM]) m.y2 = parse_style_int(v);
  if (const char* v = s.v[SK_WIDTH]) g->FixedSize().x = parse_style_int(v);
  if (const char* v = s.v[SK_HEIGHT]) g->FixedSize().y = parse_style_int(v);
}

void apply_aligns(gadget* g, const source_values& s) {
  uint32_t word = 0;
  if (parse_style_align(s.v[SK_ALIGN], &word)) g->SetAlign(word);
  if (parse_style_align(s.v[SK_BG_ALIGN], &word)) g->SetBackgroundAlign(word);
}

void apply_images(gadget* g, const char* folder, const source_values& s, knamedlist* keys) {
  for (int id = SK_IMAGE; id <= SK_MOUSE_POINTER; id++) {
    const char* v = s.v[id];
    const char* name = style_key_rows[id].member;
    kstring path;
    if (!v || !style_image_path(folder, v, &path)) continue;
    a_ref* member = bitmap_member(g, name);
    if (!member) continue;
    // Loaded aside first: an image that does not load leaves the member as it was.
    a_ref loaded(A_REF_HERE);
    if (load_sprite(path.GetText(), name, &loaded, nullptr) != K_OK || !loaded.member) continue;
    if (member->Attach(loaded.member, name) != K_OK) continue;
    if (id != SK_IMAGE && id != SK_IMAGE_HL) keys->Set(style_key_rows[id].key, v);
  }
}

void apply_font(gadget* g, const source_values& s, knamedlist* keys) {
  if (!s.v[SK_FONT_FACE] && !s.v[SK_FONT_SIZE]) return;
  font* f = g->GetFont();
  const int32_t h = f ? f->GetHeight() : 0;
  if (h == 0 || !f->GetName() || !*f->GetName()) return;
  std::string face = f->GetName();
  if (const char* v = s.v[SK_FONT_FACE]) {
    const std::string spec = std::string(v) + " " + std::to_string(h);
    if (g->SetFontSpec(spec.c_str()) == K_OK) {
      face = v;
      keys->Set("font-face", v);
    }
  }
  if (const char* v = s.v[SK_FONT_SIZE]) {
    int32_t size = 0;
    if (!parse_style_font_size(v, h, &size)) return;
    const std::string spec = face + " " + std::to_string(size);
    if (g->SetFontSpec(spec.c_str()) == K_OK) keys->Set("font-size", v);
  }
}

// The stored sheet applied to the other gadget with a copy of the stored keys: its result, or 1. The
// copy is the other gadget's own stored-keys list, which the application would fill with it anyway.
kresult apply_stored(gadget* from, gadget* to) {
  kprofile* sheet = from->GetStyleSheet();
  if (!sheet || !to) return K_FAIL;
  const char* folder = sheet->GetPath()->GetText();
  if (!folder || !*folder) return K_BADARG;
  if (to != from) to->StyleKeys().Assign(&from->StyleKeys());
  return to->ApplyStyleSheet(folder, sheet, &to->StyleKeys());
}

}  // namespace

int32_t collect_gadget_classes(gadget* g, klist* out) {
  if (!g || !out) return 0;
  const int32_t start = out->GetCount();
  for (a_class* c = g->GetClass(); c; c = c->GetParent()) {
    out->AddFirst(kslot(c));
    if (std::strcmp(c->GetName(), "gadget") == 0) break;
  }
  return out->GetCount() - start;
}

kresult gadget::ApplyStyle(const char* folder, knamedlist* source, knamedlist* keys) {
  if (!source || !keys) return K_OK;
  const source_values values(source);
  const bool own_keys = source == keys;
  if (!own_keys) apply_colours(this, values, keys);
  apply_sizes(this, values);
  apply_aligns(this, values);
  if (own_keys) return K_OK;
  apply_images(this, folder, values, keys);
  apply_font(this, values, keys);
  return K_OK;
}

kresult gadget::ApplyStyleSheet(const char* folder, kprofile* sheet, knamedlist* keys) {
  if (!folder || !*folder || !sheet || !keys) return K_BADARG;
  ApplyStyle(folder, keys, keys);
  klist classes;
  collect_gadget_classes(this, &classes);
  const char* style = GetStyleName();
  const char* name = GetText();
  const bool has_style = *style != 0, has_name = *name != 0;
  std::string section;
  section.reserve(128);
  // The section named by the parts joined with ".", when the sheet has it.
  auto apply_section = [&](const char* cls, const char* first, const char* second) {
    section.assign(cls);
    for (const char* part : {first, second}) {
      if (!part) continue;
      section += '.';
      section += part;
    }
    if (kprofilesection* s = sheet->FindSection(section.c_str())) ApplyStyle(folder, s, keys);
  };
  for (a_class* c : kitems<a_class>(classes)) {
    apply_section(c->GetName(), nullptr, nullptr);
    if (has_style) apply_section(c->GetName(), style, nullptr);
    if (has_name) apply_section(c->GetName(), name, nullptr);
    if (has_style && has_name) apply_section(c->GetName(), style, name);
  }
  if (&style_keys != keys) style_keys.Assign(keys);
  style_sheet = sheet;
  return ApplyStyleToChildren();
}

kresult gadget::ApplyStyleToChildren() {
  if (!style_sheet) return K_FAIL;
  array* children = ChildrenArrayIfMade();
  if (!children) return K_OK;
  // The children of a snapshot: styling a child never adds or removes its siblings, but the array's
  // own list stays untouched while the walk runs.
  klist list;
  for (a_ref* r : kitems<a_ref>(children->Elements()))
    if (auto* g = r->IsAttached() ? dynamic_cast<gadget*>(r->member) : nullptr) list.AddLast(kslot(g));
  for (gadget* g : kitems<gadget>(list)) apply_stored(this, g);
  return K_OK;
}

kresult gadget::ApplyStyleTo(gadget* other) {
  if (!style_sheet || !other) return K_FAIL;
  apply_stored(this, other);
  return K_OK;
}

kresult gadget::ApplyStoredStyleTo(gadget* other) { return apply_stored(this, other); }

kresult gadget::AppendStyleHelp(kstring* out) { return append_style_help(out); }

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
