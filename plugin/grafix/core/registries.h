// The graphical plug-in's registries: image filters by pattern, font classes by face, and the factory of
// its plain script objects. Filled at start-up (by the classes' registration) and read afterwards
// without a lock.
#pragma once
#include <cstdint>

class knamedlist;
class kobjlist;
class kstring;
class object;

// The plug-in's plain-object factory: plain script objects whose data lives in their members ("point",
// "rect", "guievent", "stylesheet").
object* gfx_plain_factory();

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

// The face's registered spelling into out, looked up without regard to case: 0, or 7.
[[nodiscard]] int32_t find_font_class(const char* face, kstring* out);
