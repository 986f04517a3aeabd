// audiovisualization ("av_audio"): the waveform view of the audio player: the visible part of the file
// with selection and play position, ten band bars per channel at the play position, a toolbar of six
// buttons and three time labels, zoom and scroll by buttons, keys and the mouse wheel.
#pragma once
#include <cstdint>

#include "kernel/a_ref.h"
#include "kernel/kstring.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/argb.h"

class canvas;
class document_audio;
class document_audiopeek;
class dragtool;
class mmstreamio;
class mutex;
class sprite;

// What the view uses of the audio player. The player implements it and binds the view with Bind.
class audio_player_link {
 public:
  virtual ~audio_player_link() = default;
  virtual int64_t Duration() = 0;
  virtual int64_t GetPosition() = 0;
  // 0 and the duration when there is no selection.
  virtual int64_t GetSelectionStart() = 0;
  virtual int64_t GetSelectionEnd() = 0;
  // The open media reader, or null.
  virtual mmstreamio* GetAudioReader() = 0;
  // The "AudioPeek" member, or null.
  virtual object* GetAudioPeek() = 0;
  virtual mutex* GetLock() = 0;
  // Set while the player is shown.
  virtual bool IsActive() = 0;
  // Still opening its file.
  virtual bool IsOpening() = 0;
  // Looping playback within the selection.
  virtual bool IsLoopingSelection() = 0;
  virtual int32_t ViewCount() = 0;
  virtual gadget* ViewAt(int32_t index) = 0;
  virtual gadget* GetCurrentView() = 0;
  // Clamped to 0..duration.
  virtual void SeekTo(int64_t t) = 0;
  // Clamped and put in order.
  virtual void SetSelection(int64_t a, int64_t b) = 0;
  virtual void SelectAll() = 0;
  virtual void SetSelectionStart(int64_t t) = 0;
  virtual void SetSelectionEnd(int64_t t) = 0;
  virtual kresult Invalidate(gui* g) = 0;
  // The open video reader of a file with a video stream, or null (the video view's frames).
  virtual mmstreamio* GetVideoReader() { return nullptr; }
};

class audiovisualization : public gadget {
 public:
  using base = gadget;
  audiovisualization();
  ~audiovisualization() override;

  // The buttons' commands and the rectangle drag tool's selections and range marks.
  object* Input(object* input) override;
  // Creates the children and registers the two cursor sprites: K_OK, or K_FAIL.
  kresult OnAttach(gui* g) override;
  kresult Draw(gui* g) override;
  // Cuts the strips, remembers the canvas, makes the cursors: K_OK.
  kresult Layout(gui* g) override;
  // Keys and wheel; K_OK when handled, else the gadget's handling.
  kresult OnEvent(gui* g, guievent_record* event) override;
  kresult OnTick(gui* g, guievent_record* event) override;
  // Its view selector shows it or another page (SetActive): a view that is not shown keeps no cursor
  // on the screen, since the gui draws the sprites over whatever page is in front.
  kresult OnSelect(gui* g, bool selected) override;
  kresult AppendStyleHelp(kstring* out) override;
  kresult ApplyStyle(const char* folder, knamedlist* source, knamedlist* keys) override;

  // Shown (true: ActivateView) or hidden (false: HideCursors).
  virtual kresult SetActive(gui* g, bool on);
  // New operations, in their slot order.
  virtual kresult ActivateView(gui* g);
  virtual kresult HideCursors(gui* g);
  virtual kresult Refresh(gui* g);
  virtual kresult DrawCanvas(gui* g);
  virtual kresult DrawInfoTop(gui* g);
  virtual kresult DrawInfoBottom(gui* g);
  virtual kresult DrawMarginLeft(gui* g);
  virtual kresult DrawMarginRight(gui* g);
  virtual kresult ToggleLeft(gui* g);
  virtual kresult ToggleRight(gui* g);
  virtual kresult GoToBeginning(gui* g);
  virtual kresult GoToEnd(gui* g);
  virtual kresult ShowAll(gui* g);
  virtual kresult ZoomIn(gui* g);
  virtual kresult ZoomOut(gui* g);
  virtual kresult ScrollRight(gui* g);
  virtual kresult ScrollLeft(gui* g);
  virtual kresult InvalidateCaches();

  // The player link and the file path (a new path resets the zoom at the next Refresh).
  void Bind(audio_player_link* link, const char* path);
  audio_player_link* GetPlayer() const { return player; }
  void ComputeView();
  int64_t XToTime(int32_t x);
  kresult YToChannelLevel(int32_t y, int32_t* channel, uint8_t* level, uint8_t full);
  document_audiopeek* GetPeakDocument();
  // The "document_audio" of the view's path: the one held while the path is non-empty and is its path,
  // else one made anew by open_document (kept in place of the former one) when the path's class is an
  // audio document; null otherwise. The file itself is not read (OpenAudioFile is the caller's).
  document_audio* GetAudioDocument();
  // The style colours into the document (null: the player's), the panels to "color-frame": K_OK or K_FAIL.
  kresult ApplyColours(document_audiopeek* doc);
  void PlaceCursor(gui* g);
  kresult MakeCursorImages(int32_t height);
  bool IsCurrentView();
  void ScaleZoom(double factor);
  // Places the canvas (its gui position and size) without a layout; for the variants and tests.
  void SetCanvasArea(int32_t x, int32_t y, int32_t width, int32_t height);

  int64_t Duration();
  int64_t SelectionStart();
  int64_t SelectionEnd();
  int64_t Position();
  int64_t ViewStart() const { return view_start; }
  int64_t ViewEnd() const { return view_end; }
  double Zoom() const { return zoom; }
  void SetZoom(double z) { zoom = z; }
  // How often the waveform was drawn (a cache key change each time).
  int64_t WaveformDraws() const { return waveform_draws; }

  // Style colours, in the order of their keys.
  argb color_frame = 0xFFFFFF00, wave_fg = 0xFF007F00, wave_bg = 0xFF000000, wave_fg_selected = 0xFF00FF00,
       wave_bg_selected = 0xFF00007F, wave_position_narrow = 0x80606060, wave_position_wide = 0xFF000000;
  // The fills of InfoTop, InfoBot, MarginLeft and MarginRight.
  argb panel_colours[4] = {0xFFFFFF00, 0xFFFFFF00, 0xFFFFFF00, 0xFFFFFF00};

 protected:
  bool IsWaveformClass();
  // The sprite member (with or without pixels), or null.
  sprite* SpriteMember(const char* name);
  bool ShowLeftOn();
  bool ShowRightOn();
  // Each command ends here: the view is computed again.
  kresult Commanded();
  kresult FillPanel(gui* g, const char* member, argb colour);

  audio_player_link* player = nullptr;
  kstring path;
  kstring shown_path;
  a_ref audio_document{A_REF_HERE};
  double zoom = 1.0;
  int64_t view_start = 0, view_end = 0;
  int32_t canvas_x = 0, canvas_y = 0, canvas_width = 0, canvas_height = 0;
  struct canvas_key {
    double progress = -17898.0;
    int32_t width = 0, height = 0;
    int64_t view_start = 0, view_end = 0, sel_start = 0, sel_end = 0;
    const void* pressed = nullptr;
    bool operator==(const canvas_key&) const = default;
  } canvas_cache;
  struct band_key {
    int32_t width = -23456, height = 0;
    int64_t position = 0;
    const void* pressed = nullptr;
    bool operator==(const band_key&) const = default;
  } band_cache;
  int32_t position_column = -1;
  int64_t waveform_draws = 0;
};

object* audiovisualization_factory();
// "audiovisualization" from "gadget" with its members and texts, then "av_audio" from it: K_OK or K_FAIL.
kresult register_audiovisualization_class();
