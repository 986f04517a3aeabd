// The video effect class tree: the variable classes several families share, the colour variables, the
// class "QX7VideoEffect" and the families below it, registered in their fixed order.
#pragma once
#include <new>

#include "kernel/a_class.h"
#include "kernel/kresult.h"

// Everything, once, from the editor's module: K_OK when "QX7VideoEffect" was registered (whatever
// became of the families), K_FAIL when it could not be.
[[nodiscard]] kresult register_video_effect_classes();

// The group "RGBA" (first call only), the group RGBA_<name> and its members RGBA_<name>_red, _green,
// _blue and _alpha (0 to 1, default 0): K_OK, K_FAIL when one could not be declared (the rest of the
// call is skipped; declaring a name twice fails and changes nothing).
[[nodiscard]] kresult declare_colour_variable_classes(const char* name);

// A group of the tree: registered from base with factory (may be null) and flagged abstract; null when
// it cannot be registered.
a_class* register_effect_group(const char* name, const char* base, kfactory factory);
// A concrete effect class; null when it cannot be registered.
a_class* register_effect_leaf(const char* name, const char* base, kfactory factory);
// The factory of the effect class T (null when there is no memory).
template <class T>
object* effect_factory() {
  return new (std::nothrow) T();
}

// The families, each from its own folder, each with one ordered list: K_FAIL when the family's root
// cannot be registered (nothing below it is), else K_OK.
[[nodiscard]] kresult register_pixelfilter_family();
[[nodiscard]] kresult register_convolution_family();
[[nodiscard]] kresult register_container_family();
[[nodiscard]] kresult register_bmfilter_family();
[[nodiscard]] kresult register_signalgen_family();
