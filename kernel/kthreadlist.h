// kthreadlist: the owning list of a script object's helper threads.
#pragma once
#include <cstdint>

#include "kernel/kobjlist.h"
#include "sos/ktext/kresult.h"

class a_class;

class kthreadlist : public kobjlist {
 public:
  kthreadlist() = default;
  // K_BADARG for a null class or an empty name, 2 out of memory, the adoption's or the thread's error; else
  // K_OK.
  kresult Start(a_class* cls, const char* name);
  // Stops every thread (each within about 50 ms) and deletes the records; waits at most 10 seconds.
  kresult StopAll();
};
