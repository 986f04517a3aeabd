// A scripted audio player for the audio view suites: the state the views read, and every call they make.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "plugin/showaudio/i_audiovisualization.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/mutex.h"

namespace showaudio_test {

// The player as the view sees it, with every call it receives written down.
class scripted_player : public audio_player_link {
 public:
  int64_t duration = 60000000, position = 0, sel_start = 0, sel_end = 60000000;
  // Set by the test and never freed here, so whatever these point to must outlive its use by the
  // views.
  mmstreamio* reader = nullptr;
  mmstreamio* video = nullptr;
  object* peek = nullptr;
  mutex lock;
  bool active = true, opening = false, looping = false;
  std::vector<gadget*> views;
  int invalidations = 0;

  int64_t Duration() override { return duration; }
  int64_t GetPosition() override { return position; }
  int64_t GetSelectionStart() override { return sel_start; }
  int64_t GetSelectionEnd() override { return sel_end; }
  mmstreamio* GetAudioReader() override { return reader; }
  object* GetAudioPeek() override { return peek; }
  mutex* GetLock() override { return &lock; }
  bool IsActive() override { return active; }
  bool IsOpening() override { return opening; }
  bool IsLoopingSelection() override { return looping; }
  int32_t ViewCount() override { return static_cast<int32_t>(views.size()); }
  // There is no range check: i must lie between 0 and ViewCount() - 1.
  gadget* ViewAt(int32_t i) override { return views[i]; }
  gadget* GetCurrentView() override { return views.empty() ? nullptr : views[0]; }
  void SeekTo(int64_t t) override { position = std::clamp<int64_t>(t, 0, duration); }
  void SetSelection(int64_t a, int64_t b) override {
    // Both ends are clamped before they are ordered, so with the default duration (70000000, 10)
    // becomes 10 to 60000000. The duration must not be negative, as std::clamp needs its low bound
    // at or below the high one.
    a = std::clamp<int64_t>(a, 0, duration);
    b = std::clamp<int64_t>(b, 0, duration);
    sel_start = std::min(a, b);
    sel_end = std::max(a, b);
  }
  // Ends one short of the duration, 59999999 by default; a zero duration gives -1, which is
  // clamped to 0.
  void SelectAll() override { SetSelection(0, duration - 1); }
  // Moves one edge alone and, unlike SetSelection, does not put the two in order.
  void SetSelectionStart(int64_t t) override { sel_start = std::clamp<int64_t>(t, 0, duration); }
  void SetSelectionEnd(int64_t t) override { sel_end = std::clamp<int64_t>(t, 0, duration); }
  // The comma counts the call first, then answers K_OK.
  int32_t Invalidate(gui*) override { return ++invalidations, K_OK; }
  mmstreamio* GetVideoReader() override { return video; }
};

}  // namespace showaudio_test
