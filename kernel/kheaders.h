// kheaders: a block of "name: value" header lines ending with an empty line (HTTP and peer headers).
#pragma once
#include <cstdint>

#include "kernel/knamedlist.h"
#include "kernel/kstring.h"
#include "sos/ktext/kresult.h"

class kstreambase;

class kheaders : public knamedlist {
 public:
  kheaders();
  ~kheaders() override;

  // Reads header lines up to an empty line (K_OK). Every line goes to the raw text (raw, else the
  // block's own) with its line feed. The first line is kept with its line feed; when first_line is
  // given it is handed out there and not parsed, else it is parsed as a header too. A line beginning
  // with white space continues the previous header (K_FAIL when there is none). End of data before the
  // empty line returns K_FAIL, keeping the headers read so far.
  [[nodiscard]] kresult Parse(kstreambase* stream, kstring* raw, char** first_line);

  kstring* GetFirstLine() { return &first_line_; }
  kstring* GetRaw() { return &raw_; }

 private:
  kstring first_line_;
  kstring raw_;
};
