// dragtool: a mouse gesture a gadget offers (a rubber band drawn while the button is held). This is the
// base the gadgets and the gui work with: the gadget the drag runs on, the start and current points and
// the bounds they stay in, all in screen pixels.
#pragma once
#include <cstdint>

#include "kernel/a_ref.h"
#include "kernel/i_object.h"
#include "plugin/grafix/gfxrect.h"

class bitmap;
class gadget;

class dragtool : public object {
 public:
  using base = object;
  dragtool() = default;
  ~dragtool() override = default;

  // Slots after object's: draws the tool's outline into the screen; the base draws nothing (1).
  [[nodiscard]] virtual int32_t DrawPreview(bitmap* target);

  // The bounds the points are clamped into; 0.
  [[nodiscard]] int32_t SetBounds(gfxrect bounds);
  const gfxrect& GetBounds() const { return bounds; }
  // A drag is active while the gadget reference holds the gadget.
  bool IsActive() const { return gadget_ref.IsAttached() && gadget_ref.member && drag_gadget; }

  gadget* drag_gadget = nullptr;     // not owned; set while a drag runs
  a_ref gadget_ref{A_REF_HERE};      // "gadget": keeps it alive during the drag
  gfxpoint start{-1, -1};
  gfxpoint current{-1, -1};
  gfxrect bounds;
};

object* dragtool_factory();
// "dragtool" from "gfxobject" and "classname_dragtool"; 0, or 1.
[[nodiscard]] int32_t register_dragtool_class();
// Appends a new object of the tool class to the gadget class's static DragTools: 0; 9 without the
// member, for an empty name or a class that is no "dragtool"; 1 when the element cannot be made.
[[nodiscard]] int32_t add_dragtool_kind(const char* class_name);
