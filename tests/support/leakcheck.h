// check_leaks_now: LeakSanitizer's check, for a child process that ends with _exit or _Exit (its status
// is what the test reads), which skips the check made at exit. A leak ends the process with
// LeakSanitizer's own status, so the test sees a status it did not expect. Without AddressSanitizer
// it does nothing.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define QX7TEST_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QX7TEST_LSAN 1
#endif
#endif
#ifdef QX7TEST_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace qx7test {

inline void check_leaks_now() {
#ifdef QX7TEST_LSAN
  __lsan_do_leak_check();
#endif
}

}  // namespace qx7test
