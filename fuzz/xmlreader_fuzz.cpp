// Fuzz target: xmlreader and the fonts reader over arbitrary text; errors are fine, crashes are not.
#include <cstdint>
#include <cstring>
#include <string>

#include "sos/vekpix/exp_etc_fonts.h"
#include "sos/vekpix/xmlreader.h"

namespace {

class touching_reader : public xmlreader {
 public:
  uint64_t bytes = 0;
  void OnElementEnd() override { bytes += std::strlen(CurrentElement()) + std::strlen(GetText()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);  // zero-terminated copy
  touching_reader reader;
  int32_t first = reader.Parse(text.c_str());
  int32_t again = reader.Parse(text.c_str());  // the reader is reusable and gives the same answer
  if (first != again) __builtin_trap();
  exp_etc_fonts fonts;
  fonts.OnElementEnd();  // no element open: must be harmless
  (void)fonts.Parse(text.c_str());
  return 0;
}
