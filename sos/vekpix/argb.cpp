// argbvalue: a value object holding one argb colour word.
#include "sos/vekpix/argb.h"

void argbvalue::Assign(const argbvalue* other) { value = other->value; }

void argbvalue::AssignPlain(const argb* v) { value = *v; }

bool argbvalue::Equals(const argbvalue* other) const { return value == other->value; }

bool argbvalue::EqualsPlain(const argb* v) const { return value == *v; }
