// The text files of the scrolling text effects. A project names the file, so it is outside input: it is
// read where it is, read-only and only when it is a regular file (checked before opening and again on
// the open descriptor; opened non-blocking, so a FIFO swapped in never blocks a render), at most
// kMaxTextFileBytes long; a relative name is taken in the folder of the project. The bytes are read as
// UTF-8 and turned into the text the fonts draw: one byte per character for U+0001 to U+00FF, and '?'
// for any other character and for every byte that is not valid UTF-8.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/kresult.h"

constexpr size_t kMaxTextFileBytes = size_t{1} << 20;

// The folder relative text file names are taken in (the folder of the project last opened; empty when
// none), kept for the renders of every thread.
void set_text_file_folder(const char* folder);
// name (trimmed by the caller) as a path: itself when absolute, else in the folder. K_OK, K_EMPTY for
// an empty name, K_NOTFOUND for a relative name without a folder. out keeps its capacity.
[[nodiscard]] kresult resolve_text_file(std::string_view name, std::string* out);

// UTF-8 bytes into the fonts' text (see above); a byte order mark at the start is dropped. out is
// replaced and keeps its capacity.
void decode_text_file(std::string_view bytes, std::string* out);

// A line of a split text: where it starts in the text and its length.
struct text_line {
  uint32_t offset;
  uint32_t length;
};
// The text without its outer white space, split at each "\n", each piece without its own outer white
// space (so carriage returns go); inner empty lines stay. Every line is made a terminated string by
// writing 0 over the byte after it. An empty (or only white) text gives no line. lines is replaced.
void split_text_lines(std::string* text, std::vector<text_line>* lines);

// One effect's file: the text of the file a name gives, read again only when the path, the size or the
// modification time change.
class text_file {
 public:
  // K_OK with the text in Text() (changed tells whether it was read again, the first time included), or
  // the reason there is none (and Text() is empty): K_EMPTY (no name, an empty file), K_NOTFOUND, K_FAIL
  // (not a regular file, unreadable), K_RANGE (above the size cap).
  [[nodiscard]] kresult Refresh(std::string_view name, bool* changed);
  const std::string& Text() const { return text; }
  void Forget();
  // How often a file was opened and read (a render that finds the file unchanged reads nothing).
  int64_t Reads() const { return reads; }

 private:
  [[nodiscard]] kresult Read(bool* changed);

  std::string wanted, path, bytes, text;
  bool have = false;
  off_t size = 0;
  int64_t mtime_ns = 0;
  int64_t reads = 0;
};
