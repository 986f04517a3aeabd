// guifltk_display: FLTK's display connection, opened so that it never ends the process, and the FLTK
// lock with the presenting flag. Whatever calls FLTK (the guifltk window, the dialogs both back-ends
// open) goes through here.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "sos/vekpix/mutex.h"

// The FLTK lock (re-entrant: Present takes it again inside handle) and the presenting flag, set for
// the whole of a Present so that pointer moves and wheel turns a nested dialog delivers are turned
// away. One per process, shared by every guifltk.
struct guifltk_shared {
  osmutex lock;
  std::atomic<bool> presenting{false};
};
guifltk_shared& guifltk_state();

// Holds the FLTK lock while it lives (an os mutex's Lock and Unlock always answer VX_OK).
class guifltk_locked {
 public:
  guifltk_locked() { guifltk_state().lock.Lock(); }
  ~guifltk_locked() { guifltk_state().lock.Unlock(); }
  guifltk_locked(const guifltk_locked&) = delete;
  guifltk_locked& operator=(const guifltk_locked&) = delete;
};

// Opens FLTK's display connection unless it is open. Without a display (DISPLAY unset, or no server)
// the answer is K_FAIL with a message in *error, and FLTK is never asked, so it cannot end the process.
// FLTK's fatal-error hook is replaced by one that records the message; a broken connection later
// sets guifltk_connection_lost instead of ending the process.
[[nodiscard]] kresult guifltk_open_display(std::string* error);
bool guifltk_connection_lost();
// The last message FLTK reported through its fatal-error hook (empty when none).
std::string guifltk_last_fatal();
