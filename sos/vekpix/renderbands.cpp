// renderbands: the workers of the pixel passes (see the header for why they are not the thread pool).
#include "sos/vekpix/renderbands.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <time.h>

#include "sos/vekpix/osthread.h"

namespace renderbands {
namespace {

constexpr int kMaxThreads = 64;
constexpr int kBandsPerThread = 4;  // smaller bands even out rows of unequal cost
// Passes shorter than this say little about how many cores the machine gives us (waking a worker
// alone can take longer), so they leave the number of helpers as it is.
constexpr int64_t kJudgedPassNs = 2000000;

int64_t thread_cpu_ns() {
  timespec t{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return 0;
  return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

int64_t wall_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::atomic<int> wanted_threads{0};  // 0: the machine's cores
std::atomic<bool> closed{false};     // set when the workers have been stopped at the program's end
thread_local bool in_pass = false;   // this thread runs bands (a nested pass stays on it)

// Asked once: hardware_concurrency reads the system's CPU list from files on every call (three system
// calls), which cost more than a small pass itself.
int machine_threads() {
  static const int threads = [] {
    const unsigned n = std::thread::hardware_concurrency();
    return std::clamp(n == 0 ? 1 : static_cast<int>(n), 1, kMaxThreads);
  }();
  return threads;
}

// The workers and the one pass they serve at a time.
class band_workers {
 public:
  band_workers() = default;
  band_workers(const band_workers&) = delete;
  band_workers& operator=(const band_workers&) = delete;

  // Stops and joins the workers at the program's end; passes after it run on their calling thread.
  ~band_workers() {
    closed.store(true, std::memory_order_release);
    {
      std::lock_guard<std::mutex> g(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    // A worker still in a band after 5 s is reported by nobody and left to end on its own.
    for (int i = 0; i < count_; i++) {
      wait_thread(workers_[i], 5000);
      release_thread(workers_[i]);
    }
  }

  // False when another pass holds the workers (the caller then runs its bands itself).
  bool TryBegin() { return pass_lock_.try_lock(); }
  void End() { pass_lock_.unlock(); }

  // Runs the pass with up to helpers workers beside the calling thread. Between TryBegin and End.
  //
  // On a loaded machine the workers may get little of the processors: a worker that took a band and
  // then waits for a core holds the whole pass up, and more runnable threads than cores only take
  // turns. So each long pass measures the processor time its threads got against its own length
  // (the cores it really had) and the next passes ask for about that many helpers: fewer when less
  // than half of the threads ran, twice as many again when nearly all of them did. The bands and their
  // bytes do not change.
  void Pass(int helpers, int rows, int band_rows, int bands, band_fn fn, void* context) {
    helpers = std::min(helpers, allowed_);
    StartWorkers(helpers);
    const int64_t start = wall_ns();
    {
      std::unique_lock<std::mutex> l(lock_);
      // A worker that woke for the previous pass may still be about to take a band number: it must be
      // out before the fields and the counter change.
      idle_.wait(l, [this] { return active_ == 0; });
      fn_ = fn;
      context_ = context;
      rows_ = rows;
      band_rows_ = band_rows;
      bands_ = bands;
      helpers_ = std::min(helpers, count_);
      next_.store(0, std::memory_order_relaxed);
      cpu_ns_ = 0;
      generation_++;
    }
    wake_.notify_all();
    const int64_t cpu0 = thread_cpu_ns();
    TakeBands(fn, context, rows, band_rows, bands);
    const int64_t mine = thread_cpu_ns() - cpu0;
    std::unique_lock<std::mutex> l(lock_);
    idle_.wait(l, [this] { return active_ == 0; });
    const int64_t length = wall_ns() - start;
    if (length < kJudgedPassNs || helpers < 1) return;
    const int used = helpers + 1;
    const double cores = static_cast<double>(cpu_ns_ + mine) / static_cast<double>(length);
    if (cores < 0.5 * used)
      allowed_ = std::max(1, static_cast<int>(std::ceil(cores)));
    else if (cores > 0.9 * used && helpers == allowed_)
      allowed_ = std::min(kMaxThreads - 1, 2 * allowed_);
  }


 private:
  void TakeBands(band_fn fn, void* context, int rows, int band_rows, int bands) {
    for (;;) {
      const int b = next_.fetch_add(1, std::memory_order_relaxed);
      if (b >= bands) return;
      const int y0 = b * band_rows;
      fn(context, y0, std::min(rows, y0 + band_rows));
    }
  }

  void StartWorkers(int helpers) {
    helpers = std::min(helpers, kMaxThreads - 1);
    while (count_ < helpers) {
      thread_handle h = nullptr;
      args_[count_] = {this, count_};  // written before the thread starts, which orders it
      if (spawn_thread(&args_[count_], &band_workers::Main, &h) != 0) return;
      workers_[count_++] = h;
    }
  }

  static int32_t Main(void* argument) {
    const worker_arg* a = static_cast<const worker_arg*>(argument);
    a->self->Loop(a->index);
    return 0;
  }

  void Loop(int index) {
    in_pass = true;
    uint64_t seen = 0;
    for (;;) {
      band_fn fn;
      void* context;
      int rows, band_rows, bands;
      {
        std::unique_lock<std::mutex> l(lock_);
        wake_.wait(l, [&] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
        if (index >= helpers_) continue;
        fn = fn_;
        context = context_;
        rows = rows_;
        band_rows = band_rows_;
        bands = bands_;
        active_++;
      }
      const int64_t cpu0 = thread_cpu_ns();
      TakeBands(fn, context, rows, band_rows, bands);
      const int64_t cpu = thread_cpu_ns() - cpu0;
      {
        std::lock_guard<std::mutex> g(lock_);
        cpu_ns_ += cpu;
        active_--;
      }
      idle_.notify_all();
    }
  }

 public:
  static band_workers& Instance();

 private:
  std::mutex pass_lock_;  // one pass uses the workers at a time
  std::mutex lock_;       // the fields below
  std::condition_variable wake_, idle_;
  bool stop_ = false;
  uint64_t generation_ = 0;
  band_fn fn_ = nullptr;
  void* context_ = nullptr;
  int rows_ = 0, band_rows_ = 0, bands_ = 0, helpers_ = 0, active_ = 0;
  int64_t cpu_ns_ = 0;            // processor time the workers spent on the pass's bands
  int allowed_ = kMaxThreads - 1;  // helpers a pass may ask for (written by the pass holding pass_lock_)
  std::atomic<int> next_{0};
  struct worker_arg {
    band_workers* self;
    int index;
  };
  int count_ = 0;  // workers started (only the thread holding pass_lock_ starts more)
  worker_arg args_[kMaxThreads] = {};
  thread_handle workers_[kMaxThreads] = {};
};

band_workers& band_workers::Instance() {
  static band_workers set;  // joined at the program's end
  return set;
}

void run_here(int rows, int band_rows, int bands, band_fn fn, void* context) {
  // The same bands in order: a pass does not depend on its split, but keeping it shows that.
  const bool outer = in_pass;
  in_pass = true;
  for (int b = 0; b < bands; b++) {
    const int y0 = b * band_rows;
    fn(context, y0, std::min(rows, y0 + band_rows));
  }
  in_pass = outer;
}

}  // namespace

void SetThreads(int threads) { wanted_threads.store(std::clamp(threads, 0, kMaxThreads), std::memory_order_relaxed); }

int Threads() {
  const int n = wanted_threads.load(std::memory_order_relaxed);
  return n > 0 ? n : machine_threads();
}

void Run(int rows, int min_rows, band_fn fn, void* context) {
  if (rows <= 0 || !fn) return;
  min_rows = std::max(min_rows, 1);
  const int threads = Threads();
  const int bands = std::clamp(rows / min_rows, 1, threads * kBandsPerThread);
  const int band_rows = (rows + bands - 1) / bands;
  const int used = (rows + band_rows - 1) / band_rows;
  if (threads == 1 || used == 1 || in_pass || closed.load(std::memory_order_acquire)) {
    run_here(rows, band_rows, used, fn, context);
    return;
  }
  band_workers& w = band_workers::Instance();
  if (!w.TryBegin()) {
    run_here(rows, band_rows, used, fn, context);
    return;
  }
  in_pass = true;
  w.Pass(std::min(threads, used) - 1, rows, band_rows, used, fn, context);
  in_pass = false;
  w.End();
}

}  // namespace renderbands
