// The value of an animated number with 1,000 keys read at scattered times, beside a plain binary
// search and straight-line interpolation over vectors of the same keys, as a ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kernel/a_ref.h"
#include "kernel/i_float.h"
#include "kernel/i_timevalues.h"
#include "kernel/kernel.h"
#include "bench/ratio_reporter.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/backends/backends.h"

namespace {

constexpr int kKeys = 1000;
constexpr int64_t kSpacing = 40000;  // one key every 40 ms
constexpr int kQueries = 4096;       // a power of two: the query index wraps with a mask

kernel* bench_kernel() {
  static kernel* k = [] {
    std::string home = (std::filesystem::temp_directory_path() / "qx7_timevalues_bench").string();
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    static char prog[] = "timevalues_bench";
    static char plain[] = "-kplain";
    static char* argv[] = {prog, plain, nullptr};
    (void)install_vekpix_backends();  // as the program does, before the registries are used
    return new kernel(home.c_str(), 2, argv, nullptr, nullptr, nullptr);
  }();
  return k;
}

double key_value(int i) { return (i * 37 % 101) * 0.5; }

// Times spread over the whole key range, mostly between keys.
const std::vector<int64_t>& query_times() {
  static const std::vector<int64_t> q = [] {
    std::mt19937_64 rng(12345);
    std::uniform_int_distribution<int64_t> d(0, (kKeys - 1) * kSpacing);
    std::vector<int64_t> v(kQueries);
    for (auto& t : v) t = d(rng);
    return v;
  }();
  return q;
}

// The animated value, made once: its keys are added one by one as an editor adds them.
i_float* animated_value() {
  static a_ref ref(A_REF_HERE);
  static i_float* value = [] () -> i_float* {
    bench_kernel();
    if (ref.Construct("float", "value", 0, A_REF_HERE) != K_OK) return nullptr;
    i_float* v = dynamic_cast<i_float*>(ref.member);
    for (int i = 0; i < kKeys; i++) (void)v->SetKeyframe(i * kSpacing, key_value(i));
    if (v->GetKeyList()->GetKeyCount() != kKeys || v->GetKeyList()->SetInterpolatorClass("tweenolin") != K_OK)
      return nullptr;
    return v;
  }();
  return value;
}

void BM_GetValueAt(benchmark::State& state) {
  i_float* value = animated_value();
  if (!value) {
    state.SkipWithError("keys not made");
    return;
  }
  const std::vector<int64_t>& q = query_times();
  size_t i = 0;
  for (auto _ : state) {
    object* r = value->primitive::GetValueAt(q[i++ & (kQueries - 1)]);
    benchmark::DoNotOptimize(r);
  }
  state.counters["ns_per_call"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GetValueAt)->Unit(benchmark::kNanosecond);

// The same lookup and interpolation over two plain vectors.
void BM_GetValueAt_Reference(benchmark::State& state) {
  std::vector<double> times(kKeys), values(kKeys);
  for (int i = 0; i < kKeys; i++) {
    times[i] = static_cast<double>(i * kSpacing);
    values[i] = key_value(i);
  }
  const std::vector<int64_t>& q = query_times();
  size_t i = 0;
  for (auto _ : state) {
    const double t = static_cast<double>(q[i++ & (kQueries - 1)]);
    auto it = std::lower_bound(times.begin(), times.end(), t);
    size_t a = static_cast<size_t>(it - times.begin());
    double v;
    if (a < times.size() && times[a] == t) v = values[a];
    else if (a == 0) v = values[0];
    else if (a == times.size()) v = values.back();
    else v = values[a - 1] + (values[a] - values[a - 1]) * (t - times[a - 1]) / (times[a] - times[a - 1]);
    benchmark::DoNotOptimize(v);
  }
  state.counters["ns_per_call"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GetValueAt_Reference)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
  run_with_ratios(argc, argv, "per call", "ns", 30);
  if (kernel* k = get_kernel()) k->Shutdown();
  return 0;
}
