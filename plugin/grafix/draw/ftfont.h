// ftfont: fonts drawn from font files through FreeType. Its module scans the program's "font" folder
// and the folders of the fonts configuration, keeps a registry from face names to font files and
// announces those faces to the plug-in's font class registry.
#pragma once
#include <cstdint>

#include "kernel/a_class.h"
#include "kernel/kitem.h"
#include "kernel/knamedvalue.h"
#include "kernel/kstring.h"
#include "plugin/grafix/draw/ftface.h"
#include "plugin/grafix/draw/i_font.h"

class kclassloader;
class knamedlist;

class ftfont : public font {
 public:
  using base = font;
  ftfont() = default;
  ~ftfont() override;

  // Opens the registered face and sets its pixel size; the weights are not used.
  [[nodiscard]] kresult Load(const char* face, int32_t size, double bold, double italic, double underline) override;
  kresult Unload() override;
  int32_t GetHeight() override;
  int32_t GetBaseline() override;
  int32_t TextWidth(const char* text) override;
  // Coverage of every glyph into the bitmap: K_OK, or K_FAIL when the text gave no width.
  kresult RenderText(bitmap* target, const char* text) override;

  ftface* Face() { return &face; }

 private:
  ftface face;
};

object* ftfont_factory();

// The glyph walk's draw step: writes the glyph's coverage into all four bytes of each target pixel
// (a `bitmap*`), replacing what was there; pixels outside the target are skipped. K_OK; K_BADARG for a
// missing face, glyph or target.
kresult ftfont_draw_glyph(ftface* face, int32_t pen, int32_t ascender, FT_BitmapGlyphRec_* glyph, void* target,
                          unsigned char byte);

// Face name -> font file path; exact names, a later entry replaces the path. Filled by the scans only.
knamedlist& ftfont_face_registry();
// Scans the folder and its subfolders for font files into the registry, reporting on standard output.
// A folder already visited (through a symbolic link) is not entered again; nesting stops at 64 levels.
void scan_font_folder(const char* folder);
// Whether the path ends with a font extension (".ttf", ".fon", ".pfa", ".pfb", ".gsf", ".otf", any
// case); stem (when given) receives the path without it.
bool has_font_extension(const char* path, kstring* stem);
// The registry's entries, for a walk (no lock: while no scan runs).
kitems<knamedvalue> list_ftfont_faces();
// The registered file of a face: K_OK, K_NOTFOUND when the name is not registered, K_BADARG for bad
// arguments.
kresult find_ftfont_file(const char* face_name, kstring* path);
// The fonts configuration file the module reads: FONTCONFIG_FILE when it names an absolute path, else
// the system's.
const char* ftfont_config_path();

// The module start (runs once; a later call answers the first result) and its module-list entry.
a_class* register_ftfont_module();
a_class* ftfont_module_entry(kclassloader* loader);
