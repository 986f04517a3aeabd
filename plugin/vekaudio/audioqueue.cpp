// audioqueue: stream creation and deletion, format and callbacks of a device's sample-stream list.
#include "plugin/vekaudio/audioqueue.h"

#include <new>

#include "sos/ktext/kresult.h"

audioqueue::~audioqueue() = default;

void audioqueue::SetFormat(int32_t c, int32_t r, int32_t b) {
  channels = c;
  rate = r;
  bits = b;
}

kresult audioqueue::SetCallbacks(audioqueue_callback o, audioqueue_callback c, void* u) {
  if (!o || !c || !u) return VX_FAIL;
  open = o;
  close = c;
  user = u;
  return VX_OK;
}

kresult audioqueue::CallOpen(audiodevice* device) { return open ? open(this, device) : VX_FAIL; }
kresult audioqueue::CallClose(audiodevice* device) { return close ? close(this, device) : VX_FAIL; }

fifostream* audioqueue::NewStream() {
  auto* stream = new (std::nothrow) fifostream();
  if (!stream) return nullptr;
  // Integer arithmetic in this order; the ring clamps the request to its own limits.
  const int64_t bytes = static_cast<int64_t>(bits) * channels / 8 * 96000;
  if (bytes < 0 || stream->GetRingBuffer().SetCapacity(static_cast<uint64_t>(bytes)) != VX_OK) {
    delete stream;
    return nullptr;
  }
  if (Push(stream) != VX_OK) {
    delete stream;
    return nullptr;
  }
  return stream;
}

kresult audioqueue::DeleteStream(fifostream* stream) {
  if (!stream) return VX_OK;
  return Delete(stream) == VX_OK ? VX_OK : VX_NOTFOUND;
}
