// frame: a gadget that holds one content gadget inside a border, draws a raised or sunken bevel around it
// and routes every child added to it into the content (the prompt is built on it).
#pragma once
#include <cstdint>

#include "plugin/grafix/gadget/i_gadget.h"

class frame : public gadget {
 public:
  using base = gadget;
  // Content at the left and top.
  frame();
  ~frame() override = default;

  // The content's container; the frame itself while it has no content.
  gadget* GetChildContainer() override;
  // Replaces the content: every child goes, the new one becomes the content.
  gadget* CreateChild(gui* g, const char* class_name, const char* name) override;
  // The content's needed size and the border on both sides; false without content or when the content
  // asks for nothing.
  bool GetNeededHeight(gui* g, int32_t* out) override;
  bool GetNeededWidth(gui* g, int32_t* out) override;
  // A column, with a plain "gadget" column as content: 0, the base's failure, or 1 without content.
  [[nodiscard]] int32_t OnAttach(gui* g) override;
  [[nodiscard]] int32_t OnDetach(gui* g) override;
  // Background, content, then the bevel in the background colour: 0, or 1 without content.
  [[nodiscard]] int32_t Draw(gui* g) override;
  // The content fills the frame inside the border; its Layout's result, or 1 without content.
  [[nodiscard]] int32_t Layout(gui* g) override;

  gadget* GetContent() const { return content; }
  int32_t GetBorderWidth() const { return border_width; }
  void SetBorderWidth(int32_t width) { border_width = width; }

 protected:
  gadget* content = nullptr;  // held by the frame's Children
  int32_t border_width = 0;
};

object* frame_factory();
// "frame" from "gadget"; a second call finds it registered and changes nothing. 0, or 1.
[[nodiscard]] int32_t register_frame_class();
