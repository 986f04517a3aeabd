// stringtext: a text in a language as the class system hands it out (members Language, String, Text).
#pragma once
#include <cstdint>

#include "kernel/i_object.h"
#include "sos/ktext/kresult.h"

class stringtext : public object {
 public:
  using base = object;

  // String and Text become the given texts (empty for null); Language the given code, else the
  // system language, else "en".
  kresult Set(const char* string, const char* text, const char* language);
  // Each given output receives its member's text (Language defaults to the system language or "en").
  kresult Get(kstring* string, kstring* text, kstring* language);
  // The key and the text the object was made from.
  kresult SetSourceTexts(const char* string, const char* text);
  const char* GetSourceString() const { return source_string.GetText(); }
  const char* GetSourceText() const { return source_text.GetText(); }
  // Remembers the three member texts as they are now; HasChanged compares against them.
  kresult RefreshCache();
  bool HasChanged();

 private:
  kstring source_string, source_text;
  kstring cached_string, cached_text, cached_language;
};

object* stringtext_factory();
// Registers stringtext from object with its members Language, String and Text; K_FAIL when it fails.
kresult register_stringtext_class();
