// bytes: an object whose value is raw bytes (script name "bytes"), NUL bytes included.
#pragma once
#include <cstdint>

#include "kernel/i_object.h"
#include "sos/ktext/kresult.h"

class bytes : public object {
 public:
  using base = object;

  // Takes all of the source's bytes, its full length.
  kresult SetFromString(kstring* src) override;
};

object* bytes_factory();
kresult register_bytes_class();
