// kprofile: the kernel's INI-style profile of named sections, with one-call reads and writes.
#pragma once
#include <cstdint>

#include "kernel/knamedlist.h"
#include "kernel/kstring.h"
#include "sos/ktext/kresult.h"

class kstreambase;

// One "[name]" section and its key and value pairs.
class kprofilesection : public knamedlist {
 public:
  kprofilesection();
  ~kprofilesection() override;
  kstring* GetSectionName() { return &name_; }

 private:
  kstring name_;
};

// Sections in file order; section names are matched ignoring ASCII case, keys exactly.
class kprofile : public kobjlist {
 public:
  kprofile();
  ~kprofile() override;

  [[nodiscard]] virtual kresult Parse(kstreambase* stream);
  // The sections as text; the stream's error when it does not take a piece (nothing after it is written).
  [[nodiscard]] virtual kresult Write(kstreambase* stream);

  [[nodiscard]] kresult LoadFile(const char* path);  // the path is remembered when the parse succeeds
  // Writes the profile to the path (else the remembered one) through a temporary file in the same
  // folder that then replaces the target; K_BADARG without a path, K_NOOPEN when it cannot be written,
  // K_FAIL (and the file as it was) when the text cannot be built.
  [[nodiscard]] kresult SaveFile(const char* path);
  kprofilesection* FindSection(const char* name);
  kprofilesection* GetSection(const char* name);  // found or appended; null on no memory
  kresult SetValue(const char* section, const char* key, const char* value);
  kresult GetValue(const char* section, const char* key, kstring* out);

  kprofilesection* SectionAt(int32_t index) const;
  kstring* GetPath() { return &path_; }

 private:
  kstring path_;
};

// A new section of that name appended to the list; null for an empty name, no list or no memory.
kprofilesection* new_profile_section(const char* name, kobjlist* list);
// One value of a profile file.
kresult profile_get(const char* path, const char* section, const char* key, kstring* out);
// Sets one value in a profile file (a missing file gives an empty profile) and saves it again.
kresult profile_set(const char* path, const char* section, const char* key, const char* value);
