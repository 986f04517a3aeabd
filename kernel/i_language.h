// language: the language code class (script name "language"), a string that is "en" when new.
#pragma once
#include <cstdint>

#include "kernel/i_string.h"
#include "sos/ktext/kresult.h"

class language : public string {
 public:
  using base = string;
  language() : string("en") { SetFlag(OBJ_MODIFIED, false); }

  bool GetBool() override { return false; }
};

// The system language code (kernel information item 12, trimmed), or "en" when it has none.
kresult system_language(kstring* out);
// The kernel's current language, set from the system language when the class registers.
kresult current_language_text(kstring* out);

object* language_factory();
// Registers language from string and sets the current language; K_FAIL when the registration fails.
kresult register_language_class();
// The static property Default of language and the language codes as choices of the class.
kresult register_language_defaults();
// Adds code as a choice of language and enters "<code> language code" in its text table.
kresult add_language_code(const char* code);
