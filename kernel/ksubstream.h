// ksubstream: a read-only window [start, end) over another kernel stream.
#pragma once
#include <cstdint>

#include "kernel/kstreambase.h"
#include "sos/ktext/kresult.h"

// The window shares the underlying stream's position: every read starts where the underlying stream
// stands, so users seek the window (Rewind) before reading from it.
class ksubstream : public kstreambase {
 public:
  ksubstream();
  ~ksubstream() override;

  // K_FAIL for a null stream, start < 0, start >= end, or a stream that refuses a seek to end or to start;
  // otherwise keeps the window and rewinds it.
  kresult SetWindow(kstreambase* stream, int32_t start, int32_t end);

  kresult Close() override;                                              // K_OK
  kresult PutChar(const char* c) override;                               // K_FAIL: read-only
  [[nodiscard]] kresult Write(const void* src, int32_t n, int32_t* written) override;  // K_FAIL: read-only
  [[nodiscard]] kresult ReadChar(char* c) override;
  [[nodiscard]] kresult Read(void* dst, int32_t n, int32_t* count) override;  // K_FAIL and nothing read past the end
  [[nodiscard]] kresult Seek(int32_t offset, int32_t whence) override;
  [[nodiscard]] kresult Tell(int32_t* pos) override;

  kstreambase* GetStream() const { return stream_; }
  int32_t GetStart() const { return start_; }
  int32_t GetEnd() const { return end_; }

 private:
  kstreambase* stream_ = nullptr;
  int32_t start_ = 0;
  int32_t end_ = 0;
  int32_t position_ = 0;
};
