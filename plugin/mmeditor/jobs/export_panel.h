// export_panel: what the export engine and the still image need of the editor's export page. The
// export page implements it over its boxes and flags; tests implement it over plain fields. Every
// operation is called on the GUI thread: the engine takes its settings when the export is queued and
// hands what it writes back (the preview's size and rate, the accepted rate) to the GUI thread.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"

class kstring;
class item_strip;

using ticks = int64_t;

class export_panel {
 public:
  virtual ~export_panel() = default;

  // ---- what to export
  virtual bool ExportsAudio() = 0;
  virtual bool ExportsVideo() = 0;
  // A strip's preview button asked for the export (the preview file, its own size and rate).
  virtual bool IsPreview() = 0;
  // An audio-only export starts at the time line's start.
  virtual bool FromStart() = 0;
  // The video quality, 0 to 1.
  virtual double GetQuality() = 0;

  // ---- the boxes' texts as typed (the engine trims and checks them): K_OK, or K_FAIL when a box
  // cannot be read.
  [[nodiscard]] virtual kresult GetFileText(kstring* out) = 0;
  [[nodiscard]] virtual kresult GetWidthText(kstring* out) = 0;
  [[nodiscard]] virtual kresult GetHeightText(kstring* out) = 0;
  [[nodiscard]] virtual kresult GetFpsText(kstring* out) = 0;
  [[nodiscard]] virtual kresult GetChannelsText(kstring* out) = 0;
  [[nodiscard]] virtual kresult GetAudioMasterText(kstring* out) = 0;

  // ---- the source and the time line
  // The time-line strip the page is bound to (its item is what is exported), or null when unbound.
  virtual item_strip* GetStrip() = 0;
  // The time line's selection: false when the editor has no time line.
  virtual bool GetSelection(ticks* start, ticks* end) = 0;
  // The time line's current time: false when the editor has no time line.
  virtual bool GetCurrentTime(ticks* out) = 0;

  // ---- written back on the GUI thread
  // A preview's choice: what it exports, its size into both size rows, its rate into the rate box.
  virtual void ShowPreviewSettings(bool audio, bool video, int32_t width, int32_t height, const char* fps) = 0;
  // An accepted frame rate becomes the class-wide "DefaultExportFPS".
  virtual void StoreDefaultFps(double fps) = 0;
  // What became of the page's last export when the user must know it (why it was refused or failed, the
  // media it missed); "" when it went well. The base shows nothing.
  virtual void ShowOutcome(const char* text) { (void)text; }
};
