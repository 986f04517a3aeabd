// guievent_record: the predicates that ask the screen whether shift is held. They are defined beside the
// screen, a floor above the record, which knows the screen only by name.
#include "plugin/grafix/core/guievent_record.h"
#include "plugin/grafix/gadget/i_gui.h"

namespace {
bool shift_held(gui* g) { return g && g->IsShiftDown(); }
}  // namespace

bool guievent_record::IsModLeft(gui* g) const { return shift_held(g) && IsLeft(g); }
bool guievent_record::IsModUp(gui* g) const { return shift_held(g) && IsUp(g); }
bool guievent_record::IsModRight(gui* g) const { return shift_held(g) && IsRight(g); }
bool guievent_record::IsModDown(gui* g) const { return shift_held(g) && IsDown(g); }
bool guievent_record::IsModKey35(gui* g) const { return shift_held(g) && IsKey(GE_KB_KP5); }
