// stream: the script handle on one device stream, and the hand-over of accepted connections.
#include "kernel/i_stream.h"

#include <cstring>
#include <new>

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "kernel/k_process.h"
#include "kernel/kdevstream.h"
#include "sos/ktext/kresult.h"

// Gives scripts one handle on a device stream, borrowed or owned, and starts a server process on a
// connection that a listener has accepted. register_stream_class comes first: it registers the
// class and installs two callbacks, one to hand over a connection and one to find the server's
// request gate; declare_stream_methods then needs that class. A connection passes through
// hand_over_connection to ServeConnection, which wraps it in a second stream. Both ways of
// attaching a device go through CloseDevice first, which sets an owned device aside for the
// destructor to delete.
stream::stream() = default;

stream::~stream() {
  served_stream_.Release();
  server_.Release();
  scratch_.Release();
  // A borrowed device is neither closed nor deleted here; it stays with its lender. Those in
  // retired_ were closed by CloseDevice and only need deleting.
  if (device_ && owns_device_) {
    device_->Close();
    delete device_;
  }
  device_ = nullptr;
  for (kdevstream* d : retired_) delete d;
  retired_.clear();
}

object* stream::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  if (!method) return nullptr;
  // The hash only picks the case; Is then checks the name itself, so a different name with the
  // same hash still reaches the base class.
  switch (method->NameHash()) {
    case kname("Close"):
      if (method->Is("Close")) {
        CloseDevice();
        return output;
      }
      break;
    case kname("Connect"):
      if (method->Is("Connect")) return Connect(process, input, output);
      break;
    case kname("Accept"):
      if (method->Is("Accept")) return Accept(process, input, output);
      break;
  }
  return base::CallMethod(process, method, input, output);
}

bool stream::GetBool() { return device_ != nullptr; }

kresult stream::GetConnectArgClass(kstring* out) {
  if (!out) return K_BADARG;
  return out->SetText("string");
}

object* stream::Accept(k_process*, object*, object*) { return nullptr; }

object* stream::Connect(k_process*, object*, object*) { return nullptr; }

bool stream::IsConnected() { return device_ && device_->IsOpen(); }

kresult stream::SetDevice(kdevstream* device) {
  // This closes the previous device even if it was borrowed. Null is accepted here, unlike in
  // AdoptDevice, and leaves the stream detached.
  CloseDevice();
  device_ = device;
  owns_device_ = false;
  return K_OK;
}

kresult stream::AdoptDevice(kdevstream* device) {
  if (!device) return K_BADARG;
  CloseDevice();
  device_ = device;
  owns_device_ = true;
  return K_OK;
}

void stream::CloseDevice() {
  if (!device_) return;
  kdevstream* d = device_;
  const bool owned = owns_device_;
  // Detaching comes before Close, so a nested call made during Close finds no device and returns
  // at once.
  device_ = nullptr;
  owns_device_ = false;
  d->Close();
  if (owned) retired_.push_back(d);
}

// A new stream takes the connection; the server class named by ServerClass is made and run on it in a
// child process of the listener's process, with the new stream as its standard input and output.
kresult stream::ServeConnection(k_process* process, kdevstream* accepted) {
  if (!process || !accepted || !cls) return K_BADARG;
  // The new object is a plain stream even when the listener is of a derived class; the listener's
  // class name serves only as the object's name.
  stream* conn = dynamic_cast<stream*>(new_stream_ref(&served_stream_, cls->GetName()));
  if (!conn) {
    delete accepted;
    return K_BADARG;
  }
  // From here conn owns the connection, so the later failure returns do not delete it.
  conn->AdoptDevice(accepted);
  kstring server_class;
  // ServerClass is read from the listener, not from conn.
  if (GetMemberString("ServerClass", &server_class, "") != K_OK || !server_class.HasText()) return K_BADARG;
  a_class* sc = find_class(server_class.GetText());
  if (!sc || !sc->DerivesFrom("server")) return K_BADARG;
  if (server_.Construct(sc->GetName(), sc->GetName(), 0, A_REF_HERE) != K_OK) return K_BADARG;
  if (scratch_.Construct("object", "object", 0, A_REF_HERE) != K_OK) return K_BADARG;
  const int32_t r = process->Spawn(nullptr, server_.member, conn, conn, "public", scratch_.member, "Run",
                                   scratch_.member);
  return r == K_OK ? K_OK : K_BADARG;
}

object* new_stream_ref(a_ref* ref, const char* name) {
  if (!ref || !name || !*name) return nullptr;
  if (ref->Construct("stream", name, 0, A_REF_HERE) != K_OK) return nullptr;
  return ref->member;
}

kdevstream* stream_device_of(object* obj) {
  auto* s = obj ? dynamic_cast<stream*>(obj) : nullptr;
  return s ? s->GetDevice() : nullptr;
}

namespace {
kresult hand_over_connection(object* stream_object, k_process* process, kdevstream* connection) {
  auto* s = dynamic_cast<stream*>(stream_object);
  if (!s) return K_BADARG;
  return s->ServeConnection(process, connection);
}

// The request gate of the server class a stream object serves with, from the class or its ancestors.
request_gate_fn server_gate_of(object* stream_object) {
  kstring server_class;
  if (!stream_object || stream_object->GetMemberString("ServerClass", &server_class, "") != K_OK) return nullptr;
  // The nearest class with a gate wins, so a derived server's gate hides its parent's. An unknown
  // class name gives null.
  for (a_class* c = find_class(server_class.GetText()); c; c = c->GetParent())
    if (c->request_gate) return c->request_gate;
  return nullptr;
}
}  // namespace

object* stream_factory() { return new (std::nothrow) stream(); }

kresult register_stream_class() {
  if (!register_class("stream", "object", stream_factory)) return K_FAIL;
  set_kdevstream_connection_handler(hand_over_connection);
  set_kdevstream_gate_finder(server_gate_of);
  return K_OK;
}

kresult declare_stream_methods() {
  a_class* c = find_class("stream");
  if (!c) return K_NOTFOUND;
  c->AddMethod("object", "Close", "object", "input", false);
  c->AddMethod("result", "Read", "object", "input", false);
  c->AddHelperThread("Accept", true);
  if (c->Threads().GetCount() == 0) c->AddHelperThread("Connect", false);
  if (!c->FindDeclaration("ServerClass", true))
    c->AddProperty("string", "ServerClass", 0, nullptr, false, false, false);
  if (a_classmember* m = c->AddMethod("object", "Accept", "object", "input", false)) m->parallel.SetText("Accept");
  if (a_classmember* m = c->AddMethod("result", "Connect", "object", "input", false)) m->parallel.SetText("Connect");
  return K_OK;
}
