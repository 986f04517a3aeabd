// stringmatcher: texts graded against a pattern; sm_strcoll and sm_stricoll compare collation keys.
#include "kernel/i_stringmatcher.h"

#include <clocale>
#include <cstring>
#include <mutex>
#include <new>

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "kernel/kname.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"
#include "sos/vekpix/textutil.h"

namespace {

// Gives strncmp the 64-bit count that the comparer passed to text_similarity takes; it stops at a
// terminator, so strings shorter than n are not read past their end.
int32_t compare_n_exact(const char* a, const char* b, uint64_t n) {
  return std::strncmp(a, b, static_cast<size_t>(n));
}

}  // namespace

// ---- stringmatcher --------------------------------------------------------------------------------

object* stringmatcher::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  if (!method) return nullptr;
  // The hash only picks the candidate; Is then confirms the name, so another name with the same
  // hash still goes on to object::CallMethod. The calls below are virtual, which is how the
  // collation matchers answer the same three methods.
  switch (method->NameHash()) {
    case kname("PatternSet"):
      if (method->Is("PatternSet")) {
        SetPattern(input ? input->GetText() : "");
        return input;
      }
      break;
    case kname("BoolMatch"):
      if (method->Is("BoolMatch")) {
        if (output) output->SetBool(Matches(input ? input->GetText() : ""));
        return output;
      }
      break;
    case kname("ProbableMatch"):
      if (method->Is("ProbableMatch")) {
        if (output) output->SetDouble(MatchScore(input ? input->GetText() : ""));
        return output;
      }
      break;
  }
  // Past string: matchers do not answer Tokenize.
  return object::CallMethod(process, method, input, output);
}

kresult stringmatcher::SetPattern(const char* pattern) { return SetText(pattern); }

bool stringmatcher::Matches(const char* text) { return compare_text(GetText(), text) == 0; }

// Tries ever shorter leading parts and stops at the first hit, which is therefore the longest.
// Pattern "abcd" against "xxabc" has lengths 4 and 5, so factor is 1.25; "abc" is found at n = 3
// and the score is 1.25 * 3 / 4 = 0.9375.
double stringmatcher::MatchScore(const char* text) {
  const char* pattern = GetText();
  if (!text) text = "";
  if (std::strcmp(pattern, text) == 0) return 1.0;
  const uint64_t lp = text_length(pattern), lt = text_length(text);
  // Must come before the division and the loop: a zero length would be a divisor, and lp - 1 would
  // wrap around in unsigned arithmetic.
  if (lp == 0 || lt == 0) return 0.0;
  const double factor = lp == lt ? 1.0 : static_cast<double>(lp > lt ? lp : lt) / static_cast<double>(lp < lt ? lp : lt);
  // Leading parts of the pattern, longest first; the whole pattern is not searched.
  if (work.Reserve(lp + 1) != 0) return 0.0;
  char* part = reinterpret_cast<char*>(work.GetData());
  // A pattern of length 1 has no shorter part, so the loop does not run and the score is 0.0.
  for (uint64_t n = lp - 1; n >= 1; n--) {
    std::memcpy(part, pattern, n);
    part[n] = 0;
    if (find_text(text, part)) return factor * static_cast<double>(n) / static_cast<double>(lp);
  }
  return 0.0;
}

// ---- the collation matchers -----------------------------------------------------------------------

bool sm_strcoll::MakeKey(const char* text) {
  if (!text) text = "";
  // With a size of 0 strxfrm writes nothing and returns the key's length without its terminator,
  // which sizes the block.
  const size_t length = std::strxfrm(nullptr, text, 0);
  if (key_block.Reserve(length + 16) != 0) {
    (void)key_block.Reserve(1);  // a one-byte key for the match that follows fails on its own
    return false;
  }
  char* key = reinterpret_cast<char*>(key_block.GetData());
  std::strxfrm(key, text, length + 15);
  key[length] = 0;
  return true;
}

// The key, not the pattern, becomes the object's text, so GetText() here yields a key. Stored and
// fresh keys compare properly only while LC_COLLATE stays the same; after a locale change the
// pattern has to be set again.
kresult sm_strcoll::SetPattern(const char* pattern) {
  if (!MakeKey(pattern)) return SetText("");
  return SetText(key_block.GetText());
}

bool sm_strcoll::Matches(const char* text) {
  if (!MakeKey(text)) return true;
  // MakeKey has just overwritten key_block with the key of text, while GetText() holds the
  // pattern's key from SetPattern.
  return KeysEqual(key_block.GetText(), GetText());
}

double sm_strcoll::MatchScore(const char* text) {
  if (!MakeKey(text)) return 1.0;
  return KeySimilarity(key_block.GetText(), GetText());
}

bool sm_strcoll::KeysEqual(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// search_block is separate from key_block because key still points into key_block while the
// similarity is worked out.
double sm_strcoll::KeySimilarity(const char* key, const char* pattern_key) {
  return text_similarity(key, pattern_key, compare_n_exact, &search_block);
}

// Case is folded on the key bytes, after strxfrm. In the "C" locale a key is the text itself, so
// "ABC" equals "abc" there.
bool sm_stricoll::KeysEqual(const char* a, const char* b) { return compare_text_nocase(a, b) == 0; }

double sm_stricoll::KeySimilarity(const char* key, const char* pattern_key) {
  return text_similarity(key, pattern_key, compare_text_nocase_n, &search_block);
}

// ---- registration ---------------------------------------------------------------------------------

object* stringmatcher_factory() { return new (std::nothrow) stringmatcher(); }
object* sm_strcoll_factory() { return new (std::nothrow) sm_strcoll(); }
object* sm_stricoll_factory() { return new (std::nothrow) sm_stricoll(); }

kresult register_stringmatcher_class() {
  a_class* c = register_class("stringmatcher", "string", stringmatcher_factory);
  if (!c) return K_FAIL;
  c->is_abstract = true;
  c->AddMethod("object", "PatternSet", "string", "pattern", false);
  c->AddMethod("bool", "BoolMatch", "string", "string", false);
  c->AddMethod("float021", "ProbableMatch", "string", "string", false);
  return K_OK;
}

a_class* register_gccutils_module(kclassloader*) {
  static std::once_flag once;
  static a_class* record = nullptr;
  // The locale is set before the matcher classes are registered, so objects made through them do
  // not mix keys from two locales. The block runs once even when registration fails: record then
  // stays null for later calls too, and neither matcher is registered.
  std::call_once(once, [] {
    // The keys follow the user's collation locale from here on.
    std::setlocale(LC_COLLATE, "");
    record = register_class("gccutils", "object", object_factory);
    if (!record) return;
    register_class("sm_strcoll", "stringmatcher", sm_strcoll_factory);
    register_class("sm_stricoll", "stringmatcher", sm_stricoll_factory);
  });
  return record;
}
