// stringmatcher: texts graded against a pattern; sm_strcoll and sm_stricoll compare collation keys.
#pragma once
#include <cstdint>

#include "kernel/i_string.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/heapbuffer.h"

class kclassloader;

// The pattern is the object's text. Abstract as a script class: scripts make one of the subclasses.
class stringmatcher : public string {
 public:
  using base = string;

  object* CallMethod(k_process* process, a_classmember* method, object* input, object* output) override;

  virtual kresult SetPattern(const char* pattern);
  // The text equals the pattern exactly.
  virtual bool Matches(const char* text);
  // How well the text matches: 1.0 for the pattern itself, else the longest leading part of the
  // pattern (shorter than the whole) found in the text, as a share of the pattern, times the ratio of
  // the longer to the shorter length (so it may exceed 1). 0.0 when no part is found.
  virtual double MatchScore(const char* text);

 protected:
  heapbuffer work;
};

// Both collation matchers keep the pattern as its collation key in the current collation locale.
class sm_strcoll : public stringmatcher {
 public:
  using base = stringmatcher;

  kresult SetPattern(const char* pattern) override;
  bool Matches(const char* text) override;
  double MatchScore(const char* text) override;

 protected:
  // The collation key of text written into key_block; false when the block cannot grow.
  bool MakeKey(const char* text);
  virtual bool KeysEqual(const char* a, const char* b);
  virtual double KeySimilarity(const char* key, const char* pattern_key);

  heapbuffer key_block;
  heapbuffer search_block;
};

// As sm_strcoll, with keys compared ignoring the case of ASCII letters.
class sm_stricoll : public sm_strcoll {
 public:
  using base = sm_strcoll;

 protected:
  bool KeysEqual(const char* a, const char* b) override;
  double KeySimilarity(const char* key, const char* pattern_key) override;
};

object* stringmatcher_factory();
object* sm_strcoll_factory();
object* sm_stricoll_factory();
// Registers stringmatcher (abstract) with its methods PatternSet, BoolMatch and ProbableMatch.
kresult register_stringmatcher_class();
// The string matcher module: gccutils, sm_strcoll and sm_stricoll, registered once; the gccutils
// record (null when it fails); later calls return the same record.
a_class* register_gccutils_module(kclassloader* loader);
