// audioqueue: an owning list of sample streams with the format a back-end opens and its open/close callbacks.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/fifostream.h"
#include "sos/vekpix/ptrarray.h"

class audiodevice;
class audioqueue;

// Open and close callbacks of a queue: 0 means success.
using audioqueue_callback = kresult (*)(audioqueue* queue, audiodevice* device);

// Streams hold interleaved signed 32-bit full-scale samples; the format (channels, rate, bits) says what
// the back-end opens and sizes the rings of new streams. Deleting the queue deletes its streams.
class audioqueue : public ownedarray {
 public:
  audioqueue() = default;
  ~audioqueue() override;
  audioqueue(const audioqueue&) = delete;
  audioqueue& operator=(const audioqueue&) = delete;

  void SetFormat(int32_t channels, int32_t rate, int32_t bits);
  // K_OK, or K_FAIL when any of the three is null (nothing stored).
  kresult SetCallbacks(audioqueue_callback open, audioqueue_callback close, void* user);
  // The callback's result; K_FAIL when no callback is set.
  kresult CallOpen(audiodevice* device);
  kresult CallClose(audiodevice* device);
  // A new stream appended to the queue, its ring sized to (bits x channels) / 8 x 96,000 bytes; null
  // when its ring cannot be reserved or it cannot be appended.
  fifostream* NewStream();
  // Removes and deletes the stream: K_OK (also for null), VX_NOTFOUND when the stream is not in the queue.
  kresult DeleteStream(fifostream* stream);

  fifostream* StreamAt(uint64_t index) const { return static_cast<fifostream*>(At(index)); }
  void* GetUser() const { return user; }

  int32_t channels = 2;
  int32_t rate = 48000;
  int32_t bits = 32;

 private:
  audioqueue_callback open = nullptr;
  audioqueue_callback close = nullptr;
  void* user = nullptr;
};
