// renderbands: splits the rows of a pixel pass into bands run on every core of the machine.
//
// This worker set is apart from the kernel's thread pool (threadpool.h): that one has four workers and a
// queue of 64 jobs with its own order and refusals, and serves script jobs. A pixel pass wants every core
// for a few milliseconds and must never wait behind a script job, so it gets its own workers, one fewer
// than the machine has cores: the calling thread takes bands too, so a pass finishes even when every
// worker is busy elsewhere.
//
// No deadlock: a pass started inside a band, or while another pass holds the workers, runs all its bands
// on the calling thread. A band only writes its own rows, so the bytes are the same for any number of
// threads and any order of the bands.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <type_traits>

namespace renderbands {

// A band: rows [y0, y1) of the pass; context is the caller's.
using band_fn = void (*)(void* context, int y0, int y1);

// Runs fn over rows [0, rows) in bands of at least min_rows rows and returns when every band is done.
// Cheap passes (rows × row_cost below a frame's worth of work) stay on the calling thread.
void Run(int rows, int min_rows, band_fn fn, void* context);

// Threads a pass may use, the calling thread included: the machine's cores unless set. Set(1) keeps
// every pass on the calling thread; tests set 1 and 8 to compare bytes. 0 restores the default.
void SetThreads(int threads);
int Threads();

// Runs f(y0, y1) over the bands of rows [0, rows); f must only write the rows it is given.
template <class F>
void ForRows(int rows, int min_rows, F&& f) {
  if (rows <= 0) return;
  using fn_type = std::remove_reference_t<F>;
  Run(
      rows, min_rows, [](void* c, int y0, int y1) { (*static_cast<fn_type*>(c))(y0, y1); },
      const_cast<void*>(static_cast<const void*>(&f)));
}

// A cheap per-pixel pass over rows of `width` pixels: bands of at least 2 M pixels (a whole 1080p
// frame stays on the calling thread; larger frames split). Such a pass is bound by memory and takes a
// millisecond or two; on a loaded machine a worker that took a band may not run for much longer than
// that, and the frame waits for the last band. Measured on the four-layer track at one sample a
// pixel, 8 threads, with 1 M a band the frame took about 1 ms less on a busy machine and three to
// five times as long once our own process had eight more busy threads.
template <class F>
void ForPixelRows(int rows, int width, F&& f) {
  constexpr int kMinBandPixels = 2 << 20;
  ForRows(rows, width > 0 ? std::max(1, kMinBandPixels / width) : rows, f);
}

// Whether two row ranges of memory (first row, last row's end) share no byte: passes that read one
// image and write another may only split their rows when they do not.
inline bool Disjoint(const void* a0, const void* a1, const void* b0, const void* b1) {
  return std::less_equal<const void*>()(a1, b0) || std::less_equal<const void*>()(b1, a0);
}

}  // namespace renderbands
