// The program's module list: every module's registration entry, in the order the classes build on
// each other.
#pragma once
#include "kernel/a_class.h"

// Hands the media and image back-ends to the support library and the list to the kernel; call it
// before the kernel starts.
void install_qx7_modules();
