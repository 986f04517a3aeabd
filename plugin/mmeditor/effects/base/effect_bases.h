// The registration of the effect base classes (the classes every effect family builds on).
#pragma once
#include "kernel/kresult.h"

// "QX7EffectArgument" with "QX7EAPoint", the six "EffAdj" value classes with "QX7Effect", then
// "QX7AudioEffect". The editor's module calls it before the video effect classes. K_OK, or K_FAIL when a
// class could not be registered (the others are still tried).
[[nodiscard]] kresult register_effect_base_classes();
