// stringbox: the one-line text field. It has no text of its own: it shows and edits the value of the
// object in its Peer through an embedded text_edit_state, writing every edit to the peer at once. A
// peer of the password class is never drawn or measured in clear: one '*' stands for each character.
// The family changes only what is shown: bytebox (a byte count with units), statstring (read-only
// status text redrawn on every tick), progbar (a fraction drawn as a bar behind its number) and
// tickstring (a time as hours, minutes, seconds and milliseconds).
#pragma once
#include <cstdint>

#include "kernel/kstring.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/gadget/text_edit_state.h"

class font;

class stringbox : public gadget {
 public:
  using base = gadget;
  using gadget::GetText;
  // Left and vertically centred, highlightable.
  stringbox();
  ~stringbox() override = default;

  // The gadget's peer lookup; the edit state is attached again when it yields an object.
  object* GetPeerObject(const char* type_text) override;
  // The gadget's SetPeer (K_FAIL when it fails), then the edit state attached again: K_OK.
  kresult SetPeer(object* peer) override;
  bool GetNeededHeight(gui* g, int32_t* out) override;
  // The width of the shown text ("XXXX" when empty), at least four text heights for an editable box,
  // plus 2; cached by text and font.
  bool GetNeededWidth(gui* g, int32_t* out) override;
  // An editable box in a row short of room can be as narrow as it is when empty: a text wider than the
  // box scrolls while it is edited. A read-only box needs its whole width (false).
  bool GetLeastWidth(gui* g, int32_t* out) override;
  // The gadget's attach, the box as its own redraw root, the edit state attached: its result.
  kresult OnAttach(gui* g) override;
  // The background, then the text with the caret from the picture cache in the foreground colour: K_OK,
  // K_FAIL when the edit state cannot refresh, or the cache's allocation error. While the box is edited,
  // a text wider than the room the box shows of itself (VisibleTextRoom) is drawn scrolled so that the
  // caret stays in that room; otherwise the text is drawn from its start.
  kresult Draw(gui* g) override;
  // The edit state's event handling: K_OK taken, K_FAIL not.
  kresult OnEvent(gui* g, guievent_record* event) override;

  // New slots.
  // The peer's value as shown (a colour as "%03dr.%03dg.%03db.%03da", anything else trimmed): K_OK, or
  // K_BADARG without a peer. A password comes out in clear: this is the value, not what is drawn.
  virtual kresult GetText(kstring* out);
  // The edit text and the peer become the text without leading white space: the peer's result, or K_FAIL
  // for a colour peer or none. (Named apart from the object's own text, which is the gadget's name.)
  virtual kresult SetBoxText(const char* text);
  // The text the box shows when it is not being edited (the peer's, for the family members what they
  // show): K_OK, or K_BADARG when there is nothing to show.
  virtual kresult FormatShown(kstring* out);

  // The peer when it holds a password.
  bool IsPasswordPeer();
  // The text as drawn or measured: one '*' per character for a password peer.
  void Mask(kstring* text);
  text_edit_state& Edit() { return edit; }
  // How many times the picture cache was rendered (a box redrawn with an unchanged text renders none).
  int64_t GetRenderCount() const { return render_count; }
  // A read-only box that fits its text (a message): when the text is wider than the room the box
  // shows of itself (up to the nearest edge of its own rectangle, its ancestors' and the screen's),
  // it is drawn shortened to that room, a path in its middle first (fit_text_to_width), so that what
  // it says and why can be read whole. The box's text stays whole; only the drawing is shortened.
  void SetFitted(bool on) { fitted = on; }
  bool IsFitted() const { return fitted; }
  // The text as last drawn (shortened when fitted, a password masked), and the room it was fitted to
  // (-1 when it was not fitted).
  const char* GetDrawnText() const { return drawn_text.GetText(); }
  int32_t GetFittedRoom() const { return fitted_room; }
  // The width in pixels the box has for its text where it can be seen: from the text's left end to the
  // nearest right edge of the box, its ancestors and the screen.
  int32_t VisibleTextRoom();
  // How far the text was drawn scrolled to the left, in pixels (0 when it is drawn from its start).
  int32_t GetScroll() const { return scroll_x; }

 protected:
  // The primitive object in Peer, or null.
  object* PeerValue();

  text_edit_state edit;
  kstring drawn_text;
  font* drawn_font = nullptr;
  int32_t drawn_height = 0;
  int32_t drawn_caret = 0;  // the caret column the cache holds (1 while edited)
  int32_t drawn_width = 0;
  klazy<bitmap> cache;  // made when the box is first drawn
  kstring measured_text;
  font* measured_font = nullptr;
  int32_t measured_frame = -1;  // read-only, border and margins the width was computed with
  int32_t measured_width = 0;
  int64_t render_count = 0;
  bool fitted = false;
  int32_t fitted_room = -1;
  int32_t scroll_x = 0;
};

// The class's flags applied again on attach (statstring, progbar, tickstring).
class bytebox : public stringbox {
 public:
  using base = stringbox;
  bytebox();
  bool GetNeededWidth(gui* g, int32_t* out) override;
  // Caption and help text "Precise #of Bytes = %d", then the gadget's layout.
  kresult Layout(gui* g) override;
  // G above 2^30 (or beyond 32 bits), M above 2^20, K above 1024, else (and when negative) bytes.
  kresult SetByteCount(int64_t count);
  int64_t GetByteCount() const { return count; }

 private:
  int64_t count = 0;
};

class statstring : public stringbox {
 public:
  using base = stringbox;
  // Read-only, not draggable, centred.
  statstring();
  kresult OnAttach(gui* g) override;
  kresult OnTick(gui* g, guievent_record* event) override;
};

class progbar : public stringbox {
 public:
  using base = stringbox;
  progbar();
  bool GetNeededWidth(gui* g, int32_t* out) override;
  bool GetNeededHeight(gui* g, int32_t* out) override;
  kresult OnAttach(gui* g) override;
  // The fraction's text, then the done columns blended with the highlight colour and the rest with the
  // background highlight.
  kresult Draw(gui* g) override;
  kresult OnTick(gui* g, guievent_record* event) override;
  // Clamped to 0 .. 1; the text "%0.3f".
  kresult SetProgress(double fraction);
  double GetProgress() const { return fraction; }

 private:
  double fraction = 0;
};

class tickstring : public stringbox {
 public:
  using base = stringbox;
  tickstring();
  // The width of "000:00:00:000", or of a longer time's text where the time shown or the longest time
  // is longer (its digits measured as zeros).
  bool GetNeededWidth(gui* g, int32_t* out) override;
  kresult OnAttach(gui* g) override;
  // The time as "%01d:%02d:%02d:%03d" (hours run past 23, with every digit they have).
  kresult FormatShown(kstring* out) override;
  // The longest time the box will show (its owner knows the span the times lie in): the box asks for
  // the width of its text too. 0 at first.
  void SetLongestTime(int64_t ticks);
  // Stores the time and shows it; a peer that holds text receives the text as well (a peer that holds
  // a number is the time itself and is left as it is).
  kresult SetTime(int64_t ticks);
  // The object becomes the peer and its 64-bit value is shown: SetTime's result, or K_BADARG (showing 0)
  // without an object or when it cannot be the peer.
  kresult ShowObjectTime(object* obj);
  int64_t GetTime() const { return time; }

 private:
  int64_t time = 0;
  int64_t longest_time = 0;
};

// A string box child of the parent named name, with a peer of the value class ("string" when empty,
// unknown or not a kind of string) holding text; background bits cleared, read-only as given. Null
// for a parent that is no gadget, an empty name or text, or a child that cannot be made.
stringbox* add_stringbox(gui* g, gadget* parent, const char* value_class, const char* name, const char* text,
                         bool read_only);
// add_stringbox named "sb" and the number.
stringbox* add_numbered_stringbox(gui* g, gadget* parent, const char* value_class, int32_t number,
                                  const char* text, bool read_only);

object* stringbox_factory();
// "stringbox", then "tickstring", "bytebox", "statstring" and "progbar" from it: K_OK, or K_FAIL when a class
// cannot be registered.
kresult register_stringbox_class();
kresult register_tickstring_class();
kresult register_bytebox_class();
kresult register_statstring_class();
kresult register_progbar_class();
