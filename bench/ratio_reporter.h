// The report of a benchmark program whose benchmarks each have a twin named "<name>_Reference" doing the
// same work the plain way in the same run: the console report, then one line a pair with the ratio of
// their times.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  // per: what one time is counted over ("" for the whole run, "per call"); unit: the benchmarks' time
  // unit, printed with both times ("" prints the ratio alone); width: the name column.
  ratio_reporter(const char* per, const char* unit, int width) : per_(per), unit_(unit), width_(width) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() {
    for (const auto& [name, t] : times_) {
      auto ref = times_.find(name + "_Reference");
      if (ref == times_.end() || ref->second <= 0) continue;
      std::printf("%-*s %8.2f x the reference's time%s%s", width_, name.c_str(), t / ref->second, *per_ ? " " : "", per_);
      if (*unit_) std::printf(" (%.1f %s against %.1f %s)", t, unit_, ref->second, unit_);
      std::printf("\n");
    }
  }

 private:
  const char* per_;
  const char* unit_;
  int width_;
  std::map<std::string, double> times_;
};

// Runs the program's benchmarks with that report.
inline void run_with_ratios(int argc, char** argv, const char* per, const char* unit, int width) {
  benchmark::Initialize(&argc, argv);
  ratio_reporter reporter(per, unit, width);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
}
