// document_audiopeek: the peak document of one media file (peaks at one or two resolutions and ten band
// levels per channel every 10 ms), its ".qx7peek" cache file beside the media file, and its drawings.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "kernel/kstring.h"
#include "plugin/grafix/views/i_document_image.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/argb.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/intrect.h"
#include "sos/vekpix/media/open_aside.h"
#include "sos/vekpix/media/peak_cache.h"
#include "sos/vekpix/mutex.h"
#include "sos/vekpix/pixelimage.h"
#include "sos/vekpix/ptrarray.h"

class a_ref;
class mmstreamio;

// The cache file is named by the media file's path with this appended.
constexpr const char* PEAK_CACHE_EXTENSION = ".qx7peek";

class document_audiopeek : public document_image {
 public:
  using base = document_image;
  document_audiopeek();
  ~document_audiopeek() override;

  // ".qx7peek".
  const char* GetDefaultExtension() override;
  // Loads the file's cache when it is up to date, else (with an abort flag) analyses the file's audio
  // and writes the cache. The analysis reads the sound the file holds: one that ends before the last
  // band step of the file's length (a header's claim) gives the cut cache of its own steps, and the
  // document keeps the claimed Duration. K_OK; K_BADARG for a null or empty path; K_FAIL when the file
  // cannot be read as audio (1 to 16 channels, at least 2 ms), for an abort, and without an abort flag
  // when there is no usable cache. The abort flag is read once per frame and may be set from another
  // thread.
  [[nodiscard]] virtual kresult OpenPeaks(const char* media_path, const std::atomic<bool>* abort);

  // The states of an open in the background.
  enum background_state : int32_t {
    BACKGROUND_NONE,      // none was asked for
    BACKGROUND_RUNNING,   // one runs, or is asked for
    BACKGROUND_COMPLETE,  // the last one ended with the peaks complete
    BACKGROUND_FAILED,    // the last one failed or was cancelled
  };
  // OpenPeaks(media_path, the document's cancel flag when analyse, else null) in the background, so that
  // the caller never waits for an analysis. The opens of all documents run on two shared threads, two at
  // a time, the others waiting their turn in a queue with their files not yet open (a project of many
  // clips is loaded); a thread is made when an open waits for one and ends when no open is left, so
  // finished opens leave no thread behind. While it runs, and after it failed (the source is then
  // closed), the document answers as one without peaks: GetSource null, GetPeaks K_FAIL, and no call
  // waits for the open. A document whose peaks are complete stays as it is (K_OK); an open asked for
  // while one runs follows it when that one does not complete the peaks (K_STARTED). K_BADARG for an
  // empty path; K_FAIL when no thread could be made.
  [[nodiscard]] kresult OpenPeaksInBackground(const char* media_path, bool analyse);
  // Cancels the open in the background, running or asked for: the analysis ends at its next frame, and
  // one still waiting for its turn ends at once.
  void CancelBackgroundOpen();
  background_state BackgroundState() const { return background.load(std::memory_order_acquire); }
  // Cancels the open in the background and waits for it to end.
  void StopOwnThreads() override;

  // The open audio reader of the file (a ".wav" companion when the file itself cannot be read), or null.
  // An open that waits is given up when the abort flag is set.
  mmstreamio* OpenSource(const char* media_path, const std::atomic<bool>* abort = nullptr);
  // The reader OpenPeaks left (once the peaks are complete a stand-in, which opens the file only to read
  // samples); null while an open runs in the background or after one failed there.
  mmstreamio* GetSource();
  // Closes the reader; duration, channels and progress become 0.
  void CloseSource();

  // len / channels peaks of channels bytes each over [start, end): from the cache when it can answer,
  // else from the samples of reader (the caller's open reader of the same file); silence past the end
  // of a sound that ends before the length its file claims. K_OK or K_FAIL.
  kresult GetPeaks(mmstreamio* reader, int64_t start, int64_t end, uint8_t* buf, int32_t len);
  // The waveform of [view_start, view_end) with the selection, the range marks and the position marker
  // (the position's image column goes to position_column instead when it is given). While the peaks are
  // not complete, the progress display. K_OK or K_FAIL.
  kresult DrawWaveform(mmstreamio* reader, pixelimage* img, int64_t view_start, int64_t view_end,
                       int64_t position, int64_t sel_start, int64_t sel_end, int32_t* position_column,
                       const int64_t* second_position);
  // Ten bars per channel of the band levels at time, in a strip higher than wide. K_OK or K_FAIL.
  kresult DrawBandLevels(mmstreamio* reader, pixelimage* img, int64_t time);
  // The left part of the image (progress × width columns) in wave-fg, the rest in wave-bg. K_OK or K_FAIL.
  kresult DrawProgress(pixelimage* img);
  // The amplitude range marks of a channel (below 0 counts as 0, above 15 as 15): high, and the smaller
  // of low and high.
  void SetChannelRange(int32_t channel, uint8_t low, uint8_t high);

  double Progress() const { return progress.load(); }
  int64_t Duration() const { return duration; }
  int32_t Channels() const { return channels; }
  peak_cache& Cache() { return cache; }
  const intrect* BarRectangles() const { return bars; }
  uint8_t RangeLow(int32_t channel) const { return range_low[channel & 15]; }
  uint8_t RangeHigh(int32_t channel) const { return range_high[channel & 15]; }

  // Colours; the view that shows the document copies them in from its style.
  argb wave_fg = 0xFF007F00, wave_bg = 0xFF000000, wave_fg_selected = 0xFF00FF00, wave_bg_selected = 0xFF00007F;
  argb wave_position_narrow = 0x80606060, wave_position_wide = 0xFF000000, frame_colour = 0xFFFFFF00;

  // The media file's path, under which the document is shared.
  kstring media_path;

 private:
  // Whether the cache file at cache_path may be loaded for media_file: a regular file (no link), not
  // older than the media file to the nanosecond, its size between the level bytes and the level bytes
  // plus the full band bytes, or else that of a cut cache for the file's length (the cache is then made
  // ready for the cut length).
  bool CacheIsFresh(const char* media_file, const char* cache_path);
  // The analysis of the file's sound: K_OK with the cache complete, or K_FAIL for an abort.
  kresult Analyse(const std::atomic<bool>* abort);
  // One pass over length (the cache is made for it): K_OK with the cache complete and *cut 0, or with *cut
  // the length to analyse instead (the sound ends before length's last band step); K_FAIL for an abort.
  kresult AnalysePass(const std::atomic<bool>* abort, int64_t length, int64_t* cut);
  // Where the source's sound ends (µs), once its reader has found it; -1 before.
  int64_t SoundEnd();
  // GetPeaks's answer (the lock is held): from the cache where it can answer, else from the samples; past
  // the end of a sound that ends before the length its file claims, silence.
  kresult PeaksOf(mmstreamio* reader, int64_t start, int64_t end, uint8_t* buf, int32_t len);
  // GetPeaks from the samples (the lock is held).
  kresult PeaksFromSamples(mmstreamio* reader, int64_t start, int64_t end, uint8_t* buf, int32_t len);
  // The peaks are complete: the source is parked, then the progress becomes 1.
  void Complete();
  // The source, open for the analysis, becomes a stand-in (sos/vekpix/media/reader_pool.h): it answers
  // what the file is and opens it again, through the pool of open readers, only to read samples. A
  // project of many files holds none of them open for its peaks.
  void ParkSource();
  // The body of the document's opens in the background: the opens asked for, one after another, until
  // none is left. Runs on a thread of the shared queue (open_queue, in the .cpp).
  void RunBackgroundOpens();
  // The end of an open that a cancel took out of the queue before it began, as the body would end it.
  void EndWithdrawnOpen();
  // True while an open runs (or is asked for) in the background: it holds the lock and the source.
  bool WorkerBusy() const { return BackgroundState() == BACKGROUND_RUNNING; }
  struct open_queue;

  ownedarray source_owner;
  mmstreamio* source = nullptr;
  reader_open_fn source_open;  // how the source was opened (the parked source opens it so again)
  peak_cache cache;
  std::unique_ptr<uint8_t[]> peak_buffer;
  int64_t peak_buffer_size = 0;
  int32_t magnitudes[16] = {};
  uint8_t range_low[16] = {};
  uint8_t range_high[16] = {};
  int64_t duration = 0;
  int32_t channels = 0;
  std::atomic<double> progress{0.0};
  mutex lock;
  intrect bars[16 * 10];

  // The open in the background: the state, and under request_lock the open asked for, whether the
  // body is queued or runs, and whether the open under way analyses.
  std::atomic<background_state> background{BACKGROUND_NONE};
  std::atomic<bool> cancel{false};
  std::mutex request_lock;
  std::string request_path;
  bool request_analyse = false, asked = false, body_active = false, running_analyse = false;
  bool opening_on_worker = false;  // the body's own: OpenPeaks runs there
};

object* document_audiopeek_factory();
// Registers "document_audiopeek" and binds ".qx7peek" to it; K_OK or K_FAIL.
kresult register_document_audiopeek_class();

// The peak document of the media file, shared by every caller: one found under the same resolved path
// is attached to holder; otherwise a new one is opened (OpenPeaks with abort) and kept for the rest of
// the run. Null for a path that names no file or a document that does not open. The list is locked over
// the look-up, the opening and the append, so a file is analysed once whatever the threads.
document_audiopeek* open_audio_peek(a_ref* holder, const char* media_path, const std::atomic<bool>* abort);
// The same document, found or made without waiting: a new one (or one whose peaks are not complete) is
// opened in the background (OpenPeaksInBackground, analysing when analyse is set, else only loading an
// up-to-date cache). The document is attached to holder whatever the open's outcome; null for a path
// that names no regular file, or a document that cannot be made or attached.
document_audiopeek* open_audio_peek_in_background(a_ref* holder, const char* media_path, bool analyse);
// Lets holder's peak document go; when the global list is then its last holder, an open of it under way
// in the background is cancelled (nobody waits for those peaks any more).
void release_audio_peek(a_ref* holder);
// How many opens of documents in the background have ended: a view that shows peaks draws again when it changes.
uint64_t audio_peek_opens_ended();

// K_FAIL when t < start or t >= end; else K_OK and x = (t - start) × width / (end - start) in floating point,
// truncated (-2^31 outside the int32 range).
kresult time_to_x(int64_t start, int64_t end, int64_t t, int32_t width, int32_t* x);
