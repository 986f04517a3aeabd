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

  // Slots after object's: draws the tool's outline into the screen; the base draws nothing (K_FAIL).
  virtual kresult DrawPreview(bitmap* target);

  // The start and current points, and the rectangle they span (min and max of each coordinate; the
  // maxima are the exclusive right and bottom edges, so a click gives an empty rectangle); with
  // relative, less the gadget's position in the gui. K_BADARG (out untouched) when no drag is active or out
  // is null, else K_OK.
  kresult GetStartPoint(gfxpoint* out, bool relative);
  kresult GetEndPoint(gfxpoint* out, bool relative);
  kresult GetRect(gfxrect* out, bool relative);
  // The bounds the points are clamped into; K_OK.
  kresult SetBounds(gfxrect bounds);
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
// The rectangle spanned by the two points, each outline pixel once: K_FAIL (K_BADARG
// without a drag or pixels).
class dragtool_rect : public dragtool {
 public:
  kresult DrawPreview(bitmap* target) override;
};
// The ellipse inscribed in that rectangle (clipped to the screen): K_OK when drawn, K_FAIL when the
// rectangle is empty or outside the screen.
class dragtool_oval : public dragtool {
 public:
  kresult DrawPreview(bitmap* target) override;
};
// The line from the start point to the current point, both clamped to the screen, in 16.16 steps
// along the longer axis (y on ties): K_FAIL, or K_BADARG when both are the same pixel.
class dragtool_line : public dragtool {
 public:
  kresult DrawPreview(bitmap* target) override;
};
// The circle around the start point through the current point: K_FAIL.
class dragtool_circle : public dragtool {
 public:
  kresult DrawPreview(bitmap* target) override;
};

object* dragtool_factory();
// "dragtool" from "gfxobject" and "classname_dragtool"; K_OK, or K_FAIL.
kresult register_dragtool_class();
// Appends a new object of the tool class to the gadget class's static DragTools: K_OK; K_BADARG without the
// member, for an empty name or a class that is no "dragtool"; K_FAIL when the element cannot be made.
kresult add_dragtool_kind(const char* class_name);
// Each kind from "dragtool", then add_dragtool_kind with its name; K_FAIL when the class cannot be
// registered, else K_OK.
kresult register_dragtool_rect_class();
kresult register_dragtool_oval_class();
kresult register_dragtool_line_class();
kresult register_dragtool_circle_class();
