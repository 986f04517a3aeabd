// result: the number class of method result codes (script name "result"); true when the code is 0.
#pragma once
#include "kernel/i_int.h"
#include "sos/ktext/kresult.h"

class result : public i_int {
 public:
  bool GetBool() override { return GetInt() == 0; }
};

object* result_factory();
kresult register_result_class();
