// string: the text value class (script name "string") and its named kinds.
#pragma once
#include <cstdint>

#include "kernel/i_primitive.h"
#include "sos/ktext/kresult.h"

class a_class;

// The value is the value text itself. The kinds (password, text, label, localfile, vendorname and the
// script token kinds) are objects of this class carrying their own class record.
class string : public primitive {
 public:
  using base = primitive;
  explicit string(const char* text = nullptr);

  kresult SetText(const char* text) override;
  object* CallOperator(k_process* process, const char* op, object* operand, object* output) override;
  object* CallMethod(k_process* process, a_classmember* method, object* input, object* output) override;
  kresult QueryInput(object* input) override;
  object* Input(object* input) override;
  bool GetBool() override;

  // Script method Tokenize: the pieces of this text between the separator characters of the input
  // become new string elements of the output, a one-dimensional string array.
  object* Tokenize(object* separators, object* output);
};

object* string_factory();

// The records of the registered kinds (null until registered).
a_class* string_class();
a_class* password_class();
a_class* text_class();
a_class* label_class();
a_class* localfile_class();
a_class* vendorname_class();
a_class* scripttoken_class();
a_class* scriptkeyword_class();
a_class* scriptspecialchar_class();
a_class* scriptcomment_class();

// Registers string and its kinds, then the folder texts of localfile; K_FAIL at the first failure.
kresult register_string_classes();
// Declares "=", "+" and Tokenize on string; K_NOTFOUND when string is missing.
kresult register_string_methods();
