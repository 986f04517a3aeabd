// Kernel text and path utilities that produce kstring texts and kobjlist lists of kstring.
#include "kernel/ktextutil.h"

#include <new>
#include <string>

#include "kernel/kobjlist.h"
#include "kernel/kstreambase.h"
#include "kernel/kstring.h"
#include "sos/ktext/kresult.h"

namespace {

// Turns the results of the shared text routines into kernel objects. The splitting and wrapping
// functions hand adopt_piece to a splitter as callback, and it makes one kstring per piece and
// passes it to the list given as context. The path, URL and type functions parse into local
// std::string values first and then copy them out through set_text. Lists and output strings are
// cleared before they are filled, so an earlier result does not survive a new call.
bool adopt_piece(void* context, const char* piece, uint64_t length) {
  kobjlist* list = static_cast<kobjlist*>(context);
  // Write takes a signed 32-bit length, so a longer piece would turn negative in the cast.
  if (length > static_cast<uint64_t>(INT32_MAX)) return false;
  kstring* s = new (std::nothrow) kstring();
  if (!s) return false;
  if (s->Write(piece, static_cast<int32_t>(length), nullptr) != 0) {
    delete s;
    return false;
  }
  return list->Adopt(s) == 0;
}

// Clears out before the size check, so a text that is too long leaves it empty. Every failed Write
// is reported as K_NOMEM.
kresult set_text(kstring* out, const std::string& text) {
  out->Clear();
  if (text.empty()) return K_OK;
  if (text.size() > static_cast<size_t>(INT32_MAX)) return K_NOMEM;
  return out->Write(text.data(), static_cast<int32_t>(text.size()), nullptr) == 0 ? K_OK : K_NOMEM;
}

}  // namespace

// With "clip.TXT", ".txt" and nocase, the tail starts at 8 - 4 = 4 and stem receives "clip". A
// text equal to the suffix gives true and an empty stem. The text must not live in stem, which is
// cleared before the text is read.
bool ends_with(const char* text, const char* suffix, kstring* stem, bool nocase) {
  if (stem) stem->Clear();
  uint64_t lt = text_length(text), ls = text_length(suffix);
  if (lt == 0 || ls == 0 || ls > lt) return false;
  const char* tail = text + (lt - ls);
  if ((nocase ? compare_text_nocase(tail, suffix) : compare_text(tail, suffix)) != 0) return false;
  if (stem && lt > ls && stem->Write(text, static_cast<int32_t>(lt - ls), nullptr) != 0) return false;
  return true;
}

// The text must not belong to a string held by out, because the list is emptied before the text is
// read.
int32_t split_text(const char* text, kobjlist* out, void*** items, const char* separators,
                   bool keep_separators) {
  if (!out || !items) return 0;
  out->Clear();
  *items = nullptr;
  if (!text || !*text) return 0;
  split_pieces(text, kernel_separators(separators), keep_separators, adopt_piece, out);
  int32_t count = 0;
  out->GetItems(items, &count);
  return count;
}

int32_t wrap_words(const char* text, kobjlist* out, void*** items, int32_t* count, int32_t indent,
                   int32_t width) {
  if (!out) return 0;
  out->Clear();
  wrap_word_lines(text, indent, width, adopt_piece, out);
  void** block = nullptr;
  int32_t n = 0;
  out->GetItems(&block, &n);
  // An empty list yields null here, whatever array GetItems reports.
  if (items) *items = n ? block : nullptr;
  if (count) *count = n;
  return n;
}

kresult split_path(const char* path, kstring* folder, kstring* name) {
  if (!folder || !name) return K_BADARG;
  std::string f, n;
  kresult result = split_path_text(path, &f, &n);
  kresult stored = set_text(folder, f);
  if (stored == 0) stored = set_text(name, n);
  // Both outputs are stored even when the parser reports an error, and that error takes precedence
  // over a storage failure.
  return result != 0 ? result : stored;
}

kresult parse_url(const char* scheme, int32_t default_port, const char* url, kstring* host, int32_t* port,
                  kstring* path) {
  if (!host || !path) return K_BADARG;
  std::string h, p;
  kresult result = parse_url_text(scheme, default_port, url, &h, port, &p);
  // Only K_BADARG leaves host and path untouched; after other errors the parsed parts are still
  // stored.
  if (result == K_BADARG) return result;
  kresult stored = set_text(host, h);
  if (stored == 0) stored = set_text(path, p);
  return result != 0 ? result : stored;
}

kresult parse_type_text(const char* text, kstring* name, uint8_t* dims) {
  if (!text || !name || !dims) return K_BADARG;
  std::string n;
  kresult result = parse_type_name(text, &n, dims);
  if (result != 0) return result;
  return set_text(name, n);
}

kresult write_indent(kstreambase* stream, int32_t levels) {
  if (!stream || levels < 0) return K_BADARG;
  for (int32_t i = 0; i < levels; ++i) {
    // A failing Append ends the loop, and the levels already written stay in the stream.
    kresult r = stream->Append("   ");
    if (r != 0) return r;
  }
  return K_OK;
}
