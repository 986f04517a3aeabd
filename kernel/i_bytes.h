// bytes: an object whose value is raw bytes (script name "bytes"), NUL bytes included.
#pragma once
#include <cstdint>

#include "kernel/i_object.h"

class bytes : public object {
 public:
  using base = object;

  // Takes all of the source's bytes, its full length.
  [[nodiscard]] int32_t SetFromString(kstring* src) override;
};

object* bytes_factory();
[[nodiscard]] int32_t register_bytes_class();
