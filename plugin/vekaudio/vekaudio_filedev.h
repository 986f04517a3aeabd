// vekaudio_filedev: the audio device that plays into a WAV file in the user's documents folder.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "plugin/vekaudio/audiodevice.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/media/wavio.h"

// Opening creates "vekaudio_filedev.wav" in the documents folder (16-bit stereo, 48,000 Hz; an existing
// file is replaced at every open); closing finishes the file. It stands in for a sound card, so it
// takes frames at the card's pace: every service writes the frames whose time has come since the open
// (never more: a player that loops would otherwise fill the disk at many times real time), and a queue
// that ran dry restarts the clock instead of being caught up in a burst. Frames go to the file as they
// are taken, so its output latency stays 0. The file is written under a temporary name and renamed over
// the target when it is finished.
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
  kresult StartOutput() override;      // K_OK

  // The file being written (empty when closed) and the file that an open creates.
  const std::string& WritingPath() const { return writing_path; }
  static std::string TargetPath();

  // The queue callbacks: create the file (the writer's result, or K_NOTFOUND without a documents folder),
  // finish it (the writer's result, or the rename's failure as K_FAIL).
  [[nodiscard]] static kresult OpenFile(audioqueue* queue, audiodevice* device);
  static kresult CloseFile(audioqueue* queue, audiodevice* device);

 private:
  std::unique_ptr<wavio> writer;
  std::string writing_path;  // the temporary file while open
  std::string target_path;
  std::atomic<bool> real_time{true};
  // Under the playback lock: when the clock started and the frames written since.
  std::chrono::steady_clock::time_point clock_start{};
  int64_t frames_written = 0;
};

object* vekaudio_filedev_factory();
