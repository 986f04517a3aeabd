// Benchmark of saving a project: a root mixer holding 2,000 and 20,000 clips (each a picture clip with
// its media name, place and length) written as its ".qx7" file the way the editor saves it
// (write_project_file: the tree written into memory, then through a temporary file that replaces the
// target), beside writing the same bytes the same safe way in the same run.
//
// Counters: "save_ms" and "write_ms" (one save, one write of its bytes), "x_ref" = save_ms / write_ms,
// "us_per_item" (the save's time per clip) and, in the 20,000 row, "growth" = its time per clip over the
// 2,000 row's (near 1 when saving is linear in the project's size; it grows with the count when each
// object written is looked up among those written before by a scan).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/editor_bench.h"
#include "kernel/a_ref.h"
#include "kernel/i_array.h"
#include "kernel/i_timevanda.h"
#include "kernel/kstring.h"
#include "plugin/mmeditor/project/project_file.h"
#include "sos/vekpix/tempfile.h"
#include "tests/support/testsupport.h"

namespace {

double per_item_at_2000 = 0;

// The root and its clips, held by the references.
bool build(int count, a_ref* root_ref, std::vector<std::unique_ptr<a_ref>>* clips) {
  if (root_ref->Construct("MediaMixer", "root", 0, A_REF_HERE) != K_OK) return false;
  auto* children = dynamic_cast<array*>(root_ref->member->GetMember("TimeChildren"));
  if (!children) return false;
  for (int i = 0; i < count; i++) {
    clips->push_back(std::make_unique<a_ref>(A_REF_HERE));
    a_ref* ref = clips->back().get();
    if (ref->Construct("dig_video", "clip", 0, A_REF_HERE) != K_OK) return false;
    object* c = ref->member;
    const std::string media = "/media/take" + std::to_string(i % 50) + ".avi";
    if (c->SetMemberString("digfilename", media.c_str()) != K_OK || c->SetMemberLong("MixPoint", i * 40000LL) != K_OK ||
        c->SetMemberLong("ContentLength", 2000000) != K_OK || children->AddObject(c) != K_OK)
      return false;
  }
  return true;
}

void BM_SaveProject(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  if (!editorbench::register_editor_classes()) {
    state.SkipWithError("the editor's classes did not register");
    return;
  }
  a_ref root(A_REF_HERE);
  std::vector<std::unique_ptr<a_ref>> clips;
  if (!build(count, &root, &clips)) {
    state.SkipWithError("the project could not be built");
    return;
  }
  auto* top = dynamic_cast<timevanda*>(root.member);
  const std::string dir = qx7test::output_dir("project_save_bench");
  const std::string saved = dir + "/saved.qx7", copied = dir + "/copied.qx7";
  double save_s = 0, write_s = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const kresult r = write_project_file(saved.c_str(), top);
    const auto t1 = std::chrono::steady_clock::now();
    std::string bytes;
    if (r != K_OK || !qx7test::read_file(saved, &bytes)) {
      state.SkipWithError("the project was not saved");
      return;
    }
    const auto t2 = std::chrono::steady_clock::now();
    const kresult w = write_file_replacing(copied.c_str(), bytes.data(), bytes.size());
    const auto t3 = std::chrono::steady_clock::now();
    if (w != VX_OK) {
      state.SkipWithError("the bytes were not written");
      return;
    }
    save_s += std::chrono::duration<double>(t1 - t0).count();
    write_s += std::chrono::duration<double>(t3 - t2).count();
    state.counters["file_mb"] = static_cast<double>(bytes.size()) / 1e6;
  }
  const double n = static_cast<double>(state.iterations());
  const double per_item = save_s / n * 1e6 / count;
  state.counters["items"] = count;
  state.counters["save_ms"] = save_s / n * 1e3;
  state.counters["write_ms"] = write_s / n * 1e3;
  state.counters["x_ref"] = save_s / write_s;
  state.counters["us_per_item"] = per_item;
  if (count == 2000) per_item_at_2000 = per_item;
  if (count == 20000 && per_item_at_2000 > 0) state.counters["growth"] = per_item / per_item_at_2000;
}
BENCHMARK(BM_SaveProject)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
