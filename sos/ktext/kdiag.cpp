// kdiag: the one way the program's own printed texts reach the user.
#include "sos/ktext/kdiag.h"

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#if defined(__SANITIZE_THREAD__)
#define KDIAG_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KDIAG_TSAN 1
#endif
#endif
#if defined(KDIAG_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

namespace {

// Standard output's own lock. The thread sanitizer does not see it order the writes straight into
// the stream's buffer (put_pieces), so it is told.
void lock_stream(FILE* f) {
  flockfile(f);
#if defined(KDIAG_TSAN)
  __tsan_acquire(f);
#endif
}

void unlock_stream(FILE* f) {
#if defined(KDIAG_TSAN)
  __tsan_release(f);
#endif
  funlockfile(f);
}

struct diag_state {
  std::mutex lock;
  diag_sink sink = nullptr;
  void* user = nullptr;
  // Whether a sink is set, readable without the lock: the lines printed very often go straight to
  // standard output (whose own lock keeps each line whole) while none is set.
  std::atomic<bool> has_sink{false};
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
  s.has_sink.store(sink != nullptr, std::memory_order_release);
  return old;
}

void diag_drop(void*, diag_stream, const char*) {}

void diag_print(const char* text) { emit(diag_stream::out, text ? text : ""); }

namespace {
// Writes the pieces to the locked stream as one write of the joined pieces when they fit a short
// line, else as a write per piece (kept apart from put_pieces, whose common case needs no line).
[[gnu::noinline]] void write_pieces(FILE* f, const char* const* pieces, const size_t* lengths, int count,
                                    size_t total) {
  char line[256];
  if (total <= sizeof line) {
    size_t used = 0;
    for (int i = 0; i < count; i++) {
      std::memcpy(line + used, pieces[i], lengths[i]);
      used += lengths[i];
    }
    fwrite_unlocked(line, 1, used, f);
  } else {
    for (int i = 0; i < count; i++) fwrite_unlocked(pieces[i], 1, lengths[i], f);
  }
}

// Writes the pieces to standard output as one text. Straight into the stream's put area when it has
// room for all of them, as putc_unlocked would put them byte by byte (a line-buffered or unbuffered
// stream keeps no room there, and a stream not yet byte-oriented goes through fwrite first); else
// through write_pieces.
void put_pieces(const char* const* pieces, const size_t* lengths, int count, size_t total) {
  FILE* f = stdout;
  lock_stream(f);
#if defined(__GLIBC__)
  if (f->_mode < 0 && f->_IO_write_ptr && f->_IO_write_end - f->_IO_write_ptr >= static_cast<ptrdiff_t>(total)) {
    for (int i = 0; i < count; i++) {
      std::memcpy(f->_IO_write_ptr, pieces[i], lengths[i]);
      f->_IO_write_ptr += lengths[i];
    }
    unlock_stream(f);
    return;
  }
#endif
  write_pieces(f, pieces, lengths, count, total);
  unlock_stream(f);
}

// The sink's copy of the pieces, when a sink is set (under the lock); false when none is.
bool sink_pieces(const char* const* pieces, const size_t* lengths, int count) {
  diag_state& s = state();
  if (!s.has_sink.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> hold(s.lock);
  if (!s.sink) return false;
  std::string text;
  for (int i = 0; i < count; i++) text.append(pieces[i], lengths[i]);
  s.sink(s.user, diag_stream::out, text.c_str());
  return true;
}
}  // namespace

namespace {
// Copies n bytes between blocks that do not overlap; a line of 16 to 64 bytes by two fixed-size moves
// each way (the second may write again some of the bytes the first wrote).
inline void copy_line(char* to, const char* from, size_t n) {
  if (n >= 32 && n <= 64) {
    std::memcpy(to, from, 32);
    std::memcpy(to + n - 32, from + n - 32, 32);
  } else if (n >= 16 && n < 32) {
    std::memcpy(to, from, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else {
    std::memcpy(to, from, n);
  }
}

// One piece written to the locked stream through write_pieces.
[[gnu::noinline]] void write_line(FILE* f, const char* text, size_t length) { write_pieces(f, &text, &length, 1, length); }

// One piece (the most common call): as put_pieces puts it, without the loops over the pieces.
inline void put_line(const char* text, size_t length) {
  FILE* const f = stdout;
  lock_stream(f);
#if defined(__GLIBC__)
  char* const at = f->_IO_write_ptr;
  if (f->_mode < 0 && at && f->_IO_write_end - at >= static_cast<ptrdiff_t>(length)) {
    copy_line(at, text, length);
    f->_IO_write_ptr = at + length;
  } else {
    write_line(f, text, length);
  }
#else
  write_line(f, text, length);
#endif
  unlock_stream(f);
}

// The sink's copy of one piece (kept apart from diag_print_line, whose common case needs no string).
[[gnu::noinline]] bool sink_line(const char* text, size_t length) { return sink_pieces(&text, &length, 1); }
}  // namespace

void diag_print_line(const char* text, size_t length) {
  if (state().has_sink.load(std::memory_order_acquire)) [[unlikely]] {
    if (sink_line(text, length)) return;
  }
  put_line(text, length);
}

void diag_print_spans(const char* const* pieces, const size_t* lengths, int count) {
  if (sink_pieces(pieces, lengths, count)) return;
  if (count == 1) {
    put_line(pieces[0], lengths[0]);
    return;
  }
  size_t total = 0;
  for (int i = 0; i < count; i++) total += lengths[i];
  put_pieces(pieces, lengths, count, total);
}

void diag_print_pieces(const char* const* pieces, int count) {
  constexpr int kMost = 8;
  if (count > kMost) {  // no caller has so many: joined first
    std::string text;
    for (int i = 0; i < count; i++) text += pieces[i] ? pieces[i] : "";
    const char* one = text.c_str();
    const size_t length = text.size();
    diag_print_spans(&one, &length, 1);
    return;
  }
  const char* texts[kMost];
  size_t lengths[kMost];
  for (int i = 0; i < count; i++) {
    texts[i] = pieces[i] ? pieces[i] : "";
    lengths[i] = std::strlen(texts[i]);
  }
  diag_print_spans(texts, lengths, count);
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
