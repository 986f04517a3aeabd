// x_noop and the other instruction classes of a compiled method body, and resolve_token_path.
#pragma once
#include <cstdint>
#include <string>

#include "kernel/a_classmember.h"
#include "kernel/kobjlist.h"
#include "kernel/kstring.h"
#include "sos/ktext/kresult.h"

class a_ref;
class k_process;

// What the last search for a path's first name found on the kernel thread, and for which activation
// of the frame it ran in at which names epoch (see k_process::FindVariableRemembered).
struct path_memo {
  uint64_t frame = 0;
  uint64_t epoch = 0;
  a_ref* ref = nullptr;
};

// The base instruction: does nothing. Its text is a comment.
class x_noop : public kstring {
 public:
  x_noop() = default;
  ~x_noop() override = default;
  virtual kresult Execute(k_process* process);
  virtual kresult Print(int32_t level, kstring* out);
  virtual bool Spare() { return false; }

  a_classmember* owner = nullptr;

 protected:
  kresult PrintTail(kstring* out);  // ";", the comment, "\n"
};

class x_break : public x_noop {
 public:
  kresult Execute(k_process* process) override;
  kresult Print(int32_t level, kstring* out) override;
};

class x_continue : public x_noop {
 public:
  kresult Execute(k_process* process) override;
  kresult Print(int32_t level, kstring* out) override;
};

class x_return : public x_noop {
 public:
  kresult Execute(k_process* process) override;
  kresult Print(int32_t level, kstring* out) override;
};

class x_declaration : public x_noop {
 public:
  kresult Execute(k_process* process) override;
  kresult Print(int32_t level, kstring* out) override;

  kstring class_name;
  kstring variable_name;
  bool is_const = false;
  bool is_static = false;
  int32_t dims = 0;
};

class x_block : public x_noop {
 public:
  x_block() = default;
  kresult Execute(k_process* process) override;
  kresult Print(int32_t level, kstring* out) override;

  a_classmember block;

 protected:
  // A frame for the block on the top frame's object (defined with k_process).
  inline kresult PushBlock(k_process* process);
};

class x_breakable : public x_block {
 public:
  x_breakable() { block.breakable = true; }
  kresult Print(int32_t level, kstring* out) override;
};

class x_if : public x_block {
 public:
  kresult Execute(k_process* process) override;
  kresult Print(int32_t level, kstring* out) override;

  kobjlist condition;  // kstring tokens
  path_memo condition_memo;
};

class x_meth : public x_noop {
 public:
  kresult Execute(k_process* process) override;
  kresult Print(int32_t level, kstring* out) override;

  kobjlist context;  // kstring tokens
  kobjlist output;
  kobjlist input;
  a_classmember* method = nullptr;
  path_memo context_memo;
  path_memo output_memo;
  path_memo input_memo;

 private:
  // Resolves the three paths (each memo answering where it holds) into *in, *out and *ctx; K_OK, or what
  // Execute answers for a path not found (the failure printed). `remembering`: the memos may be used
  // and kept (on the kernel thread, with a frame).
  kresult ResolvePaths(k_process* process, bool remembering, a_ref** in, a_ref** out, a_ref** ctx);

  // The stamp (top frame's activation, names epoch) for which all three memos hold, each with its
  // reference: set on the kernel thread when they all answered for it, cleared there before any of
  // them is searched again. 0: none.
  uint64_t memos_frame = 0;
  uint64_t memos_epoch = 0;
  // The "Executing method" line of the method as last printed on the kernel thread, made again when
  // the method or its name has changed since, and that name when it is one character (an operator's),
  // else 0.
  std::string said;
  const a_classmember* said_for = nullptr;
  char said_op = 0;
};

// The reference a variable path names, or null. A bracketed part selects the element of the array
// reached so far by the integer value of the bracketed sub-path; status (when given) receives 18 when
// the index is out of range, 1 for any other failure, 0 on success.
a_ref* resolve_token_path(k_process* process, kobjlist* tokens, int32_t* status = nullptr);
// The same, the first name found through the memo of the path (kept by the instruction that owns it).
a_ref* resolve_token_path(k_process* process, kobjlist* tokens, int32_t* status, path_memo* memo);
// The path's token texts joined.
void append_token_path(kobjlist* tokens, kstring* out);
// As append_token_path, except that a one-token path naming a static constant of the owner prints the
// constant's value: a string in double quotes with backslash escapes, an int or float as its text.
void print_token_path(a_classmember* owner, kobjlist* tokens, kstring* out);
