// dragtool: a mouse gesture a gadget offers (a rubber band drawn while the button is held). This is the
// base the gadgets and the gui work with: the gadget the drag runs on, the start and current points and
// the bounds they stay in, all in screen pixels.
#pragma once
#include <cstdint>

#include "kernel/a_ref.h"
#include "kernel/i_object.h"
#include "plugin/grafix/core/gfxrect.h"

class bitmap;
class gadget;

class dragtool : public object {
 public:
  using base = object;
  dragtool() = default;
  ~dragtool() override = default;

  // Slots after object's: draws the tool's outline into the screen; the base draws nothing (1).
  [[nodiscard]] virtual int32_t DrawPreview(bitmap* target);

  // The start and current points, and the rectangle they span (min and max of each coordinate; the
  // maxima are the exclusive right and bottom edges, so a click gives an empty rectangle); with
  // relative, less the gadget's position in the gui. 9 (out untouched) when no drag is active or out
  // is null, else 0.
  int32_t GetStartPoint(gfxpoint* out, bool relative);
  int32_t GetEndPoint(gfxpoint* out, bool relative);
  int32_t GetRect(gfxrect* out, bool relative);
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

// The four kinds. Each preview inverts red, green and blue of the screen pixels it covers and keeps
// alpha, so drawing it twice restores the screen; each stays inside the target, whatever the points.
// The rectangle spanned by the two points, each outline pixel once: 1 (9 without a drag or pixels).
class dragtool_rect : public dragtool {
 public:
  int32_t DrawPreview(bitmap* target) override;
};
// The ellipse inscribed in that rectangle (clipped to the screen): 0 when drawn, 1 when the rectangle
// is empty or outside the screen.
class dragtool_oval : public dragtool {
 public:
  int32_t DrawPreview(bitmap* target) override;
};
// The line from the start point to the current point, both clamped to the screen, in 16.16 steps
// along the longer axis (y on ties): 1, or 9 when both are the same pixel.
class dragtool_line : public dragtool {
 public:
  int32_t DrawPreview(bitmap* target) override;
};
// The circle around the start point through the current point: 1.
class dragtool_circle : public dragtool {
 public:
  int32_t DrawPreview(bitmap* target) override;
};

object* dragtool_factory();
// "dragtool" from "gfxobject" and "classname_dragtool"; 0, or 1.
[[nodiscard]] int32_t register_dragtool_class();
// Appends a new object of the tool class to the gadget class's static DragTools: 0; 9 without the
// member, for an empty name or a class that is no "dragtool"; 1 when the element cannot be made.
[[nodiscard]] int32_t add_dragtool_kind(const char* class_name);
// Each kind from "dragtool", then add_dragtool_kind with its name; 1 when the class cannot be
// registered, else 0.
[[nodiscard]] int32_t register_dragtool_rect_class();
[[nodiscard]] int32_t register_dragtool_oval_class();
[[nodiscard]] int32_t register_dragtool_line_class();
[[nodiscard]] int32_t register_dragtool_circle_class();
