// server: the abstract service that a process runs over a connection (its Run speaks a protocol
// between an input and an output device).
#pragma once
#include <atomic>
#include <cstdint>

#include "kernel/i_object.h"
#include "sos/ktext/kresult.h"

class kdevstream;
class kclassloader;

class server : public object {
 public:
  using base = object;
  server();
  ~server() override;

  // "Run" finds its devices (the arguments' when they are streams, else the process's standard input
  // and output) and runs the protocol; every other name goes to object.
  object* CallMethod(k_process* process, a_classmember* method, object* input, object* output) override;

  // Slots 104 to 107.
  // The protocol; the plain server starts, waits while it is running, stops, and answers K_FAIL.
  virtual kresult Run(k_process* process, a_classmember* method, kdevstream* in, kdevstream* out);
  // The kernel is not stopping, the process runs a parallel job (waiting state) and the running flag
  // is set.
  virtual bool IsRunning(k_process* process);
  virtual void Start(k_process* process);
  virtual void Stop(k_process* process);

  // Looks for a class its peer asks for: K_OK when it exists, K_FAIL otherwise.
  kresult NeedClass(k_process* process, const char* path);

 protected:
  std::atomic<bool> running_{false};
  kclassloader* loader_ = nullptr;  // the classes its peers ask for
};

// An identifier that does not begin with "_".
bool is_public_identifier(const char* text);

// "server" from "object", abstract, with the helper thread "Run" and its method; K_OK, or K_FAIL.
kresult register_server_class();
