// a_classmember: one property or method declaration of a class record; its list is the method body.
#pragma once
#include <cstdint>

#include "kernel/kname.h"
#include "kernel/knamedlist.h"
#include "kernel/kobjlist.h"
#include "kernel/kstring.h"

class a_class;

// The list part holds the method body: instruction objects that the member owns, in order.
class a_classmember : public kobjlist {
 public:
  a_classmember();
  ~a_classmember() override;
  a_classmember(const a_classmember&) = delete;
  a_classmember& operator=(const a_classmember&) = delete;

  // The member name; setting it also sets the dispatch hash (kname) that CallMethod switches on.
  void SetName(const char* text);
  const char* GetName() const { return name.GetText(); }
  uint32_t NameHash() const { return name_hash; }
  // True when the name is exactly text (the check after a hash match in CallMethod).
  bool Is(const char* text) const;

  bool IsProperty() const;
  bool IsInstanceProperty() const { return IsProperty() && !is_static; }
  bool IsStaticProperty() const { return IsProperty() && is_static; }
  bool IsMethod() const;

  // Appends the instruction to the body; 1 for null or when it cannot be appended (it is deleted).
  [[nodiscard]] int32_t AddInstruction(kcounted* instruction);
  // Records the local's type text ("CLASS" and one "[]" per dimension) under its name.
  int32_t DeclareLocal(const char* name, const char* type_class, uint8_t dims);
  // Copies flags, type and argument texts and classes, name and owner, and remembers other.
  void CopyDeclaration(const a_classmember* other);
  // The declaration listing: see a_classmember.cpp.
  int32_t Print(kstring* out) const;

  bool is_static = false;
  bool is_volatile = false;
  bool is_const = false;
  bool instance = false;
  kstring type_text;          // class of the property or of the method's result, no brackets
  a_class* type_class = nullptr;
  kstring arg_type_text;      // empty for a property
  kstring arg_name;           // "input" when none was given
  a_class* arg_class = nullptr;
  uint8_t arg_dims = 0;
  a_class* owner = nullptr;   // the declaring class
  const a_classmember* copied_from = nullptr;
  bool is_method = false;
  uint8_t dims = 0;
  knamedlist locals;          // local name -> type text
  bool breakable = false;     // set by the statement compiler for loop bodies
  kstring parallel;           // non-empty: a native method that runs on the thread pool

 private:
  kstring name;
  uint32_t name_hash = kname("");
};
