// hole: a gadget that draws and lays out nothing. It keeps a place in a layout and passes input and
// events on to a target gadget when one is attached.
#pragma once
#include <cstdint>

#include "kernel/a_ref.h"
#include "plugin/grafix/gadget/i_gadget.h"

class hole : public gadget {
 public:
  using base = gadget;
  hole() = default;
  ~hole() override = default;

  [[nodiscard]] int32_t Draw(gui* g) override;
  [[nodiscard]] int32_t Layout(gui* g) override;
  [[nodiscard]] int32_t OnAttach(gui* g) override;
  // To the target when it holds a gadget, else as any gadget.
  object* Input(object* input) override;
  // The target gets the event with its position moved from the hole's coordinates into its own.
  [[nodiscard]] int32_t OnEvent(gui* g, guievent_record* event) override;

  // The gadget the hole stands for; attached by the gadget that places the hole.
  a_ref target{A_REF_HERE};

 private:
  gadget* Target();
};

object* hole_factory();
// "hole" from "gadget"; 0 or 1.
[[nodiscard]] int32_t register_hole_class();
