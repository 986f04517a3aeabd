// choice_tweener: the interpolator selector of the track panels. Its strings are the interpolator
// classes that fit a value class, each shown by its display name; unlike a plain choice it never takes
// its strings from its peer's class (its peer is the panel that reacts to a change).
#pragma once
#include <cstdint>

#include "kernel/kresult.h"
#include "plugin/grafix/widgets/i_choice.h"

class a_class;

class choice_tweener : public choice {
 public:
  using base = choice;
  choice_tweener() = default;
  ~choice_tweener() override = default;

  // The gadget's binding only: the peer's class offers no strings here.
  int32_t SetPeer(object* peer) override;
  // The choice's build: K_OK or K_FAIL.
  [[nodiscard]] int32_t OnAttach(gui* g) override;

  // The interpolators registered for the value class (those with a display name) become the strings;
  // the property's present interpolator, when it has one, the current choice. K_FAIL (strings left as
  // they were) for a missing class or one that is no "primitive".
  [[nodiscard]] kresult Fill(a_class* value_class, object* property);
  // The chosen interpolator's class record, or null when the choice names no "tweener".
  a_class* GetChosenClass();

 private:
  int32_t word = 0;  // kept for the layout of the class; nothing reads it
};

object* choice_tweener_factory();
// "choice_tweener" from "choice": K_OK or K_FAIL.
[[nodiscard]] kresult register_choice_tweener_class();
