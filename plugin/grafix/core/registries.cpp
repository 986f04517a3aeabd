// The graphical plug-in's registries: image filters by pattern, font classes by face, and the plain
// script objects' factory.
#include "plugin/grafix/core/registries.h"

#include <new>

#include "kernel/i_object.h"
#include "kernel/kitem.h"
#include "kernel/knamedlist.h"
#include "kernel/knamedvalue.h"
#include "kernel/kobjlist.h"
#include "kernel/kstring.h"
#include "kernel/ktextutil.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"

namespace {

// Holds the tables that map file name endings to image filter classes and font faces to font
// classes, and answers lookups in them by linear scan. Each table is made on first use, so
// registration code may run in any order during start-up, and is never deleted, so it can still be
// reached while other statics are destroyed. Loading and saving keep separate tables but share one
// search.
knamedlist& make_list() { return *new knamedlist(); }

// Whether text ends with the pattern of some entry of the registry, letters without regard to case.
bool ends_with_some_pattern(const char* text, knamedlist& registry) {
  for (int32_t i = 0; i < registry.GetCount(); i++)
    if (ends_with(text, registry.At(i)->GetName()->GetText(), nullptr, true)) return true;
  return false;
}

// The list is emptied before the path is checked, so a null path also leaves it empty. Several
// entries may match; the result keeps registry order, and the first item is the earliest
// registered.
kresult find_filters(knamedlist& registry, kobjlist* out, const char* path) {
  if (!out) return K_BADARG;
  out->Clear();
  if (!path) return K_NOTFOUND;
  for (int32_t i = 0; i < registry.GetCount(); i++) {
    knamedvalue* v = registry.At(i);
    if (ends_with(path, v->GetName()->GetText(), nullptr, true))
      add_string_to_list(out, v->GetValue()->GetText(), false);
  }
  return out->GetCount() > 0 ? K_OK : K_NOTFOUND;
}

}  // namespace

object* gfx_plain_factory() { return new (std::nothrow) object(); }

knamedlist& image_load_filters() {
  static knamedlist& list = make_list();  // lives until exit
  return list;
}

knamedlist& image_save_filters() {
  static knamedlist& list = make_list();
  return list;
}

knamedlist& font_class_registry() {
  static knamedlist& list = *new knamedlist();  // lives until exit
  return list;
}

// Unlike find_filters this does not clear out: entries already there stay and count towards K_OK.
kresult list_image_filter_patterns(kobjlist* out) {
  if (!out) return K_FAIL;
  knamedlist& loads = image_load_filters();
  for (int32_t i = 0; i < loads.GetCount(); i++)
    add_string_to_list(out, loads.At(i)->GetName()->GetText(), true);
  return out->GetCount() > 0 ? K_OK : K_EMPTY;
}

kresult find_load_filters(kobjlist* out, const char* path) { return find_filters(image_load_filters(), out, path); }

kresult find_save_filters(kobjlist* out, const char* path) { return find_filters(image_save_filters(), out, path); }

kresult ensure_image_extension(kstring* path, const char* extension) {
  if (!path || !path->HasText()) return K_BADARG;
  knamedlist& saves = image_save_filters();
  const char* ext = extension ? extension : "";
  if (saves.GetCount() == 0) {
    ext = ".jpg";
  } else {
    // The ending is added, not exchanged: with only ".png" registered, "a.PNG" is left alone,
    // while "a.bmp" and extension ".png" give "a.bmp.png".
    if (ends_with_some_pattern(path->GetText(), saves)) return K_OK;
    // An extension that no saving filter has is dropped for ".jpg", without a check that a filter
    // for ".jpg" exists.
    if (!*ext || !ends_with_some_pattern(ext, saves)) ext = ".jpg";
  }
  return path->Append(ext);
}

// The whole name has to match, not just its ending as with filters; the first match in registry
// order wins, and K_NOMEM means it was found but could not be copied.
kresult find_font_class(const char* face, kstring* out) {
  if (!face || !out) return K_NOTFOUND;
  knamedlist& reg = font_class_registry();
  for (int32_t i = 0; i < reg.GetCount(); i++) {
    kstring* name = reg.At(i)->GetName();
    if (compare_text_nocase(name->GetText(), face) == 0) return out->SetText(name->GetText()) == K_OK ? K_OK : K_NOMEM;
  }
  return K_NOTFOUND;
}
