// The bands of the pixel passes: every row exactly once, nested and concurrent passes without deadlock,
// and every banded pass giving the same bytes on one thread and on eight.
#include "sos/vekpix/renderbands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "sos/ktext/kpoll.h"
#include "sos/vekpix/pixelimage.h"
#include "sos/vekpix/threadpool.h"

namespace {

// Checks that renderbands splits a range of rows correctly and that the split does not show in the
// result. The first two tests drive ForRows directly and count rows with atomics, since bands may
// run at once; the last runs a table of pixel passes on one thread and on eight and compares the
// images byte for byte. The thread count is shared state, so each test sets it through a scope
// object whose destructor sets it to 0 however the test leaves. It does not bring back an earlier
// count, so these scopes should not be nested.
struct thread_count_scope {
  explicit thread_count_scope(int n) { renderbands::SetThreads(n); }
  ~thread_count_scope() { renderbands::SetThreads(0); }
};

TEST(RenderBands, EveryRowOnceForAnySplit) {
  for (int threads : {1, 2, 8, 13}) {
    thread_count_scope scope(threads);
    for (int rows : {1, 2, 7, 64, 1081}) {
      // The combinations include more threads than rows (13 for 7) and a smallest band larger than
      // the whole range (5000 for 1081).
      for (int min_rows : {1, 3, 16, 5000}) {
        // One counter for each row, atomic so that a row given to two bands at the same moment is
        // counted as 2 and no increment is lost.
        std::vector<std::atomic<int>> seen(static_cast<size_t>(rows));
        renderbands::ForRows(rows, min_rows, [&](int y0, int y1) {
          // A band is half open and never empty: y0 is its first row, y1 one past its last. A
          // failed assertion here leaves only the lambda, not the test.
          ASSERT_LE(0, y0);
          ASSERT_LT(y0, y1);
          ASSERT_LE(y1, rows);
          for (int y = y0; y < y1; y++) seen[static_cast<size_t>(y)]++;
        });
        // Reading the counters straight after the call relies on ForRows returning only when its
        // bands have finished.
        for (int y = 0; y < rows; y++) ASSERT_EQ(seen[static_cast<size_t>(y)].load(), 1) << rows << " " << min_rows;
      }
    }
  }
  renderbands::ForRows(0, 1, [](int, int) { FAIL() << "no rows, no band"; });
}

TEST(RenderBands, NestedConcurrentAndPoolWorkerPassesFinish) {
  thread_count_scope scope(8);
  // A pass inside a band runs on that band's thread.
  std::atomic<int> inner{0};
  // The inner bands of one outer band add up to 10 times its rows, so the sum is 10 × 64 = 640
  // however either pass is split.
  renderbands::ForRows(64, 1, [&](int y0, int y1) {
    renderbands::ForRows(10, 1, [&](int a, int b) { inner += (b - a) * (y1 - y0); });
  });
  EXPECT_EQ(inner.load(), 640);

  // Passes from several threads at once (one gets the workers, the others run on their own).
  std::atomic<int64_t> total{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&] {
      for (int i = 0; i < 50; i++)
        renderbands::ForRows(200, 1, [&](int y0, int y1) { total += y1 - y0; });
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(total.load(), 4 * 50 * 200);

  // A pass from a job of the kernel's thread pool, all four workers busy with passes.
  threadpool pool;
  ASSERT_EQ(pool.Start(threadpool::WORKERS), 0);
  // Static, so the lambda can use it without a capture. It keeps its value if the test is repeated
  // in one process, hence the reset.
  static std::atomic<int> done;
  done = 0;
  auto job = [](void*) -> int32_t {
    std::atomic<int> rows{0};
    renderbands::ForRows(500, 1, [&](int y0, int y1) { rows += y1 - y0; });
    if (rows == 500) done++;
    return 0;
  };
  // More jobs than workers, so some wait in the queue while the passes of others run.
  for (int i = 0; i < 8; i++) ASSERT_EQ(pool.Submit(job, nullptr), 0);
  (void)poll_until([&] { return done.load() == 8; }, std::chrono::milliseconds(10), std::chrono::seconds(5));  // checked below
  // Jobs that are stuck show here as a count below 8 once the five-second wait is over.
  EXPECT_EQ(done.load(), 8);
  pool.Shutdown(5);
}

// Fills the image with noise that depends only on x, y and the seed, so the runs being compared
// start from identical pixels.
void fill(pixelimage& img, uint32_t seed) {
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      // The arithmetic is unsigned because the products are meant to wrap; in int the same
      // overflow would be undefined.
      const uint32_t h = ((static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u) ^ (seed * 83492791u)) *
                         2654435761u;
      // Makes about a quarter of the pixels fully transparent and a quarter opaque, the rest
      // taking the hash's top byte: 0x08 gives 0 (8 % 4 is 0), 0x09 gives 255, 0x0A stays 10.
      const uint32_t a = (h >> 24) % 4 == 0 ? 0 : (h >> 24) % 4 == 1 ? 255 : h >> 24;
      // The colour bits stay even where alpha is 0, so the comparison also covers the colour of
      // transparent pixels.
      img.Row(y)[x] = a << 24 | (h & 0xFFFFFF);
    }
}

// Takes width × 4 bytes from each row, so anything a row might hold beyond its width stays out of
// the comparison.
void bytes_of(const pixelimage& img, std::string* out) {
  out->clear();
  for (int y = 0; y < img.height; ++y)
    out->append(reinterpret_cast<const char*>(img.Row(y)), static_cast<size_t>(img.width) * 4);
}

// Each banded pass on a frame large enough to be split, run on one thread and on eight.
TEST(RenderBands, EveryBandedPassSameBytesOnOneAndEightThreads) {
  struct pass {
    const char* name;
    // Each side falls back on its own: 1000, 0 gives a 1000 × 1080 target, which changes the width
    // alone.
    int dw, dh;  // target size (0: the source's)
    // Passes that work in place ignore src and change the noise already in dst.
    std::function<void(const pixelimage& src, pixelimage& dst, pixelimage& scratch, heapbuffer& weights)> run;
  };
  // Half transparent, alpha being the top byte as in fill. The lambdas capture it by reference, so
  // it has to outlive the table.
  const argb c = 0x80336699u;
  const pass passes[] = {
      {"Fill", 0, 0, [&](const pixelimage&, pixelimage& d, pixelimage&, heapbuffer&) { d.Fill(&c); }},
      {"AddAlpha", 0, 0, [](const pixelimage&, pixelimage& d, pixelimage&, heapbuffer&) { d.AddAlpha(-77); }},
      {"SetAlpha", 0, 0, [](const pixelimage&, pixelimage& d, pixelimage&, heapbuffer&) { d.SetAlpha(90); }},
      {"InvertAlpha", 0, 0, [](const pixelimage&, pixelimage& d, pixelimage&, heapbuffer&) { d.InvertAlpha(); }},
      {"RgbToYuv", 0, 0, [](const pixelimage&, pixelimage& d, pixelimage&, heapbuffer&) { d.RgbToYuv(); }},
      {"YuvToRgb", 0, 0, [](const pixelimage&, pixelimage& d, pixelimage&, heapbuffer&) { d.YuvToRgb(); }},
      {"BlendColour", 0, 0, [&](const pixelimage&, pixelimage& d, pixelimage&, heapbuffer&) { d.BlendColour(&c, 99); }},
      {"CopyPixels", 0, 0, [](const pixelimage& s, pixelimage& d, pixelimage&, heapbuffer&) { s.CopyPixels(&d); }},
      {"BlendOver", 0, 0, [](const pixelimage& s, pixelimage& d, pixelimage&, heapbuffer&) { s.BlendOver(&d); }},
      {"BlendInto", 0, 0, [](const pixelimage& s, pixelimage& d, pixelimage&, heapbuffer&) { (void)s.BlendInto(&d, 140); }},
      {"ScaleDown", 1280, 720, [](const pixelimage& s, pixelimage& d, pixelimage& sc, heapbuffer& w) { s.ScaleTo(&d, &sc, &w); }},
      {"ScaleUp", 2100, 1200, [](const pixelimage& s, pixelimage& d, pixelimage& sc, heapbuffer& w) { s.ScaleTo(&d, &sc, &w); }},
      {"ScaleRows", 1000, 0, [](const pixelimage& s, pixelimage& d, pixelimage& sc, heapbuffer& w) { s.ScaleBlendTo(&d, &sc, &w); }},
      {"ScaleColumns", 0, 700, [](const pixelimage& s, pixelimage& d, pixelimage& sc, heapbuffer& w) { s.ScaleTo(&d, &sc, &w); }},
      {"BoxScale", 700, 300, [](const pixelimage& s, pixelimage& d, pixelimage&, heapbuffer&) { s.BoxScaleBlendTo(&d); }},
      {"DrawTransformed1", 0, 0,
       [](const pixelimage& s, pixelimage& d, pixelimage&, heapbuffer&) { d.DrawTransformed(&s, 0.3, 10, 5, 0.9, 0.8, -20, 1, 0); }},
      {"DrawTransformed3Tiled", 0, 0,
       [](const pixelimage& s, pixelimage& d, pixelimage&, heapbuffer&) { d.DrawTransformed(&s, -1.2, 3, 7, 1.7, 1.1, 0, 3, 8); }},
      {"DrawTransformedAxis", 0, 0,
       [](const pixelimage& s, pixelimage& d, pixelimage&, heapbuffer&) { d.DrawTransformed(&s, 0, -40, 9, 0.7, 1.3, 30, 2, 0x100); }},
      {"DrawTransformed15", 0, 0,
       [](const pixelimage& s, pixelimage& d, pixelimage&, heapbuffer&) { d.DrawTransformed(&s, 0.61, 25, -8, 0.65, 0.8, -40, 15, 0); }},
      {"EdgeDetect", 0, 0, [](const pixelimage&, pixelimage& d, pixelimage& sc, heapbuffer&) { (void)d.EdgeDetect(5, &sc); }},
      {"EdgeToAlpha", 0, 0, [](const pixelimage&, pixelimage& d, pixelimage& sc, heapbuffer&) { (void)d.EdgeToAlpha(2, &sc); }},
      {"BlurColour", 0, 0, [](const pixelimage&, pixelimage& d, pixelimage& sc, heapbuffer&) { (void)d.BlurColour(7, &sc); }},
      {"BlurAlpha", 0, 0, [](const pixelimage&, pixelimage& d, pixelimage& sc, heapbuffer&) { (void)d.BlurAlpha(3, &sc); }},
      {"ChokeAlpha", 0, 0, [](const pixelimage&, pixelimage& d, pixelimage& sc, heapbuffer&) { (void)d.ChokeAlpha(4, 0.4, &sc); }},
      {"ApplyNeighbourhood", 0, 0,
       [](const pixelimage&, pixelimage& d, pixelimage& sc, heapbuffer&) { (void)d.ApplyNeighbourhood(2, edge_strength, nullptr, &sc); }},
      {"MaskSoftRect", 0, 0, [](const pixelimage&, pixelimage& d, pixelimage&, heapbuffer&) { d.MaskSoftRect(100, 80, 1500, 900, 30, false); }},
      {"MaskCircle", 0, 0, [](const pixelimage&, pixelimage& d, pixelimage&, heapbuffer&) { d.MaskCircle(900, 500, 400, 20, true); }},
      {"MaskEllipse", 0, 0,
       [](const pixelimage&, pixelimage& d, pixelimage&, heapbuffer&) { d.MaskEllipse(600, 400, 1300, 700, 300, 15, false); }},
      {"MaskCapsule", 0, 0,
       [](const pixelimage&, pixelimage& d, pixelimage&, heapbuffer&) { d.MaskCapsule(200, 900, 1700, 150, 90, 10, false); }},
      {"MaskPolygon", 0, 0,
       [](const pixelimage&, pixelimage& d, pixelimage& sc, heapbuffer&) {
         // The corners lie inside the 1920 × 1080 target and no edge is level or upright, so the
         // outline shifts from row to row.
         intpoint a(100, 50), b(1800, 300), c(900, 1050), e(300, 700);
         intpoint* points[] = {&a, &b, &c, &e};
         (void)d.MaskPolygon(points, 4, &sc, false);
       }},
      {"AlphaNeighbourStats", 0, 0, [](const pixelimage&, pixelimage& d, pixelimage&, heapbuffer&) { (void)d.AlphaNeighbourStats(0.01); }},
      {"MaskFromLuma", 0, 0, [](const pixelimage& s, pixelimage& d, pixelimage&, heapbuffer&) { (void)s.MaskFromLuma(&d, 0.005); }},
      {"FlipHorizontal", 0, 0, [](const pixelimage&, pixelimage& d, pixelimage&, heapbuffer&) { d.FlipHorizontal(); }},
      {"FlipVertical", 0, 0, [](const pixelimage&, pixelimage& d, pixelimage&, heapbuffer&) { d.FlipVertical(); }},
      {"Deinterlace", 0, 0, [](const pixelimage&, pixelimage& d, pixelimage&, heapbuffer&) { d.Deinterlace(true); }},
      {"DrawChecker", 0, 0,
       [&](const pixelimage&, pixelimage& d, pixelimage&, heapbuffer&) {
         // Opaque beside the half-transparent c, so the two colours differ in alpha too.
         const argb other = 0xFF102030u;
         d.DrawChecker(&c, &other, 13);
       }},
      {"CopyRegionSwapRB", 0, 0,
       [](const pixelimage& s, pixelimage& d, pixelimage&, heapbuffer&) {
         const intrect r(7, 5, 1900, 1070);
         (void)s.CopyRegionSwapRB(&d, &r);
       }},
      {"LoadRgb24", 0, 0,
       [](const pixelimage& s, pixelimage& d, pixelimage&, heapbuffer&) {
         (void)d.LoadRgb24(reinterpret_cast<const uint8_t*>(s.pixels), 1280, 1000);
       }},
  };
  pixelimage src;
  // LoadRgb24 reads these pixels as raw bytes: 1280 × 1000 at 3 bytes is 3,840,000, within the
  // 8,294,400 of this image. A much smaller source would be read past its end.
  ASSERT_EQ(src.Allocate(1920, 1080), 0);
  fill(src, 1);
  // Targets and scratch images kept from pass to pass (their blocks only grow): fresh pages for every
  // pass would cost more than the passes.
  pixelimage targets[2], scratches[2];
  std::string out[2];
  for (const pass& p : passes) {
    // Index of the run: 0 on one thread, 1 on eight. Each run has its own target, scratch image
    // and output.
    int i = 0;
    for (int threads : {1, 8}) {
      thread_count_scope scope(threads);
      pixelimage& dst = targets[i];
      pixelimage& scratch = scratches[i];
      // New for each run, unlike the images, so the eight-thread run cannot find weights left by
      // the one-thread run.
      heapbuffer weights;
      ASSERT_EQ(dst.Allocate(p.dw ? p.dw : src.width, p.dh ? p.dh : src.height), 0);
      // Has to follow Allocate and precede the pass: the target still holds the previous pass's
      // result, and both runs need the same starting pixels.
      fill(dst, 2);
      p.run(src, dst, scratch, weights);
      // The increment comes last, after the target and scratch image for this run were picked with
      // the same index.
      bytes_of(dst, &out[i++]);
    }
    // Compared as a bool so that a failure prints the pass's name and not two strings of some 8
    // MB. The remaining passes still run.
    EXPECT_TRUE(out[0] == out[1]) << p.name;
  }
}

}  // namespace
