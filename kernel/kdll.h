// kdll: a class plug-in library and its entry function.
#pragma once
#include <cstdint>

#include "kernel/kstring.h"
#include "sos/ktext/kresult.h"

// A loaded library stays loaded when its kdll goes away.
class kdll {
 public:
  explicit kdll(const char* entry_name);
  kdll(const kdll&) = delete;
  kdll& operator=(const kdll&) = delete;

  // Loads the library and finds the entry: K_OK, or K_FAIL when either fails (the library is unloaded then).
  // Only an absolute path is loaded, so that the system's library search never picks the file.
  [[nodiscard]] kresult Load(const char* file);

  void* module = nullptr;
  void* entry = nullptr;
  kstring entry_name;
};

// Unloads a library module; nothing for null.
void free_library(void* module);
