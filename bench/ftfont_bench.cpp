// Benchmarks of FreeType fonts: an 80-character ftfont DrawText beside FreeType rendering the same glyphs
// directly into a coverage buffer in the same run ("x_ref" above 1: ours is faster), and the start-up
// scan of the system's font folders, in milliseconds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/a_ref.h"
#include "kernel/knamedlist.h"
#include "kernel/tests/kernel_fixture.h"
#include "plugin/grafix/a_grafix.h"
#include "plugin/grafix/draw/ftfont.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/draw/i_surface.h"
#include "sos/vekpix/exp_etc_fonts.h"

namespace {

// Draws text through the bitmap class and through bare FreeType calls in turn, then times
// scan_font_folder over the configured folders. Both benchmarks start with ready_bitmap(), whose
// first call brings up the kernel, the plug-in, the font class and the face; later calls return
// the same pointer, null included. The text benchmark draws on that bitmap, while the scan calls
// it only for the set-up. The counters come from clock totals kept inside the loops, not from the
// library's own timing.
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kText =
    "The quick brown fox jumps over the lazy dog; PACK MY BOX WITH FIVE DOZEN JUGS 01";  // 80 bytes
constexpr int kSize = 16;

bitmap* ready_bitmap() {
  // The lambda runs once, and its order matters: the ftfont class has to be known before BenchFace
  // is tied to it, and the face before SetFontSpec asks for it.
  static bitmap* made = []() -> bitmap* {
    (void)ktest::the_kernel();
    if (!register_grafix_plugin()) return nullptr;
    if (!find_class("ftfont") && !register_class("ftfont", "font", ftfont_factory)) return nullptr;
    (void)ftfont_face_registry().Set("BenchFace", kDejaVu);
    (void)register_font_class("BenchFace", "ftfont");
    auto* ref = new a_ref(A_REF_HERE);  // lives until exit
    if (ref->Construct("bitmap", "bench", 0, A_REF_HERE) != K_OK) return nullptr;
    auto* b = dynamic_cast<bitmap*>(ref->member);
    // 1000 pixels leave 12.5 per character for 80 characters. The 16 in the font spec has to stay
    // equal to kSize, or the two sides draw different sizes.
    if (!b || b->AllocatePixels(1000, 40) != K_OK || b->SetFontSpec("BenchFace 16") != K_OK) return nullptr;
    b->SetColor(0xFFFFFFFF);
    return b;
  }();
  return made;
}

void BM_FtfontDrawText80(benchmark::State& state) {
  bitmap* b = ready_bitmap();
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  // Each step needs the one before it, so the first failure ends the chain. A width of 0 tells
  // FreeType to use the height for both.
  if (!b || FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, kDejaVu, 0, &face) != 0 ||
      FT_Set_Pixel_Sizes(face, 0, kSize) != 0) {
    state.SkipWithError("no font");
    return;
  }
  // One byte per pixel, in the same 1000 × 40 shape as the bitmap.
  std::vector<unsigned char> coverage(1000 * 40);
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    (void)b->MoveTo(0, 0);
    (void)b->DrawText(kText, TEXT_LEFT | TEXT_TOP, false);
    // Makes the compiler treat the drawn pixels as read, so it can't drop or move the writes past
    // the clock.
    benchmark::ClobberMemory();
    const auto t1 = std::chrono::steady_clock::now();
    // The reference: the same glyphs loaded, rendered and copied as coverage.
    int pen = 0;
    // FreeType metrics are in 1/64 pixel: 960 / 64 gives 15 pixels.
    const int ascender = static_cast<int>(face->size->metrics.ascender / 64);
    for (const char* p = kText; *p; p++) {
      if (FT_Load_Char(face, static_cast<unsigned char>(*p), FT_LOAD_RENDER) != 0) continue;
      const FT_Bitmap& bm = face->glyph->bitmap;
      for (unsigned r = 0; r < bm.rows; r++) {
        // bitmap_top counts up from the baseline while y counts down from the top: with ascender
        // 15 and bitmap_top 12, row 0 lands on y = 3.
        const int y = ascender - face->glyph->bitmap_top + static_cast<int>(r);
        if (y < 0 || y >= 40) continue;
        for (unsigned c = 0; c < bm.width && pen + static_cast<int>(c) < 1000; c++)
          coverage[static_cast<size_t>(y) * 1000 + pen + c] = bm.buffer[r * bm.pitch + c];
      }
      pen += static_cast<int>(face->glyph->advance.x >> 6);
    }
    benchmark::DoNotOptimize(coverage.data());
    benchmark::ClobberMemory();
    const auto t2 = std::chrono::steady_clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    theirs += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["us_ours"] = ours / n * 1e6;
  state.counters["us_freetype"] = theirs / n * 1e6;
  state.counters["x_ref"] = theirs / ours;
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}
BENCHMARK(BM_FtfontDrawText80)->Unit(benchmark::kMicrosecond);

// The start-up scan of the folders the system's fonts configuration names (its progress lines go to
// /dev/null while it runs).
void BM_StartupFontScan(benchmark::State& state) {
  (void)ready_bitmap();
  exp_etc_fonts config;
  if (config.Load() != VX_OK) {
    state.SkipWithError("no fonts configuration");
    return;
  }
  // Text already buffered has to leave before descriptor 1 is redirected, or it would go to
  // /dev/null.
  std::fflush(stdout);
  const int saved = dup(1), null = open("/dev/null", O_WRONLY);
  double total = 0;
  for (auto _ : state) {
    if (null >= 0) dup2(null, 1);
    const auto t0 = std::chrono::steady_clock::now();
    for (uint64_t i = 0; i < config.folders.GetCount(); i++)
      scan_font_folder(static_cast<dynstring*>(config.folders.At(i))->GetText());
    // Flushed while descriptor 1 is still /dev/null; otherwise buffered progress lines would
    // appear after the restore below. The flush counts as scan time.
    std::fflush(stdout);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (saved >= 0) dup2(saved, 1);
  }
  if (null >= 0) close(null);
  if (saved >= 0) close(saved);
  state.counters["ms_per_scan"] = total / static_cast<double>(state.iterations()) * 1e3;
  state.counters["faces"] = static_cast<double>(list_ftfont_faces().size());
}
BENCHMARK(BM_StartupFontScan)->Unit(benchmark::kMillisecond);

}  // namespace
