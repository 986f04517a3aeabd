// object_peer: a plain object with the properties Content, TimeStamp and Incoming, for scripts.
#include "kernel/i_object_peer.h"

#include <new>

#include "kernel/a_class.h"
#include "sos/ktext/kresult.h"

object* object_peer_factory() { return new (std::nothrow) object_peer(); }

object_peer::~object_peer() = default;

kresult register_object_peer_class() {
  a_class* c = register_class("object_peer", "object", object_peer_factory);
  if (!c) return K_FAIL;
  c->AddProperty("object", "Content", 0, nullptr, false, false, false);
  c->AddProperty("int", "TimeStamp", 0, nullptr, false, false, false);
  c->AddProperty("bool", "Incoming", 0, nullptr, false, false, false);
  return K_OK;
}
