// text_edit_state: the editing engine of string boxes and text boxes. It binds to one gadget, edits the
// value of the gadget's Peer as text, keeps a cursor and the text split at it for drawing, and turns GUI
// events into edits, cursor moves and changes of the gui's text-input focus. The owning gadget draws the
// two halves with the remembered font.
#pragma once
#include <cstdint>

#include "kernel/kstring.h"
#include "plugin/grafix/core/gfxrect.h"

class font;
class gadget;
class gui;
class guievent_record;
class object;

// What an edit step asks of the gadget (bits of the result of EditChar and EditKey).
enum : uint32_t {
  TEXT_EDIT_INVALIDATE = 0x1,  // redraw the gadget
  TEXT_EDIT_DIRTY = 0x2,       // tell the bound dirty object
  TEXT_EDIT_END = 0x4,         // editing ends: the gadget gives up the text-input focus
  TEXT_EDIT_NOT_TAKEN = 0x8,   // the key is not an editing key
};

class text_edit_state {
 public:
  text_edit_state() = default;
  text_edit_state(const text_edit_state&) = delete;
  text_edit_state& operator=(const text_edit_state&) = delete;

  // Binds to the gadget and its Peer (an empty or non-primitive peer is replaced by a new "string"):
  // 0, or 1 for a null gadget, no Peer member or a peer that cannot be made.
  [[nodiscard]] int32_t Attach(gadget* g);
  // Peer and font read again from the gadget, the text split at the cursor: 0, or 1 without a
  // primitive peer or a font.
  [[nodiscard]] int32_t Refresh();
  // The edit text and then the peer's value become the text without its leading white space; the
  // peer's result, or 1 without a peer or for a "color" peer.
  [[nodiscard]] int32_t SetText(const char* text);
  // The peer's value as shown: a colour as "%03dr.%03dg.%03db.%03da", any other value trimmed. 0, or 9
  // without a peer or out.
  [[nodiscard]] int32_t FormatPeer(kstring* out);
  // 0 when the event was taken, 1 when not.
  [[nodiscard]] int32_t HandleEvent(gui* g, const guievent_record* event);

  // The edit steps on the text split at the cursor (after Split), without a gadget: a typed character
  // and a released key. They change the texts, the cursor and the peer, and answer TEXT_EDIT_ bits.
  uint32_t EditChar(char c);
  uint32_t EditKey(int32_t key);
  // length, the cursor clamped to 0 .. length, and before and after from the edit text.
  void Split();

  gadget* owner = nullptr;
  object* peer = nullptr;
  font* peer_font = nullptr;
  kstring before;
  kstring after;
  gfxrect rect;
  int32_t length = 0;
  int32_t cursor = 0;
  bool multi_line = false;
  kstring edit_text;

 private:
  // before + inserted + after (inserted may be null) into scratch, then SetText.
  [[nodiscard]] int32_t SetJoined(const char* inserted);
  // SetJoined, and the peer gets the text without its trailing white space as well.
  [[nodiscard]] int32_t SetJoinedTrimmed(const char* inserted);

  kstring scratch;
  kstring trimmed;
};
