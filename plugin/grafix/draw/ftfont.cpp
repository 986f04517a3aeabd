// ftfont: FreeType fonts, the font folder scan and the module start.
#include "plugin/grafix/draw/ftfont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <dirent.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kernel/a_classmember.h"
#include "kernel/i_document.h"
#include "kernel/kernel.h"
#include "kernel/knamedlist.h"
#include "kernel/knamedvalue.h"
#include "plugin/grafix/draw/fontcache.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/draw/winfont.h"
#include "sos/ktext/kdiag.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"
#include "sos/vekpix/exp_etc_fonts.h"

namespace {
// The font file extensions, in their order.
const char* const font_extensions[] = {".ttf", ".fon", ".pfa", ".pfb", ".gsf", ".otf"};
// Deepest folder nesting a scan enters.
constexpr int kMaxScanDepth = 64;
}  // namespace

ftfont::~ftfont() { face.Close(); }

object* ftfont_factory() { return new (std::nothrow) ftfont(); }

kresult ftfont::Load(const char* face_name, int32_t pixels, double, double, double) {
  Unload();
  const kresult r = face.Open(face_name);
  if (r != K_OK) return r;
  return face.SetPixelSize(pixels);
}

kresult ftfont::Unload() {
  face.Close();
  return K_OK;
}

int32_t ftfont::GetHeight() { return face.GetLineHeight(); }

int32_t ftfont::GetBaseline() { return face.GetAscender(); }

int32_t ftfont::TextWidth(const char* text) { return face.ForEachGlyph(text); }

kresult ftfont::RenderText(bitmap* target, const char* text) {
  return face.ForEachGlyph(text, ftfont_draw_glyph, target) != 0 ? K_OK : K_FAIL;
}

namespace {

// The first byte of a row of the bitmap, counted from the top (rows lie bottom first when the pitch is
// negative).
const unsigned char* bitmap_row(const FT_Bitmap& bm, uint32_t row) {
  const int64_t pitch = bm.pitch;
  const int64_t at = pitch >= 0 ? static_cast<int64_t>(row) * pitch : static_cast<int64_t>(bm.rows - 1 - row) * -pitch;
  return bm.buffer + at;
}

// The coverage (0..255) of a pixel of a row. A font's own bitmaps come as they are stored (one bit, two
// or four bits a pixel, or colour), not as the 8-bit grey an outline renders to; modes that carry no
// coverage draw nothing.
uint32_t coverage(const FT_Bitmap& bm, const unsigned char* row, uint32_t col) {
  switch (bm.pixel_mode) {
    case FT_PIXEL_MODE_MONO:
      return (row[col >> 3] >> (7 - (col & 7)) & 1) ? 255 : 0;
    case FT_PIXEL_MODE_GRAY2:
      return (row[col >> 2] >> (6 - 2 * (col & 3)) & 3) * 85;
    case FT_PIXEL_MODE_GRAY4:
      return (row[col >> 1] >> (4 - 4 * (col & 1)) & 15) * 17;
    case FT_PIXEL_MODE_GRAY: {
      const uint32_t v = row[col];
      if (bm.num_grays <= 1 || bm.num_grays == 256) return v;
      return std::min<uint32_t>(255, v * 255 / static_cast<uint32_t>(bm.num_grays - 1));
    }
    case FT_PIXEL_MODE_BGRA:
      return row[static_cast<size_t>(col) * 4 + 3];
    default:
      return 0;
  }
}

}  // namespace

kresult ftfont_draw_glyph(ftface* face, int32_t pen, int32_t ascender, FT_BitmapGlyphRec_* glyph, void* target,
                          unsigned char) {
  auto* b = static_cast<bitmap*>(target);
  if (!face || !glyph || !b) return K_BADARG;
  pixelimage* img = b->GetImage();
  if (!img || !img->pixels) return K_OK;
  const int32_t w = img->width, h = img->height;
  const FT_Bitmap& bm = glyph->bitmap;
  if (!bm.buffer) return K_OK;
  const int64_t top = static_cast<int64_t>(ascender) - glyph->top - 1;
  for (uint32_t row = 0; row < bm.rows; row++) {
    const int64_t y = top + row;
    if (y < 0 || y >= h) continue;
    const unsigned char* src = bitmap_row(bm, row);
    argb* dst = img->Row(static_cast<int32_t>(y));
    for (uint32_t col = 0; col < bm.width; col++) {
      const int64_t x = static_cast<int64_t>(pen) + col;
      if (x < 0 || x >= w) continue;
      const uint32_t v = coverage(bm, src, col);
      dst[x] = v << 24 | v << 16 | v << 8 | v;
    }
  }
  return K_OK;
}

knamedlist& ftfont_face_registry() {
  static knamedlist& list = *new knamedlist();  // lives until exit
  return list;
}

bool has_font_extension(const char* path, kstring* stem) {
  if (!path) return false;
  const size_t n = std::strlen(path);
  for (const char* ext : font_extensions) {
    const size_t e = std::strlen(ext);
    if (n >= e && compare_text_nocase(path + n - e, ext) == 0) {
      if (stem) stem->SetText(std::string(path, n - e).c_str());
      return true;
    }
  }
  return false;
}

kitems<knamedvalue> list_ftfont_faces() { return kitems<knamedvalue>(ftfont_face_registry()); }

kresult find_ftfont_file(const char* face_name, kstring* path) {
  if (!face_name || !path) return K_BADARG;
  return ftfont_face_registry().Get(face_name, path) == K_OK ? K_OK : K_NOTFOUND;
}

const char* ftfont_config_path() {
  const char* env = std::getenv("FONTCONFIG_FILE");
  return env && env[0] == '/' ? env : exp_etc_fonts::kDefaultConfigPath;
}

namespace {

bool ends_with_separator(const std::string& s) { return !s.empty() && (s.back() == '/' || s.back() == '\\'); }

// Registers one font file under its glyph-0 name or its stem.
void load_font_file(const std::string& path, const char* entry_name) {
  diag_printf("loading file: \"%s\"...", path.c_str());
  FT_Library lib = freetype_library_handle();
  FT_Face opened = nullptr;
  if (!lib || FT_New_Face(lib, path.c_str(), 0, &opened) != 0 || !opened) {
    diag_print("?\n");
    return;
  }
  diag_print("success\n");
  const ft_face_handle face(opened);
  kstring name;
  char glyph_name[1024] = {0};
  if (FT_HAS_GLYPH_NAMES(face) && FT_Get_Glyph_Name(face.get(), 0, glyph_name, sizeof glyph_name) == 0 && glyph_name[0] &&
      compare_text_nocase(glyph_name, ".notdef") != 0)
    name.SetText(glyph_name);
  else
    has_font_extension(entry_name, &name);
  if (name.HasText()) ftfont_face_registry().Set(name.GetText(), path.c_str());
}

void scan(const char* folder, int depth, std::set<std::pair<dev_t, ino_t>>& visited) {
  if (!folder || !*folder) return;
  diag_printf("scanning \"%s\" for fonts...", folder);
  std::string dir(folder);
  for (char& c : dir)
    if (c == '\\') c = '/';
  std::vector<std::string> names;
  struct stat st {};
  // A folder reached again through a link, or nested too deep, is listed as empty.
  if (depth < kMaxScanDepth && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
      visited.insert({st.st_dev, st.st_ino}).second) {
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
      closedir(d);
    }
  }
  if (names.empty()) {
    diag_print("... no files\n");
    return;
  }
  diag_printf("... %d files\n", static_cast<int>(names.size()));
  for (const std::string& name : names) {
    const std::string path = dir + (ends_with_separator(dir) ? "" : "/") + name;
    struct stat est {};
    if (stat(path.c_str(), &est) != 0) continue;
    if (S_ISDIR(est.st_mode))
      scan(path.c_str(), depth + 1, visited);
    else if (S_ISREG(est.st_mode) && has_font_extension(path.c_str(), nullptr))
      load_font_file(path, name.c_str());
  }
  diag_printf("done scanning \"%s\"\n", folder);
}

// fontconfig's expansion of a "dir" entry: a leading "~" is the home folder; the prefix "xdg" puts the
// folder under the XDG data home ($XDG_DATA_HOME, else ~/.local/share). "" when it cannot be expanded.
std::string expand_font_dir(const char* dir, const char* prefix) {
  std::string d(dir ? dir : "");
  if (prefix && compare_text(prefix, "xdg") == 0) {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return std::string(data) + "/" + d;
    const char* home = std::getenv("HOME");
    if (!home || !*home) return std::string();
    return std::string(home) + "/.local/share/" + d;
  }
  if (d.size() >= 1 && d[0] == '~' && (d.size() == 1 || d[1] == '/')) {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return std::string();
    return std::string(home) + d.substr(1);
  }
  return d;
}

// The family that stands in for the program's own default face (fonts-dejavu-core).
constexpr const char* kStandInFamily = "DejaVu Sans";

// The face "pelquin_default" that the editor's text effects fall back to: unless the scans found a file
// of that name, the file fontconfig gives for the family "DejaVu Sans" (nothing when it has none).
void map_pelquin_default() {
  kstring path;
  if (find_ftfont_file("pelquin_default", &path) == K_OK || FcInit() != FcTrue) return;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans"));
  if (!pattern) return;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return;
  FcChar8* family = nullptr;
  FcChar8* file = nullptr;
  if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family &&
      compare_text(reinterpret_cast<const char*>(family), "DejaVu Sans") == 0 &&
      FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file && *file)
    ftfont_face_registry().Set("pelquin_default", reinterpret_cast<const char*>(file));
  FcPatternDestroy(match);
}

a_class* start_module() {
  a_class* c = register_class("ftfont", "font", ftfont_factory);
  if (!c) return nullptr;
  ftface keep;  // keeps the library initialised over the scans
  if (kernel* k = get_kernel()) {
    const std::string folder = std::string(k->WorkFolder()) + "font/";
    scan_font_folder(folder.c_str());
  }
  exp_etc_fonts config;
  config.SetConfigPath(ftfont_config_path());
  if (config.Load() == K_OK) {
    for (uint64_t i = 0; i < config.folders.GetCount(); i++) {
      auto* dir = static_cast<dynstring*>(config.folders.At(i));
      auto* prefix = static_cast<dynstring*>(config.prefixes.At(i));
      if (!dir) continue;
      const std::string path = expand_font_dir(dir->GetText(), prefix ? prefix->GetText() : nullptr);
      if (!path.empty()) scan_font_folder(path.c_str());
    }
  }
  map_pelquin_default();
  knamedlist& reg = ftfont_face_registry();
  // The program's own default face is not shipped here: where no scanned file gives it, an
  // installed sans face stands in, so that text is drawn by FreeType and not with the stroke font.
  if (kstring have; reg.Get("Vivadez", &have) != K_OK || !have.HasText()) {
    const std::string file = fontconfig_file_for(kStandInFamily);
    if (!file.empty()) reg.Set("Vivadez", file.c_str());
  }
  for (int32_t i = 0; i < reg.GetCount(); i++)
    register_font_class(reg.At(i)->GetName()->GetText(), "ftfont");
  for (const char* ext : font_extensions) {
    register_document_extension(ext, "document_font");
    const std::string mime = std::string("font/") + (ext + 1);
    register_document_mime_type(mime.c_str(), "document_font");
  }
  if (a_class* f = find_class("font"); f && !f->FindDeclaration("ftfont", true))
    f->AddProperty("ftfont", "ftfont", 0, nullptr, true, true, true);
  set_default_font("Vivadez");
  return c;
}

}  // namespace

void scan_font_folder(const char* folder) {
  std::set<std::pair<dev_t, ino_t>> visited;
  scan(folder, 0, visited);
}

a_class* register_ftfont_module() {
  static a_class* record = start_module();
  return record;
}

a_class* ftfont_module_entry(kclassloader*) { return register_ftfont_module(); }
