// result: the number class of method result codes (script name "result").
#include "kernel/i_result.h"

#include "kernel/a_class.h"
#include "sos/ktext/kresult.h"

object* result_factory() { return new (std::nothrow) result(); }

kresult register_result_class() { return register_class("result", "int", result_factory) ? K_OK : K_FAIL; }
