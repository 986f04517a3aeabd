// kelvano and durmela: the image viewer and the wave player. Each is an application gadget that fills
// the window with one content gadget (the picture browser or the audio player), gives it an about page,
// the program's colours, button pictures and its own mouse pointer, and opens the file named on the
// command line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "plugin/grafix/views/i_guiapp.h"
#include "sos/ktext/kresult.h"

class kstring;

// The program colours: colour, background, highlight and background highlight.
constexpr uint32_t kShellColor = 0xffbebebeu;
constexpr uint32_t kShellBackgroundColor = 0x00000000u;
constexpr uint32_t kShellHighlightColor = 0xffffffffu;
constexpr uint32_t kShellBackgroundHighlightColor = 0x00a0c154u;

// A button picture: PNG bytes for the content's part of that name.
struct shell_picture {
  const char* part;
  const unsigned char* png;
  int32_t size;
  bool on;  // the toggle's second picture
};
template <size_t N>
constexpr shell_picture picture(const char* part, const unsigned char (&png)[N], bool on = false) {
  return {part, png, static_cast<int32_t>(N), on};
}

// What both shells share: the size, drawing and layout of one content gadget and the common start.
class shellapp : public guiapp {
 public:
  using base = guiapp;

  // Exactly the screen's size, so the content always fills the window.
  bool GetNeededHeight(gui* g, int32_t* out) override;
  bool GetNeededWidth(gui* g, int32_t* out) override;
  // The content's; 1 without content.
  int32_t Draw(gui* g) override;
  int32_t Layout(gui* g) override;

  gadget* GetContent() const { return content; }

 protected:
  // The mouse pointer picture for this shell and for every gadget's normal pointer, hot spot (0, 0).
  void LoadPointer();
  // The program colours on the content and every gadget below it.
  void ApplyProgramColors();
  // Each picture on the content's part of its name: the normal picture, or with on the toggle's
  // "BMForground1" picture. Parts the content lacks are skipped.
  void SetPictures(std::span<const shell_picture> pictures);
  gadget* content = nullptr;
};

class kelvano : public shellapp {
 public:
  kelvano();
  // Builds the image viewer: 0, or 1 when the browser or its about page cannot be made.
  int32_t OnAttach(gui* g) override;
};

class durmela : public shellapp {
 public:
  durmela();
  // Builds the wave player: 0, or 1 when the player or its about page cannot be made.
  int32_t OnAttach(gui* g) override;
};

// The single file argument of a shell: "arg1", else the words after the class name in "-app" (a command
// line written "-app name file"). False when there is none.
bool shell_file_argument(kstring* out);

// "kelvano" and "durmela" from "guiapp": K_OK, or K_FAIL when the class cannot be registered.
kresult register_kelvano_class();
kresult register_durmela_class();
