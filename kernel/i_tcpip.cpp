// tcpip: the stream that listens on a TCP port.
#include "kernel/i_tcpip.h"

#include <cstdio>
#include <new>

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/kdiag.h"

// Ties a socketstream listener to a script stream: Accept binds the listener to this object and
// serves on the port text, while Close and destruction tell it to stop.
tcpip::tcpip() = default;

tcpip::~tcpip() { listener_.StopServing(); }

object* tcpip::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  if (!method) return nullptr;
  switch (method->NameHash()) {
    case kname("Run"):
      if (method->Is("Run")) {
        diag_print("hello world!\n\n");
        return output;
      }
      break;
    case kname("Close"):
      // Breaks rather than returns, so the stream's own Close still runs afterwards.
      if (method->Is("Close")) listener_.StopServing();
      break;
  }
  return base::CallMethod(process, method, input, output);
}

object* tcpip::Accept(k_process* process, object* input, object* output) {
  // The listener has to know its stream object before Serve starts, since Serve is not given it.
  listener_.SetStreamObject(this);
  (void)listener_.Serve(process, input ? input->GetText() : "");  // no listener: the script sees no connection
  return output;
}

object* tcpip_factory() { return new (std::nothrow) tcpip(); }

a_class* register_tcpip_class(kclassloader*) {
  // Looking the class up first makes repeated calls return the existing record instead of
  // registering it twice.
  a_class* record = find_class("tcpip");
  return record ? record : register_class("tcpip", "stream", tcpip_factory);
}
