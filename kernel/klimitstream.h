// klimitstream: a stream that reads from another one up to a budget of bytes, for data a peer sends
// (header blocks, command lines, bodies) whose length the peer alone would otherwise decide.
#pragma once
#include <cstdint>

#include "kernel/kstreambase.h"
#include "sos/ktext/kresult.h"

class klimitstream : public kstreambase {
 public:
  // Reads at most limit bytes from src; writes go straight to src.
  klimitstream(kstreambase* src, int64_t limit) : src_(src), left_(limit < 0 ? 0 : limit) {}

  // Bytes beyond the budget are refused with K_BADARG (a partial read keeps what fits).
  [[nodiscard]] kresult Read(void* dst, int32_t n, int32_t* count) override;
  [[nodiscard]] kresult ReadChar(char* c) override;
  [[nodiscard]] kresult Write(const void* src, int32_t n, int32_t* written) override;

  void SetBudget(int64_t limit) { left_ = limit < 0 ? 0 : limit; }
  int64_t Left() const { return left_; }
  // True once a read was refused for lack of budget.
  bool Exhausted() const { return exhausted_; }

 private:
  kstreambase* src_;
  int64_t left_;
  bool exhausted_ = false;
};
