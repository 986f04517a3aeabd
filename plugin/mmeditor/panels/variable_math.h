// The arithmetic of the variable page, apart from any gadget: reading the entered change, and the
// value a button makes of the current one. Values the page cannot store (not a number, infinite) are
// refused here, so that a mistyped change never reaches a key.
#pragma once

namespace varmath {

enum class op { equal, plus, minus, mul, div };

// The text, trimmed at both ends, read as a decimal number: true with *out set; false for an empty
// text, text that does not start with a number, or a value that is not finite.
bool read_change(const char* text, double* out);

// The new value of `current` under the operation with v: true and *out; false for a division by 0 or a
// result that is not finite (nothing is to change).
bool apply(op o, double current, double v, double* out);

// The factor the envelope's key values are multiplied by for mul and div: false for div by 0 or a
// factor that is not finite.
bool envelope_factor(op o, double v, double* out);

}  // namespace varmath
