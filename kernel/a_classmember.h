// a_classmember: one property or method declaration of a class record; its list is the method body.
#pragma once
#include <cstdint>

#include "kernel/kname.h"
#include "kernel/knamedlist.h"
#include "kernel/kobjlist.h"
#include "kernel/kstring.h"
#include "sos/ktext/kresult.h"

class a_class;
class k_process;
class object;
class kscripttoken;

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
  bool IsInstanceProperty() const { return !is_static && IsProperty(); }
  bool IsStaticProperty() const { return IsProperty() && is_static; }
  bool IsMethod() const;

  // Appends the instruction to the body; K_FAIL for null or when it cannot be appended (it is deleted).
  kresult AddInstruction(kcounted* instruction);
  // Records the local's type text ("CLASS" and one "[]" per dimension) under its name.
  kresult DeclareLocal(const char* name, const char* type_class, uint8_t dims);
  // Copies flags, type and argument texts and classes, name and owner, and remembers other.
  void CopyDeclaration(const a_classmember* other);
  // The declaration listing: see a_classmember.cpp.
  kresult Print(kstring* out) const;  // a listing writer, as the stream's text writers: not [[nodiscard]]

  bool is_static = false;
  bool is_volatile = false;
  bool is_const = false;
  bool instance = false;
  // An instance property made the first time it is asked for (FindMember), not with its object: a
  // picture or a part that most objects of the class never use costs nothing until one does.
  bool made_when_asked = false;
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

  // The statement compiler (a_classmember_compile.cpp).
  kresult SetBody(kobjlist* tokens, const char* source_path);
  [[nodiscard]] kresult Compile(kobjlist* tokens, const char* source_path);
  [[nodiscard]] kresult CompileStatements();
  [[nodiscard]] kresult CompileExpression(kobjlist* tokens, kstring* result);
  [[nodiscard]] kresult CompileIf(kobjlist* condition, kobjlist* block_tokens);
  [[nodiscard]] kresult CompileBlock(kcounted* block_instruction, kobjlist* tokens);
  kresult DeclareVariable(kobjlist* statement, const char* type_name, const char* variable, uint8_t var_dims);
  [[nodiscard]] kresult NewTemporary(const char* prefix, const char* class_name, kstring* name_out, uint8_t temp_dims,
                       bool is_static_temp, const char* initial_text);
  kresult AddCall(kscripttoken* token, const char* context_path, const char* method_name, const char* output_path,
                  const char* input_path, int32_t flag);
  bool LookupVariableType(const char* variable, kstring* type_out);
  bool GetVariableType(const char* variable, kstring* class_out, uint8_t* dims_out);
  object* FindStaticVariable(const char* variable);
  bool IsOperatorMethod() const;
  // The interpreting process of this member or of the member it is nested in.
  k_process* InterpretingProcess() const;
  // Reports a compile error through the token (or at line 0 without one) with this member's source path.
  void Report(kscripttoken* token, const char* message) const;

  kobjlist static_vars;       // a_ref: static variables and literal constants, made while compiling
  kobjlist body_tokens;       // the body while it waits to be compiled
  kstring source_path;
  a_classmember* enclosing = nullptr;  // for a block: the member it is nested in
  k_process* process = nullptr;        // set only for interpreted text
  int32_t temp_counter = 0;
  int32_t nesting = 0;                 // block depth below the method

 private:
  kstring name;
  uint32_t name_hash = kname("");
};
