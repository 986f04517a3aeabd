// ktokenizer: the character-fed script tokenizer and its states (normal text, comments, literals).
#pragma once
#include <cstdint>

#include "kernel/k_token.h"
#include "kernel/klist.h"
#include "kernel/kobjlist.h"
#include "kernel/kstring.h"
#include "sos/ktext/kresult.h"

class ktokstate;

bool is_operator_char(char c);     // & | + - / * % ! ^ =
bool is_punctuation_char(char c);  // { } ( ) [ ] : ; , . ' "
bool is_space_char(char c);

// Owns its tokens, its base state and the states on its stack.
class ktokenizer : public kobjlist {
 public:
  ktokenizer();
  ~ktokenizer() override;

  void SetBaseState(ktokstate* state);  // takes ownership; a former base state is deleted
  // Feeds one character: the number of following characters to skip (always 0), or 999999999
  // without a base state.
  int32_t Feed(char c);
  kresult PushState(ktokstate* state);  // the state is deleted when it cannot be pushed
  kresult PopState();                   // removes and deletes the top state
  // Takes ownership: K_EMPTY (token deleted) for an empty text, K_BADARG for a null token.
  kresult AddToken(ktoken* token);
  void RemoveBlankTokens();
  int32_t GetTokens(void*** items, int32_t* count);

  ktokstate* GetBaseState() const { return base_; }
  ktokstate* GetTopState() const;
  char GetLastChar() const { return last_; }
  char GetLastNonSpace() const { return last_non_space_; }
  int32_t GetTotal() const { return total_; }
  int32_t GetLine() const { return line_; }

 private:
  int32_t total_ = 0;
  int32_t line_ = 0;
  int32_t start_line_ = 0;
  klist stack_;
  ktokstate* base_ = nullptr;
  char last_ = '\n';
  char last_non_space_ = 0;
};

// A tokenizer state; its own text is the pending token text.
class ktokstate : public kstring {
 public:
  ktokstate() : kstring(nullptr, 16) {}

  virtual int32_t Feed(char c) = 0;
  virtual void Flush() {}

  kresult EmitToken(ktoken* token);
  kresult EmitAs(int32_t type);  // the pending text as a token of the type
  kresult EmitPending();         // type 3 or 6 by the first character
  kresult PushState(ktokstate* state);
  void PopSelf();
  bool StartsSpace(char c) const;
  bool StartsWord(char c) const;

  ktokenizer* GetTokenizer() const { return tokenizer_; }
  void SetTokenizer(ktokenizer* t) { tokenizer_ = t; }

 protected:
  ktokenizer* tokenizer_ = nullptr;
};

class knormalstate : public ktokstate {
 public:
  int32_t Feed(char c) override;
  void Flush() override;
};

class klinecomment : public ktokstate {
 public:
  int32_t Feed(char c) override;
};

class kblockcomment : public ktokstate {
 public:
  int32_t Feed(char c) override;
};

// A quoted literal state for ' or ".
class kquotestate : public ktokstate {
 public:
  explicit kquotestate(char quote) : quote_(quote) {}
  int32_t Feed(char c) override;

 private:
  char quote_;
  char prev_ = 0;
  char before_ = 0;
};

// Tokenizes a whole text the way the class loader and the interpreter do: every character fed, the
// normal state flushed, blank tokens removed; the tokens are moved to out. K_OK, or K_BADARG for no output.
[[nodiscard]] kresult tokenize_script(const char* text, int32_t length, kobjlist* out);
