// The support library's status codes are part of the one result type (sos/ktext/kresult.h); this header
// stays for the GUI toolkit's files.
#pragma once
#include "sos/ktext/kresult.h"
