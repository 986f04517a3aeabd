// The media editor's module: the one ordered list of the editor's class registrations and the module
// entry the program's module list calls.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "kernel/a_class.h"
#include "sos/ktext/kresult.h"

// One slot of the registration list: its number, the classes it registers (base in brackets), and the
// registration, or null while that part of the editor is not built (the slot is then skipped).
struct mmeditor_registration {
  int32_t slot;
  const char* classes;
  kresult (*registration)();
};

// The 40 slots in order: every base class comes before its subclasses.
std::span<const mmeditor_registration> mmeditor_registrations();

// The module entry: registers the editor's classes once. The record of "editoritem" the first time (null
// when the project tree's classes are missing after the registrations), that of "mmeditor" on any later
// call.
a_class* register_mmeditor_module(kclassloader* loader);
