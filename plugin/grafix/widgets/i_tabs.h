// tabs: a row of page buttons (normally toggles) with the selected one switched on. The buttons live in
// the "Buttons" part, where children added to a tabs gadget go. When the row is wider than the gadget,
// a "Left" and a "Right" arrow appear at the ends and the row scrolls so that a chosen first-visible
// button is centred. Whoever fills the row reacts to the buttons' presses and selects a tab to show it.
#pragma once
#include <cstdint>

#include "kernel/klist.h"
#include "plugin/grafix/gadget/i_gadget.h"

class toggle;

class tabs : public gadget {
 public:
  using base = gadget;
  // Aligned left and top.
  tabs();
  ~tabs() override = default;

  // The arrows scroll the row by one button (then layout and drawing) and every button press is
  // answered with the button; null answers the tabs gadget; anything else goes to the parent.
  object* Input(object* input) override;
  // The "Buttons" part's container; the tabs gadget itself before the part exists.
  gadget* GetChildContainer() override;
  // Builds the arrows and the buttons part: 0, the gadget's failure, or 1 when a part cannot be added.
  int32_t OnAttach(gui* g) override;
  // Forgets the buttons part, then detaches as any gadget.
  int32_t OnDetach(gui* g) override;
  // The row in the inner rectangle when it fits (no arrows); else the arrows at the ends and the row
  // scrolled to centre the first-visible button: 0, or 1 (everything hidden) without the buttons part,
  // when a needed size cannot be had, or when an overflowing row holds no button.
  int32_t Layout(gui* g) override;
  // The own style name, and derived ones for the parts that exist: the result for the own name.
  int32_t SetStyleName(const char* name) override;

  // Every toggle at or below the tabs gadget is switched on when it is the given one, off otherwise;
  // then a redraw (its result).
  int32_t SelectTab(gui* g, toggle* selected);
  // The same by name: on when its text equals the name ignoring case.
  int32_t SelectTabByName(gui* g, const char* name);

  gadget* GetButtonsPart() const { return buttons_part; }
  gadget* GetLeftPart() const { return left_part; }
  gadget* GetRightPart() const { return right_part; }
  int32_t GetButtonCount() const { return button_count; }
  int32_t GetFirstVisible() const { return first_visible; }
  void SetFirstVisible(int32_t index) { first_visible = index; }

 protected:
  // The three parts get an empty rectangle each.
  void HideParts();

  gadget* buttons_part = nullptr;  // the parts are members, held by the member list
  gadget* left_part = nullptr;
  gadget* right_part = nullptr;
  int32_t button_count = 0;
  int32_t first_visible = 0;
  klist button_list;  // the row's buttons at the last overflowing layout
};

object* tabs_factory();
// "tabs" from "gadget" with the members "Buttons" (gadget), "Left" and "Right" (button) and the
// arrows' help texts: 0, or 1.
int32_t register_tabs_class();
