// Fuzz target: pictures as bitmaps and skins load them. The first byte picks the file's extension (so
// the reader); the rest is the file, beside a style sheet that names it for the images and the mouse
// pointer of a small gadget tree. The picture is loaded as a bitmap and used (scaled, turned), and the
// sheet applied, which loads it as sprites; each image that loads has pixels of its stated size.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_kernel.h"
#include "kernel/a_ref.h"
#include "kernel/i_array.h"
#include "kernel/kitem.h"
#include "kernel/knamedlist.h"
#include "kernel/kprofile.h"
#include "kernel/kstring.h"
#include "plugin/grafix/a_grafix.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/imagesize.h"

namespace {

namespace fs = std::filesystem;

struct skin {
  a_ref root{A_REF_HERE};
  std::string folder;
  bool ready = false;
  skin() {
    (void)start_fuzz_kernel("skinimage_fuzz");
    if (!register_grafix_plugin()) return;
    folder = (fs::temp_directory_path() / "qx7_skinimage_fuzz" / "skin").string();
    fs::create_directories(folder);
    if (root.Construct("gadget", "root", 0, A_REF_HERE) != K_OK) return;
    auto* g = dynamic_cast<gadget*>(root.member);
    if (!g) return;
    (void)g->CreateChild(nullptr, "button", "press");
    (void)g->CreateChild(nullptr, "hole", "pictured");
    ready = true;
  }
  gadget* get() { return dynamic_cast<gadget*>(root.member); }
};

skin& setup() {
  static skin s;
  return s;
}

// A bitmap that loaded has pixels within the limits; it is scaled and turned as the viewers do.
void use(bitmap* b) {
  if (!b || !b->HasPixels()) return;
  const int32_t w = b->Width(), h = b->Height();
  if (w < 1 || h < 1 || w > max_image_side || h > max_image_side) __builtin_trap();
  a_ref scaled_ref(A_REF_HERE), turned_ref(A_REF_HERE);
  if (scaled_ref.Construct("bitmap", "scaled", 0, A_REF_HERE) != K_OK) return;
  if (turned_ref.Construct("bitmap", "turned", 0, A_REF_HERE) != K_OK) return;
  auto* scaled = dynamic_cast<bitmap*>(scaled_ref.member);
  auto* turned = dynamic_cast<bitmap*>(turned_ref.member);
  if (!scaled || !turned) return;
  if (b->ScaleToFit(48, 32, scaled) == K_OK && (scaled->Width() > 48 || scaled->Height() > 32)) __builtin_trap();
  if (w * h <= 512 * 512 && b->RotateRightInto(turned) == K_OK && (turned->Width() != h || turned->Height() != w))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  skin& s = setup();
  if (!s.ready || size < 1 || size > (1u << 20)) return 0;
  static const char* const extensions[] = {".png", ".jpg", ".bmp", ".gif", ".xpm", ".xbm",
                                           ".pnm", ".tif", ".ico", ".cur", ".ppm", ".jpeg"};
  const std::string name = std::string("picture") + extensions[data[0] % 12];
  const std::string path = s.folder + "/" + name;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  {
    a_ref ref(A_REF_HERE);
    auto* b = ref.Construct("bitmap", "picture", 0, A_REF_HERE) == K_OK ? dynamic_cast<bitmap*>(ref.member) : nullptr;
    if (b && b->Load(path.c_str(), nullptr) == K_OK) use(b);
  }
  // The sheet names the picture for every image key of the tree.
  kprofile sheet;
  for (const char* section : {"gadget", "button", "hole"})
    for (const char* key :
         {"image", "image-highlight", "background-image", "background-image-highlight", "mouse-pointer"})
      (void)sheet.SetValue(section, key, name.c_str());
  (void)sheet.SetValue("gadget", "background-image-align", "tile");
  knamedlist keys;
  (void)s.get()->ApplyStyleSheet(s.folder.c_str(), &sheet, &keys);
  // The sprites the sheet loaded are used, then leave the cache (the next input has the same name).
  if (array* cache = sprite_cache()) {
    std::vector<object*> loaded;
    for (a_ref* r : kitems<a_ref>(cache->Elements()))
      if (r->IsAttached() && r->member) loaded.push_back(r->member);
    for (object* o : loaded) {
      use(dynamic_cast<bitmap*>(o));
      (void)cache->Remove(o);
    }
  }
  return 0;
}
