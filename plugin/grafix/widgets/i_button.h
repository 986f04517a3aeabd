// button: the push button of the widget set. It shows its foreground bitmap, a painted pattern or its
// caption, and never acts by itself: a release under the pointer, or its recorded keyboard shortcut,
// calls Input on the object in its Peer with the button as the argument.
// toggle: a button with an on/off state set from outside; switching it exchanges the colour pairs and,
// when both of a pair are set, the foreground and background bitmaps it draws with.
#pragma once
#include <cstdint>

#include "kernel/a_ref.h"
#include "plugin/grafix/gadget/i_gadget.h"

class bitmap;

class button : public gadget {
 public:
  using base = gadget;
  // Raised background, caption centred both ways, no pattern.
  button();
  ~button() override = default;

  // True while enabled.
  bool IsHighlightable() override;
  // No tooltip (false) for a button without a foreground bitmap, pattern, help text and caption.
  bool UpdateTooltip(gui* g, sprite* tip) override;
  // The fixed size when set (1 or more), else the foreground bitmap's, else (height) the text height
  // or (width) the text height with a pattern and the caption's text width without.
  bool GetNeededHeight(gui* g, int32_t* out) override;
  bool GetNeededWidth(gui* g, int32_t* out) override;
  // The gadget's attach (1 when it fails), then the shortcut from the preferences "etyp" and "eval"
  // (each 0 when it cannot be read): 0.
  int32_t OnAttach(gui* g) override;
  // The foreground bitmap scaled over the button's pixels, or the background with the pattern or the
  // caption in the text colour: 0.
  int32_t Draw(gui* g) override;
  // A release under the pointer presses the button (0; 1 away from it, 7 without a peer; a disabled
  // button swallows it with 0); a letter, digit or named key with Ctrl or Alt held becomes the
  // shortcut, which presses the button when it arrives alone. The rest goes to the gadget.
  int32_t OnEvent(gui* g, guievent_record* event) override;
  // New slot.
  virtual bool IsToggle();

  int32_t GetPattern() const { return pattern; }
  void SetPattern(int32_t p) { pattern = p; }

 protected:
  // The BMForground bitmap when it has pixels, else null.
  bitmap* ForegroundWithPixels();
  // Input(this) on the Peer: 0, or 7 without a peer.
  int32_t Press();

  int32_t pattern = 0;
};

class toggle : public button {
 public:
  using base = button;
  // Centred, not draggable, off, the four colours remembered from the surface.
  toggle();
  ~toggle() override;

  // object::SetMember; a bitmap with pixels set on one of the four bitmap members is also remembered.
  kresult SetMember(const char* name, object* value) override;
  // The gadget's style sheet, then the bitmaps and the four colours remembered again (the style's own
  // colours even while the toggle is on, which stays on): 0.
  int32_t ApplyStyleSheet(const char* folder, kprofile* sheet, knamedlist* keys) override;
  bool IsToggle() override;
  // The colours of the surface it joins become the remembered normal and highlight pairs (a toggle is
  // made before it joins a parent, so the pairs of its construction are only the plug-in's defaults).
  int32_t InheritColors(surface* from) override;

  // Stores the state and exchanges the colours (on: the remembered highlight pair as the normal
  // colours, the normal pair as the highlight colours) and each bitmap pair whose two are remembered.
  void SetState(bool on);
  bool GetState() const { return state; }

 private:
  // The surface colours and the bitmap members as the given state shows them.
  void ShowState(bool on);
  void Remember();

  bool state = false;
  argb normal_fg = 0, normal_bg = 0, highlight_fg = 0, highlight_bg = 0;
  a_ref fg_ref{A_REF_HERE};   // BMForground
  a_ref fg1_ref{A_REF_HERE};  // BMForground1
  a_ref bg_ref{A_REF_HERE};   // BMBackground
  a_ref bg1_ref{A_REF_HERE};  // BMBackground1
};

object* button_factory();
object* toggle_factory();
// "button" from "gadget": 0, or 1 when it cannot be registered.
int32_t register_button_class();
// "toggle" from "button": 0 or 1.
int32_t register_toggle_class();
