// Shared set-up of the graphical plug-in's tests: the test program's kernel (started without modules)
// with the plug-in registered once.
#pragma once
#include <gtest/gtest.h>

#include "kernel/tests/kernel_fixture.h"
#include "plugin/grafix/a_grafix.h"

namespace gtest_grafix {

// The kernel and the "grafix" record, made on first use.
inline a_class* setup() {
  static a_class* record = [] {
    (void)ktest::the_kernel();
    return register_grafix_plugin();
  }();
  return record;
}

}  // namespace gtest_grafix
