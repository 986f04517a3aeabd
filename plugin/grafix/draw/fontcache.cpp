// The font cache and the default font.
#include <new>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_array.h"
#include "kernel/kitem.h"
#include "kernel/knamedlist.h"
#include "kernel/knamedvalue.h"
#include "plugin/grafix/core/registries.h"
#include "plugin/grafix/draw/fontcache.h"
#include "plugin/grafix/draw/i_font.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"

namespace {
// A plain pointer into the cache: release_cached_font clears it when that font's last use ends.
font* default_font = nullptr;
}  // namespace

// The cache is the OpenFonts array held by the grafix class. Null comes back while the class, the
// member or the array is lacking, and both users check for it.
array* open_fonts() {
  a_class* g = find_class("grafix");
  a_ref* r = g ? g->FindMember("OpenFonts") : nullptr;
  return r && r->IsAttached() ? dynamic_cast<array*>(r->member) : nullptr;
}

// Finds a font by face, size and styles or loads it. A returned font counts one more use, to be
// given back through release_cached_font. Null means a missing face, a size below 4 or a failed
// step.
font* get_cached_font(const char* face, int32_t size, double bold, double italic, double underline) {
  array* cache = open_fonts();
  if (!cache || !face || !*face || size < 4) return nullptr;
  kobjlist& list = cache->Elements();
  list.EnableLocking();
  scopedlock lock;
  list.Lock(&lock);  // held over the lookup and a creation: one step
  for (a_ref* r : kitems<a_ref>(list)) {
    auto* f = r->IsAttached() ? dynamic_cast<font*>(r->member) : nullptr;
    if (f && compare_text(f->face_name.GetText(), face) == 0 && f->size == size && f->bold == bold &&
        f->italic == italic && f->underline == underline) {
      f->use_count++;
      return f;
    }
  }
  kstring class_name;
  if (font_class_registry().Get(face, &class_name) != K_OK || !class_name.HasText()) return nullptr;
  a_class* c = find_class(class_name.GetText());
  if (!c || !c->DerivesFrom("font")) return nullptr;
  a_ref made(A_REF_HERE);  // releases the object again unless the cache took it
  if (made.Construct(c->GetName(), c->GetName(), 0, A_REF_HERE) != K_OK) return nullptr;
  auto* f = dynamic_cast<font*>(made.member);
  if (!f || f->Load(face, size, bold, italic, underline) != K_OK) return nullptr;
  if (cache->AddObject(f) != K_OK) return nullptr;
  // The search keys are filled in after loading and adding have succeeded, still under the lock.
  f->face_name.SetText(face);
  f->size = size;
  f->bold = bold;
  f->italic = italic;
  f->underline = underline;
  f->use_count = 1;
  return f;
}

kresult release_cached_font(font* f) {
  array* cache = open_fonts();
  if (!f || !cache) return K_BADARG;
  kobjlist& list = cache->Elements();
  list.EnableLocking();
  scopedlock lock;
  list.Lock(&lock);
  // Membership is checked before use_count is touched, so a font no longer in the cache is
  // refused.
  if (!cache->FindRef(f)) return K_NOTFOUND;
  // With two uses the count drops to 1 and the font stays loaded.
  if (--f->use_count > 0) return K_OK;
  f->Unload();
  if (f == default_font) default_font = nullptr;
  return cache->Remove(f);  // drops the cache's reference
}

kresult set_default_font(const char* face) {
  kstring name;
  if (find_font_class(face && *face ? face : "internal", &name) != K_OK) return K_FAIL;
  font* f = get_cached_font(name.GetText(), 14, 0, 0, 0);
  if (!f) return K_FAIL;
  // Reached on success alone; a failure above keeps the previous default.
  default_font = f;
  return K_OK;
}

font* get_default_font() { return default_font; }
