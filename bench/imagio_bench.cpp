// Image handler speed beside ImageMagick's convert doing the same work (whole-process time): decoding
// a 6000 × 4000 JPEG, encoding 1920 × 1080 as JPEG and as PNG. The counter "ratio" is our time per
// image divided by convert's; below 1 means faster.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/imagio/imagio_jpeg.h"
#include "sos/vekpix/imagio/imagio_png.h"
#include "sos/vekpix/memstream.h"
#include "sos/vekpix/pixelimage.h"
#include "tests/support/testsupport.h"

namespace {

// Runs our JPEG and PNG handlers in memory and convert as a child process on files with the same
// picture. Each benchmark builds its picture and writes convert's input before the loop, times our
// side in the loop, and calls time_convert only afterwards, so the two never compete for the
// processor. Our figure is the mean of the iterations, while convert's is its best run, with
// process start and file reading included.
std::string dir() { return qx7test::output_dir("imagio_bench"); }

// A photo-like test picture: smooth gradients with a little deterministic noise.
void fill_picture(pixelimage* img, int w, int h) {
  (void)img->Allocate(w, h, nullptr);
  // A fixed seed gives the same picture for the same size, so encoded sizes and times can be
  // compared between runs.
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      // Takes 0 to 15 from the upper bits, since the low bits of such a generator repeat after a
      // few steps.
      const uint32_t n = (seed >> 16) & 15;
      // Red and green can wrap: at x = 1919 of 1920 the gradient is 254, and noise of 15 makes 269
      // & 255 = 13. Blue stays at or below 126 + 64 + 15 = 205.
      const uint32_t r = (x * 255 / w + n) & 255, g = (y * 255 / h + n) & 255, b = ((x + y) * 127 / (w + h) + 64 + n) & 255;
      const uint32_t v = 0xFF000000u | r << 16 | g << 8 | b;
      // The stride is added in the same unit as x, so it counts pixels, not bytes. The 64-bit
      // product keeps the offset from overflowing in large pictures.
      std::memcpy(img->pixels + static_cast<int64_t>(y) * img->stride + x, &v, 4);
    }
  }
}

// The fastest of three runs of convert with the arguments, in seconds.
double time_convert(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"convert"};
  argv.insert(argv.end(), args.begin(), args.end());
  double best = 1e30;
  for (int i = 0; i < 3; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    // A failed run gives 0 for the whole measurement, which report() turns into a ratio of 0
    // instead of dividing by it.
    if (qx7test::run_tool(argv) != 0) return 0;
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

void report(benchmark::State& state, double ours_total, double theirs) {
  const double ours = ours_total / static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours * 1e3;
  state.counters["convert_ms"] = theirs * 1e3;
  // 30 ms against convert's 60 ms gives 0.5.
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}

// Raw RGB input for convert's encoders, the same pixels our encoders get.
std::string write_raw_rgb(const pixelimage& img, bool alpha) {
  std::string raw;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      uint32_t v;
      std::memcpy(&v, img.pixels + static_cast<int64_t>(y) * img.stride + x, 4);
      // Shifts put the bytes in the order convert expects, whatever the machine's byte order:
      // 0xFF102030 becomes 10 20 30, then FF when alpha is wanted.
      raw.push_back(static_cast<char>(v >> 16));
      raw.push_back(static_cast<char>(v >> 8));
      raw.push_back(static_cast<char>(v));
      if (alpha) raw.push_back(static_cast<char>(v >> 24));
    }
  // Separate names keep the RGB input from being overwritten by the RGBA one.
  const std::string path = dir() + (alpha ? "/in1080.rgba" : "/in1080.rgb");
  (void)qx7test::write_file(path, raw);
  return path;
}

void BM_DecodeJpeg6000x4000(benchmark::State& state) {
  const std::string path = dir() + "/big6000x4000.jpg";
  std::string bytes;
  {
    // The source picture lives only in this block. The JPEG remains twice, in bytes for our
    // decoder and in the file for convert.
    pixelimage src;
    fill_picture(&src, 6000, 4000);
    imagio_jpeg enc;
    dynstring out(nullptr, 1 << 20);
    if (enc.Save(&src, &out, 90) != VX_OK) {
      state.SkipWithError("encode failed");
      return;
    }
    bytes.assign(reinterpret_cast<const char*>(out.GetData()), out.GetLength());
    (void)qx7test::write_file(path, bytes);
  }
  pixelimage img;
  imagio_jpeg dec;
  double total = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    // A new stream for each pass starts at the first byte again; its set-up is part of our time.
    memstream in;
    (void)in.SetBuffer(bytes.data(), bytes.size(), bytes.size());
    if (dec.Load(&img, &in) != VX_OK) state.SkipWithError("decode failed");
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  // Raw rgb output to /dev/null makes convert decode fully without adding an encoder's work.
  report(state, total, time_convert({path, "-depth", "8", "rgb:/dev/null"}));
}
// With a fixed count the library doesn't rerun the function to find one, so the costly 6000 × 4000
// set-up isn't repeated for that.
BENCHMARK(BM_DecodeJpeg6000x4000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_EncodeJpeg1920x1080(benchmark::State& state) {
  pixelimage img;
  fill_picture(&img, 1920, 1080);
  // JPEG holds no alpha, so convert gets three bytes per pixel.
  const std::string raw = write_raw_rgb(img, false);
  imagio_jpeg enc;
  dynstring out(nullptr, 1 << 20);
  double total = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    (void)out.Clear();
    // The 90 matches the -quality given to convert below; change both together.
    if (enc.Save(&img, &out, 90) != VX_OK) state.SkipWithError("encode failed");
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  report(state, total,
         time_convert({"-size", "1920x1080", "-depth", "8", "rgb:" + raw, "-quality", "90", "jpg:/dev/null"}));
}
BENCHMARK(BM_EncodeJpeg1920x1080)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_EncodePng1920x1080(benchmark::State& state) {
  pixelimage img;
  fill_picture(&img, 1920, 1080);
  // Alpha is written too, because png32 makes convert encode four channels.
  const std::string raw = write_raw_rgb(img, true);
  imagio_png enc;
  dynstring out(nullptr, 1 << 20);
  double total = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    (void)out.Clear();
    if (enc.Save(&img, &out, 0) != VX_OK) state.SkipWithError("encode failed");
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  // Level 9 with adaptive filtering, as our writer does.
  report(state, total,
         time_convert({"-size", "1920x1080", "-depth", "8", "rgba:" + raw, "-quality", "95", "png32:/dev/null"}));
}
BENCHMARK(BM_EncodePng1920x1080)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
