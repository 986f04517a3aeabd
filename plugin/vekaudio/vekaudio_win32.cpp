// vekaudio_win32: open, close and the ring service of the DirectSound device.
#include "plugin/vekaudio/vekaudio_win32.h"

#include <algorithm>
#include <cstring>

#include "sos/vekpix/osthread.h"
#include "sos/ktext/kresult.h"

// Feeds a looping three-second sound buffer block by block, ahead of its play cursor. Opening
// sizes and silences the ring; Service then mixes a block from the playback queue into
// output_buffer and copies it in where the last one ended. That place is bytes_written modulo
// ring_size, so the count grows only after a copy. Until playing is set the block goes to offset
// 0; afterwards Service polls the cursor for room. Closing runs a forced Service before the buffer
// stops.
dsound_buffer::~dsound_buffer() = default;
dsound_api::~dsound_api() = default;
void dsound_api::Sleep(int32_t milliseconds) { os_sleep(milliseconds); }

vekaudio_win32::vekaudio_win32(dsound_api* a) : api(a) {
  playback_queue.SetCallbacks(OpenBuffer, CloseBuffer, this);
}

vekaudio_win32::~vekaudio_win32() {
  StopServiceThreads();
  if (buffer) CloseBuffer(&playback_queue, this);
}

kresult vekaudio_win32::ServiceCapture() { return K_OK; }
kresult vekaudio_win32::ServicePlayback() { return Service(false); }
kresult vekaudio_win32::StartOutput() { return Service(true); }

kresult vekaudio_win32::OpenBuffer(audioqueue* q, audiodevice* device) {
  auto* d = dynamic_cast<vekaudio_win32*>(device);
  if (!d || d->buffer || !d->api) return K_FAIL;
  const int64_t block_align = static_cast<int64_t>(q->channels) * q->bits / 8;
  // Computed in 64 bits so that the range check sees the true size: 16-bit stereo at 48,000 Hz
  // gives 4-byte blocks and 576,000 bytes.
  const int64_t bytes = 3 * block_align * q->rate;
  if (block_align < 1 || q->rate < 1 || bytes > INT32_MAX) return K_FAIL;
  d->ring_size = static_cast<uint32_t>(bytes);
  d->bytes_written = 0;
  d->playing = false;
  d->output_buffer.Clear();
  d->buffer.reset(d->api->CreateBuffer(d->guid, q->channels, q->rate, q->bits, d->ring_size));
  if (!d->buffer) {
    d->ring_size = 0;
    return K_FAIL;
  }
  uint8_t *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  if (d->buffer->Lock(0, d->ring_size, &p1, &n1, &p2, &n2) == DSOUND_OK) {
    if (p1) std::memset(p1, 0, n1);
    if (p2) std::memset(p2, 0, n2);
    d->buffer->Unlock(p1, n1, p2, n2);
  }
  (void)d->output_buffer.Reserve(d->ring_size);  // only spares growing later
  return K_OK;
}

kresult vekaudio_win32::CloseBuffer(audioqueue*, audiodevice* device) {
  auto* d = dynamic_cast<vekaudio_win32*>(device);
  if (!d || !d->buffer) return K_OK;
  d->StartOutput();
  (void)d->buffer->Stop();  // the buffer goes either way
  d->buffer.reset();
  return K_OK;
}

int32_t vekaudio_win32::LockRetry(uint32_t offset, uint32_t bytes, uint8_t** p1, uint32_t* n1, uint8_t** p2,
                                  uint32_t* n2) {
  int32_t r = buffer->Lock(offset, bytes, p1, n1, p2, n2);
  if (r == DSOUND_BUFFER_LOST) {
    // A lost buffer gets one restore and one more try, whose result stands.
    buffer->Restore();
    r = buffer->Lock(offset, bytes, p1, n1, p2, n2);
  }
  return r;
}

kresult vekaudio_win32::Service(bool force) {
  // The service thread holds the lock already; the close callback's flush does not.
  scopedlock lock(&playback_lock);
  if (playback_queue.GetCount() == 0) {
    output_buffer.Clear();
    return K_OK;
  }
  if (!buffer || ring_size == 0) return K_FAIL;
  const uint64_t R = ring_size, Q = R / 4, S = R / 16;
  // For a ring of 576,000 bytes Q is 144,000 and S 36,000; an unforced first block may gather
  // 288,000, half the ring.
  uint64_t max = 2 * Q;
  if (playing || force) {
    output_buffer.Clear();
    max = Q;
  }
  FillOutputBuffer(playback_queue.channels, playback_queue.bits, static_cast<int32_t>(max));
  const uint64_t N = output_buffer.GetLength();
  const uint8_t* data = reinterpret_cast<const uint8_t*>(output_buffer.GetText());
  uint8_t *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;

  if (!playing) {
    if (N < S) return K_OK;  // the bytes stay for the next call
    if (LockRetry(0, static_cast<uint32_t>(N), &p1, &n1, &p2, &n2) != DSOUND_OK) {
      output_buffer.Clear();
      return K_OK;
    }
    std::memcpy(p1, data, n1 < N ? n1 : N);
    buffer->Unlock(p1, n1, p2, n2);
    bytes_written += N;
    output_buffer.Clear();
    if (buffer->PlayLooping() == DSOUND_OK) playing = true;
    // The whole ring lasts 3,000,000 microseconds, so 144,000 bytes of 576,000 come to 750,000.
    SetOutputLatency(static_cast<int64_t>(bytes_written * 3000000 / R));
    return K_OK;
  }

  bool is_playing = false;
  if (buffer->GetStatus(&is_playing) != DSOUND_OK || !is_playing) {
    output_buffer.Clear();
    return K_FAIL;
  }
  const uint64_t W = bytes_written % R;
  while (true) {
    if (stop_flag.load()) return K_FAIL;
    if (LockRetry(static_cast<uint32_t>(W), static_cast<uint32_t>(N), &p1, &n1, &p2, &n2) != DSOUND_OK) return K_OK;
    uint32_t cursor = 0;
    buffer->GetPlayCursor(&cursor);
    uint64_t P = cursor;
    SetOutputLatency(static_cast<int64_t>((W >= P ? W - P : R - P + W) * 3000000 / R));
    // Puts a wrapped cursor one lap on, so that P - W is the room ahead: W 432,000 and P 100,000
    // give 244,000.
    if (P < W) P += R;
    // Keeps a quarter of the ring spare beyond the block. With N 144,000 the room must pass
    // 288,000: 244,000 waits, while a cursor at 150,000 gives 294,000 and ends the wait.
    if (P - W > N + Q) break;
    // Zero lengths release the lock with nothing written.
    buffer->Unlock(p1, 0, p2, 0);
    api->Sleep(10);
  }
  const uint64_t first = n1 < N ? n1 : N;
  std::memcpy(p1, data, first);
  // A 144,000-byte block at offset 500,000 puts 76,000 bytes at the ring's end and 68,000 at its
  // start.
  if (first < N && p2) std::memcpy(p2, data + first, std::min<uint64_t>(N - first, n2));
  buffer->Unlock(p1, n1, p2, n2);
  bytes_written += N;
  output_buffer.Clear();
  return K_OK;
}
