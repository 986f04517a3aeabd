// object_peer: a plain object with the properties Content, TimeStamp and Incoming, for scripts.
#pragma once
#include <cstdint>

#include "kernel/i_object.h"
#include "sos/ktext/kresult.h"

class object_peer : public object {
 public:
  using base = object;
  object_peer() = default;
  ~object_peer() override;
};

object* object_peer_factory();
// K_FAIL when the class cannot be registered, else K_OK.
kresult register_object_peer_class();
