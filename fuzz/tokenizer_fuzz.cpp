// Fuzz target: script text through the tokenizer, the statement splitter and every matcher.
#include <cstddef>
#include <cstdint>

#include "kernel/k_patterns.h"
#include "kernel/k_token.h"
#include "kernel/k_tokenizer.h"
#include "kernel/kobjlist.h"
#include "kernel/kstring.h"

// Runs the input as script text through the tokenizer and, when that accepts it, cuts the token
// list into statements and offers each one to the matchers in turn. Their results are ignored: a
// fault shows only as a crash or as the trap below.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  kobjlist tokens;
  if (tokenize_script(reinterpret_cast<const char*>(data), static_cast<int32_t>(size), &tokens) != K_OK)
    return 0;
  kobjlist stmt, expr, block;
  // Shared by all statements and matchers, so a matcher may be handed outputs that still hold an
  // earlier result.
  kstring a, b, c, d;
  int32_t dims = 0;
  while (tokens.GetCount() > 0) {
    int32_t before = tokens.GetCount();
    (void)next_statement(&tokens, &stmt);
    if (tokens.GetCount() >= before) __builtin_trap();  // no progress: would loop for ever
    match_class_header(&stmt, &a, &b);
    match_need(&stmt, &a);
    has_modifier(&stmt, "static");
    match_variable_declaration(&stmt, &a, &b, &dims);
    match_method_declaration(&stmt, &a, &b, &c, &d);
    match_method_definition(&stmt, &a, &b, &c, &d);
    match_keyword_statement(&stmt, "break");
    match_assignment(&stmt, &a, &expr);
    match_declaration_assignment(&stmt, &a, &b, &expr);
    match_return(&stmt, &expr);
    match_block(&stmt);
    match_breakable(&stmt);
    match_if(&stmt, &expr, &block);
    kobjlist inner;
    (void)take_bracketed(&stmt, &inner, '{');
  }
  return 0;
}
