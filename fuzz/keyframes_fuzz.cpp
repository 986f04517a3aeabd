// Fuzz target: animated values read from object files, then evaluated through every interpolator. A
// loaded key list must come out in time order with every key's value of the value's own class.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_kernel.h"
#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_float.h"
#include "kernel/i_timevalues.h"
#include "kernel/kernel.h"
#include "kernel/kstring.h"

namespace {

void setup() {
  static bool done = [] {
    start_fuzz_kernel("keyframes_fuzz");
    return true;
  }();
  (void)done;
}

void check_order(primitive* value) {
  timevalues* list = value->GetKeyList();
  if (!list) return;
  int64_t last = INT64_MIN;
  for (int32_t i = 0; i < list->GetKeyCount(); i++) {
    timevalue* k = list->KeyAt(i);
    int64_t t = 0;
    if (!k || !k->GetTime(&t) || t < last) std::abort();
    object* v = k->GetValueObject();
    if (!v || !v->IsType(value->GetClass()->GetName())) std::abort();
    last = t;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  if (size > (1u << 16)) return 0;
  kstring bytes;
  int32_t written = 0;
  if (size > 0) (void)bytes.Write(data, static_cast<int32_t>(size), &written);
  (void)bytes.Rewind();
  a_ref loaded("float", "value", 0, A_REF_HERE);
  i_float* value = dynamic_cast<i_float*>(loaded.member);
  if (!value || bytes.ReadObject(&loaded) != K_OK) return 0;
  value = dynamic_cast<i_float*>(loaded.member);
  if (!value) return 0;
  check_order(value);
  timevalues* list = value->GetKeyList();
  if (!list) return 0;
  const int64_t times[] = {INT64_MIN, -1, 0, 1, 500000, 1000000, 1500000, 2000000, INT64_MAX};
  for (const char* tw : {"tweener", "tweenolin", "tweensquare", "tweenweird1"}) {
    if (list->SetInterpolatorClass(tw) != K_OK) std::abort();
    for (int64_t t : times) (void)value->GetValueAt(t);
  }
  value->SetCurrentTime(1000000);
  (void)value->SetDouble(3);  // adds a key among the loaded ones
  check_order(value);
  return 0;
}
