// inifile: an INI file in memory, a list of named sections (each an inisection) in the order first met.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/ptrarray.h"
#include "sos/vekpix/stringdict.h"

class basestream;

// Reading rules: lines are trimmed; "[name]" (at least 3 characters) starts or continues a section
// (names compared without case); any other line inside a section is a pair, the key being the text
// before the first "=" exactly as written; lines before the first section are ignored; there is no
// comment syntax.
class inifile : public ownedarray {
 public:
  inifile() = default;
  ~inifile() override;

  // Virtual operations after the array's, in their fixed order.
  // Replaces every section with those read from in. VX_OK; K_BADARG for a null stream; K_NOMEM when a section
  // cannot be added.
  [[nodiscard]] virtual kresult Read(basestream* in);
  // Writes "[name]\n", "key=value\n" per pair and an empty line per section. VX_OK; K_BADARG for a null
  // stream; VX_BADARG (nothing written) when a name, key or value would not read back as written (line
  // breaks, "=" in a key, a pair line that looks like a section header); otherwise the first write error.
  [[nodiscard]] virtual kresult Write(basestream* out);

  // Reads the whole file at path. K_BADARG for an empty path; VX_FAIL when it cannot be read (the content is
  // kept); else the result of Read, and the path becomes the file name.
  [[nodiscard]] kresult Load(const char* path);
  // The first section whose name equals without case; null for an empty name or when none.
  inisection* FindSection(const char* name);
  // FindSection, else a new section appended; null for an empty name or out of memory.
  inisection* GetOrAddSection(const char* name);
  // K_BADARG for a missing or empty argument; K_NOTFOUND when the section is missing; VX_NOTFOUND when the
  // key is missing.
  kresult GetValue(const char* section, const char* key, dynstring* out);

  const char* GetFileName() const { return file_name.GetText(); }

  dynstring file_name;
};

// A new section of that name appended to file; null for an empty name, no file, or out of memory.
inisection* new_inisection(const char* name, inifile* file);
