// vekaudio_pa: the PortAudio device's stream, its feeding ring and its registration.
#include "plugin/vekaudio/vekaudio_pa.h"

#include <cstring>
#include <new>
#include <string>

#include "kernel/a_class.h"
#include "plugin/vekaudio/vekaudio_module.h"
#include "sos/ktext/kresult.h"

namespace {

// Plays the device's mixed sound through a PortAudio stream by way of a ring of stereo frames with
// one writer and one reader. Opening resets the ring and creates the stream; services mix frames
// in and start the stream once enough is buffered; PortAudio's thread then takes frames out
// through the trampoline. The two sides meet only at the counters: while the stream runs,
// FillStaging alone stores staged_in and Render alone stores staged_out. Registration picks one
// device of the adapter's list.
void render_trampoline(void* user, int32_t* out, unsigned long frames) {
  static_cast<vekaudio_pa*>(user)->Render(out, frames);
}

}  // namespace

vekaudio_pa::vekaudio_pa() : api(portaudio_adapter()), staging(new (std::nothrow) int32_t[PA_STAGED_FRAMES * 2]) {
  target.render = render_trampoline;
  target.user = this;
  playback_queue.SetCallbacks(OpenStream, CloseStream, this);
  SetOutputLatency(750000);
}

vekaudio_pa::~vekaudio_pa() {
  // The service threads stop first, so none still uses the stream while it is closed.
  StopServiceThreads();
  if (stream.load()) CloseStream(&playback_queue, this);
}

kresult vekaudio_pa::ServiceCapture() { return K_OK; }

void vekaudio_pa::Render(int32_t* out, unsigned long frames) {
  // Pairs with the release store in FillStaging: the samples below this count are complete before
  // they are read.
  const uint64_t in = staged_in.load(std::memory_order_acquire);
  uint64_t at = staged_out.load(std::memory_order_relaxed);
  unsigned long done = 0;
  if (staging) {
    for (; done < frames && at < in; done++, at++) {
      // With staged_out at 32767, two frames come from slots 32767 and 0.
      const uint64_t slot = at % PA_STAGED_FRAMES;
      out[2 * done] = staging[2 * slot];
      out[2 * done + 1] = staging[2 * slot + 1];
    }
    // Hands the slots back only after they are copied; earlier, the mixer could overwrite them
    // during the read.
    staged_out.store(at, std::memory_order_release);
  }
  if (done < frames) std::memset(out + 2 * done, 0, (frames - done) * 2 * sizeof(int32_t));
}

void vekaudio_pa::FillStaging() {
  if (!staging) return;
  uint64_t in = staged_in.load(std::memory_order_relaxed);
  const uint64_t out = staged_out.load(std::memory_order_acquire);
  // The difference is the fill: at 32768 one more frame would overwrite an unplayed one.
  while (in - out < PA_STAGED_FRAMES) {
    int32_t* frame = MixSampleFrame();
    if (!frame) break;
    const uint64_t slot = in % PA_STAGED_FRAMES;
    staging[2 * slot] = frame[0];
    staging[2 * slot + 1] = frame[1];
    in++;
  }
  staged_in.store(in, std::memory_order_release);
}

kresult vekaudio_pa::ServicePlayback() {
  void* s = stream.load();
  if (!s) return K_FAIL;
  SetOutputLatency(750000);
  if (!started.load()) {
    if (!HasPrebuffered()) return K_OK;
    FillStaging();  // the first callback finds frames waiting
    // A failed start leaves started false, so the next service tries again.
    if (api.load()->Start(s) != 0) return K_OK;
    started.store(true);
    SetOutputLatency(750000);
  }
  FillStaging();
  return K_OK;
}

kresult vekaudio_pa::StartOutput() {
  void* s = stream.load();
  if (!s) return K_FAIL;
  if (started.load()) return K_OK;
  scopedlock lock(&playback_lock);
  FillStaging();
  if (api.load()->Start(s) != 0) return K_FAIL;
  // Marked started so that the service keeps feeding it and the close aborts it.
  started.store(true);
  return K_OK;
}

kresult vekaudio_pa::OpenStream(audioqueue* queue, audiodevice* device) {
  auto* d = dynamic_cast<vekaudio_pa*>(device);
  if (!d || d->stream.load()) return K_FAIL;
  pa_adapter* a = d->api.load();
  pa_device_info info;
  if (!a->DeviceInfo(d->device_index.load(), &info)) return K_FAIL;
  // Both counts restart before the stream exists, so no callback can see one reset without the
  // other.
  d->staged_in.store(0);
  d->staged_out.store(0);
  void* s = nullptr;
  if (a->OpenOutput(d->device_index.load(), queue->channels, 48000.0, PA_FRAMES_PER_BUFFER, &d->target, &s) != 0 || !s) {
    d->stream.store(nullptr);
    return K_FAIL;
  }
  d->stream.store(s);
  return K_OK;
}

kresult vekaudio_pa::CloseStream(audioqueue*, audiodevice* device) {
  auto* d = dynamic_cast<vekaudio_pa*>(device);
  if (!d) return K_OK;
  pa_adapter* a = d->api.load();
  if (void* s = d->stream.load()) {
    if (d->started.load()) a->Abort(s);
    a->Close(s);
  }
  // Gives the device's driver time to let go before the next open.
  os_sleep(1000);
  d->started.store(false);
  d->stream.store(nullptr);
  return K_OK;
}

object* vekaudio_pa_factory() { return new (std::nothrow) vekaudio_pa(); }

a_class* register_pa_devices(pa_adapter* a) {
  if (!a || a->Initialize() != 0) return nullptr;
  const int32_t n = a->DeviceCount();
  if (n < 1) {
    a->Terminate();
    return nullptr;
  }
  a_class* c = register_class("vekaudio_pa", "audiodevice", vekaudio_pa_factory);
  if (!c) return nullptr;
  int32_t index = n - 1;
  pa_device_info info;
  bool known = a->DeviceInfo(index, &info);
  if (!known || info.max_output_channels < 1) {
    pa_device_info fallback;
    // With five devices index 4 is tried first. The default replaces it only if it can play;
    // otherwise a known last device is kept, marked as unable to play.
    const int32_t d = a->DefaultOutputDevice();
    if (d >= 0 && a->DeviceInfo(d, &fallback) && fallback.max_output_channels > 0) {
      index = d;
      info = fallback;
      known = true;
    }
  }
  if (!known) return c;
  const std::string name = "pa-" + std::to_string(index + 1);
  auto* dev = dynamic_cast<vekaudio_pa*>(create_audio_device("vekaudio_pa", name.c_str(), info.name.c_str()));
  if (!dev) return c;
  // Replaces the adapter the constructor set, so that the index is used with the list it came
  // from.
  dev->api.store(a);
  dev->device_index.store(index);
  dev->can_capture.store(info.max_input_channels > 0);
  dev->can_play.store(info.max_output_channels > 0);
  return c;
}

a_class* register_vekaudio_pa_module(kclassloader*) {
  static a_class* const record = register_pa_devices(portaudio_adapter());
  return record;
}
