// pa_adapter: the calls of the PortAudio device passed on to PortAudio v19.
#include "plugin/vekaudio/pa_adapter.h"

#include <dlfcn.h>
#include <portaudio.h>

namespace {

// The libraries under PortAudio print their own diagnostics while the devices are probed: ALSA one
// line for every card and plug-in it cannot find, JACK a few for a server that is not running. None of
// them is the program's to say: they are swallowed, and the audio module itself says when it has no
// output device for a player that asks for one. The hooks are looked up by name, since the libraries
// are there only as PortAudio's own dependencies.
void alsa_silent(const char*, int, const char*, int, const char*, ...) {}
void jack_silent(const char*) {}
void portaudio_silent(const char*) {}

void quiet_sound_libraries() {
  using alsa_handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using text_handler = void (*)(const char*);
  if (auto set = reinterpret_cast<int (*)(alsa_handler)>(dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler")))
    set(alsa_silent);  // returns 0; a failure leaves ALSA's own handler, which only prints
  for (const char* name : {"jack_set_error_function", "jack_set_info_function"})
    if (auto set = reinterpret_cast<void (*)(text_handler)>(dlsym(RTLD_DEFAULT, name))) set(jack_silent);
  if (auto set = reinterpret_cast<void (*)(text_handler)>(dlsym(RTLD_DEFAULT, "PaUtil_SetDebugPrintFunction")))
    set(portaudio_silent);
}

int stream_callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                    PaStreamCallbackFlags, void* user) {
  auto* target = static_cast<pa_render_target*>(user);
  target->render(target->user, static_cast<int32_t*>(output), frames);
  return paContinue;
}

}  // namespace

pa_adapter::~pa_adapter() = default;

int32_t pa_adapter::Initialize() {
  quiet_sound_libraries();
  return Pa_Initialize();
}
void pa_adapter::Terminate() { Pa_Terminate(); }
int32_t pa_adapter::DeviceCount() { return Pa_GetDeviceCount(); }

bool pa_adapter::DeviceInfo(int32_t index, pa_device_info* out) {
  const PaDeviceInfo* info = index >= 0 ? Pa_GetDeviceInfo(index) : nullptr;
  if (!info || !out) return false;
  out->name = info->name ? info->name : "";
  out->max_input_channels = info->maxInputChannels;
  out->max_output_channels = info->maxOutputChannels;
  return true;
}

int32_t pa_adapter::DefaultOutputDevice() {
  PaDeviceIndex d = Pa_GetDefaultOutputDevice();
  return d == paNoDevice ? -1 : d;
}

int32_t pa_adapter::OpenOutput(int32_t index, int32_t channels, double rate, unsigned long frames_per_buffer,
                               pa_render_target* target, void** stream) {
  if (!target || !target->render || !stream) return paBadStreamPtr;
  PaStreamParameters out{};
  out.device = index;
  out.channelCount = channels;
  out.sampleFormat = paInt32;
  const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
  out.suggestedLatency = info ? info->defaultHighOutputLatency : 0;
  out.hostApiSpecificStreamInfo = nullptr;
  PaStream* s = nullptr;
  PaError e = Pa_OpenStream(&s, nullptr, &out, rate, frames_per_buffer, paNoFlag, stream_callback, target);
  *stream = e == paNoError ? s : nullptr;
  return e;
}

int32_t pa_adapter::Start(void* stream) { return Pa_StartStream(stream); }
int32_t pa_adapter::Abort(void* stream) { return Pa_AbortStream(stream); }
int32_t pa_adapter::Close(void* stream) { return Pa_CloseStream(stream); }

pa_adapter* portaudio_adapter() {
  static pa_adapter adapter;
  return &adapter;
}
