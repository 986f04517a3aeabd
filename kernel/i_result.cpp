// result: the number class of method result codes (script name "result").
#include "kernel/i_result.h"

#include "kernel/a_class.h"

object* result_factory() { return new (std::nothrow) result(); }

int32_t register_result_class() { return register_class("result", "int", result_factory) ? 0 : 1; }
