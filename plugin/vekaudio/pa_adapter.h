// pa_adapter: the PortAudio calls the PortAudio device makes, as one replaceable interface over PortAudio v19.
#pragma once
#include <cstdint>
#include <string>

// What a device is, as far as the device code asks.
struct pa_device_info {
  std::string name;
  int32_t max_input_channels = 0;
  int32_t max_output_channels = 0;
};

// Where an output stream gets its samples: render fills frames x 2 interleaved 32-bit samples. It runs
// on PortAudio's thread and must neither block nor sleep.
struct pa_render_target {
  void (*render)(void* user, int32_t* out, unsigned long frames) = nullptr;
  void* user = nullptr;
};

// Results are 0 for success and non-zero (PortAudio's error) otherwise. Tests replace the adapter by one
// that simulates a device list and calls the render target itself.
class pa_adapter {
 public:
  virtual ~pa_adapter();
  virtual int32_t Initialize();
  virtual void Terminate();
  virtual int32_t DeviceCount();  // negative on an error
  // False when the library has no information for the index.
  virtual bool DeviceInfo(int32_t index, pa_device_info* out);
  virtual int32_t DefaultOutputDevice();  // -1 when there is none
  // Opens (does not start) an output stream of 32-bit integer samples on the device.
  virtual int32_t OpenOutput(int32_t index, int32_t channels, double rate, unsigned long frames_per_buffer,
                             pa_render_target* target, void** stream);
  virtual int32_t Start(void* stream);
  virtual int32_t Abort(void* stream);
  virtual int32_t Close(void* stream);
};

// The adapter over the installed PortAudio library.
pa_adapter* portaudio_adapter();
