// A profile of 40,000 keys in one section and 40,000 sections of one key parsed by kprofile::Parse,
// beside the same lines split and indexed into hash maps of strings, as a ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/kprofile.h"
#include "kernel/kstring.h"
#include "bench/ratio_reporter.h"
#include "sos/ktext/kresult.h"

namespace {

const std::string& profile_text() {
  static const std::string text = [] {
    std::string t = "[Big]\n";
    for (int i = 0; i < 40000; i++) t += "key" + std::to_string(i) + "=value " + std::to_string(i) + "\n";
    for (int i = 0; i < 40000; i++) t += "[Section" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
    return t;
  }();
  return text;
}

void BM_ProfileParse(benchmark::State& state) {
  kstring text(profile_text().c_str());
  for (auto _ : state) {
    (void)text.Rewind();
    kprofile p;
    if (p.Parse(&text) != K_OK || p.GetCount() != 40001) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(p.GetCount());
  }
}
BENCHMARK(BM_ProfileParse)->Unit(benchmark::kMillisecond);

// The same lines trimmed and split, sections found ignoring case and keys exactly, in hash maps.
void BM_ProfileParse_Reference(benchmark::State& state) {
  const std::string& text = profile_text();
  for (auto _ : state) {
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> sections;
    std::unordered_map<std::string, std::string>* section = nullptr;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      at = end + 1;
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (line.empty()) continue;
      if (line.front() == '[' && line.back() == ']') {
        std::string name = line.substr(1, line.size() - 2);
        for (char& c : name)
          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        section = &sections[name];
        continue;
      }
      if (!section) continue;
      const size_t eq = line.find('=');
      (*section)[line.substr(0, eq)] = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    }
    benchmark::DoNotOptimize(sections.size());
  }
}
BENCHMARK(BM_ProfileParse_Reference)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  run_with_ratios(argc, argv, "", "ms", 24);
  return 0;
}
