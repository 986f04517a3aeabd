// Script token-list patterns: statement and group cutting and the declaration matchers.
#include "kernel/k_patterns.h"

#include <cctype>
#include <cstring>
#include <new>

#include "kernel/k_token.h"
#include "kernel/kobjlist.h"
#include "sos/ktext/kresult.h"
#include "kernel/kstring.h"
#include "sos/ktext/ktext.h"

namespace {

// Cuts script token lists into statements and bracketed groups, and tests whether a list has the
// shape of a given statement. The cutters hand tokens from a source list to a destination through
// move_token, which takes a token out of one list before adding it to the other. The matchers
// leave their input as it is: a cursor steps over comments and blanks, and match_if works on a
// copy because take_bracketed consumes its list. The minimum counts include comments and blanks,
// so passing them proves nothing about the shape.
const char* const kModifiers[] = {"static", "volatile", "abstract", "parallel",
                                  "root",   "public",   "owner"};

// There is no range check: the caller must keep i below GetCount().
kscripttoken* at(kobjlist* list, int32_t i) { return static_cast<kscripttoken*>(list->Items()[i]); }

// Comment types run from 0 to KTOK_BLOCK_COMMENT, so a negative type is not a comment.
bool is_comment(kscripttoken* t) { return t->GetType() <= KTOK_BLOCK_COMMENT && t->GetType() >= 0; }

// Empty text counts as blank too. The cast is needed because isspace is undefined for negative
// char values.
bool is_blank(kscripttoken* t) {
  for (const char* p = t->GetText(); *p; ++p)
    if (!std::isspace(static_cast<unsigned char>(*p))) return false;
  return true;
}

bool skipped(kscripttoken* t) { return is_comment(t) || is_blank(t); }

bool is(kscripttoken* t, const char* text) { return std::strcmp(t->GetText(), text) == 0; }

// The caller must hand the new token to a list or delete it; null means memory ran out.
kscripttoken* copy_token(kscripttoken* t) {
  auto* c = new (std::nothrow) kscripttoken(t->GetText(), t->GetType());
  if (c) c->SetLine(t->GetLine());
  return c;
}

void set_trimmed(kstring* out, kscripttoken* t) {
  if (out) out->SetTrimmed(t->GetText());
}

// Walks the tokens of a list that matchers look at (comments and blanks skipped).
class cursor {
 public:
  explicit cursor(kobjlist* list) : list_(list) {}
  // The index moves on before the test, so a token is seen once; at the end of the list, further
  // calls keep giving null.
  kscripttoken* next() {
    while (i_ < list_->GetCount()) {
      kscripttoken* t = at(list_, i_++);
      if (!skipped(t)) return t;
    }
    return nullptr;
  }
  // The next token after any modifier words.
  kscripttoken* next_after_modifiers() {
    kscripttoken* t = next();
    while (t && is_modifier_word(t->GetText())) t = next();
    return t;
  }
  // Uses up a token even when the answer is false, so a matcher cannot try a second text on the
  // same one.
  bool next_is(const char* text) {
    kscripttoken* t = next();
    return t && is(t, text);
  }
  // The name is stored before the rest of the shape is known, so a match that fails later can
  // leave it set.
  bool next_identifier(kstring* out) {
    kscripttoken* t = next();
    if (!t || !is_identifier(t->GetText())) return false;
    set_trimmed(out, t);
    return true;
  }
  // Tokens up to the first ";" into the expression (blanks before the first one dropped); false when
  // it is empty or no ";" comes.
  bool expression(kobjlist* out) {
    if (out) out->Clear();
    int32_t appended = 0;
    while (i_ < list_->GetCount()) {
      kscripttoken* t = at(list_, i_++);
      if (is_comment(t)) continue;
      // The first semicolon ends the expression and is not copied. With the cursor behind "=" in
      // "x = a + b;", the list gets the tokens of "a + b", inner blanks included.
      if (is(t, ";")) return appended > 0;
      if (appended == 0 && is_blank(t)) continue;
      // Counted even without an output list, so a caller passing null still learns whether the
      // expression was empty.
      ++appended;
      if (out) {
        kscripttoken* c = copy_token(t);
        if (!c || out->Adopt(c) != K_OK) return false;
      }
    }
    return false;
  }

 private:
  kobjlist* list_;
  int32_t i_ = 0;
};

bool too_short(kobjlist* tokens, int32_t minimum) { return !tokens || tokens->GetCount() < minimum; }

// For "static int run(int x);" with last ";" the modifier is passed over and the outputs are
// "int", "run", "int" and "x". The minimum of 7 is type, name, "(", type, name, ")" and last.
bool match_method(kobjlist* tokens, kstring* return_type, kstring* name, kstring* arg_type,
                  kstring* arg_name, const char* last) {
  if (too_short(tokens, 7)) return false;
  cursor c(tokens);
  kscripttoken* t = c.next_after_modifiers();
  if (!t || !is_identifier(t->GetText())) return false;
  set_trimmed(return_type, t);
  return c.next_identifier(name) && c.next_is("(") && c.next_identifier(arg_type) &&
         c.next_identifier(arg_name) && c.next_is(")") && c.next_is(last);
}

// Both brackets of a pair share one index, which take_bracketed uses for its depth array; -1 must
// be ruled out before indexing.
int bracket_kind(char c) {
  switch (c) {
    case '(': case ')': return 0;
    case '[': case ']': return 1;
    case '{': case '}': return 2;
    default: return -1;
  }
}

}  // namespace

bool is_modifier_word(const char* text) {
  if (!text) return false;
  for (const char* m : kModifiers)
    if (std::strcmp(m, text) == 0) return true;
  return false;
}

kresult move_token(kscripttoken* token, kobjlist* source, kobjlist* destination) {
  if (!token || !source || !destination) return K_BADARG;
  if (source->Remove(token) != K_OK) return K_NOMEM;
  if (destination->AddLast(token) != K_OK) {
    // The token has left source and joined no list, so it is deleted here; callers must not use it
    // after a failure.
    delete token;
    return K_NOMEM;
  }
  return K_OK;
}

// Compares only the first character of each token. The token found stays at the front of list,
// those before it are moved rather than dropped, and K_NOTFOUND means list is now empty.
kresult skip_until_char(kobjlist* list, kobjlist* destination, char c) {
  if (!list || !destination) return K_BADARG;
  while (list->GetCount() > 0) {
    kscripttoken* t = at(list, 0);
    if (t->GetText()[0] == c) return K_OK;
    kresult r = move_token(t, list, destination);
    if (r != K_OK) return r;
  }
  return K_NOTFOUND;
}

// Moves the group at the front of list. For "( a )" with keep_outer 0 all three tokens go to
// destination; with keep_outer '(' only "a" goes and "(" and ")" stay in list. On failure, tokens
// already moved are not put back.
kresult take_bracketed(kobjlist* list, kobjlist* destination, char keep_outer) {
  if (!list || !destination || list->GetCount() == 0) return K_BADARG;
  char open = at(list, 0)->GetText()[0];
  if (open != '{' && open != '[' && open != '(') return K_BADARG;
  bool kept = keep_outer == open;
  int32_t depth[3] = {0, 0, 0};
  depth[bracket_kind(open)] = 1;
  int32_t walk = 0;  // index of the next token to look at
  if (kept) {
    // Stays 1 from here on: the opening bracket keeps index 0, and each move pulls the next token
    // into index 1.
    walk = 1;
  } else {
    kresult r = move_token(at(list, 0), list, destination);
    if (r != K_OK) return r;
  }
  while (walk < list->GetCount()) {
    kscripttoken* t = at(list, walk);
    char c = t->GetText()[0];
    int kind = bracket_kind(c);
    // The length test keeps a longer token that merely starts with a bracket out of the count.
    if (kind >= 0 && t->GetLength() == 1) {
      depth[kind] += (c == '(' || c == '[' || c == '{') ? 1 : -1;
      // A closing bracket came without its partner: "( ]" takes depth[1] to -1.
      if (depth[kind] < 0) return K_UNBALANCED;
      // In "(a[1])" the "]" brings depth[1] back to 0 while depth[0] is still 1, so the group ends
      // only at ")".
      if (depth[0] == 0 && depth[1] == 0 && depth[2] == 0) {
        if (kept) return K_OK;
        return move_token(t, list, destination);
      }
    }
    kresult r = move_token(t, list, destination);
    if (r != K_OK) return r;
  }
  return K_UNBALANCED;
}

// Takes round and square groups whole, so a semicolon inside "( )" does not end the statement; a
// brace group does end it, which keeps "if (a) { b; }" together.
kresult next_statement(kobjlist* list, kobjlist* destination) {
  if (!list || !destination) return K_BADARG;
  destination->Clear();
  while (list->GetCount() > 0) {
    kscripttoken* t = at(list, 0);
    if (is(t, "(") || is(t, "[") || is(t, "{")) {
      bool brace = is(t, "{");
      kresult r = take_bracketed(list, destination, 0);
      if (r != K_OK) return r;
      if (brace) return K_OK;
      continue;
    }
    bool end = is(t, ";");
    kresult r = move_token(t, list, destination);
    if (r != K_OK) return r;
    if (end) return K_OK;
  }
  // Tokens that run out without a semicolon still give K_OK, as does an empty list, so callers
  // must look at destination to tell.
  return K_OK;
}

bool match_class_header(kobjlist* tokens, kstring* name, kstring* base) {
  if (too_short(tokens, 6)) return false;
  cursor c(tokens);
  kscripttoken* t = c.next_after_modifiers();
  if (!t || !is(t, "class")) return false;
  if (!c.next_identifier(name) || !c.next_is("extends") || !c.next_identifier(base)) return false;
  while ((t = c.next()) != nullptr)
    if (t->GetText()[0] == '{') return true;
  return false;
}

bool match_need(kobjlist* tokens, kstring* text) {
  if (too_short(tokens, 3)) return false;
  cursor c(tokens);
  if (!c.next_is("need")) return false;
  kscripttoken* t;
  while ((t = c.next()) != nullptr) {
    if (t->GetType() == KTOK_LITERAL) {
      if (text) (void)text->SetUnquoted(t->GetText());  // a name it cannot read is empty: no file of it loads
      return true;
    }
  }
  return false;
}

// Only the leading run of modifiers counts: "public static int x" has "static", but the search
// stops at the first other word.
bool has_modifier(kobjlist* tokens, const char* word) {
  if (!tokens || !is_modifier_word(word)) return false;
  cursor c(tokens);
  kscripttoken* t;
  while ((t = c.next()) != nullptr) {
    if (!is_modifier_word(t->GetText())) return false;
    if (is(t, word)) return true;
  }
  return false;
}

bool match_variable_declaration(kobjlist* tokens, kstring* type, kstring* name, int32_t* dims) {
  if (too_short(tokens, 3)) return false;
  cursor c(tokens);
  kscripttoken* t = c.next_after_modifiers();
  if (!t || !is_identifier(t->GetText())) return false;
  set_trimmed(type, t);
  if (!c.next_identifier(name)) return false;
  // Counts the "[" "]" pairs: "int a[][];" gives 2 and "int a;" gives 0. dims is written only on
  // success.
  int32_t pairs = 0;
  while ((t = c.next()) != nullptr) {
    if (is(t, ";")) {
      if (dims) *dims = pairs;
      return true;
    }
    if (!is(t, "[") || !c.next_is("]")) return false;
    ++pairs;
  }
  return false;
}

bool match_method_declaration(kobjlist* tokens, kstring* return_type, kstring* name,
                              kstring* arg_type, kstring* arg_name) {
  return match_method(tokens, return_type, name, arg_type, arg_name, ";");
}

bool match_method_definition(kobjlist* tokens, kstring* return_type, kstring* name,
                             kstring* arg_type, kstring* arg_name) {
  return match_method(tokens, return_type, name, arg_type, arg_name, "{");
}

bool match_keyword_statement(kobjlist* tokens, const char* word) {
  if (too_short(tokens, 2) || !word) return false;
  cursor c(tokens);
  return c.next_is(word) && c.next_is(";");
}

bool match_assignment(kobjlist* tokens, kstring* name, kobjlist* expression) {
  if (too_short(tokens, 4)) return false;
  cursor c(tokens);
  return c.next_identifier(name) && c.next_is("=") && c.expression(expression);
}

// Two identifiers must precede "=", so "int x = 1;" fits here and "x = 1;" fits match_assignment
// instead.
bool match_declaration_assignment(kobjlist* tokens, kstring* type, kstring* name,
                                  kobjlist* expression) {
  if (too_short(tokens, 4)) return false;
  cursor c(tokens);
  kscripttoken* t = c.next_after_modifiers();
  if (!t || !is_identifier(t->GetText())) return false;
  set_trimmed(type, t);
  return c.next_identifier(name) && c.next_is("=") && c.expression(expression);
}

bool match_return(kobjlist* tokens, kobjlist* expression) {
  if (too_short(tokens, 4)) return false;
  cursor c(tokens);
  return c.next_is("return") && c.expression(expression);
}

bool match_block(kobjlist* tokens) {
  if (too_short(tokens, 2)) return false;
  cursor c(tokens);
  return c.next_is("{");
}

bool match_breakable(kobjlist* tokens) {
  if (too_short(tokens, 2)) return false;
  cursor c(tokens);
  return c.next_is("breakable") && c.next_is("{");
}

// For "if (a) { b; }" condition receives "(a)" and block "{ b; }", brackets included. Tokens after
// the block are not looked at.
bool match_if(kobjlist* tokens, kobjlist* condition, kobjlist* block) {
  if (too_short(tokens, 5)) return false;
  kobjlist copy;
  for (int32_t i = 0; i < tokens->GetCount(); ++i) {
    kscripttoken* t = copy_token(at(tokens, i));
    if (!t || copy.Adopt(t) != K_OK) return false;
  }
  kobjlist scratch;
  auto drop_skipped = [&]() {
    while (copy.GetCount() > 0 && skipped(at(&copy, 0))) copy.RemoveAndDelete(at(&copy, 0));
  };
  drop_skipped();
  if (copy.GetCount() == 0 || !is(at(&copy, 0), "if")) return false;
  copy.RemoveAndDelete(at(&copy, 0));  // not listed: nothing to delete
  drop_skipped();
  kobjlist* cond = condition ? condition : &scratch;
  kobjlist* blk = block ? block : &scratch;
  cond->Clear();
  if (copy.GetCount() == 0 || !is(at(&copy, 0), "(") || take_bracketed(&copy, cond, 0) != K_OK)
    return false;
  drop_skipped();
  // When both parts share one list, clearing it here would wipe the condition just stored.
  if (blk != cond) blk->Clear();
  if (copy.GetCount() == 0 || !is(at(&copy, 0), "{") || take_bracketed(&copy, blk, 0) != K_OK)
    return false;
  return true;
}
