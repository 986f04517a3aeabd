// A compiled script loop of one million iterations run by a process, in instructions per second, beside
// the same loop in the Lua 5.4 interpreter in the same run, as a ratio of the two times.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <string>
#include <thread>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/k_process.h"
#include "kernel/k_tokenizer.h"
#include "sos/ktext/kresult.h"
#include "kernel/tests/kernel_fixture.h"
#include "tests/support/testsupport.h"

namespace {

// Kept as text because make() passes it to SetText(). The same number stands in lua_loop and as
// 1e6 in instr_per_iteration, so the three must change together.
constexpr const char* kIterations = "1000000";

// The breakable block loops only through `continue`, which goes back to its start. From n = 3, i
// becomes 2, 1, then 0, where the break leaves the block and 0 is returned.
const char* const loop_class = R"(class benchloop extends object {
   int Loop(int n) {
      int i = n;
      breakable {
         i -= 1;
         if (i) { continue; }
         break;
      }
      return i;
   }
})";

// Decrements before testing, as the script loop does, so both make the same number of passes.
// io.write adds no newline, which lets the output be compared with "0" as it is.
const char* const lua_loop = "local i = 1000000 while true do i = i - 1 if i ~= 0 then goto continue end "
                             "break ::continue:: end io.write(i)";

object* make(const char* class_name, const char* text) {
  auto* ref = new a_ref(A_REF_HERE);
  if (ref->Construct(class_name, "v", 0, A_REF_HERE) != K_OK) return nullptr;
  if (text) (void)ref->member->SetText(text);
  return ref->member;
}

// The set-up runs once, on the first call. A failure is remembered too: later calls get the same
// nullptr without another attempt.
object* the_loop_object() {
  static object* obj = [] () -> object* {
    ktest::the_kernel();
    a_class* c = register_class("benchloop", "object", nullptr);
    kobjlist tokens;
    if (!c || tokenize_script(loop_class, int32_t(std::string(loop_class).size()), &tokens) != K_OK) return nullptr;
    if (c->ParseBody(&tokens, "benchloop.klass") != K_OK) return nullptr;
    return make("benchloop", nullptr);
  }();
  return obj;
}

// Native calls report themselves on standard output; that goes to /dev/null while the loop runs.
struct quiet_stdout {
  quiet_stdout() {
    // Text already buffered must go out before descriptor 1 is redirected, or it would end up in
    // /dev/null.
    std::fflush(stdout);
    saved = dup(1);
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
      dup2(null_fd, 1);
      close(null_fd);
    }
  }
  ~quiet_stdout() {
    // Flushes while descriptor 1 is still redirected, so that output left in the buffer by the
    // loop doesn't appear once the real one is back.
    std::fflush(stdout);
    if (saved >= 0) {
      dup2(saved, 1);
      close(saved);
    }
  }
  int saved = -1;
};

void BM_ScriptLoopBesideLua(benchmark::State& state) {
  object* obj = the_loop_object();
  kernel* k = get_kernel();
  if (!obj || !k || !k->IsRunning()) {
    state.SkipWithError("the loop class did not compile");
    return;
  }
  using clock = std::chrono::steady_clock;
  double script_seconds = 0, lua_seconds = 0;
  uint64_t steps = 0;
  std::string script_result, lua_result;
  for (auto _ : state) {
    object* result = make("int", nullptr);
    object* input = make("int", kIterations);
    auto* p = new k_process();
    const uint64_t before = k->StepsRun();
    const auto t0 = clock::now();
    {
      // The scope covers the wait as well as the start, since the method goes on running after
      // StartMethod() returns.
      quiet_stdout quiet;
      if (p->StartMethod(obj, nullptr, nullptr, nullptr, result, "Loop", input) != K_OK) {
        state.SkipWithError("process start failed");
        return;
      }
      while (p->GetState() != PROC_ENDED) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    script_seconds += std::chrono::duration<double>(clock::now() - t0).count();
    steps += k->StepsRun() - before;
    script_result = result->GetText();

    std::string out, err;
    const auto l0 = clock::now();
    // This time includes launching the interpreter and compiling the one-line script, besides the
    // loop itself.
    const int status = qx7test::run_tool({"lua5.4", "-e", lua_loop}, &out, &err);
    lua_seconds += std::chrono::duration<double>(clock::now() - l0).count();
    if (status != 0) {
      state.SkipWithError("lua5.4 did not run");
      return;
    }
    lua_result = out;
  }
  // Checks the last iteration's results; a loop that stopped early would make the ratio
  // meaningless.
  if (script_result != "0" || lua_result != "0") state.SkipWithError("a loop did not count down to 0");
  state.counters["instr_per_s"] = double(steps) / script_seconds;
  state.counters["instr_per_iteration"] = double(steps) / (double(state.iterations()) * 1e6);
  state.counters["script_s"] = script_seconds / double(state.iterations());
  state.counters["lua_s"] = lua_seconds / double(state.iterations());
  state.counters["script_time_vs_lua"] = script_seconds / lua_seconds;
}
// Real time is used because the work happens outside the benchmark's own thread, which mostly
// sleeps or waits.
BENCHMARK(BM_ScriptLoopBesideLua)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
