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
  // The gadget's SetPeer (1 when it fails), then the edit state attached again: 0.
  int32_t SetPeer(object* peer) override;
  bool GetNeededHeight(gui* g, int32_t* out) override;
  // The width of the shown text ("XXXX" when empty), at least four text heights for an editable box,
  // plus 2; cached by text and font.
  bool GetNeededWidth(gui* g, int32_t* out) override;
  // The gadget's attach, the box as its own redraw root, the edit state attached: its result.
  int32_t OnAttach(gui* g) override;
  // The background, then the text with the caret from the picture cache in the foreground colour: 0,
  // 1 when the edit state cannot refresh, or the cache's allocation error.
  int32_t Draw(gui* g) override;
  // The edit state's event handling: 0 taken, 1 not.
  int32_t OnEvent(gui* g, guievent_record* event) override;

  // New slots.
  // The peer's value as shown (a colour as "%03dr.%03dg.%03db.%03da", anything else trimmed): 0, or 9
  // without a peer. A password comes out in clear: this is the value, not what is drawn.
  virtual int32_t GetText(kstring* out);
  // The edit text and the peer become the text without leading white space: the peer's result, or 1
  // for a colour peer or none. (Named apart from the object's own text, which is the gadget's name.)
  virtual int32_t SetBoxText(const char* text);
  // The text the box shows when it is not being edited (the peer's, for the family members what they
  // show): 0, or 9 when there is nothing to show.
  virtual int32_t FormatShown(kstring* out);

  // The peer when it holds a password.
  bool IsPasswordPeer();
  // The text as drawn or measured: one '*' per character for a password peer.
  void Mask(kstring* text);
  text_edit_state& Edit() { return edit; }
  // How many times the picture cache was rendered (a box redrawn with an unchanged text renders none).
  int64_t GetRenderCount() const { return render_count; }

 protected:
  // The primitive object in Peer, or null.
  object* PeerValue();

  text_edit_state edit;
  kstring drawn_text;
  font* drawn_font = nullptr;
  int32_t drawn_height = 0;
  int32_t drawn_width = 0;
  bitmap cache;
  kstring measured_text;
  font* measured_font = nullptr;
  int32_t measured_frame = -1;  // read-only, border and margins the width was computed with
  int32_t measured_width = 0;
  int64_t render_count = 0;
};

// The class's flags applied again on attach (statstring, progbar, tickstring).
class bytebox : public stringbox {
 public:
  using base = stringbox;
  bytebox();
  bool GetNeededWidth(gui* g, int32_t* out) override;
  // Caption and help text "Precise #of Bytes = %d", then the gadget's layout.
  int32_t Layout(gui* g) override;
  // G above 2^30 (or beyond 32 bits), M above 2^20, K above 1024, else (and when negative) bytes.
  int32_t SetByteCount(int64_t count);
  int64_t GetByteCount() const { return count; }

 private:
  int64_t count = 0;
};

class statstring : public stringbox {
 public:
  using base = stringbox;
  // Read-only, not draggable, centred.
  statstring();
  int32_t OnAttach(gui* g) override;
  int32_t OnTick(gui* g, guievent_record* event) override;
};

class progbar : public stringbox {
 public:
  using base = stringbox;
  progbar();
  bool GetNeededWidth(gui* g, int32_t* out) override;
  bool GetNeededHeight(gui* g, int32_t* out) override;
  int32_t OnAttach(gui* g) override;
  // The fraction's text, then the done columns blended with the highlight colour and the rest with the
  // background highlight.
  int32_t Draw(gui* g) override;
  int32_t OnTick(gui* g, guievent_record* event) override;
  // Clamped to 0 .. 1; the text "%0.3f".
  int32_t SetProgress(double fraction);
  double GetProgress() const { return fraction; }

 private:
  double fraction = 0;
};

class tickstring : public stringbox {
 public:
  using base = stringbox;
  tickstring();
  bool GetNeededWidth(gui* g, int32_t* out) override;
  int32_t OnAttach(gui* g) override;
  // The time as "%01d:%02d:%02d:%03d" (hours run past 23).
  int32_t FormatShown(kstring* out) override;
  // Stores the time and shows it; a peer that holds text receives the text as well (a peer that holds
  // a number is the time itself and is left as it is).
  int32_t SetTime(int64_t ticks);
  // The object becomes the peer and its 64-bit value is shown: SetTime's result, or 9 (showing 0)
  // without an object or when it cannot be the peer.
  int32_t ShowObjectTime(object* obj);
  int64_t GetTime() const { return time; }

 private:
  int64_t time = 0;
};

// Splits a time in microseconds into the parts asked for (each output may be null), from weeks down to
// milliseconds, each part taking its whole units off the rest; the rest goes to the microseconds.
void split_time_microseconds(int64_t time, int64_t* microseconds, int64_t* milliseconds, int64_t* seconds,
                             int64_t* minutes, int64_t* hours, int64_t* days, int64_t* weeks);

// A string box child of the parent named name, with a peer of the value class ("string" when empty,
// unknown or not a kind of string) holding text; background bits cleared, read-only as given. Null
// for a parent that is no gadget, an empty name or text, or a child that cannot be made.
stringbox* add_stringbox(gui* g, gadget* parent, const char* value_class, const char* name, const char* text,
                         bool read_only);
// add_stringbox named "sb" and the number.
stringbox* add_numbered_stringbox(gui* g, gadget* parent, const char* value_class, int32_t number,
                                  const char* text, bool read_only);

object* stringbox_factory();
// "stringbox", then "tickstring", "bytebox", "statstring" and "progbar" from it: 0, or 1 when a class
// cannot be registered.
int32_t register_stringbox_class();
int32_t register_tickstring_class();
int32_t register_bytebox_class();
int32_t register_statstring_class();
int32_t register_progbar_class();
