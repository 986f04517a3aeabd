// hole: a place in a layout that hands input and events to its target.
#include "plugin/grafix/widgets/i_hole.h"

#include <new>

#include "kernel/a_class.h"
#include "kernel/kresult.h"

// Stands in for another gadget: Draw and Layout succeed without doing anything, while Input and
// OnEvent look up the target afresh at each call. With nothing attached, or something that is no
// gadget, both fall back on the base gadget's handling.
gadget* hole::Target() { return target.IsAttached() ? dynamic_cast<gadget*>(target.member) : nullptr; }

int32_t hole::Draw(gui*) { return K_OK; }

int32_t hole::Layout(gui*) { return K_OK; }

int32_t hole::OnAttach(gui* g) { return base::OnAttach(g); }

object* hole::Input(object* input) {
  if (gadget* t = Target()) return t->Input(input);
  return base::Input(input);
}

int32_t hole::OnEvent(gui* g, guievent_record* event) {
  gadget* t = Target();
  if (!t || !event) return base::OnEvent(g, event);
  // A copy is moved, so the caller's record keeps its position.
  guievent_record moved(*event);
  const gfxpoint here = get_gui_position(this);
  const gfxpoint there = get_gui_position(t);
  // Hole at x 100, target at x 20: a mouse x of 5 becomes 85.
  moved.mouse.x += here.x - there.x;
  moved.mouse.y += here.y - there.y;
  return t->OnEvent(g, &moved);
}

object* hole_factory() { return new (std::nothrow) hole(); }

int32_t register_hole_class() { return register_class("hole", "gadget", hole_factory) ? K_OK : K_FAIL; }
