// amix: the audio mix accumulator; adds 32-bit samples into 64-bit sums.
#pragma once
#include <cstdint>

#include "kernel/i_object.h"
#include "sos/ktext/kresult.h"

class amix : public object {
 public:
  using base = object;
  // sums[i] += values[i] for i below both counts; the time, the item and the child are not used.
  virtual kresult AddSamples(int64_t time, object* item, int64_t* sums, int32_t sum_count, object* child,
                             const int32_t* values, int32_t value_count);
};

object* amix_factory();
kresult register_amix_class();
