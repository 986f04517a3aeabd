// ktoken and kscripttoken: one token of script text with the line it starts on and, once the
// compiler has typed it, its variable type.
#pragma once
#include <cstdint>

#include "kernel/kstring.h"
#include "sos/ktext/kresult.h"

class a_class;
class a_classmember;

// Token types.
enum : int32_t {
  KTOK_NONE = 0,
  KTOK_LINE_COMMENT = 1,   // "//" or "#" to the line end, and the line end that closes it
  KTOK_BLOCK_COMMENT = 2,  // one word or white-space run of a "/*" ... "*/" comment
  KTOK_OPERATOR = 3,       // operator run, punctuation character or white-space run
  KTOK_LITERAL = 4,        // quoted literal, quotes included
  KTOK_WORD = 6,
  KTOK_TYPED_PATH = 7,     // a variable path typed by the statement compiler
};

class ktoken : public kstring {
 public:
  explicit ktoken(const char* text = nullptr) : kstring(text, 16) {}

  // Prints the error report for this token's line: the path's base name (or "?") and the message
  // (or "?").
  kresult ReportError(const char* source_path, const char* message);

  int32_t GetLine() const { return line_; }
  void SetLine(int32_t line) { line_ = line; }

 private:
  int32_t line_ = 0;
};

class kscripttoken : public ktoken {
 public:
  explicit kscripttoken(const char* text = nullptr, int32_t type = KTOK_NONE)
      : ktoken(text), type_(type) {}

  int32_t GetType() const { return type_; }
  void SetType(int32_t type) { type_ = type; }
  kstring* GetTypeName() { return &type_name_; }
  uint8_t GetDims() const { return dims_; }
  void SetDims(uint8_t dims) { dims_ = dims; }
  a_class* GetTypeClass() const { return type_class_; }
  void SetTypeClass(a_class* c) { type_class_ = c; }

  // Typing by the statement compiler. Resolve: true for a typed token; false for a text that is not an
  // identifier; otherwise the name is looked up in the member (an unknown name is reported) and the
  // token becomes typed.
  bool Resolve(a_classmember* member);
  // Makes the token the typed path (recorded in the member's locals); K_NOTFOUND when the class is unknown.
  kresult SetTyped(a_classmember* member, const char* path, const char* class_name, uint8_t dims);
  // Member access and indexing of a typed token: K_OK, or K_FAIL after reporting why not.
  kresult ApplyMember(a_classmember* member, const char* name);
  kresult ApplyIndex(a_classmember* member, kscripttoken* index);
  // The type text: class name and one "[]" per dimension.
  void AppendTypeText(kstring* out) const;

 private:
  kstring type_name_{nullptr, 16};
  uint8_t dims_ = 0;
  int32_t type_ = KTOK_NONE;
  a_class* type_class_ = nullptr;
};
