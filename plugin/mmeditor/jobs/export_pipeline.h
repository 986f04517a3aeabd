// export_pipeline: the encoding and writing of an export behind its rendering. The run renders the
// steps one after the other (each under the editor's render lock) and hands each over with its frame
// and its sound; several frames are encoded at once on threads of the pipeline's own, and one thread
// writes, strictly in the order of the steps: at each step the frame of the step before that had one,
// then the step's sound (so a file holds every frame rendered, each written before the sound that
// follows it, exactly as when one thread encodes and writes). The buffers of the steps in flight are
// made once per run and reused.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

#include "sos/ktext/kresult.h"
#include "sos/ktext/worker.h"
#include "sos/vekpix/pixelimage.h"

class mmstreamio;

class export_pipeline {
 public:
  // Values of one sample frame as the writers take it.
  static constexpr int32_t kFrameValues = 16;

  // One step: the frame rendered at it (of the export's size) and its sound, kFrameValues a sample frame.
  struct step {
    pixelimage frame;
    std::vector<int32_t> samples;
    int64_t count = 0;  // sample frames
    bool has_frame = false;
    // Set by the encoder: the frame's bytes wait in frame.encoded (VX_OK), the writer encodes them as it
    // writes (VX_NOTFOUND), or encoding failed.
    kresult encoded = VX_NOTFOUND;
    bool encode_done = false;
  };

  // The writer is used by the pipeline's threads alone from Start to Finish. encoders: threads encoding
  // at once; frames of width × height; at most max_samples sample frames a step.
  export_pipeline(mmstreamio* writer, int encoders, int width, int height, int64_t max_samples);
  // Stops the threads (after Finish, or at once when the run gave up).
  ~export_pipeline();
  export_pipeline(const export_pipeline&) = delete;
  export_pipeline& operator=(const export_pipeline&) = delete;

  // Makes the buffers and starts the threads: K_OK, or K_FAIL / K_NOMEM.
  kresult Start();
  // The buffers of the next step, once free: null after a write failed (nothing more is written).
  step* Next();
  // Hands the step from Next over, with or without its frame and with count sample frames.
  void Hand(step* s, bool has_frame, int64_t count);
  // Writes the last frame and waits for every step handed over: true when every write succeeded.
  bool Finish();
  int64_t FramesWritten() const { return frames_written.load(); }
  int64_t SamplesWritten() const { return samples_written.load(); }

  // Encoder threads for a machine of `cores` cores (the render, the decoding and the writing keep some).
  static int EncodersFor(int cores);

 private:
  void EncodeMain(std::stop_token stop);
  void WriteMain(std::stop_token stop);
  // Writes a step's frame (encoded apart, or by the writer as it writes): true when written.
  bool WriteFrame(step& s);

  mmstreamio* writer;
  int encoders_wanted, width, height;
  int64_t max_samples;
  bool apart = false;  // frames are encoded by the encoder threads, apart from the writing
  std::vector<std::unique_ptr<step>> slots;
  std::vector<std::unique_ptr<worker>> encoders;
  worker writing;

  // Guarded by the lock. Steps are handed over in order and written in that order; a step's buffers
  // are free again once its sound is written and, with a frame, once that frame is written.
  std::mutex lock;
  std::condition_variable_any changed;
  std::vector<step*> free_steps;
  std::vector<step*> order;         // the steps handed over and not yet written, by step number
  std::vector<step*> encode_queue;  // the frames handed over and not yet taken by an encoder
  uint64_t handed = 0, written = 0, queued = 0, taken = 0;
  bool finishing = false, done = false, failed = false;
  std::atomic<int64_t> frames_written{0}, samples_written{0};
};
