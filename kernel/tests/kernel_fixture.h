// Shared set-up of the kernel tests: one kernel per test program, with its data folder under the
// test output, started without modules, plus stand-ins for value classes not built yet.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

#ifndef QX7_BENCHMARK
#include <gtest/gtest.h>
#endif

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_object.h"
#include "kernel/kernel.h"
#include "sos/vekpix/backends/backends.h"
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

// The kernel's folders for this test program run: named after the running test, since ctest runs
// tests of one program side by side and some of them clear their caches. A program this test
// starts (run_tool) finds the folder in QX7_TEST_HOME and shares it.
inline std::string test_root() {
  static const std::string root = [] {
    if (const char* given = std::getenv("QX7_TEST_HOME"); given && *given) return std::string(given);
    std::string name = "shared";
#ifndef QX7_BENCHMARK
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
      name = std::string(info->test_suite_name()) + "." + info->name();
#endif
    for (char& c : name)
      if (c == '/') c = '_';
    return qx7test::output_dir("kernel_home") + "/" + name;
  }();
  return root;
}

inline std::string home_dir() { return test_root() + "/home"; }

// The test program's kernel, made on first use.
inline kernel* the_kernel() {
  static kernel* k = [] {
    std::filesystem::create_directories(home_dir());
    std::filesystem::create_directories(test_root() + "/work");
    setenv("HOME", home_dir().c_str(), 1);
    setenv("QX7_TEST_HOME", test_root().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    static char prog[] = "kernel_test";
    static char plain[] = "-kplain";
    static char* argv[] = {prog, plain, nullptr};
    (void)install_vekpix_backends();  // as the program does, before the registries are used
    auto* made = new kernel((test_root() + "/work").c_str(), 2, argv, nullptr, nullptr, nullptr);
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
