// Script token-list patterns: moving tokens, cutting statements and bracketed groups, and the
// matchers of class headers, "need" lines, declarations, assignments, "if", "return" and blocks.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"

// Declares two kinds of functions over token lists. The cutting functions consume: tokens leave
// the first list and arrive in destination. The matchers only read their tokens, answer whether
// the shape fits, and accept null for outputs the caller does not want. Outputs may already be
// written when a matcher returns false, so use them only after true.
class kobjlist;
class kstring;
class kscripttoken;

bool is_modifier_word(const char* text);

kresult move_token(kscripttoken* token, kobjlist* source, kobjlist* destination);
kresult skip_until_char(kobjlist* list, kobjlist* destination, char c);
// The list must start with an opening bracket, otherwise the result is K_BADARG.
[[nodiscard]] kresult take_bracketed(kobjlist* list, kobjlist* destination, char keep_outer);
kresult next_statement(kobjlist* list, kobjlist* destination);

bool match_class_header(kobjlist* tokens, kstring* name, kstring* base);
bool match_need(kobjlist* tokens, kstring* text);
bool has_modifier(kobjlist* tokens, const char* word);
bool match_variable_declaration(kobjlist* tokens, kstring* type, kstring* name, int32_t* dims);
bool match_method_declaration(kobjlist* tokens, kstring* return_type, kstring* name,
                              kstring* arg_type, kstring* arg_name);
bool match_method_definition(kobjlist* tokens, kstring* return_type, kstring* name,
                             kstring* arg_type, kstring* arg_name);
bool match_keyword_statement(kobjlist* tokens, const char* word);
// The expression list is cleared first and filled with copies, so it must not be tokens itself.
bool match_assignment(kobjlist* tokens, kstring* name, kobjlist* expression);
bool match_declaration_assignment(kobjlist* tokens, kstring* type, kstring* name,
                                  kobjlist* expression);
bool match_return(kobjlist* tokens, kobjlist* expression);
bool match_block(kobjlist* tokens);
bool match_breakable(kobjlist* tokens);
bool match_if(kobjlist* tokens, kobjlist* condition, kobjlist* block);
