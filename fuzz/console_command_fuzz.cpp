// Fuzz target: console command lines split into words and run by the console server's command rules.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_kernel.h"
#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_object.h"
#include "kernel/i_server.h"
#include "kernel/i_server_stdio.h"
#include "kernel/k_process.h"
#include "kernel/kernel.h"
#include "sos/ktext/kresult.h"
#include "kernel/kstring.h"

namespace {

object* value_factory() { return object_factory(); }

// The static's initialiser runs on the first input alone, so later inputs reuse the same kernel
// and class registry. Parents go in before children: "primitive" must exist when "string" names it
// as its base.
void setup() {
  static bool done = [] {
    start_fuzz_kernel("console_command_fuzz");
    if (!find_class("primitive")) register_class("primitive", "object", nullptr)->is_abstract = true;
    if (!find_class("string")) register_class("string", "primitive", value_factory);
    (void)register_server_class();
    (void)register_server_stdio_class();
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  if (size > 4096) return 0;
  a_ref console(A_REF_HERE), proc(A_REF_HERE), frame(A_REF_HERE);
  if (console.Construct("server_stdio", "console", 0, A_REF_HERE) != K_OK ||
      proc.Construct("process", "process", 0, A_REF_HERE) != K_OK ||
      frame.Construct("object", "object", 0, A_REF_HERE) != K_OK)
    return 0;
  auto* server = dynamic_cast<server_stdio*>(console.member);
  auto* p = dynamic_cast<k_process*>(proc.member);
  a_classmember method;
  method.is_method = true;
  // The commands run with this process and method, so a frame for them is pushed first and popped
  // after the last line.
  if (p->Push(frame.member, &method) != K_OK) return 0;
  // One command per line, as the dialogue feeds them; the files it writes stay in the fuzz home.
  const std::string text(reinterpret_cast<const char*>(data), size);
  kstring answers;
  size_t from = 0;
  // The test is <= so that empty input still runs one empty command. "a\n" gives "a" and then "",
  // after which from is 3, past the size of 2, and the loop ends.
  while (from <= text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(from, end - from);
    // A line holding a zero byte is skipped, since c_str() would pass on just the part before it.
    if (line.find('\0') == std::string::npos) (void)server->ExecuteCommand(p, &method, line.c_str(), &answers);
    from = end + 1;
  }
  (void)p->PopFrame();
  return 0;
}
