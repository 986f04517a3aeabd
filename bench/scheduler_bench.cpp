// Script instructions per second run by the kernel's scheduler, beside the same number of virtual
// calls on the same instruction objects through a plain C++ loop, as a ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "kernel/a_classmember.h"
#include "kernel/a_ref.h"
#include "kernel/k_process.h"
#include "sos/ktext/kresult.h"
#include "kernel/tests/kernel_fixture.h"
#include "kernel/x_noop.h"

namespace {

constexpr int kInstructions = 20000;

int64_t executed = 0;  // touched by the kernel thread while a process runs, by the caller otherwise

// The cheapest useful instruction: counts its runs.
class counting : public x_noop {
 public:
  kresult Execute(k_process*) override {
    executed++;
    return K_OK;
  }
};

object* target_factory() { return new object(); }

struct fixture {
  kernel* k = nullptr;
  object* target = nullptr;
  a_classmember body;
  std::vector<x_noop*> plain;
};

fixture& the_fixture() {
  static fixture* f = [] {
    auto* made = new fixture();
    made->k = ktest::the_kernel();
    register_class("bench_target", "object", target_factory);
    auto* ref = new a_ref(A_REF_HERE);
    if (ref->Construct("bench_target", "bench", 0, A_REF_HERE) == K_OK) made->target = ref->member;
    for (int i = 0; i < kInstructions; i++) {
      auto* step = new counting();
      if (made->body.AddInstruction(step) == K_OK) made->plain.push_back(step);
    }
    return made;
  }();
  return *f;
}

void BM_SchedulerInstructions(benchmark::State& state) {
  fixture& f = the_fixture();
  if (!f.k->IsRunning() || !f.target || int(f.plain.size()) != kInstructions) {
    state.SkipWithError("kernel or process set-up failed");
    return;
  }
  using clock = std::chrono::steady_clock;
  double scheduler_seconds = 0, reference_seconds = 0;
  uint64_t steps = 0;
  for (auto _ : state) {
    auto* p = new k_process();
    const uint64_t before = f.k->StepsRun();
    const auto t0 = clock::now();
    if (p->Start(f.target, nullptr, nullptr, nullptr, nullptr, &f.body, nullptr) != K_OK) {
      state.SkipWithError("process start failed");
      delete p;
      return;
    }
    while (p->GetState() != PROC_ENDED) std::this_thread::yield();
    const auto t1 = clock::now();
    steps += f.k->StepsRun() - before;
    delete p;

    const auto r0 = clock::now();
    for (x_noop* step : f.plain) (void)step->Execute(nullptr);
    benchmark::ClobberMemory();
    const auto r1 = clock::now();

    const double s = std::chrono::duration<double>(t1 - t0).count();
    scheduler_seconds += s;
    reference_seconds += std::chrono::duration<double>(r1 - r0).count();
    state.SetIterationTime(s);
  }
  const double n = double(state.iterations()) * kInstructions;
  state.counters["instr_per_s"] = n / scheduler_seconds;
  state.counters["ref_calls_per_s"] = n / reference_seconds;
  state.counters["steps_per_instr"] = double(steps) / n;
  // How many times slower a scheduled instruction is than a plain virtual call.
  state.counters["ratio_vs_virtual_call"] = scheduler_seconds / reference_seconds;
  state.SetItemsProcessed(int64_t(n));
}
BENCHMARK(BM_SchedulerInstructions)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
