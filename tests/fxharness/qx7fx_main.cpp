// qx7fx: renders a still or a video frame through effects into a PNG (the render harness's program).
#include <string>
#include <vector>

#include "kernel/kernel.h"
#include "sos/ktext/kdiag.h"
#include "tests/fxharness/fxharness.h"

#if defined(QX7_SANITIZED)
// Sanitizer builds: fontconfig keeps its caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int status = fxharness::run(args);
  if (kernel* k = get_kernel()) {
    (void)set_diag_sink(diag_drop, nullptr);  // the kernel's closing line is not the program's output
    k->Stop();
    delete k;
  }
  return status;
}
