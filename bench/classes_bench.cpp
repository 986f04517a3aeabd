// Objects created by class name, native methods called by name, with several hundred classes
// registered, and a string's text set; each figure beside the plain C++ way of doing the same work, as a
// ratio.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_object.h"
#include "kernel/kernel.h"
#include "bench/ratio_reporter.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/backends/backends.h"

namespace {

constexpr int kChains = 60;
constexpr int kDepth = 8;  // 480 registered classes besides the kernel's own

// Eight script classes, each answering three names of its own and handing the rest to its base: a
// call of a name answered at the root walks all eight levels.
template <int N>
class level;

template <>
class level<0> : public object {
 public:
  using base = object;
  int64_t hits = 0;
  object* CallMethod(k_process* p, a_classmember* m, object* in, object* out) override {
    switch (m->NameHash()) {
      case kname("Root0"):
        if (m->Is("Root0")) {
          hits++;
          return out;
        }
        break;
      case kname("Root1"):
        if (m->Is("Root1")) return out;
        break;
      case kname("Root2"):
        if (m->Is("Root2")) return out;
        break;
    }
    return base::CallMethod(p, m, in, out);
  }
};

#define BENCH_LEVEL(N)                                             \
  template <>                                                      \
  class level<N> : public level<N - 1> {                           \
   public:                                                         \
    using base = level<N - 1>;                                     \
    object* CallMethod(k_process* p, a_classmember* m, object* in, object* out) override { \
      switch (m->NameHash()) {                                     \
        case kname("Level" #N "A"):                                \
          if (m->Is("Level" #N "A")) return out;                   \
          break;                                                   \
        case kname("Level" #N "B"):                                \
          if (m->Is("Level" #N "B")) return out;                   \
          break;                                                   \
        case kname("Level" #N "C"):                                \
          if (m->Is("Level" #N "C")) return out;                   \
          break;                                                   \
      }                                                            \
      return base::CallMethod(p, m, in, out);                      \
    }                                                              \
  };
BENCH_LEVEL(1)
BENCH_LEVEL(2)
BENCH_LEVEL(3)
BENCH_LEVEL(4)
BENCH_LEVEL(5)
BENCH_LEVEL(6)
BENCH_LEVEL(7)
#undef BENCH_LEVEL

object* level7_factory() { return new level<7>(); }

kernel* bench_kernel() {
  static kernel* k = [] {
    std::string home = (std::filesystem::temp_directory_path() / "qx7_classes_bench").string();
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    static char prog[] = "classes_bench";
    static char plain[] = "-kplain";
    static char* argv[] = {prog, plain, nullptr};
    (void)install_vekpix_backends();  // as the program does, before the registries are used
    auto* made = new kernel(home.c_str(), 2, argv, nullptr, nullptr, nullptr);
    for (int c = 0; c < kChains; c++) {
      std::string parent = "object";
      for (int d = 0; d < kDepth; d++) {
        std::string name = "bench_" + std::to_string(c) + "_" + std::to_string(d);
        register_class(name.c_str(), parent.c_str(), d == 0 ? object_factory : nullptr);
        parent = name;
      }
    }
    register_class("bench_dispatch", "object", level7_factory);
    return made;
  }();
  return k;
}

// ---- creation by class name -----------------------------------------------------------------------

// The class created is registered late, so the lookup walks most of the list.
void BM_CreateByClassName(benchmark::State& state) {
  bench_kernel();
  const std::string name = "bench_" + std::to_string(kChains - 1) + "_" + std::to_string(kDepth - 1);
  for (auto _ : state) {
    a_ref ref(A_REF_HERE);
    if (ref.Construct(name.c_str(), "b", 0, A_REF_HERE) != K_OK) state.SkipWithError("construct failed");
    benchmark::DoNotOptimize(ref.member);
  }
  state.counters["objects_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CreateByClassName);

// Reference: the same work in plain C++ — look a factory up by name in a hash map, make the object
// (a counted value holder), hold it through a shared pointer, let it go.
struct plain_object {
  std::string value;
  std::string name;
  virtual ~plain_object() = default;
};
void BM_CreateByClassName_Reference(benchmark::State& state) {
  std::unordered_map<std::string, std::function<plain_object*()>> factories;
  for (int c = 0; c < kChains; c++)
    for (int d = 0; d < kDepth; d++)
      factories["bench_" + std::to_string(c) + "_" + std::to_string(d)] = [] { return new plain_object(); };
  const std::string name = "bench_" + std::to_string(kChains - 1) + "_" + std::to_string(kDepth - 1);
  for (auto _ : state) {
    auto it = factories.find(name);
    std::shared_ptr<plain_object> obj(it->second());
    obj->name = "b";
    benchmark::DoNotOptimize(obj.get());
  }
  state.counters["objects_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CreateByClassName_Reference);

// ---- native method calls by name ------------------------------------------------------------------

a_classmember* member_named(const char* name) {
  static std::vector<std::unique_ptr<a_classmember>> keep;
  keep.push_back(std::make_unique<a_classmember>());
  keep.back()->SetName(name);
  return keep.back().get();
}

// A name answered by the root of an eight-level chain: one switch per level.
void BM_CallMethodByName(benchmark::State& state) {
  bench_kernel();
  a_ref target("bench_dispatch", "d", 0, A_REF_HERE);
  a_ref out("object", "out", 0, A_REF_HERE);
  a_classmember* m = member_named("Root0");
  for (auto _ : state) benchmark::DoNotOptimize(target.member->CallMethod(nullptr, m, nullptr, out.member));
  state.counters["calls_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CallMethodByName);

// Reference: the classic shape the hash replaces — each level compares the name with each of its
// names in turn and hands the rest to its base.
struct strcmp_level {
  const char* names[3];
};
const strcmp_level strcmp_levels[8] = {
    {{"Level7A", "Level7B", "Level7C"}}, {{"Level6A", "Level6B", "Level6C"}}, {{"Level5A", "Level5B", "Level5C"}},
    {{"Level4A", "Level4B", "Level4C"}}, {{"Level3A", "Level3B", "Level3C"}}, {{"Level2A", "Level2B", "Level2C"}},
    {{"Level1A", "Level1B", "Level1C"}}, {{"Root0", "Root1", "Root2"}},
};
__attribute__((noinline)) int strcmp_dispatch(const char* name) {
  for (int l = 0; l < 8; l++)
    for (int i = 0; i < 3; i++)
      if (std::strcmp(name, strcmp_levels[l].names[i]) == 0) return l * 3 + i;
  return -1;
}
void BM_CallMethodByName_Reference(benchmark::State& state) {
  std::string name = "Root0";
  for (auto _ : state) {
    benchmark::DoNotOptimize(name.data());
    benchmark::DoNotOptimize(strcmp_dispatch(name.c_str()));
  }
  state.counters["calls_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CallMethodByName_Reference);

// The whole path a script call takes from a name: find the declared method on the class (by name and
// types), then dispatch it.
void BM_FindAndCallMethod(benchmark::State& state) {
  bench_kernel();
  a_class* c = find_class("bench_dispatch");
  if (!c->FindMethod("Root0", nullptr, 0, nullptr, 0, true)) c->AddMethod("object", "Root0", "object", nullptr, false);
  a_ref target("bench_dispatch", "d", 0, A_REF_HERE);
  a_ref out("object", "out", 0, A_REF_HERE);
  for (auto _ : state) {
    a_classmember* m = c->FindMethod("Root0", "object", 0, "object", 0, false);
    benchmark::DoNotOptimize(target.member->CallMethod(nullptr, m, nullptr, out.member));
  }
  state.counters["calls_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FindAndCallMethod);

// ---- value texts ------------------------------------------------------------------------------------

// A script string's text set, as a script's assignment or a class-wide setting sets it: two short
// texts in turn (the value's block is kept), the object marked modified each time.
const char* const kTexts[2] = {"DefaultPlaybackDevice", "audiodevice_12"};

void BM_SetStringText(benchmark::State& state) {
  bench_kernel();
  a_ref value("string", "v", 0, A_REF_HERE);
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(value.member->SetText(kTexts[i ^= 1]));
  }
  state.counters["sets_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SetStringText);

// Reference: the plain C++ way — a std::string assigned behind a virtual call.
struct plain_text {
  std::string value;
  virtual ~plain_text() = default;
  virtual void Set(const char* text) { value = text; }
};
void BM_SetStringText_Reference(benchmark::State& state) {
  std::unique_ptr<plain_text> value = std::make_unique<plain_text>();
  benchmark::DoNotOptimize(value.get());
  int i = 0;
  for (auto _ : state) {
    value->Set(kTexts[i ^= 1]);
    benchmark::DoNotOptimize(value->value.data());
  }
  state.counters["sets_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SetStringText_Reference);

}  // namespace

int main(int argc, char** argv) {
  run_with_ratios(argc, argv, "per operation", "", 40);
  return 0;
}
