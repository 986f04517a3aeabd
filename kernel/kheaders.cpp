// kheaders: header block parsing.
#include "kernel/kheaders.h"

#include <cctype>
#include <string>

#include "kernel/knamedvalue.h"
#include "sos/ktext/kresult.h"

// Reads header lines from a stream up to a blank one and stores each as a name with its value. The
// raw text is collected alongside, in the caller's string or in the object's own. When the caller
// asks for the first line, that line is handed back and not parsed as a header.
kheaders::kheaders() = default;

kheaders::~kheaders() = default;

static bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

kresult kheaders::Parse(kstreambase* stream, kstring* raw, char** first_line) {
  if (!stream) return K_BADARG;
  kstring* text = raw ? raw : &raw_;
  text->Clear();
  first_line_.Clear();
  if (first_line) *first_line = nullptr;
  kstring line, trimmed;
  knamedvalue* last = nullptr;
  bool first = true;
  for (;;) {
    kresult r = stream->ReadUntil(&line, "\n", nullptr);
    if (r != K_OK) return r;
    text->SeekEnd();
    text->Append(line.GetText());
    text->PutCharValue('\n');
    trimmed.SetTrimmed(line.GetText());
    if (!trimmed.HasText()) return K_OK;
    if (first) {
      first = false;
      first_line_.SetText(line.GetText());
      first_line_.PutCharValue('\n');
      // The pointer handed out leads into this object's own buffer, which the next Parse clears.
      if (first_line) {
        *first_line = first_line_.GetData();
        continue;
      }
    }
    // A line that starts with white space continues the previous value: "A: x" followed by "  y"
    // gives "x y". With no header before it, parsing fails.
    if (is_space(line.GetText()[0])) {
      if (!last) return K_FAIL;
      kstring* value = last->GetValue();
      value->SeekEnd();
      value->PutCharValue(' ');
      value->Append(trimmed.GetText());
      continue;
    }
    const char* t = trimmed.GetText();
    const char* p = t;
    while (*p && !is_space(*p)) ++p;
    std::string name(t, static_cast<size_t>(p - t));
    while (*p == ':' || is_space(*p)) ++p;
    Set(name.c_str(), p);
    last = Find(name.c_str());
  }
}
