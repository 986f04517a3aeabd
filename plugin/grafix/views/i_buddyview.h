// buddyview: the side-bar view that lists the kernel's buddies (the known peers): a button for the
// program's own buddy entry, one that creates a new buddy, and per buddy a row with its name in an
// editable box (bound to the buddy's "ItsName") and a button that hands the buddy to the view's peer (in
// the side bar, the application's browser). The rows are built again at every layout.
#pragma once
#include <cstdint>

#include "kernel/klist.h"
#include "plugin/grafix/widgets/i_pane.h"

class buddyview : public pane {
 public:
  using base = pane;
  // Aligned left and top, no rows yet.
  buddyview();
  ~buddyview() override = default;

  // The pane's set-up (its failure returned), a column, the rows.
  int32_t OnAttach(gui* g) override;
  // The rows, then the pane's layout.
  int32_t Layout(gui* g) override;
  // The buttons: the own buddy, a new buddy, a listed buddy; anything else goes to the gadget.
  object* Input(object* input) override;
  // Releases of the arrow and page keys are taken and ignored; a release over a string box with a peer
  // offers that peer to the view's peer; the rest goes to the pane (wheel and page presses scroll).
  int32_t OnEvent(gui* g, guievent_record* event) override;

  // Builds the rows from a snapshot of the buddy list: 0.
  int32_t BuildList(gui* g);

  gadget* GetOwnBuddyButton() const { return own_button; }
  gadget* GetAddBuddyButton() const { return add_button; }
  const klist& BuddyButtons() const { return buddy_buttons; }

 private:
  gadget* own_button = nullptr;
  gadget* add_button = nullptr;
  klist buddy_buttons;
};

object* buddyview_factory();
// "buddyview" from "pane" with the caption "Buddies", entered in the side-bar view list: 0, or 1.
int32_t register_buddyview_class();
