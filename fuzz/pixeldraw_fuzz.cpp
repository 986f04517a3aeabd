// Fuzz target: drawing, cropping, pasting and blending with hostile coordinates (shape parameters
// come from project files). The image is a view inside a guarded buffer: any write outside the view
// is caught.
#include <cstdint>
#include <cstring>
#include <vector>

#include "sos/vekpix/pixelimage.h"

namespace {

struct reader {
  const uint8_t* p;
  size_t n;
  // Takes four bytes in the machine's byte order. With fewer left it drops them and gives 0, so an
  // operation begun near the end finishes on zeros and the caller's loop stops. A word with bit 30
  // set comes back whole; otherwise the result lies in -39 .. 39, for example 1001 gives 1.
  int32_t next() {
    int32_t v = 0;
    if (n >= 4) {
      std::memcpy(&v, p, 4);
      p += 4;
      n -= 4;
    } else {
      n = 0;
    }
    // Mostly small coordinates, sometimes extreme ones.
    return (v & 0x40000000) ? v : v % 40;
  }
};

// The stride exceeds the width by 6, which leaves six guard words after each row, besides the 64
// at either end of the buffer.
constexpr int kW = 11, kH = 7, kStride = 17, kGuard = 64;
constexpr argb kGuardWord = 0xA5A5A5A5u;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<argb> buffer(kGuard * 2 + kStride * kH, kGuardWord);
  pixelimage img;
  if (img.Allocate(kW, kH, buffer.data() + kGuard) != VX_OK) __builtin_trap();
  // Must be set before the first drawing call: Fill has to step 17 words per row to leave the gaps
  // between rows untouched.
  img.stride = kStride;
  const argb start = 0x80102030u;
  img.Fill(&start);
  reader in{data, size};
  // Each round reads eight words, 32 bytes. An input of 100 bytes runs three full rounds and a
  // fourth that has only its op, with zeros for the rest.
  while (in.n > 0) {
    // The unsigned cast keeps the result in 0 .. 15 for negative words too: -1 gives 15, which
    // falls to the default case.
    const int op = static_cast<uint32_t>(in.next()) % 16;
    const int a = in.next(), b = in.next(), c = in.next(), d = in.next(), e = in.next();
    const argb colour = static_cast<argb>(in.next());
    const int mode = in.next() & 0xC1;
    switch (op) {
      case 0: img.DrawLine(a, b, c, d, colour, mode); break;
      case 1: img.DrawWideLine(a, b, c, d, e % 50, colour, mode); break;
      case 2: img.DrawRect(a, b, c, d, colour, mode); break;
      case 3: img.FillRect(a, b, c, d, colour, mode); break;
      case 4: img.DrawCircle(a, b, c, colour, mode); break;
      case 5: img.DrawEllipse(a, b, c, d, colour, mode); break;
      case 6: img.FillEllipse(a, b, c, d, colour, mode); break;
      case 7: img.DrawEllipseFoci(a, b, c, d, e % 100, colour, mode); break;
      case 8: img.PutPixel(a, b, colour, mode); break;
      case 9: {
        const intrect r(a, b, c, d);
        img.DrawFrame(&colour, &r);
        break;
      }
      case 10: {
        pixelimage src;
        // Sides run from 1 to 30, so the source can be larger than the 11 by 7 target and has to
        // be clipped even when pasted at 0, 0.
        if (src.Allocate(1 + (static_cast<uint32_t>(c) % 30), 1 + (static_cast<uint32_t>(d) % 30)) != VX_OK) break;
        src.Fill(&colour);
        const intpoint at(a, b);
        (void)src.PasteInto(&img, &at);
        src.BlendOver(&img);
        src.CopyPixels(&img);
        break;
      }
      case 11: {
        pixelimage view;
        view.ViewOf(&img);
        const intrect r(a, b, c, d);
        if (view.Crop(&r) == VX_OK) {
          view.FlipHorizontal();
          view.FlipVertical();
          view.Deinterlace(e & 1);
          view.BlendColour(&colour, e);
        }
        break;
      }
      case 12: {
        intpoint p1(a, b), p2(c, d), p3(e, a);
        intpoint* pts[] = {&p1, &p2, &p3};
        // The count is 1 to 3, within the array, so polygons of a single point or a single edge
        // are drawn too.
        img.DrawPolygon(pts, 1 + (static_cast<uint32_t>(e) % 3), colour, mode);
        break;
      }
      case 13: (void)img.BlurColour(a, nullptr); break;
      case 14: (void)img.ChokeAlpha(a, b / 10.0, nullptr); break;
      default: (void)img.EdgeToAlpha(a % 3, nullptr); break;
    }
  }
  // Walks both end guards at once: i = 63 tests words 63 and 183, the neighbours of the first and
  // last rows. The test comes after all operations, so a trap does not tell which one wrote there.
  for (int i = 0; i < kGuard; ++i) {
    if (buffer[i] != kGuardWord || buffer[buffer.size() - 1 - i] != kGuardWord) __builtin_trap();
  }
  // Columns 11 to 16 of each row belong to the buffer but not to the image.
  for (int y = 0; y < kH; ++y) {
    for (int x = kW; x < kStride; ++x) {
      if (buffer[kGuard + y * kStride + x] != kGuardWord) __builtin_trap();
    }
  }
  return 0;
}
