// tcpip: the stream that listens on a TCP port; each accepted connection gets a process running the
// server class named by its ServerClass.
#pragma once
#include "kernel/i_stream.h"
#include "kernel/socketstream.h"

class a_class;
class kclassloader;

class tcpip : public stream {
 public:
  using base = stream;
  tcpip();
  ~tcpip() override;

  // "Run" greets on the program's standard output; "Close" also ends a serve; the rest is stream's.
  object* CallMethod(k_process* process, a_classmember* method, object* input, object* output) override;
  // Serves the port given as the input's text until the listener is told to stop; then the output.
  object* Accept(k_process* process, object* input, object* output) override;

  // The listening device (bound to this object while it serves).
  socketstream& Listener() { return listener_; }

 private:
  socketstream listener_{nullptr};
};

object* tcpip_factory();
// "tcpip" from "stream"; the record is kept and returned on every call (null when it cannot be made).
a_class* register_tcpip_class(kclassloader* loader);
