// connect_how: how to reach a peer: the stream class to use and the address it connects to.
#pragma once
#include "kernel/i_object.h"
#include "sos/ktext/kresult.h"

class a_class;

// Members StreamType (the class-name value of stream classes) and ConnectArg (the address, of the
// class the stream class names in its GetConnectArgClass).
class connect_how : public object {
 public:
  using base = object;
  // Keeps the name when it names a registered stream class other than "stream", else takes "tcpip";
  // the class record, or null when that class is unusable or StreamType does not take the name.
  a_class* SetStreamType(const char* class_name);
  // The stream class StreamType names; "tcpip" (through SetStreamType) when it names none.
  a_class* GetStreamClass();
  // The class of the address the stream class connects to, or null.
  a_class* GetConnectArgClass();
};

object* connect_how_factory();
// "connect_how" from "object" with its two members, then "buddy" and "userpass"; K_OK, or K_FAIL.
kresult register_connect_how_class();
