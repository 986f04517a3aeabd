// font: the font base and the stroke font's metrics, and the font registration.
#include "plugin/grafix/i_font.h"

#include <new>

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "kernel/knamedlist.h"
#include "kernel/kresult.h"
#include "plugin/grafix/a_grafix.h"

// Supplies the base font, whose metrics are computed from its size alone, and the registration
// that maps a face name to a font class. Load and Unload succeed without doing anything here. The
// destructor gives back the cached font it still holds.
font::~font() {
  if (current_font) {
    (void)release_cached_font(current_font);
    current_font = nullptr;
  }
}

int32_t font::Load(const char*, int32_t, double, double, double) { return K_OK; }

int32_t font::Unload() { return K_OK; }

int32_t font::GetHeight() { return size; }

int32_t font::GetBaseline() { return size; }

int32_t font::TextWidth(const char* text) {
  if (!text || !*text) return 0;
  int64_t n = 0;
  while (text[n]) n++;
  // The division is done per character, before the multiplication: size 10 gives 60 / 8 = 7, so
  // three characters are 21 wide, not 22.
  return static_cast<int32_t>(n * (size * 6 / 8));
}

object* font_factory() { return new (std::nothrow) font(); }

int32_t register_font_class(const char* face, const char* class_name) {
  if (!face || !*face || !class_name || !*class_name) return K_BADARG;
  return font_class_registry().Set(face, class_name);
}

int32_t register_font_classes() {
  if (!register_class("font", "grafix", font_factory)) return K_FAIL;
  // The cache's list; lives among the static members of "grafix" and is never saved.
  if (a_class* g = find_class("grafix"); g && !g->FindDeclaration("OpenFonts", true)) {
    // The declaration check above keeps a repeated registration from adding the list twice.
    if (a_classmember* m = g->AddProperty("font", "OpenFonts", 1, nullptr, true, false, false)) m->is_volatile = true;
  }
  (void)register_font_class("internal", "font");
  (void)set_default_font(nullptr);
  return K_OK;
}
