// mmo_export: the export engine. It turns one time-line item (a clip, a track, an effect or the whole
// project) into a media file: an AVI with video and optionally audio, a WAV with audio only, or a small
// preview AVI that is opened at once. One job, export_job, serves every export: the export page gives it
// its source and settings on the GUI thread and queues it with the editor, whose worker runs it.
//
// A run renders the item at each frame step and pulls one audio sample frame per 1/48,000 s: frame k
// is rendered at sample floor(k × 48,000 / fps) plus 1 µs (the rate taken as the AVI header stores it,
// so 29.97 stays in sync), every rendered frame is written, and the samples of the range are written
// exactly. Each frame step renders and mixes under the editor's render lock, never across a prompt,
// while threads of the run's own encode several frames at once and write the steps in order. The file
// is written under a temporary name beside the target and renamed over it only when it is complete (a
// cancelled export is complete too, only shorter); a failed export leaves a former file as it was.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/a_ref.h"
#include "kernel/kstring.h"
#include "kernel/render_request.h"
#include "plugin/mmeditor/jobs/i_mmprocess.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/heapbuffer.h"
#include "sos/vekpix/media/wavio.h"
#include "sos/vekpix/pixelimage.h"
#include "sos/vekpix/ptrarray.h"

class export_panel;
class gadget;
class mmstreamio;
class timevanda;
class item_strip;

using ticks = int64_t;

// Audio sample frames per second, the only rate of the editor's sound.
constexpr int64_t kExportSampleRate = 48000;
// Export sizes in pixels, both sides.
constexpr int32_t kExportMinSide = 8;
constexpr int32_t kExportMaxSide = 32000;
// Audio channels an export may have.
constexpr int32_t kExportMaxChannels = 15;

// The settings an export is queued with, read off the export page on the GUI thread.
struct export_settings {
  bool from_page = false;  // a page gave them
  bool has_timeline = false;
  bool audio = false, video = false, preview = false, from_start = false;
  double quality = 0;
  std::string file, width, height, fps, channels, audio_master;
  ticks selection_start = 0, selection_end = 0;
  std::string product;  // the editor's product name
  export_panel* page = nullptr;  // for what the run writes back, on the GUI thread
  std::vector<std::string> missing_media;  // the files of the source's tree that were not found
};

class mmo_export : public mmprocess {
 public:
  using base = mmprocess;
  mmo_export();
  ~mmo_export() override;

  // The strip and its item become the source (the item's host is held too): K_OK; K_FAIL for no strip,
  // one that is no "viewedititem" or one without a time-line item (the source is then empty and a run
  // fails with "err_bad_config"); K_EXISTS while this job runs (nothing changes).
  kresult SetSource(item_strip* strip);
  // The export page's settings and the editor's product name, taken now on the GUI thread: K_OK, or
  // K_EXISTS while this job runs. A null page leaves no settings (a run fails with "err_bad_config").
  kresult TakeSettings(export_panel* page, const char* product_name);

  // The whole export, on the worker thread.
  void Execute() override;
  // The page that started the run hears how it ended when the user must know (a refusal, a failure,
  // media missed; "" when it went well); the strip and the item are let go of on the GUI thread (the
  // host stays until the next source).
  void OnEnded(gui* g, const job_end& end) override;
  // The source item.
  timevanda* RenderedItem() const override { return GetItem(); }

  // Empties the run's fields: no writer, no audio master, zero settings.
  void Reset();
  // The run's settings from the taken settings and the source: true, or false after Finish with a
  // message (or, when the item's extent cannot be had, without one).
  bool Configure();
  // The writer for the path, checked and created on a temporary file: the writer, or null after
  // Finish with a message (a preview without video or documents folder ends without one).
  mmstreamio* OpenWriter();
  // The codec chosen on the progress page (and the JPEG quality for a JPEG codec): K_OK, or K_FAIL.
  kresult ChooseCodec(mmstreamio* writer);
  // The audio master file opened when audio and video are exported and its box names one.
  bool OpenAudioMaster();

  // ---- what a run found (for the page and tests)
  const char* GetPath() const { return path.GetText(); }
  const char* GetCodec() const { return codec.GetText(); }
  // The codec the next codec prompt starts at (each prompt starts at the one chosen last).
  void SetCodec(const char* fourcc) { codec.SetText(fourcc ? fourcc : ""); }
  const char* GetTitle() const { return title.GetText(); }
  double GetFps() const { return fps; }
  int32_t GetWidth() const { return width; }
  int32_t GetHeight() const { return height; }
  int32_t GetChannels() const { return channels; }
  double GetJpegQuality() const { return jpeg_quality; }
  ticks GetRangeStart() const { return range_start; }
  ticks GetRangeEnd() const { return range_end; }
  int64_t GetSampleCount() const { return sample_count; }
  int64_t GetSamplesPerFrame() const { return samples_per_frame; }
  // Of the last run: frame steps, frames and sample frames written, the root times the frames were
  // rendered at (in order). The frames written may be read while the run goes on.
  int64_t GetFramesTotal() const { return frames_total; }
  int64_t GetFramesWritten() const { return frames_written.load(); }
  int64_t GetSamplesWritten() const { return samples_written; }
  const std::vector<ticks>& GetFrameTimes() const { return frame_times; }
  bool UsesAudioMaster() const { return use_audio_master; }
  timevanda* GetItem() const;
  item_strip* GetStrip() const;

 private:
  // The run's failure: Finish with the key's text, code 1.
  void Fail(const char* key);
  // The key's text, a blank and the path in double quotes, then the reason of the file call that
  // failed with the error number (append_file_reason; none for 0), code 1.
  void FailWithPath(const char* key, int32_t error = 0);
  // The key's text, a blank, the path in double quotes, ": " and the program's own reason, the text of
  // reason_key, code 1.
  void FailWithPathBecause(const char* key, const char* reason_key);
  // Whether the path is free to be written: false after Finish with a message naming the file's reader
  // when it is the media file of an item of the project (the item's whole tree searched) or the audio
  // master.
  bool TargetIsFree();
  // The root time of sample i: the range's start, the sample's time, and 1 µs.
  ticks SampleTime(int64_t i) const;
  // The sample index of frame step k.
  int64_t FrameSample(int64_t k) const;
  // Renders, writes and finishes; false when a write or the close failed.
  bool RunLoop();
  // The item's picture at the start of the range, shown on the arrange page before the run begins.
  void ShowStartFrame();
  void ReleaseWriter();

  mmstreamio* writer = nullptr;  // owned by writers
  ownedarray writers;
  kstring title, path, temp_path;
  wavio audio_master;
  bool use_audio_master = false, export_audio = false, export_video = false;
  double fps = 0;
  int32_t width = 0, height = 0, channels = 0;
  ticks range_start = 0, range_end = 0, length = 0;
  int64_t sample_count = 0, samples_per_frame = 0;
  uint32_t rate_num = 0, rate_den = 1;  // the frame rate as the AVI stores it
  timevanda* item = nullptr;
  timevanda* host = nullptr;
  // An image of the export size, made as the writer is opened (the size must be had); the steps in
  // flight have frames of their own (export_pipeline).
  pixelimage work_image;
  pixelimage scratch;
  heapbuffer weights, scale_weights;
  pixelimage scale_scratch;
  kstring codec;
  a_ref strip_ref{A_REF_HERE}, item_ref{A_REF_HERE}, host_ref{A_REF_HERE};
  double jpeg_quality = 90;
  render_request request;
  export_settings settings;
  int64_t frames_total = 0, samples_written = 0;
  std::atomic<int64_t> frames_written{0};  // read by watchers while the run goes on
  uint64_t source_serial = 0, run_serial = 0;  // sources given; the source a run began with
  std::vector<ticks> frame_times;
};

// The program's one export job (made when "mmo_export" registers), or null.
mmo_export* export_job();

// The item of the project any lies in (its whole tree) whose media file is the file at path, links and
// ".." resolved; null when no item reads that file or it does not exist. The caller holds the editor's
// render lock.
timevanda* project_item_reading(timevanda* any, const char* path);
// The media files an export of the strip's item misses: those the items of its tree name (for an
// effect, its host's tree) that were not found when they entered the project, each once.
void export_missing_media(item_strip* strip, std::vector<std::string>* files);
// Why an export onto the item's media file is refused: the text of "err_ontoclip", the item's label in
// double quotes, ": " and the path in double quotes.
void onto_clip_message(timevanda* item, const char* path, kstring* out);
// Why a file call failed, after the message that says what failed: nothing for error 0; otherwise the
// system's reason for the error number (file_error_reason), after a blank when the message ends a
// sentence with a full stop and after ": " when it does not ("cannot open "…/out.avi": permission
// denied", "export failed miserably. no space left on the device").
void append_file_reason(kstring* message, int32_t error);

object* mmo_export_factory();
// "mmo_export" from "mmprocess" with its texts and the codec descriptions, the value class
// "jpegquality" (0 to 100, default 90) and the job itself: K_OK, or K_FAIL when the class cannot be
// registered.
kresult register_mmo_export_class();
