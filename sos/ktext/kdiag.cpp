// kdiag: the one way the program's own printed texts reach the user.
#include "sos/ktext/kdiag.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

struct diag_state {
  std::mutex lock;
  diag_sink sink = nullptr;
  void* user = nullptr;
};

diag_state& state() {
  static diag_state s;
  return s;
}

void emit(diag_stream stream, const char* text) {
  diag_state& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.sink) {
    s.sink(s.user, stream, text);
    return;
  }
  FILE* f = stream == diag_stream::err ? stderr : stdout;
  std::fputs(text, f);
  std::fflush(f);
}

void emit_formatted(diag_stream stream, const char* format, va_list args) {
  char small[512];
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  if (n < 0) {
    va_end(again);
    return;
  }
  if (size_t(n) < sizeof small) {
    va_end(again);
    emit(stream, small);
    return;
  }
  std::string big(size_t(n) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), format, again);
  va_end(again);
  emit(stream, big.c_str());
}

}  // namespace

diag_sink set_diag_sink(diag_sink sink, void* user) {
  diag_state& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  diag_sink old = s.sink;
  s.sink = sink;
  s.user = user;
  return old;
}

void diag_drop(void*, diag_stream, const char*) {}

void diag_print(const char* text) { emit(diag_stream::out, text ? text : ""); }

void diag_print_pieces(const char* const* pieces, int count) {
  diag_state& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.sink) {
    std::string text;
    for (int i = 0; i < count; i++) text += pieces[i] ? pieces[i] : "";
    s.sink(s.user, diag_stream::out, text.c_str());
    return;
  }
  // One write of the joined pieces when they fit a short line (a line per native call is common).
  char line[256];
  size_t used = 0;
  bool fits = true;
  for (int i = 0; i < count && fits; i++) {
    const char* piece = pieces[i] ? pieces[i] : "";
    const size_t n = std::strlen(piece);
    if (n > sizeof line - used) fits = false;
    else {
      std::memcpy(line + used, piece, n);
      used += n;
    }
  }
  flockfile(stdout);
  if (fits) fwrite_unlocked(line, 1, used, stdout);
  else
    for (int i = 0; i < count; i++) fputs_unlocked(pieces[i] ? pieces[i] : "", stdout);
  funlockfile(stdout);
}

void diag_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  emit_formatted(diag_stream::out, format, args);
  va_end(args);
}

void diag_eprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  emit_formatted(diag_stream::err, format, args);
  va_end(args);
}
