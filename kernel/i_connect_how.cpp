// connect_how: how to reach a peer.
#include "kernel/i_connect_how.h"

#include <cstring>
#include <new>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_buddy.h"
#include "kernel/i_stream.h"
#include "sos/ktext/kresult.h"

namespace {
// Resolves which stream class reaches a peer and which address class that stream takes.
// GetConnectArgClass builds on GetStreamClass, which reads the member StreamType and turns to
// SetStreamType when the name is unusable, so asking for the class can also rewrite the member.
// All three accept only registered classes derived from stream, not stream itself.
bool is_stream_class(a_class* c) {
  return c && c->DerivesFrom("stream") && std::strcmp(c->GetName(), "stream") != 0;
}
}  // namespace

a_class* connect_how::SetStreamType(const char* class_name) {
  const char* name = class_name && is_stream_class(find_class(class_name)) ? class_name : "tcpip";
  a_class* c = find_class(name);
  // Tested again because the fallback "tcpip" may itself be unregistered; StreamType is then left
  // as it was.
  if (!is_stream_class(c)) return nullptr;
  object* m = GetMember("StreamType");
  if (!m || !m->IsType("classname") || m->SetText(name) != K_OK) return nullptr;
  return c;
}

a_class* connect_how::GetStreamClass() {
  kstring name;
  if (GetMemberString("StreamType", &name, "") != K_OK) return nullptr;
  a_class* c = find_class(name.GetText());
  return is_stream_class(c) ? c : SetStreamType(nullptr);
}

a_class* connect_how::GetConnectArgClass() {
  a_class* sc = GetStreamClass();
  if (!sc) return nullptr;
  a_ref check(A_REF_HERE);
  // The address class is asked of a stream object, so a temporary one is built and then released
  // before returning.
  if (check.Construct(sc->GetName(), "check", 0, A_REF_HERE) != K_OK) return nullptr;
  auto* s = dynamic_cast<stream*>(check.member);
  a_class* found = nullptr;
  kstring arg;
  if (s && is_stream_class(s->GetClass()) && s->GetConnectArgClass(&arg) == K_OK && arg.HasText())
    found = find_class(arg.GetText());
  check.Release();
  return found;
}

object* connect_how_factory() { return new (std::nothrow) connect_how(); }

kresult register_connect_how_class() {
  a_class* c = register_class("connect_how", "object", connect_how_factory);
  if (!c) return K_FAIL;
  c->AddProperty("classname_stream", "StreamType", 0, nullptr, false, false, false);
  c->AddProperty("object", "ConnectArg", 0, nullptr, false, false, false);
  return register_buddy_classes();
}
