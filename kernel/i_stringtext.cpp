// stringtext: a text in a language as the class system hands it out (members Language, String, Text).
#include "kernel/i_stringtext.h"

#include <cstring>
#include <new>

#include "kernel/a_class.h"
#include "kernel/i_language.h"
#include "sos/ktext/kresult.h"

kresult stringtext::Set(const char* string, const char* text, const char* language) {
  (void)SetMemberString("String", string ? string : "");
  (void)SetMemberString("Text", text ? text : "");
  kstring code;
  if (language && *language) (void)code.SetText(language);
  else (void)system_language(&code);
  return SetMemberString("Language", code.GetText());
}

kresult stringtext::Get(kstring* string, kstring* text, kstring* language) {
  if (string) (void)GetMemberString("String", string, "");
  if (text) (void)GetMemberString("Text", text, "");
  if (language) {
    kstring code;
    (void)system_language(&code);
    (void)GetMemberString("Language", language, code.GetText());
  }
  return K_OK;
}

kresult stringtext::SetSourceTexts(const char* string, const char* text) {
  (void)source_string.SetText(string);
  return source_text.SetText(text);
}

kresult stringtext::RefreshCache() { return Get(&cached_string, &cached_text, &cached_language); }

bool stringtext::HasChanged() {
  kstring s, t, l;
  (void)Get(&s, &t, &l);
  return std::strcmp(s.GetText(), cached_string.GetText()) != 0 ||
         std::strcmp(t.GetText(), cached_text.GetText()) != 0 ||
         std::strcmp(l.GetText(), cached_language.GetText()) != 0;
}

object* stringtext_factory() { return new (std::nothrow) stringtext(); }

kresult register_stringtext_class() {
  a_class* c = register_class("stringtext", "object", stringtext_factory);
  if (!c) return K_FAIL;
  (void)c->AddProperty("language", "Language", 0, nullptr, false, false, false);
  (void)c->AddProperty("string", "String", 0, nullptr, false, false, false);
  (void)c->AddProperty("string", "Text", 0, nullptr, false, false, false);
  return K_OK;
}
