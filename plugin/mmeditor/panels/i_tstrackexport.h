// TSTrackExport: the editor's export page for the current track. It holds what the export job reads when
// it is queued (what to export, the file, the size, the rate, the quality, the channel count, the audio
// master, audio-only from the start) and its export button either saves the current frame as a still
// image (a file name with an image extension) or queues the editor's export job. A strip's preview
// button uses the same page with its preview flag set.
//
// GUI thread only. The export job takes the settings on the GUI thread when it is queued and posts
// back what a preview chose and the rate it accepted; while a job runs the page ignores its input.
#pragma once
#include <cstdint>
#include <optional>

#include "plugin/mmeditor/jobs/export_panel.h"
#include "plugin/mmeditor/panels/i_trackpanel.h"
#include "plugin/mmeditor/timeline/i_viewedititem.h"
#include "sos/ktext/kresult.h"

class slider;
class stringbox;
class toggle;

class TSTrackExport : public trackpanel, public export_panel {
 public:
  using base = trackpanel;
  TSTrackExport() = default;
  ~TSTrackExport() override = default;

  // The six rows of controls in a column: K_OK, or K_FAIL when a control cannot be made.
  kresult OnAttach(gui* g) override;
  // The quality slider sized from its label, the panel rebound and laid out, the slider showing Quality.
  kresult Layout(gui* g) override;
  // The toggles and buttons (nothing while a job runs); anything else as the gadget's input.
  object* Input(object* sender) override;
  // A new strip resets the size rows to the item's, the quality to 0 and the export flags to what the
  // item offers; the same strip again changes nothing. The strip the page had before it let it go (the
  // page hidden, an export run meanwhile) bound again keeps the user's choices for it: the export size,
  // the quality and the two toggles as the user left them (a toggle only where the item still offers
  // its part); the item's size row shows the item as it is now. K_FAIL when it cannot be bound.
  kresult BindItem(viewedititem* strip) override;

  void SetWidthBoxes(int32_t w);
  void SetHeightBoxes(int32_t h);
  // Clamped to 0..1; the percent box shows it.
  void SetQuality(double q);
  void SetExportVideo(bool on);
  void SetExportAudio(bool on);
  void UpdateExportButtons();
  // A strip's preview button marks the next export a preview; the export button clears it.
  void SetPreview(bool on) { preview = on; }
  // The export button's still image: K_OK when its work was a still image, K_FAIL when it was not.
  kresult ExportStill();
  // The export button: a still image, or export_job queued with this page to notify, once the user has
  // said to export anyway when media of the item's tree are missing: K_OK (also while that question
  // waits); K_EXISTS while an export runs (the status line and the page say so).
  kresult PressExport(gui* g);

  // ---- export_panel
  bool ExportsAudio() override { return export_audio; }
  bool ExportsVideo() override { return export_video; }
  bool IsPreview() override { return preview; }
  bool FromStart() override { return from_start; }
  double GetQuality() override { return quality; }
  kresult GetFileText(kstring* out) override { return BoxText(file_box, out); }
  kresult GetWidthText(kstring* out) override { return BoxText(width_box, out); }
  kresult GetHeightText(kstring* out) override { return BoxText(height_box, out); }
  kresult GetFpsText(kstring* out) override { return BoxText(fps_box, out); }
  kresult GetChannelsText(kstring* out) override { return BoxText(channels_box, out); }
  kresult GetAudioMasterText(kstring* out) override { return BoxText(audio_master_box, out); }
  viewedititem* GetStrip() override { return GetItem(); }
  bool GetSelection(ticks* start, ticks* end) override;
  bool GetCurrentTime(ticks* out) override;
  void ShowPreviewSettings(bool audio, bool video, int32_t width, int32_t height, const char* fps) override;
  void StoreDefaultFps(double fps) override;
  // The line beside the export button shows it (and the page is drawn again).
  void ShowOutcome(const char* text) override;

  // ---- the controls (null until attached), for the tests and the engine
  toggle* GetExportAudioToggle() const { return export_audio_toggle; }
  toggle* GetExportVideoToggle() const { return export_video_toggle; }
  toggle* GetFromStartToggle() const { return from_start_toggle; }
  stringbox* GetFileBox() const { return file_box; }
  stringbox* GetItemWidthBox() const { return item_width_box; }
  stringbox* GetItemHeightBox() const { return item_height_box; }
  stringbox* GetWidthBox() const { return width_box; }
  stringbox* GetHeightBox() const { return height_box; }
  stringbox* GetFpsBox() const { return fps_box; }
  stringbox* GetQualityText() const { return quality_text; }
  stringbox* GetChannelsBox() const { return channels_box; }
  stringbox* GetAudioMasterBox() const { return audio_master_box; }
  slider* GetQualitySlider() const { return quality_slider; }
  gadget* GetExportButton() const { return export_button; }
  stringbox* GetOutcomeBox() const { return outcome_box; }
  gadget* GetHalfButton() const { return half_button; }
  gadget* GetWmvButton() const { return wmv_button; }
  gadget* GetBrowseButton() const { return browse_button; }
  gadget* GetAudioMasterBrowseButton() const { return audio_master_browse_button; }

 private:
  static kresult BoxText(stringbox* box, kstring* out);
  // A read-only label box showing the editor's source text of key.
  stringbox* AddLabel(gui* g, gadget* row, const char* name, const char* key);
  // An editable or read-only box of the value class with text, styled.
  stringbox* AddBox(gui* g, gadget* row, const char* value_class, const char* name, const char* text, bool read_only,
                    const char* style);
  gadget* AddKeyButton(gui* g, gadget* row, const char* key, bool is_toggle, const char* style);
  void PressHalf(gui* g);
  void PressWmv(gui* g);
  // The save-file dialog for box, offering types, starting at the box's name under the documents folder.
  void Browse(gui* g, stringbox* box, object* types, const char* type_name);
  void Enable(gadget* part, bool on);
  // The item's size row alone.
  void SetItemSizeBoxes(int32_t w, int32_t h);

  toggle* export_audio_toggle = nullptr;  // the controls, held by the gadget tree
  toggle* export_video_toggle = nullptr;
  stringbox* file_label = nullptr;
  stringbox* file_box = nullptr;
  gadget* browse_button = nullptr;
  stringbox* dims_label = nullptr;
  stringbox* width_label = nullptr;
  stringbox* height_label = nullptr;
  stringbox* item_width_box = nullptr;
  stringbox* item_height_box = nullptr;
  stringbox* max_width_label = nullptr;
  stringbox* max_height_label = nullptr;
  stringbox* width_box = nullptr;
  stringbox* height_box = nullptr;
  gadget* half_button = nullptr;
  stringbox* fps_label = nullptr;
  stringbox* fps_box = nullptr;
  stringbox* quality_label = nullptr;
  slider* quality_slider = nullptr;
  double quality = 0;
  stringbox* quality_text = nullptr;
  stringbox* channels_label = nullptr;
  stringbox* channels_box = nullptr;
  stringbox* audio_master_label = nullptr;
  stringbox* audio_master_box = nullptr;
  gadget* audio_master_browse_button = nullptr;
  stringbox* export_label = nullptr;
  gadget* export_button = nullptr;
  stringbox* outcome_box = nullptr;  // why the last export was refused or failed, or what it missed
  toggle* from_start_toggle = nullptr;
  bool from_start = false;
  gadget* wmv_button = nullptr;
  bool export_audio = false;
  bool export_video = false;
  bool preview = false;
  // The strip of the last binding, kept when the page lets it go (compared only, never followed), and
  // what the user switched the two toggles to for it (none: as the item offers).
  viewedititem* last_strip = nullptr;
  std::optional<bool> chosen_video;
  std::optional<bool> chosen_audio;

  part_commands parts;
};

object* tstrackexport_factory();
// "TSTrackExport" from "trackpanel" with its texts and its class-wide "DefaultExportFPS": K_OK or K_FAIL.
kresult register_tstrackexport_class();
