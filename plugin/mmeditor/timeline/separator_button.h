// The narrow button that sets groups of controls apart on the time line's and the panels' rows.
#pragma once
class gadget;
class gui;

// A button "-" named with the next number of a program-wide counter, style "separator_button": a
// narrow gap between groups of controls. Null when it cannot be made.
gadget* add_separator_button(gui* g, gadget* parent);
