// amix: the audio mix accumulator; adds 32-bit samples into 64-bit sums.
#include "kernel/i_amix.h"

#include <new>

#include "kernel/a_class.h"
#include "sos/ktext/kresult.h"

// Mixes by adding values onto what sums already holds, so repeated calls accumulate; registration
// hands amix_factory to the class table.
kresult amix::AddSamples(int64_t, object*, int64_t* sums, int32_t sum_count, object*, const int32_t* values,
                         int32_t value_count) {
  if (!sums || !values) return K_BADARG;
  // The shorter count wins: 480 sums and 256 values change sums[0] to sums[255].
  const int32_t n = sum_count < value_count ? sum_count : value_count;
  for (int32_t i = 0; i < n; i++) sums[i] += static_cast<int64_t>(values[i]);
  return K_OK;
}

object* amix_factory() { return new (std::nothrow) amix(); }

kresult register_amix_class() { return register_class("amix", "object", amix_factory) ? K_OK : K_FAIL; }
