// text_edit_state: edits of a gadget's peer value as text.
#include "plugin/grafix/gadget/text_edit_state.h"

#include <cstdio>
#include <string>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_object.h"
#include "plugin/grafix/core/guievent_record.h"
#include "plugin/grafix/core/i_color.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"

namespace {

// Returns a pointer into the given text, valid only as long as that text is. Null becomes an empty
// string, so callers can go on without a test.
const char* skip_white(const char* text) {
  if (!text) return "";
  while (*text && is_white_space(*text)) text++;
  return text;
}

// The text without leading and trailing white space into out.
void set_trimmed(kstring* out, const char* text) {
  const char* from = skip_white(text);
  // For text that is all white space, from already stands on the terminator, so the length is 0
  // and the result is empty. "  padded\t " becomes "padded".
  const char* to = from + text_length(from);
  while (to > from && is_white_space(to[-1])) to--;
  out->SetText(std::string(from, to).c_str());
}

}  // namespace

// Drops leading white space but keeps trailing blanks, in the edit text and in what the peer is
// given. Null counts as empty text. A colour peer is refused before the edit text changes.
kresult text_edit_state::SetText(const char* text) {
  if (!peer || peer->IsType("color")) return K_FAIL;
  const char* rest = skip_white(text);
  edit_text.SetText(rest);
  return peer->SetText(edit_text.GetText());
}

kresult text_edit_state::FormatPeer(kstring* out) {
  if (!peer || !out) return K_BADARG;
  if (auto* c = dynamic_cast<color*>(peer)) {
    uint8_t bgra[4];
    c->GetBGRA(bgra);
    char text[32];
    // The bytes come as blue, green, red, alpha, hence the index order 2, 1, 0, 3. Opaque red
    // gives "255r.000g.000b.255a", 19 characters, which fits the buffer.
    std::snprintf(text, sizeof text, "%03dr.%03dg.%03db.%03da", bgra[2], bgra[1], bgra[0], bgra[3]);
    return out->SetText(text);
  }
  set_trimmed(out, peer->GetText());
  return K_OK;
}

// Clamps the cursor and cuts the edit text there: "abcd" with cursor 2 gives "ab" and "cd".
// EditChar and EditKey work on these pieces and do not split themselves, so this has to run before
// each of them.
void text_edit_state::Split() {
  length = edit_text.GetLength();
  if (cursor < 0) cursor = 0;
  if (cursor > length) cursor = length;
  const char* t = edit_text.GetText();
  before.SetText(std::string(t, static_cast<size_t>(cursor)).c_str());
  after.SetText(t + cursor);
}

// Builds the new text in scratch, which still has any leading white space that SetText then strips
// from the edit text.
kresult text_edit_state::SetJoined(const char* inserted) {
  scratch.SetText(before.GetText());
  if (inserted) scratch.Append(inserted);
  scratch.Append(after.GetText());
  return SetText(scratch.GetText());
}

// Writes the peer twice: first the joined text through SetText, which also updates the edit text,
// then the trimmed form. Typing a blank after "ab" leaves "ab " in the edit text and "ab" in the
// peer. A refusal, as from a colour peer, stops before the second write.
kresult text_edit_state::SetJoinedTrimmed(const char* inserted) {
  const kresult r = SetJoined(inserted);
  if (r != K_OK) return r;
  // The edit text keeps a trailing blank for the next character; the peer never sees it.
  set_trimmed(&trimmed, scratch.GetText());
  return peer->SetText(trimmed.GetText());
}

uint32_t text_edit_state::EditChar(char c) {
  // Unsigned, so that a byte such as 0xE9 compares as 233 and falls above the printable range.
  const auto byte = static_cast<unsigned char>(c);
  const bool line_break = byte == '\n' || byte == '\r';
  if (line_break && !multi_line) {
    cursor = 0;
    return TEXT_EDIT_END | TEXT_EDIT_INVALIDATE | TEXT_EDIT_DIRTY;
  }
  if (!line_break && (byte < 0x20 || byte > 0x7E)) return 0;  // taken, nothing changes
  if (byte == '\r') return TEXT_EDIT_INVALIDATE;               // white space that is not typed
  const char typed[2] = {c, 0};
  SetJoinedTrimmed(typed);
  // Moves on even when the text did not grow, as with a leading blank; the next Split pulls the
  // cursor back into range.
  cursor++;
  return TEXT_EDIT_INVALIDATE | TEXT_EDIT_DIRTY;
}

uint32_t text_edit_state::EditKey(int32_t key) {
  switch (key) {
    case GE_KB_HOME:
      cursor = 0;
      return TEXT_EDIT_INVALIDATE;
    case GE_KB_END:
      cursor = length;
      return TEXT_EDIT_INVALIDATE;
    case GE_KB_LEFT:
      if (cursor > 0) cursor--;
      return TEXT_EDIT_INVALIDATE;
    case GE_KB_RIGHT:
      if (cursor < length) cursor++;
      return TEXT_EDIT_INVALIDATE;
    case GE_KB_DEL:
      // The cursor stays, since the character after it goes. The copy is made first because the
      // source lies in the string being set.
      if (after.GetLength() > 0) after.SetText(std::string(after.GetText() + 1).c_str());
      SetJoinedTrimmed(nullptr);
      return TEXT_EDIT_INVALIDATE | TEXT_EDIT_DIRTY;
    case GE_KB_BACK:
      // Text and cursor shrink together, and the test keeps the cursor from going below 0 at the
      // start of the text.
      if (before.GetLength() > 0) {
        before.SetText(std::string(before.GetText(), static_cast<size_t>(before.GetLength() - 1)).c_str());
        cursor--;
      }
      SetJoinedTrimmed(nullptr);
      return TEXT_EDIT_INVALIDATE | TEXT_EDIT_DIRTY;
    case GE_KB_RETURN:
      if (!multi_line) {
        cursor = 0;
        return TEXT_EDIT_END | TEXT_EDIT_INVALIDATE | TEXT_EDIT_DIRTY;
      }
      // Uses the untrimmed join, so a line feed at the end reaches the peer; one typed through
      // EditChar would be trimmed off there.
      SetJoined("\n");
      cursor++;
      return TEXT_EDIT_INVALIDATE | TEXT_EDIT_DIRTY;
    default:
      return TEXT_EDIT_NOT_TAKEN;
  }
}

// ---- bound to a gadget --------------------------------------------------------------------------------

kresult text_edit_state::Attach(gadget* g) {
  // Stored before the test, so attaching null leaves no owner, and Refresh and HandleEvent then
  // fail.
  owner = g;
  if (!g) return K_FAIL;
  a_ref* r = g->FindMember("Peer");
  if (!r) return K_FAIL;
  if (!r->IsAttached() || !r->member || !r->member->IsPrimitive()) {
    // A gadget (AddChild makes the parent the peer) or nothing: a text of our own is edited instead.
    if (r->Construct("string", "Peer", 0, A_REF_HERE) != K_OK || !r->member) return K_FAIL;
  }
  peer = r->member;
  set_trimmed(&edit_text, peer->GetText());
  multi_line = g->GetClass() && g->GetClass()->DerivesFrom("textbox");
  return K_OK;
}

// Looks the peer up again each time, since the member may have been replaced or detached since the
// last event. The edit text is not reloaded from the peer, only split anew at the cursor.
kresult text_edit_state::Refresh() {
  if (!owner) return K_FAIL;
  a_ref* r = owner->FindMember("Peer");
  peer = r && r->IsAttached() && r->member && r->member->IsPrimitive() ? r->member : nullptr;
  if (!peer) return K_FAIL;
  peer_font = owner->GetFont();
  if (!peer_font) return K_FAIL;
  Split();
  owner->GetRect(&rect);
  return K_OK;
}

kresult text_edit_state::HandleEvent(gui* g, const guievent_record* event) {
  if (!owner || !event) return K_FAIL;
  // Comes before the focus and the mouse are looked at, so a locked field that holds the input
  // focus keeps it, even on a click outside.
  if (owner->IsReadOnly() || owner->IsDisabled()) return K_FAIL;
  const bool focused = g && g->GetInputFocus(owner) == owner;
  const int32_t type = event->type;
  if (type != GE_MOUSE_DOWN && type != GE_MOUSE_UP && type != GE_ASCII_CHAR && type != GE_KEYBOARD)
    return focused ? K_OK : K_FAIL;
  owner->GetRect(&rect);
  const bool inside = rect.Contains(event->mouse.x, event->mouse.y);
  guievent_record copy(*event);
  if (type == GE_MOUSE_DOWN) {
    if (inside) return focused ? K_OK : K_FAIL;
    cursor = 0;
    if (g) {
      g->SetInputFocus(false, nullptr);
      g->EndDrag(&copy, true);
    }
    owner->Invalidate(g);
    return K_OK;
  }
  if (type == GE_MOUSE_UP) {
    if (!inside) {
      cursor = 0;
      if (g) {
        g->SetInputFocus(false, nullptr);
        g->EndDrag(&copy, false);
      }
      owner->Invalidate(g);
      return K_OK;
    }
    if (g) {
      g->SetInputFocus(true, owner);
      g->EndDrag(&copy, true);
    }
    // The end of the text as it is now: the length of the last split may be older than an edit.
    length = edit_text.GetLength();
    cursor = length;
    owner->Invalidate(g);
    return K_OK;
  }
  // The focus test also guarantees that g is not null for the calls below, and Refresh makes the
  // split that the edit step needs.
  if (!focused || Refresh() != K_OK) return K_FAIL;
  const uint32_t effects =
      type == GE_ASCII_CHAR ? EditChar(static_cast<char>(event->value & 0xFF)) : EditKey(event->value);
  // The effects are bits that can come together: Return in a single-line field sets end,
  // invalidate and dirty, and all three steps run.
  if (effects & TEXT_EDIT_NOT_TAKEN) return K_FAIL;
  if (effects & TEXT_EDIT_END) g->SetInputFocus(false, nullptr);
  if (effects & TEXT_EDIT_INVALIDATE) owner->Invalidate(g);
  if (effects & TEXT_EDIT_DIRTY) owner->SignalDirty();
  return K_OK;
}
