// prompt: a message area above a row of buttons. Whoever opens a prompt puts its content into the
// message area (content added to the prompt lands there) and adds its answers as buttons; with none
// added it offers a single "Ok". The buttons share the row's width equally; one without a caption is
// hidden but keeps its share.
#pragma once
#include <cstdint>

#include "plugin/grafix/gadget/i_gadget.h"

class prompt : public gadget {
 public:
  using base = gadget;
  // Aligned left and top, no parts yet.
  prompt();
  ~prompt() override = default;

  // The message area's container once it exists, else the prompt.
  gadget* GetChildContainer() override;
  // The gadget's attach (its error returned), a column, the parts, and an "Ok" button when the row has
  // none: 0, or 1 when a part or the button cannot be made.
  int32_t OnAttach(gui* g) override;
  // Forgets both parts (the next attach builds them anew), then detaches as any gadget.
  int32_t OnDetach(gui* g) override;
  // The button row along the bottom at its needed height, the buttons in equal shares, the message area
  // in the rest: the message area's layout result, or 1 without the parts.
  int32_t Layout(gui* g) override;

  // A button of the name in the row, styled "pmt_but_" + name, captioned by the text (no caption for an
  // empty text): null when a part or the button cannot be made.
  gadget* AddPromptButton(const char* name, const char* text);

  gadget* GetMessageArea() const { return message; }
  gadget* GetButtonRow() const { return row; }

 private:
  // Builds the button row, then the message area, each while it is missing: 0, or 1.
  int32_t BuildParts();

  gadget* message = nullptr;  // the child "gadget"
  gadget* row = nullptr;      // the child "button"
};

object* prompt_factory();
// "prompt" from "gadget": 0, or 1 when it cannot be registered.
int32_t register_prompt_class();
