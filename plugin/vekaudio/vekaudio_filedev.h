// vekaudio_filedev: the audio device that plays into a WAV file in the user's documents folder.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "plugin/vekaudio/audiodevice.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/media/wavio.h"

// Opening creates "vekaudio_filedev.wav" in the documents folder (16-bit stereo, 48,000 Hz; an existing
// file is replaced at every open); closing finishes the file. It stands in for a sound card, so it
// takes frames at the card's pace, by the monotonic clock: every service writes the frames whose time
// has come since the clock started (never more: a player that loops would otherwise fill the disk at
// many times real time). The clock starts when a service finds frames ready after one that found none
// (the open counts as finding none), so sound that comes while the queue is dry is never caught up in a
// burst: it plays from the service that sees it, as a card plays it from its next period. Frames go to
// the file as they are taken, so its output latency stays 0. The file is written under a temporary name
// and renamed over the target when it is finished.
class vekaudio_filedev : public audiodevice {
 public:
  vekaudio_filedev();
  ~vekaudio_filedev() override;

  kresult ServiceCapture() override;   // K_OK, nothing done
  kresult ServicePlayback() override;  // writes the ready frames that are due (all of them off real time); K_OK
  // "sound goes to the file <target>".
  void DescribeOutput(kstring* out) override;

  // Real time is on from the start; off, every service writes every ready frame (a batch run, a test).
  void SetRealTime(bool on) { real_time.store(on); }
  // Microseconds of a clock that never goes back.
  using clock_function = std::function<int64_t()>;
  // The clock the frames are paced by: the monotonic clock (CLOCK_MONOTONIC) unless another is given
  // (a test's); null puts the monotonic clock back. Takes the playback lock.
  void SetClock(clock_function now);
  kresult StartOutput() override;      // K_OK

  // The file being written (empty when closed) and the file that an open creates.
  const std::string& WritingPath() const { return writing_path; }
  static std::string TargetPath();

  // The queue callbacks: create the file (the writer's result, or K_NOTFOUND without a documents folder),
  // finish it (the writer's result, or the rename's failure as K_FAIL).
  [[nodiscard]] static kresult OpenFile(audioqueue* queue, audiodevice* device);
  static kresult CloseFile(audioqueue* queue, audiodevice* device);

 private:
  // Under the playback lock: every playback stream holds a whole frame (what the mix needs).
  bool FrameReady() const;

  std::unique_ptr<wavio> writer;
  std::string writing_path;  // the temporary file while open
  std::string target_path;
  std::atomic<bool> real_time{true};
  // Under the playback lock: the clock, when it started, the frames written since the open, those
  // written when it started, and whether the last service found the queue without a ready frame.
  clock_function clock_now;
  int64_t clock_start_us = 0;
  int64_t frames_written = 0;
  int64_t frames_at_start = 0;
  bool dry = true;
};

object* vekaudio_filedev_factory();
