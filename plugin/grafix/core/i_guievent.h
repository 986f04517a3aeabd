// guieventtype, guieventkey and guievent: the script classes that make event codes and events visible
// to scripts. guieventtype and guieventkey are enumerations with no code of their own, so the three
// share this file.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"

// "guieventtype" (from "gfxenum") with the named type codes in code order; K_OK, or K_FAIL when it cannot be
// registered.
kresult register_guieventtype_class();
// "guieventkey" (from "gfxenum") with the named key codes, each value's text its display text, also
// entered as the class text under the value's number; K_OK or K_FAIL.
kresult register_guieventkey_class();
// "guievent" (from "gfxobject") with members EventType, MousePosition and EventValue; K_OK or K_FAIL.
kresult register_guievent_class();
