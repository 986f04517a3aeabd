// Fuzz target: the font-folder scan. The input is a fonts configuration (whose folders the scan would
// walk) and, after the first NUL, the bytes of a font file in a scanned folder, under a name whose
// extension the byte after the NUL picks. Whatever the files hold, the scan registers at most the one
// file, under a name that is not empty.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_kernel.h"
#include "kernel/knamedlist.h"
#include "kernel/knamedvalue.h"
#include "plugin/grafix/a_grafix.h"
#include "plugin/grafix/draw/ftface.h"
#include "plugin/grafix/draw/ftfont.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/exp_etc_fonts.h"

namespace {

namespace fs = std::filesystem;

struct place {
  std::string root, fonts, config;
  bool ready = false;
};

const place& setup() {
  static const place p = [] {
    place made;
    (void)start_fuzz_kernel("fontscan_fuzz");
    if (!register_grafix_plugin()) return made;
    made.root = (fs::temp_directory_path() / "qx7_fontscan_fuzz").string();
    made.fonts = made.root + "/fonts";
    made.config = made.root + "/fonts.conf";
    made.ready = true;
    return made;
  }();
  return p;
}

void write(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const place& p = setup();
  if (!p.ready || size > (1u << 20)) return 0;
  const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t config_size = nul ? static_cast<size_t>(nul - data) : size;
  // The configuration: its folders are read as the module start reads them.
  write(p.config, data, config_size);
  exp_etc_fonts config;
  config.SetConfigPath(p.config.c_str());
  if (config.Load() == VX_OK) {
    if (config.folders.GetCount() != config.prefixes.GetCount()) __builtin_trap();
    for (uint64_t i = 0; i < config.folders.GetCount(); i++)
      if (!static_cast<dynstring*>(config.folders.At(i))) __builtin_trap();
  }
  // The font file, one folder down.
  static const char* const extensions[] = {".ttf", ".otf", ".pfa", ".pfb", ".fon", ".gsf", ".TTF", ".txt"};
  std::error_code ec;
  fs::remove_all(p.fonts, ec);
  fs::create_directories(p.fonts + "/sub", ec);
  if (nul) {
    const size_t rest = size - config_size - 1;
    const uint8_t pick = rest > 0 ? nul[1] : 0;
    const std::string name = p.fonts + "/sub/face" + extensions[pick % 8];
    write(name, rest > 0 ? nul + 2 : nul, rest > 0 ? rest - 1 : 0);
  }
  knamedlist& registry = ftfont_face_registry();
  (void)registry.Clear();
  {
    ftface keep;  // the library stays initialised over the scan, as in the module start
    scan_font_folder(p.fonts.c_str());
  }
  if (registry.GetCount() > 1) __builtin_trap();
  for (int32_t i = 0; i < registry.GetCount(); i++)
    if (!registry.At(i)->GetName()->HasText()) __builtin_trap();
  (void)registry.Clear();
  return 0;
}
