// stream: the script handle on one device stream (file, console or network connection), and the
// hand-over of accepted connections to a server process.
#pragma once
#include <cstdint>
#include <vector>

#include "kernel/a_ref.h"
#include "kernel/i_object.h"
#include "sos/ktext/kresult.h"

class kdevstream;

// A stream either borrows its device (SetDevice: the kernel's console streams) or owns it (a device it
// was given by ServeConnection or by a class that opens one).
class stream : public object {
 public:
  using base = object;
  stream();
  ~stream() override;

  object* CallMethod(k_process* process, a_classmember* method, object* input, object* output) override;
  bool GetBool() override;  // a device is attached

  // Slots 104 to 107.
  // The class of the argument that Connect takes: "string".
  virtual kresult GetConnectArgClass(kstring* out);
  // A plain stream neither listens nor connects: null.
  virtual object* Accept(k_process* process, object* input, object* output);
  virtual object* Connect(k_process* process, object* input, object* output);
  // A device is attached and open.
  virtual bool IsConnected();

  // Attaches a device the stream does not own; K_OK.
  kresult SetDevice(kdevstream* device);
  // Attaches a device the stream owns from now on; K_OK (K_BADARG for null).
  kresult AdoptDevice(kdevstream* device);
  kdevstream* GetDevice() const { return device_; }
  bool OwnsDevice() const { return owns_device_; }
  // Closes and detaches the device. An owned device is kept until the stream goes, so that a thread
  // still working on it (a server reading its connection) never touches freed memory.
  void CloseDevice();

  // Wraps an accepted connection in a new stream object and starts a process running the server
  // named by ServerClass on it; see stream.cpp. K_OK, or K_BADARG when something is missing or unusable.
  [[nodiscard]] kresult ServeConnection(k_process* process, kdevstream* accepted);

  // The objects made for the most recently accepted connection.
  a_ref& ServedStream() { return served_stream_; }
  a_ref& ServerObject() { return server_; }

 private:
  kdevstream* device_ = nullptr;
  bool owns_device_ = false;
  std::vector<kdevstream*> retired_;  // closed devices that the stream owned
  a_ref served_stream_{A_REF_HERE};
  a_ref server_{A_REF_HERE};
  a_ref scratch_{A_REF_HERE};
};

// A new stream object constructed on ref under the name; null for no reference, an empty name or a
// failure.
object* new_stream_ref(a_ref* ref, const char* name);
// The device of an object that is a stream with a device attached, else null.
kdevstream* stream_device_of(object* obj);

object* stream_factory();
// "stream" from "object"; installs the device streams' connection hand-over. K_OK, or K_FAIL.
kresult register_stream_class();
// Declares the methods, helper threads and the ServerClass property of "stream"; K_NOTFOUND when the class is
// not registered, else K_OK. Declaring again adds nothing that already exists.
kresult declare_stream_methods();
