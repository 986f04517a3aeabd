// Benchmark: sha1hasher::HashStream over a 256 MB file beside sha1sum on the same file, as a ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/fdstream.h"
#include "sos/vekpix/sha1hasher.h"
#include "tests/support/testsupport.h"

namespace {

constexpr uint64_t kFileBytes = 256ull << 20;

const std::string& test_file() {
  static const std::string path = [] {
    std::string p = qx7test::output_dir("sha1_bench") + "/256mb.bin";
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) return std::string();
    std::string chunk(1 << 20, 0);
    uint32_t x = 1;
    for (uint64_t done = 0; done < kFileBytes; done += chunk.size()) {
      for (char& c : chunk) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
      }
      std::fwrite(chunk.data(), 1, chunk.size(), f);
    }
    std::fclose(f);
    return p;
  }();
  return path;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Each iteration hashes the file once with HashStream and once with sha1sum (file in the page cache
// for both); the counters give both throughputs and their ratio (above 1: HashStream is faster).
void BM_HashStreamVsSha1sum(benchmark::State& state) {
  const std::string& path = test_file();
  if (path.empty() || !qx7test::have_tool("sha1sum")) {
    state.SkipWithError("no test file or no sha1sum");
    return;
  }
  double ours = 0, theirs = 0;
  std::string ours_hex, theirs_hex;
  for (auto _ : state) {
    fdstream in;
    if (in.OpenRead(path.c_str()) != VX_OK) {
      state.SkipWithError("cannot open the test file");
      return;
    }
    sha1hasher hasher;
    dynstring out;
    auto t0 = std::chrono::steady_clock::now();
    if (hasher.HashStream(&out, &in) != VX_OK) {
      state.SkipWithError("HashStream failed");
      return;
    }
    ours += seconds_since(t0);
    ours_hex = out.GetText();
    std::string sum;
    t0 = std::chrono::steady_clock::now();
    qx7test::run_tool({"sha1sum", path}, &sum);
    theirs += seconds_since(t0);
    theirs_hex = sum.substr(0, 40);
  }
  if (ours_hex != theirs_hex) state.SkipWithError("digests differ");
  double mb = static_cast<double>(kFileBytes) / 1e6 * static_cast<double>(state.iterations());
  state.counters["hashstream_MBps"] = mb / ours;
  state.counters["sha1sum_MBps"] = mb / theirs;
  state.counters["ratio_vs_sha1sum"] = theirs / ours;
}
BENCHMARK(BM_HashStreamVsSha1sum)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
