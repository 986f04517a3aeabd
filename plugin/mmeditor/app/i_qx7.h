// qx7: the video editor's application object. It fills the whole window with one editor gadget, gives
// the program its mouse pointer and colours, publishes the product on the editor's about page and opens
// the file named on the command line.
#pragma once
#include <cstdint>

#include "kernel/kresult.h"
#include "plugin/grafix/views/i_guiapp.h"

class mmeditor;

// The program colours: text, background, highlight and background highlight.
constexpr uint32_t kQx7Color = 0xffbebebeu;
constexpr uint32_t kQx7BackgroundColor = 0x00000000u;
constexpr uint32_t kQx7HighlightColor = 0xffffffffu;
constexpr uint32_t kQx7BackgroundHighlightColor = 0x00a0c154u;

class qx7 : public guiapp {
 public:
  using base = guiapp;
  // The version text "vek QX7 2010 Video Editor v0.960-win32-686".
  qx7();
  ~qx7() override = default;
  // Builds the editor (see the class comment): 0, or 1 when the editor, its about page or its "Open"
  // member cannot be had.
  [[nodiscard]] int32_t OnAttach(gui* g) override;
  // Exactly the screen's size, so the editor always fills the window.
  bool GetNeededHeight(gui* g, int32_t* out) override;
  bool GetNeededWidth(gui* g, int32_t* out) override;
  // The editor's drawing and layout over the application's whole rectangle; 1 without the editor.
  [[nodiscard]] int32_t Draw(gui* g) override;
  [[nodiscard]] int32_t Layout(gui* g) override;

  mmeditor* GetEditor() const;

 private:
  gadget* content = nullptr;  // the editor, held by the gadget tree
};

object* create_qx7();
// "qx7" from "guiapp": 0, or 1 when it cannot be registered.
[[nodiscard]] kresult register_qx7_class();
// The program's icon, handed to the window back-ends for every window they open: 0, or the decoder's
// failure.
[[nodiscard]] int32_t load_application_icon();
