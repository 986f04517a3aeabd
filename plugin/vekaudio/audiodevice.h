// audiodevice: a sound device that mixes its playback streams and hands them to a back-end from service
// threads.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "kernel/i_object.h"
#include "kernel/kstring.h"
#include "plugin/vekaudio/audioqueue.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/media/sample_frame.h"
#include "sos/vekpix/mutex.h"
#include "sos/ktext/worker.h"
#include "sos/vekpix/osthread.h"

// Device states and the word each is shown as (GetStateText), in one list.
#define AUDIO_STATES(X)         \
  X(AUDIO_CLOSED, 0, "closed")   \
  X(AUDIO_PLAYING, 1, "playing") \
  X(AUDIO_OPENING, 2, "opening") \
  X(AUDIO_CLOSING, 4, "closing")

enum : int32_t {
#define AUDIO_STATE_ENUM(name, value, word) name = value,
  AUDIO_STATES(AUDIO_STATE_ENUM)
#undef AUDIO_STATE_ENUM
};

// Players attach playback streams (audio_stream_link); the playback service thread opens the back-end
// while streams exist, mixes one frame of every stream at a time and closes the back-end when the last
// stream is gone. A device handles at most 16 channels; the playback queue always has 2.
class audiodevice : public object {
 public:
  audiodevice();
  // Stops and joins the service threads before anything they use is freed.
  ~audiodevice() override;
  // The service threads make and read kernel objects (the state's texts): they stop before the kernel
  // ends and deletes its objects, not only when the device itself goes.
  void StopOwnThreads() override;

  // Operations after those of object, in this order.
  // True when the capture or the playback queue holds a stream (read without a lock by the views).
  virtual bool HasQueuedAudio();
  virtual void SetOutputLatency(int64_t microseconds);
  // Called every 100 ms under the capture lock while capture streams exist; 1 here (nothing to do).
  virtual kresult ServiceCapture();
  // Called every 100 ms under the playback lock while playback streams exist; 1 here.
  virtual kresult ServicePlayback();
  // Starts output at once, without waiting for the prebuffer; 1 here.
  virtual kresult StartOutput();
  // Where the sound goes when a listener could not guess it (a file instead of a card); empty here.
  virtual void DescribeOutput(kstring* out);

  // Under the playback lock: clears the output buffer and appends a new stream. Null when out of memory.
  fifostream* NewPlaybackStream();
  fifostream* NewCaptureStream();
  // Under the playback lock: removes and deletes the stream; nothing for null.
  void DeletePlaybackStream(fifostream* stream);
  // Under the capture lock: removes and deletes the stream; nothing for null.
  void DeleteCaptureStream(fifostream* stream);

  // One frame of every playback stream, summed and scaled by the master volume; null when no frame can
  // be mixed. The caller holds the playback lock.
  int32_t* MixSampleFrame();
  // Mixes frames into the output buffer as channels samples of 32 or 16 bits each until it holds
  // max_bytes or no frame is ready; the bytes now in the buffer.
  int64_t FillOutputBuffer(int32_t channels, int32_t bits, int32_t max_bytes);
  // True when some playback stream holds a quarter of the format's two seconds.
  bool HasPrebuffered();
  // Microseconds of audio queued in the stream plus the output latency; 0 for null.
  int64_t PendingPlayTime(fifostream* stream);

  // Starts the playback and then the capture service thread (a thread that cannot start is not
  // reported). Called once, when the device is created.
  void StartServiceThreads();
  // Sets the stop flag and joins the service threads (waiting 5 s before reporting a thread that does
  // not end, then waiting on). Back-ends call it first thing in their destructors, so that no thread
  // runs into a back-end that is being taken apart.
  void StopServiceThreads();

  int32_t GetState() const { return state.load(); }
  // The translated state word.
  void GetStateText(kstring* out);
  int64_t GetOutputLatency() const { return output_latency.load(); }
  bool IsStopping() const { return stop_flag.load(); }
  int32_t RunningThreads() const { return running_threads.load(); }
  audioqueue& CaptureQueue() { return capture_queue; }
  audioqueue& PlaybackQueue() { return playback_queue; }
  mutex& PlaybackLock() { return playback_lock; }
  mutex& CaptureLock() { return capture_lock; }
  dynstring& OutputBuffer() { return output_buffer; }

  std::atomic<bool> can_play{false};
  std::atomic<bool> can_capture{false};

 protected:
  void SetState(int32_t s);
  // Thread bodies. Each sleeps while its queue has no stream; a new stream wakes it.
  void PlaybackLoop();
  void CaptureLoop();

  audioqueue capture_queue;
  audioqueue playback_queue;
  dynstring output_buffer{nullptr, 256};
  std::atomic<int64_t> output_latency{0};
  std::atomic<int32_t> running_threads{0};
  std::atomic<bool> stop_flag{false};
  mutex capture_lock;
  mutex playback_lock;
  std::atomic<int32_t> state{AUDIO_CLOSED};
  kstring state_text;
  sample_frame mix_frame{};
  sample_frame stream_frame{};
  // Streams in each queue, kept beside the lists so that other threads can ask without a lock.
  std::atomic<int32_t> playback_streams{0};
  std::atomic<int32_t> capture_streams{0};

 private:
  std::mutex state_text_lock;  // the state text is a text, not one word
  worker playback_worker;
  worker capture_worker;
};

// Owns a producer's stream: destroying the link detaches the stream.
class audio_stream_link : public rootobject {
 public:
  audio_stream_link() = default;
  ~audio_stream_link() override;
  audio_stream_link(const audio_stream_link&) = delete;
  audio_stream_link& operator=(const audio_stream_link&) = delete;

  // Detaches the stream it holds, then (for a device) attaches a new capture or playback stream and
  // returns it. Channels are not used: the device's queue sets the format. Null for a null device or
  // when no stream could be made.
  fifostream* Attach(audiodevice* device, int32_t channels, bool capture);

  bool attached_capture = false;
  bool attached_playback = false;
  fifostream* stream = nullptr;
  audiodevice* device = nullptr;

 private:
  void Detach();
};

// The program-wide master volume ("MasterVolume", K_OK..1) and mute ("MasterMute") of the class
// "audiodevice". The setters return K_FAIL when the property does not exist, else its setter's result.
kresult set_master_volume(double v);
double get_master_volume();
void master_volume_up();
void master_volume_down();
kresult toggle_master_mute();

// The default playback (or capture) device: the one the class's default property names when it still
// qualifies, else the first device that can play (capture), which is then stored. Null when none.
audiodevice* find_default_audio_device(kstring* name_out, bool capture);
// Adds a device of the class (deriving from "audiodevice") as a static member "audiodevice_<n>" of
// "audiodevice", names it and starts its service threads. Null on any failure.
audiodevice* create_audio_device(const char* device_class, const char* name, const char* description);

// A player's status line for the device it plays on: the words given (the wave player gives the
// device's state, the track editor that it plays on the device), then, when the device says where its
// sound goes (the file device names its file), ": " and that. Only the words for a null device.
void playback_status_line(audiodevice* device, const char* words, kstring* out);

// The factory and registration of "audiodevice" (base "vekaudio", which must exist): properties and
// state texts. 0, or 1 when the class cannot be registered.
object* audiodevice_factory();
kresult register_audiodevice_class();
