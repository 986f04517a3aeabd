// Shared set-up of the kernel tests: one kernel per test program, with its data folder under the
// test output, started without modules, plus stand-ins for value classes not built yet.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_object.h"
#include "kernel/kernel.h"
#include "tests/support/testsupport.h"

namespace ktest {

// A value class stand-in: primitive, its truth is its text "1".
class value_object : public object {
 public:
  bool IsPrimitive() override { return true; }
  bool GetBool() override { return GetText()[0] == '1'; }
};
inline object* value_factory() { return new value_object(); }

// Registers the value classes the tests lean on, with the parents the kernel gives them. When the
// real classes exist these calls return their records unchanged.
inline void register_value_classes() {
  struct row {
    const char* name;
    const char* parent;
    bool abstract_class;
  };
  const row rows[] = {
      {"primitive", "object", true}, {"num", "primitive", true}, {"char", "num", false},
      {"int", "char", false},        {"long", "int", false},     {"float", "int", false},
      {"result", "int", false},
  };
  for (const row& r : rows) {
    const bool existed = find_class(r.name) != nullptr;
    a_class* c = register_class(r.name, r.parent, value_factory);
    if (c && !existed) c->is_abstract = r.abstract_class;
  }
}

inline std::string home_dir() { return qx7test::output_dir("kernel_home") + "/home"; }

// The test program's kernel, made on first use.
inline kernel* the_kernel() {
  static kernel* k = [] {
    std::filesystem::create_directories(home_dir());
    setenv("HOME", home_dir().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    static char prog[] = "kernel_test";
    static char plain[] = "-kplain";
    static char* argv[] = {prog, plain, nullptr};
    auto* made = new kernel(qx7test::output_dir("kernel_work").c_str(), 2, argv, nullptr, nullptr, nullptr);
    register_value_classes();
    // The kernel's threads are joined before the program's static objects go away.
    std::atexit([] {
      if (kernel* running = get_kernel()) running->Shutdown();
    });
    return made;
  }();
  return k;
}

}  // namespace ktest
