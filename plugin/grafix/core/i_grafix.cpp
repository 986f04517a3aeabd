// grafix: the root drawable script class.
#include "plugin/grafix/core/i_grafix.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>

#include "kernel/a_classmember.h"
#include "kernel/kname.h"
#include "sos/ktext/kdiag.h"

object* grafix::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  if (!method) return nullptr;
  switch (method->NameHash()) {
    case kname("Run"):
      if (method->Is("Run")) {
        diag_print("hello world!\n\n");
        return output;
      }
      break;
  }
  return base::CallMethod(process, method, input, output);
}

int32_t grafix::WheelStep(int32_t extent, int32_t delta) {
  // In 64 bits: a large extent times a fast wheel's delta overflows 32 bits.
  // A step beyond the 32-bit range is held at its end.
  const int64_t step = static_cast<int64_t>(extent) * delta / -120 / 8;
  return static_cast<int32_t>(std::clamp<int64_t>(step, INT32_MIN, INT32_MAX));
}

object* grafix_factory() { return new (std::nothrow) grafix(); }
