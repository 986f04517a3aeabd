// Bitmap files through the image filters beside the image handler coding the same picture on a memory
// stream in the same process: bitmap::Save and bitmap::Load of a 1920 × 1080 JPEG and PNG. The JPEG save
// is measured beside libjpeg-turbo called directly instead: the same pixels handed over as they lie in
// memory, all rows in one call, quality 90 (the filter's), into a file written the way the program writes
// its files (flushed to the disk before the rename). Counters: "ours_ms", "ref_ms" and "x_ref" =
// ref / ours (1 means the filter layer costs nothing).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include <jpeglib.h>

#include "kernel/a_ref.h"
#include "kernel/tests/kernel_fixture.h"
#include "plugin/grafix/a_grafix.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/imagio/imagio_jpeg.h"
#include "sos/vekpix/imagio/imagio_png.h"
#include "sos/vekpix/memstream.h"
#include "tests/support/testsupport.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A photo-like bitmap made by the kernel (smooth gradients with a little noise), kept for the run.
bitmap* picture() {
  static bitmap* b = [] () -> bitmap* {
    (void)ktest::the_kernel();
    if (!register_grafix_plugin()) return nullptr;
    auto* ref = new a_ref(A_REF_HERE);  // lives until exit
    if (ref->Construct("bitmap", "bench", 0, A_REF_HERE) != K_OK) return nullptr;
    auto* bm = dynamic_cast<bitmap*>(ref->member);
    if (!bm || bm->AllocatePixels(kWidth, kHeight) != K_OK) return nullptr;
    uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t n = (seed >> 16) & 15;
        const uint32_t r = (x * 255 / kWidth + n) & 255, g = (y * 255 / kHeight + n) & 255;
        const uint32_t bl = ((x + y) * 127 / (kWidth + kHeight) + 64 + n) & 255;
        bm->GetImage()->Row(y)[x] = 0xFF000000u | r << 16 | g << 8 | bl;
      }
    return bm;
  }();
  return b;
}

// libjpeg-turbo's own encoding of the picture at quality 90 into a file of its own, written as every
// file the program rewrites is (a temporary file flushed to the disk, renamed over the name, the folder
// flushed); false on failure.
bool save_jpeg_direct(const pixelimage* img, const std::string& path) {
  const std::string temporary = path + ".tmp";
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) return false;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = static_cast<JDIMENSION>(img->width);
  cinfo.image_height = static_cast<JDIMENSION>(img->height);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  std::vector<JSAMPROW> rows(static_cast<size_t>(img->height));
  for (int y = 0; y < img->height; ++y) rows[static_cast<size_t>(y)] = reinterpret_cast<JSAMPROW>(img->Row(y));
  jpeg_start_compress(&cinfo, TRUE);
  jpeg_write_scanlines(&cinfo, rows.data(), cinfo.image_height);
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  bool written = std::fflush(file) == 0 && std::ferror(file) == 0 && ::fsync(fileno(file)) == 0;
  written = std::fclose(file) == 0 && written && std::rename(temporary.c_str(), path.c_str()) == 0;
  const int folder = ::open(std::filesystem::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  if (folder >= 0) {
    written = ::fsync(folder) == 0 && written;
    (void)::close(folder);
  }
  return written;
}

template <class Handler>
void run(benchmark::State& state, const char* file, bool load) {
  bitmap* b = picture();
  if (!b) {
    state.SkipWithError("no bitmap");
    return;
  }
  const std::string path = qx7test::output_dir("bitmapfile_bench") + "/" + file;
  if (b->Save(path.c_str(), nullptr) != K_OK) {
    state.SkipWithError("save failed");
    return;
  }
  Handler handler;
  dynstring encoded(nullptr, 1 << 20);
  if (handler.Save(b->GetImage(), &encoded, 0) != VX_OK) {
    state.SkipWithError("encode failed");
    return;
  }
  a_ref into_ref(A_REF_HERE);
  (void)into_ref.Construct("bitmap", "into", 0, A_REF_HERE);
  auto* into = dynamic_cast<bitmap*>(into_ref.member);
  pixelimage decoded;
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const kresult r = load ? into->Load(path.c_str(), nullptr) : b->Save(path.c_str(), nullptr);
    const auto t1 = std::chrono::steady_clock::now();
    kresult h = VX_OK;
    if (load) {
      memstream in;
      (void)in.SetBuffer(encoded.GetData(), encoded.GetLength() + 1, encoded.GetLength());
      h = handler.Load(&decoded, &in);
    } else if (std::is_same_v<Handler, imagio_jpeg>) {
      h = save_jpeg_direct(b->GetImage(), path + ".direct.jpg") ? VX_OK : VX_FAIL;
    } else {
      dynstring out(nullptr, 1 << 20);
      h = handler.Save(b->GetImage(), &out, 0);
      benchmark::DoNotOptimize(out.GetData());
    }
    const auto t2 = std::chrono::steady_clock::now();
    if (r != K_OK || h != VX_OK) {
      state.SkipWithError("coding failed");
      return;
    }
    ours += std::chrono::duration<double>(t1 - t0).count();
    theirs += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["ref_ms"] = theirs / n * 1e3;
  state.counters["x_ref"] = ours > 0 ? theirs / ours : 0;
}

void BM_BitmapSaveJpeg(benchmark::State& s) { run<imagio_jpeg>(s, "bench.jpg", false); }
void BM_BitmapLoadJpeg(benchmark::State& s) { run<imagio_jpeg>(s, "bench.jpg", true); }
void BM_BitmapSavePng(benchmark::State& s) { run<imagio_png>(s, "bench.png", false); }
void BM_BitmapLoadPng(benchmark::State& s) { run<imagio_png>(s, "bench.png", true); }

}  // namespace

BENCHMARK(BM_BitmapSaveJpeg)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_BitmapLoadJpeg)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_BitmapSavePng)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_BitmapLoadPng)->Unit(benchmark::kMillisecond)->MinTime(1.0);
