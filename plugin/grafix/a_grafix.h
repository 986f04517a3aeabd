// The graphical plug-in's entry: registers its value types and every class of the graphical side in
// one fixed order, and keeps the plug-in's registries (image filters by pattern, font classes by face,
// the font cache, the default font).
#pragma once
#include <cstdint>

#include "kernel/a_class.h"

class font;
class kclassloader;
class knamedlist;
class kobjlist;

// The module-list entry; forwards to register_grafix_plugin.
a_class* grafix_plugin_entry(kclassloader* loader);
// Runs the registration once; later calls return the "grafix" record kept from the first (or null when
// the value types could not be registered: the first run is not repeated).
a_class* register_grafix_plugin();

// One row of the plug-in's registration order: the classes a function registers, and the function
// (null for classes not built yet). Exposed so that the order can be inspected and tested.
struct grafix_registration_row {
  const char* classes;
  int32_t (*reg)();
};
// The rows in their fixed order; count in *count.
const grafix_registration_row* grafix_registration_rows(int32_t* count);
// Calls every row's function in order; a failing row does not stop the rest.
void run_grafix_registration_rows(const grafix_registration_row* rows, int32_t count);

// The plug-in's plain-object factory: plain script objects whose data lives in their members ("point",
// "rect", "guievent", "stylesheet").
object* gfx_plain_factory();

// Registries, filled at start-up and read afterwards without a lock.
// Pattern (an ending such as ".jpg") -> name of the image filter class that loads or saves it.
knamedlist& image_load_filters();
knamedlist& image_save_filters();
// Face name -> name of the font class that renders it.
knamedlist& font_class_registry();

// Adds every loading pattern to out as a kstring, each text once: 0, 8 when the list stays empty, 1 for
// no list.
[[nodiscard]] int32_t list_image_filter_patterns(kobjlist* out);
// Empties out, then adds (as kstring items) the filter class names whose pattern ends path, compared
// without regard to case, in registry order: 0, or 7 when none matched.
[[nodiscard]] int32_t find_load_filters(kobjlist* out, const char* path);
[[nodiscard]] int32_t find_save_filters(kobjlist* out, const char* path);
// Makes a save path end in an ending some saving filter has: a path that has one is left alone,
// otherwise extension (when a saving filter has it) or ".jpg" is appended. 9 for no or an empty path.
[[nodiscard]] int32_t ensure_image_extension(kstring* path, const char* extension);
// The dig history entries that are existing image files (each once) into out; the count, with the item
// array in *items. 0 while the dig documents are not registered.
int32_t collect_history_images(kobjlist* out, void*** items);

// Font cache and default font.
// The face's registered spelling into out, looked up without regard to case: 0, or 7.
[[nodiscard]] int32_t find_font_class(const char* face, kstring* out);
// A loaded font of the face, size and weights with one more use counted; null for no cache, a missing
// face, a size below 4, a face without a font class, or a failed load.
font* get_cached_font(const char* face, int32_t size, double bold, double italic, double underline);
// Gives one use back; at the last one the font is unloaded and leaves the cache. 0, 7 when the font is
// not cached, 9 for a null font or no cache.
[[nodiscard]] int32_t release_cached_font(font* f);
// The face (default "internal") at size 14 becomes the default font: 0, or 1 (the old default stays).
[[nodiscard]] int32_t set_default_font(const char* face);
font* get_default_font();
// The cache's list (the array of the static member "OpenFonts" of "grafix"), or null.
class array;
array* open_fonts();
