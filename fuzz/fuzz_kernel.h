// The kernel of a fuzz target that needs one: started once per process without modules, its data and
// work folders in a folder of the target's own under the system's temporary folder.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kernel/kernel.h"
#include "sos/vekpix/backends/backends.h"

// Starts the kernel for the target named name ("keyframes_fuzz"); call it once, from the target's
// own one-time set-up.
inline kernel* start_fuzz_kernel(const char* name) {
  const std::string home = (std::filesystem::temp_directory_path() / (std::string("qx7_") + name)).string();
  std::filesystem::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  static std::string prog(name);
  static char plain[] = "-kplain";
  static char* argv[] = {prog.data(), plain, nullptr};
  (void)install_vekpix_backends();  // as the program does, before the registries are used
  return new kernel(home.c_str(), 2, argv, nullptr, nullptr, nullptr);
}
