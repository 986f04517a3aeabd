// The kernel's result codes live at the bottom of the dependency graph (sos/ktext/kresult.h), where the
// text helpers and the support library can name them too; this header stays for the GUI toolkit's files.
#pragma once
#include "sos/ktext/kresult.h"
