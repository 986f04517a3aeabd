// Fuzz target: a font file as FreeType faces read it, used as text drawing uses it: opened, sized
// (the first byte picks the size), measured, and every byte from 0 to 255 walked with kerning and
// drawn into a small picture, then walked again without drawing (the kept advances) to the same pen.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_kernel.h"
#include "kernel/a_ref.h"
#include "plugin/grafix/a_grafix.h"
#include "plugin/grafix/draw/ftface.h"
#include "plugin/grafix/draw/ftfont.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "sos/ktext/kresult.h"

namespace {

bool setup() {
  static const bool ready = [] {
    (void)start_fuzz_kernel("ftface_fuzz");
    return register_grafix_plugin();
  }();
  return ready;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!setup() || size < 1 || size > (1u << 20)) return 0;
  const int32_t sizes[] = {4, 9, 14, 33, 100, 512, 0, -7};
  const int32_t pixel_size = sizes[data[0] % 8];
  ++data;
  --size;
  const int fd = memfd_create("qx7-fuzz-font", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  {
    ftface face;
    if (face.OpenFile(path) == K_OK) {
      (void)face.SetPixelSize(pixel_size);
      const int32_t line = face.GetLineHeight();
      (void)face.GetAscender();
      std::string text;
      for (int c = 1; c < 256; ++c) text += static_cast<char>(c);
      a_ref picture(A_REF_HERE);
      auto* target = picture.Construct("bitmap", "text", 0, A_REF_HERE) == K_OK ? dynamic_cast<bitmap*>(picture.member)
                                                                                : nullptr;
      if (target && target->AllocatePixels(96, 40) == K_OK) {
        const int32_t drawn = face.ForEachGlyph(text.c_str(), ftfont_draw_glyph, target);
        const int32_t measured = face.ForEachGlyph(text.c_str());
        if (line > 0 && drawn != measured) __builtin_trap();
      }
    }
  }
  close(fd);
  return 0;
}
