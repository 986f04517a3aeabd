// Shared set-up of the back-ends' test programs: they read through the registries as the program
// does, so the back-ends are handed in before main runs, and so before any registry is built.
#pragma once
#include "sos/vekpix/backends/backends.h"

namespace backendtest {
inline const int installed = install_vekpix_backends();
}  // namespace backendtest
