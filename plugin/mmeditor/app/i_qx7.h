// qx7: the video editor's application object. It fills the whole window with one editor gadget, gives
// the program its mouse pointer and colours, publishes the product on the editor's about page and opens
// the file named on the command line.
#pragma once
#include <cstdint>

#include "plugin/shells/i_shells.h"

class mmeditor;

// The program colours: text, background, highlight and background highlight.
constexpr uint32_t kQx7Color = 0xffbebebeu;
constexpr uint32_t kQx7BackgroundColor = 0x00000000u;
constexpr uint32_t kQx7HighlightColor = 0xffffffffu;
constexpr uint32_t kQx7BackgroundHighlightColor = 0x00a0c154u;

class qx7 : public shellapp {
 public:
  using base = shellapp;
  // The version text "vek QX7 2010 Video Editor v0.960-win32-686".
  qx7();
  ~qx7() override = default;
  // Builds the editor (see the class comment): 0, or 1 when the editor, its about page or its "Open"
  // member cannot be had.
  [[nodiscard]] int32_t OnAttach(gui* g) override;

  mmeditor* GetEditor() const;
};

object* create_qx7();
// "qx7" from "guiapp": 0, or 1 when it cannot be registered.
[[nodiscard]] int32_t register_qx7_class();
// The program's icon, handed to the window back-ends for every window they open: 0, or the decoder's
// failure.
[[nodiscard]] int32_t load_application_icon();
