// ktokenizer: the character-fed script tokenizer and its states.
#include "kernel/k_tokenizer.h"

#include <cctype>
#include <cstring>

#include "sos/ktext/kresult.h"

namespace {

constexpr int32_t kNoBaseState = 999999999;

bool is_blank_text(const char* s) {
  for (; s && *s; ++s)
    if (!is_space_char(*s)) return false;
  return true;
}

}  // namespace

bool is_operator_char(char c) { return c && std::strchr("&|+-/*%!^=", c) != nullptr; }
bool is_punctuation_char(char c) { return c && std::strchr("{}()[]:;,.'\"", c) != nullptr; }
bool is_space_char(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// ---- ktokenizer

ktokenizer::ktokenizer() = default;

ktokenizer::~ktokenizer() {
  while (stack_.GetCount() > 0) PopState();  // fails only on an empty stack
  delete base_;
}

void ktokenizer::SetBaseState(ktokstate* state) {
  if (state == base_) return;
  delete base_;
  base_ = state;
  if (base_) base_->SetTokenizer(this);
}

ktokstate* ktokenizer::GetTopState() const {
  if (stack_.GetCount() > 0) return static_cast<ktokstate*>(stack_.Items()[0]);
  return base_;
}

int32_t ktokenizer::Feed(char c) {
  if (!base_) return kNoBaseState;
  if (start_line_ == 0) start_line_ = 1;
  if (last_ == '\n') ++line_;
  int32_t skip = GetTopState()->Feed(c);
  total_ += skip + 1;
  last_ = c;
  if (!is_space_char(c)) last_non_space_ = c;
  return skip;
}

kresult ktokenizer::PushState(ktokstate* state) {
  if (!state) return K_BADARG;
  state->SetTokenizer(this);
  kresult r = stack_.AddFirst(state);
  if (r != K_OK) delete state;
  return r;
}

kresult ktokenizer::PopState() {
  auto* top = static_cast<ktokstate*>(stack_.RemoveFirst());
  if (!top) return K_EMPTY;
  delete top;
  return K_OK;
}

kresult ktokenizer::AddToken(ktoken* token) {
  if (!token) return K_EMPTY;
  if (token->GetLength() == 0) {
    delete token;
    return K_EMPTY;
  }
  token->SetLine(start_line_);
  start_line_ = line_;
  kresult r = AddLast(token);
  if (r != K_OK) delete token;
  return r;
}

void ktokenizer::RemoveBlankTokens() {
  void** items = nullptr;
  int32_t count = 0;
  GetItems(&items, &count);
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    auto* t = static_cast<ktoken*>(items[i]);
    if (is_blank_text(t->GetText())) {
      t->SetOwner(nullptr);
      delete t;
    } else {
      items[kept++] = t;
    }
  }
  count_ = kept;
}

int32_t ktokenizer::GetTokens(void*** items, int32_t* count) {
  void** i = nullptr;
  int32_t n = 0;
  GetItems(&i, &n);
  if (items) *items = i;
  if (count) *count = n;
  return n;
}

// ---- ktokstate

kresult ktokstate::EmitToken(ktoken* token) {
  if (!tokenizer_) {
    delete token;
    Clear();
    return K_FAIL;
  }
  kresult r = tokenizer_->AddToken(token);
  Clear();
  return r;
}

kresult ktokstate::EmitAs(int32_t type) {
  auto* token = new (std::nothrow) kscripttoken(GetText(), type);
  if (!token) {
    Clear();
    return K_NOMEM;
  }
  return EmitToken(token);
}

kresult ktokstate::EmitPending() {
  char a = GetText()[0];
  bool op = is_space_char(a) || is_operator_char(a) || is_punctuation_char(a);
  return EmitAs(op ? KTOK_OPERATOR : KTOK_WORD);
}

kresult ktokstate::PushState(ktokstate* state) {
  if (!state || !tokenizer_) {
    delete state;
    return K_BADARG;
  }
  if (state->SetText(GetText()) != K_OK) {
    delete state;
    return K_NOMEM;
  }
  Clear();
  return tokenizer_->PushState(state);
}

void ktokstate::PopSelf() {
  if (tokenizer_ && tokenizer_->GetTopState() == this && tokenizer_->GetBaseState() != this)
    tokenizer_->PopState();  // the base state is never popped
}

bool ktokstate::StartsSpace(char c) const {
  return is_space_char(c) && tokenizer_ && !is_space_char(tokenizer_->GetLastChar());
}

bool ktokstate::StartsWord(char c) const {
  return !is_space_char(c) && tokenizer_ && is_space_char(tokenizer_->GetLastChar());
}

// ---- states

int32_t knormalstate::Feed(char c) {
  if (GetLength() > 0) {
    bool split = StartsSpace(c) || StartsWord(c);
    if (!split) {
      char a = GetText()[0];
      split = is_operator_char(a) != is_operator_char(c) || is_punctuation_char(a) ||
              is_punctuation_char(c);
    }
    if (split) EmitPending();  // no memory: the token is lost, the tokens made so far stay
  }
  PutChar(&c);
  const char* t = GetText();
  if (std::strcmp(t, "//") == 0 || std::strcmp(t, "#") == 0)
    PushState(new (std::nothrow) klinecomment);  // no memory: the text stays in this state
  else if (std::strcmp(t, "/*") == 0)
    PushState(new (std::nothrow) kblockcomment);  // no memory: the text stays in this state
  else if (c == '\'' || c == '"')
    PushState(new (std::nothrow) kquotestate(c));  // no memory: the text stays in this state
  return 0;
}

void knormalstate::Flush() {
  if (GetLength() > 0) EmitPending();  // no memory: the token is lost, the tokens made so far stay
}

int32_t klinecomment::Feed(char c) {
  if (c != '\n') {
    PutChar(&c);
    return 0;
  }
  EmitAs(KTOK_LINE_COMMENT);  // no memory: the token is lost, the tokens made so far stay
  SetText("\n");
  EmitAs(KTOK_LINE_COMMENT);  // no memory: the token is lost, the tokens made so far stay
  PopSelf();  // this state is gone now
  return 0;
}

int32_t kblockcomment::Feed(char c) {
  // No memory: the token is lost, the tokens made so far stay.
  if (GetLength() > 0 && (StartsSpace(c) || StartsWord(c))) EmitAs(KTOK_BLOCK_COMMENT);
  PutChar(&c);
  int32_t n = GetLength();
  if (n >= 2 && GetText()[n - 2] == '*' && GetText()[n - 1] == '/') {
    EmitAs(KTOK_BLOCK_COMMENT);  // no memory: the token is lost, the tokens made so far stay
    PopSelf();
  }
  return 0;
}

int32_t kquotestate::Feed(char c) {
  PutChar(&c);
  bool escaped = prev_ == '\\' && before_ != '\\';
  before_ = prev_;
  prev_ = c;
  if (c == quote_ && !escaped) {
    EmitAs(KTOK_LITERAL);  // no memory: the token is lost, the tokens made so far stay
    PopSelf();
  }
  return 0;
}

kresult tokenize_script(const char* text, int32_t length, kobjlist* out) {
  if (!out || (length > 0 && !text)) return K_BADARG;
  ktokenizer tok;
  tok.SetBaseState(new (std::nothrow) knormalstate);
  if (!tok.GetBaseState()) return K_NOMEM;
  for (int32_t i = 0; i < length; ++i) i += tok.Feed(text[i]);
  tok.GetBaseState()->Flush();
  tok.RemoveBlankTokens();
  while (tok.GetCount() > 0) {
    void* t = tok.RemoveFirst();
    if (out->AddLast(t) != K_OK) delete static_cast<kcounted*>(t);
  }
  return K_OK;
}
