// k_call: the script class "call", a small object that spawns a process from its properties.
#pragma once
#include "kernel/i_object.h"
#include "sos/ktext/kresult.h"

class k_call : public object {
 public:
  // Answers "SpawnService"; every other method goes to the object class.
  object* CallMethod(k_process* process, a_classmember* method, object* input, object* output) override;
  // Spawns "Method" of "Context" under the root process with "Input" and "Output"; K_OK or K_FAIL.
  [[nodiscard]] kresult SpawnService();
};
