// vekaudio_filedev: the audio device that plays into a WAV file in the user's documents folder.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "plugin/vekaudio/audiodevice.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/media/wavio.h"

// Opening creates "vekaudio_filedev.wav" in the documents folder (16-bit stereo, 48,000 Hz; an existing
// file is replaced at every open); every service writes all frames that are ready; closing finishes the
// file. No clock paces it, so its output latency stays 0. The file is written under a temporary name
// and renamed over the target when it is finished.
class vekaudio_filedev : public audiodevice {
 public:
  vekaudio_filedev();
  ~vekaudio_filedev() override;

  kresult ServiceCapture() override;   // K_OK, nothing done
  kresult ServicePlayback() override;  // writes every ready frame; K_OK
  kresult StartOutput() override;      // K_OK

  // The file being written (empty when closed) and the file that an open creates.
  const std::string& WritingPath() const { return writing_path; }
  static std::string TargetPath();

  // The queue callbacks: create the file (the writer's result, or K_NOTFOUND without a documents folder),
  // finish it (the writer's result, or the rename's failure as K_FAIL).
  static kresult OpenFile(audioqueue* queue, audiodevice* device);
  static kresult CloseFile(audioqueue* queue, audiodevice* device);

 private:
  std::unique_ptr<wavio> writer;
  std::string writing_path;  // the temporary file while open
  std::string target_path;
};

object* vekaudio_filedev_factory();
