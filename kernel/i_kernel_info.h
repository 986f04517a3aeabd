// kernel_info: the enumeration of the kernel's information items, with the script method Get.
#pragma once
#include <cstdint>

#include "kernel/i_enum.h"
#include "sos/ktext/kresult.h"

class kernel_info : public i_enum {
 public:
  using base = i_enum;

  object* CallMethod(k_process* process, a_classmember* method, object* input, object* output) override;
};

object* kernel_info_factory();
// The registered record of kernel_info (null before registration).
a_class* kernel_info_class();
// Registers kernel_info, its method Get and its constants; K_FAIL when the registration fails.
kresult register_kernel_info_class();
