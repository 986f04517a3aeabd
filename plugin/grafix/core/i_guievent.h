// guieventtype, guieventkey and guievent: the script classes that make event codes and events visible
// to scripts. guieventtype and guieventkey are enumerations with no code of their own, so the three
// share this file.
#pragma once
#include <cstdint>

// "guieventtype" (from "gfxenum") with the named type codes in code order; 0, or 1 when it cannot be
// registered.
[[nodiscard]] int32_t register_guieventtype_class();
// "guieventkey" (from "gfxenum") with the named key codes, each value's text its display text, also
// entered as the class text under the value's number; 0 or 1.
[[nodiscard]] int32_t register_guieventkey_class();
// "guievent" (from "gfxobject") with members EventType, MousePosition and EventValue; 0 or 1.
[[nodiscard]] int32_t register_guievent_class();
