// vekaudio_pa: the audio device that plays through PortAudio.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "plugin/vekaudio/audiodevice.h"
#include "plugin/vekaudio/pa_adapter.h"
#include "sos/ktext/kresult.h"

class a_class;

// Frames the PortAudio thread takes per callback (half a second).
constexpr unsigned long PA_FRAMES_PER_BUFFER = 24000;
// Frames the device keeps mixed ahead for the PortAudio thread: one callback's worth plus more than
// one service period.
constexpr uint64_t PA_STAGED_FRAMES = 32768;

// The stream opens when the first playback stream is attached and starts once some playback stream
// holds a quarter of a second. The service thread mixes under the playback lock into a ring of its
// own; PortAudio's callback only copies from that ring, so it never waits for a lock, never sleeps and
// never sees a stream being deleted: when the ring runs dry it plays silence.
class vekaudio_pa : public audiodevice {
 public:
  vekaudio_pa();
  ~vekaudio_pa() override;

  kresult ServiceCapture() override;   // K_OK, nothing done
  // K_FAIL without a stream; else starts the stream once prebuffered and keeps the ring filled; K_OK.
  kresult ServicePlayback() override;
  // K_FAIL without a stream or when it cannot start; K_OK when started.
  kresult StartOutput() override;

  // The callback's work: frames stereo frames into out, silence where none are mixed.
  void Render(int32_t* out, unsigned long frames);
  // Mixes frames into the ring until it is full or no frame is ready; the caller holds the playback lock.
  void FillStaging();
  uint64_t StagedFrames() const { return staged_in.load() - staged_out.load(); }
  bool IsStarted() const { return started.load(); }
  bool HasStream() const { return stream.load() != nullptr; }

  [[nodiscard]] static kresult OpenStream(audioqueue* queue, audiodevice* device);
  static kresult CloseStream(audioqueue* queue, audiodevice* device);

  std::atomic<int32_t> device_index{-1};
  std::atomic<pa_adapter*> api;

 private:
  std::atomic<void*> stream{nullptr};
  std::atomic<bool> started{false};
  pa_render_target target;
  std::unique_ptr<int32_t[]> staging;  // PA_STAGED_FRAMES x 2 samples
  // Frames put in and taken out since the open; 64-bit, so they never wrap.
  std::atomic<uint64_t> staged_in{0};
  std::atomic<uint64_t> staged_out{0};
};

object* vekaudio_pa_factory();
// Registers "vekaudio_pa" and creates its device over the adapter's device list (the entry of the
// module list does it once with PortAudio itself): null when the library cannot start or lists no
// device. The device is the last of the list; when that one cannot play, the default output device.
a_class* register_pa_devices(pa_adapter* api);
