// vekaudio_win32: the audio device that plays through a looping DirectSound ring buffer, over an interface.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "plugin/vekaudio/audiodevice.h"
#include "sos/ktext/kresult.h"

// Results of the DirectSound calls.
constexpr int32_t DSOUND_OK = 0;
constexpr int32_t DSOUND_ERROR = 1;
constexpr int32_t DSOUND_BUFFER_LOST = 2;  // the buffer must be restored before it can be locked

// A looping secondary buffer: a ring of bytes that plays from its play cursor on while playing.
class dsound_buffer {
 public:
  virtual ~dsound_buffer();
  // Locks bytes at offset: the first part runs to the ring's end at most, the second from its start.
  virtual int32_t Lock(uint32_t offset, uint32_t bytes, uint8_t** part1, uint32_t* bytes1, uint8_t** part2,
                       uint32_t* bytes2) = 0;
  virtual int32_t Unlock(uint8_t* part1, uint32_t bytes1, uint8_t* part2, uint32_t bytes2) = 0;
  virtual int32_t Restore() = 0;
  virtual int32_t PlayLooping() = 0;
  [[nodiscard]] virtual int32_t Stop() = 0;
  virtual int32_t GetStatus(bool* playing) = 0;
  virtual int32_t GetPlayCursor(uint32_t* play) = 0;
};

// The sound system: makes buffers for a device and sleeps between polls (a test moves its clock there).
class dsound_api {
 public:
  virtual ~dsound_api();
  // A silent-to-be buffer of the PCM format on the device with the GUID; null when that fails.
  virtual dsound_buffer* CreateBuffer(const uint8_t guid[16], int32_t channels, int32_t rate, int32_t bits,
                                      uint32_t bytes) = 0;
  virtual void Sleep(int32_t milliseconds);
};

// Opening creates a silent 3-second looping buffer; playing starts with the first block of at least a
// sixteenth of the ring; afterwards each service writes up to a quarter of the ring right behind the
// previous block, waiting (10 ms sleeps) until the play cursor has left room for it. Closing flushes,
// stops and releases the buffer. This platform has no DirectSound, so the class is not registered; the
// device works over any dsound_api.
class vekaudio_win32 : public audiodevice {
 public:
  explicit vekaudio_win32(dsound_api* api = nullptr);
  ~vekaudio_win32() override;

  kresult ServiceCapture() override;   // K_OK, nothing done
  kresult ServicePlayback() override;  // Service(false)
  kresult StartOutput() override;      // Service(true)

  // One block into the ring; forced writes without waiting for the first sixteenth. K_OK, or K_FAIL when the
  // buffer stopped playing, the device is stopping or nothing is open.
  kresult Service(bool force);

  [[nodiscard]] static kresult OpenBuffer(audioqueue* queue, audiodevice* device);
  static kresult CloseBuffer(audioqueue* queue, audiodevice* device);

  dsound_api* api;
  uint8_t guid[16] = {};
  std::unique_ptr<dsound_buffer> buffer;
  uint32_t ring_size = 0;
  // Bytes written since the open; 64-bit, so the write position stays right past 4 GiB of output.
  uint64_t bytes_written = 0;
  bool playing = false;

 private:
  [[nodiscard]] int32_t LockRetry(uint32_t offset, uint32_t bytes, uint8_t** p1, uint32_t* n1, uint8_t** p2, uint32_t* n2);
};
