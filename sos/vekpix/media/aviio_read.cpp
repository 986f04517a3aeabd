// aviio reading: video frames by time and audio sample frames by index from a parsed AVI file.
#include <algorithm>

#include "sos/vekpix/media/aviio.h"
#include "sos/vekpix/media/framecodec.h"
#include "sos/ktext/kresult.h"

namespace {

// Opening parses the file, checks the chosen stream's format, and sets reading and state 2, on
// which the reading methods depend. Video frames are found by dividing a time by the frame length,
// audio frames by searching the sample spans of the stream's chunks; both then load the chunk
// through ReadChunk and convert it into buffers the instance owns. Listing the chunks for the
// duration waits until Settle runs. When the index proves wrong, the file is opened again and the
// lookup starts over, since the old chunk numbers no longer hold.
constexpr int64_t kNothingDelivered = -999999999;

}  // namespace

// Returns the reading fields to their unopened values. loaded_chunk and last_hit must go together
// with avi, because they are places in its chunk lists.
void aviio::CloseReading() {
  avi.Reset();
  reading = nullptr;
  frames_per_second = 0.0;
  duration = 0;
  sample_counter = kNothingDelivered;
  audio_channels = audio_rate = audio_bits = 0;
  expected_count = 0;
  loaded_chunk = -1;
  last_hit = -1;
  top_down = false;
  // With nothing open there is nothing to list, so Settle returns at once.
  settled_ = true;
}

kresult aviio::OpenVideo(const char* file_path) { return OpenVideoFile(file_path, false); }

kresult aviio::OpenAudio(const char* file_path) { return OpenAudioFile(file_path, false); }

bool aviio::ReopenWalking() {
  if (state != 2 || reading == nullptr) return false;
  // Noted before opening, which closes the file and resets reading.
  const bool video = reading == avi.video_stream;
  dynstring file_path;
  // A copy is needed because the open methods close the instance and then set path from their
  // argument, which would otherwise point into path itself.
  if (file_path.SetText(path.GetText()) != VX_OK) return false;
  // Opening ends in Rewind, which would restart NextSampleFrame at the first frame; the saved
  // position is put back afterwards.
  const int64_t counter = sample_counter;
  if ((video ? OpenVideoFile(file_path.GetText(), true) : OpenAudioFile(file_path.GetText(), true)) != VX_OK)
    return false;
  sample_counter = counter;
  return true;
}

kresult aviio::OpenVideoFile(const char* file_path, bool walk) {
  Close();
  if (avi.Open(file_path, walk) != 0 || avi.video_stream == nullptr) {
    Close();
    return VX_FAIL;
  }
  binstruct_avistreamheader* stream = avi.video_stream;
  const binstruct_bitmapinfoheader& format = stream->video_format;
  stream->decoder = frame_decoder_for(format.Compression());
  int32_t w = format.Width(), h = format.Height();
  // Uncompressed frames with a negative height are stored top row first (as FFmpeg writes raw RGB):
  // they decode through a header with the height made positive and are then turned over.
  top_down = format.Compression() == 0 && h < -1 && h != INT32_MIN;
  if (top_down) {
    h = -h;
    decode_format.Clear();
    // The decoder gets this copy with the positive height; the stream's own header keeps the
    // negative one.
    if (decode_format.SetBytes(format.GetData(), format.GetLength()) != VX_OK) {
      Close();
      return VX_FAIL;
    }
    decode_format.SetHeight(h);
  }
  // A null decoder means the compression has no codec here. The test of h comes after the sign
  // change, so top-down frames pass it.
  if (stream->decoder == nullptr || w <= 1 || h <= 1 || frame.Allocate(w, h) != VX_OK) {
    Close();
    return VX_FAIL;
  }
  path.SetText(file_path);
  // For example, rate 30000 with scale 1001 gives about 29.97; a scale of 0 is taken as 1.
  frames_per_second = stream->Scale() != 0 ? static_cast<double>(stream->Rate()) / stream->Scale()
                                           : static_cast<double>(stream->Rate());
  reading = stream;
  state = 2;
  // The duration counts the chunks: they are listed when first asked for (Settle).
  settled_ = false;
  // Rewind acts only in state 2 with a stream set, so it comes after both.
  Rewind();
  return VX_OK;
}

// Runs its work once per open. For video the listed chunks overrule the header's frame count: at
// 40,000 microseconds per frame, a header count of 250 with 248 chunks gives 9,920,000 instead of
// 10,000,000. With no chunks the header's count stays, and for audio the duration from the main
// header stays.
void aviio::Settle() {
  if (settled_) return;
  settled_ = true;
  if (state != 2 || reading == nullptr) return;
  avi.ListChunks();
  if (reading != avi.video_stream) return;
  const int32_t chunks = reading->chunk_count;
  if (chunks > 0 && chunks != reading->frame_count) reading->frame_count = chunks;
  duration = static_cast<int64_t>(reading->usec_per_frame) * reading->frame_count;
}

kresult aviio::OpenAudioFile(const char* file_path, bool walk) {
  Close();
  // The sound is refused when the file has no video stream.
  if (avi.Open(file_path, walk) != 0 || avi.audio_stream == nullptr || avi.video_stream == nullptr) {
    Close();
    return VX_FAIL;
  }
  const binstruct_waveformatex& format = avi.audio_stream->audio_format;
  // A sample frame holds 16 channels: larger counts from a file are refused.
  const int32_t channels = format.Channels(), bits = format.BitsPerSample(), rate = format.SamplesPerSec();
  if (channels < 1 || channels > SAMPLE_FRAME_CHANNELS || bits < 8 || bits > 32 || rate < MEDIA_MIN_SAMPLE_RATE) {
    Close();
    return VX_FAIL;
  }
  audio_channels = channels;
  audio_bits = bits;
  audio_rate = rate;
  // Length by the main header, in microseconds: 40,000 per frame times 250 frames is 10,000,000.
  // The product is taken in 64 bits.
  duration = static_cast<int64_t>(avi.main_header.MicroSecPerFrame()) * avi.main_header.TotalFrames();
  path.SetText(file_path);
  reading = avi.audio_stream;
  state = 2;
  settled_ = false;
  Rewind();
  return VX_OK;
}

void aviio::Rewind() {
  if (state == 2 && reading != nullptr) sample_counter = kNothingDelivered;
}

bool aviio::HasVideo() {
  // A top-down stream still has its negative height in video_format, so the flag stands in for the
  // height test.
  return state == 2 && reading != nullptr && reading->video_format.Width() > 1 &&
         (reading->video_format.Height() > 1 || top_down);
}

bool aviio::HasAudio() { return state == 2 && AudioChannels() != 0 && AudioSampleRate() != 0; }

int aviio::AudioChannels() {
  return state == 2 && reading != nullptr ? std::min<int32_t>(reading->audio_format.Channels(), SAMPLE_FRAME_CHANNELS)
                                          : 0;
}

int aviio::AudioSampleRate() { return state == 2 && reading != nullptr ? reading->audio_format.SamplesPerSec() : 0; }

double aviio::FramesPerSecond() { return state == 2 && reading == avi.video_stream && reading != nullptr ? frames_per_second : 0.0; }

int64_t aviio::Duration() {
  Settle();
  return state == 3 ? 0 : duration;
}

int64_t aviio::SoundFramesHeld() {
  if (state != 2 || reading == nullptr || reading != avi.audio_stream) return -1;
  const std::vector<int32_t>& chunks = avi.StreamChunks(avi.StreamIndex(reading));
  // Spans do not decrease along the list, so the last chunk's end is the end of the sound.
  return chunks.empty() ? 0 : avi.data_chunks[static_cast<size_t>(chunks.back())].end_index;
}

// After VX_NOTFOUND the caller must fetch its chunk list again and look up anew: reopening has
// replaced the lists, and data_index belongs to the old ones.
kresult aviio::ReadChunk(int32_t data_index, heapbuffer* into, const uint8_t** data, int32_t* size) {
  if (data_index < 0) return VX_FAIL;
  const kresult rc = avi.ReadChunk(static_cast<size_t>(data_index), into, data, size);
  if (rc != VX_NOTFOUND) return rc;
  return ReopenWalking() ? VX_NOTFOUND : VX_FAIL;
}

pixelimage* aviio::GetVideoFrame(int64_t time_us, dynstring* digest) {
  Settle();
  // A frame length under 10,000 microseconds, more than 100 frames per second, is refused; this
  // also keeps the division below from a zero divisor.
  if (!HasVideo() || frames_per_second < 0.00001 || reading->usec_per_frame < 10000 || reading->chunk_count < 1)
    return nullptr;
  const std::vector<int32_t>& chunks = avi.StreamChunks(avi.StreamIndex(reading));
  if (chunks.empty()) return nullptr;
  // At 40,000 microseconds per frame, time 1,000,000 gives chunk 25; times before the start or
  // past the end give the first or last chunk.
  int64_t index = time_us / reading->usec_per_frame;
  if (index < 0) index = 0;
  if (index >= static_cast<int64_t>(chunks.size())) index = static_cast<int64_t>(chunks.size()) - 1;
  int32_t size = 0;
  const uint8_t* data = nullptr;
  const kresult rc = ReadChunk(chunks[static_cast<size_t>(index)], &reading->chunk_buffer, &data, &size);
  // A wrong index: the file has been opened again with its chunks read one by one.
  if (rc == VX_NOTFOUND) return GetVideoFrame(time_us, digest);
  if (rc != VX_OK) return nullptr;
  const binstruct_bitmapinfoheader* header = top_down ? &decode_format : &reading->video_format;
  if (frame.Allocate(header->Width(), header->Height()) != VX_OK) return nullptr;
  const void* extra = reading->strd != nullptr ? reading->strd->GetCache().GetData() : nullptr;
  if (reading->decoder(&frame, header, data, size, extra) != 0) return nullptr;
  if (top_down) frame.FlipVertical();
  // The image belongs to the instance, and the next call draws over it.
  return &frame;
}

// Keeps one converted chunk, so reading in order converts a chunk once. A new chunk is sought at
// the last place, then the one after it, then by binary search.
int32_t* aviio::GetSampleFrame(int64_t index) {
  if (state != 2 || reading == nullptr || index < 0) return nullptr;
  const std::vector<int32_t>& chunks = avi.StreamChunks(avi.StreamIndex(reading));
  auto contains = [&](int32_t pos) {
    const avi_chunk& c = avi.data_chunks[static_cast<size_t>(chunks[static_cast<size_t>(pos)])];
    return c.start_index <= index && index < c.end_index;
  };
  if (loaded_chunk < 0 || last_hit < 0 || !contains(last_hit)) {
    // Cleared before the read, so that a failure cannot leave the old chunk marked as loaded while
    // its samples are being replaced.
    loaded_chunk = -1;
    int32_t found = -1;
    const int32_t n = static_cast<int32_t>(chunks.size());
    if (last_hit >= 0 && last_hit < n && contains(last_hit)) {
      found = last_hit;
    } else if (last_hit + 1 >= 0 && last_hit + 1 < n && contains(last_hit + 1)) {
      found = last_hit + 1;  // the usual case when reading in order
    } else {
      // Spans of one stream's chunks never decrease, so the first chunk ending after index is the one.
      auto it = std::partition_point(chunks.begin(), chunks.end(), [&](int32_t c) {
        // With spans 0 to 1000 and 1000 to 2000, index 1000 skips the first, whose end is
        // exclusive, and stops at the second. The contains test that follows rejects an index
        // lying in a gap between spans.
        return avi.data_chunks[static_cast<size_t>(c)].end_index <= index;
      });
      if (it != chunks.end() && contains(static_cast<int32_t>(it - chunks.begin())))
        found = static_cast<int32_t>(it - chunks.begin());
    }
    if (found < 0) return nullptr;
    last_hit = found;
    int32_t size = 0;
    const uint8_t* data = nullptr;
    const kresult rc = ReadChunk(chunks[static_cast<size_t>(found)], &chunk_data, &data, &size);
    if (rc == VX_NOTFOUND) return GetSampleFrame(index);  // opened again with the chunks read one by one
    if (rc != VX_OK || DecodeSamples(data, size, audio_bits) != 0) return nullptr;
    expected_count = decoded_count;
    loaded_chunk = chunks[static_cast<size_t>(found)];
  }
  const avi_chunk& c = avi.data_chunks[static_cast<size_t>(loaded_chunk)];
  // Position of the frame's first value among the interleaved samples: stereo index 1500 in a
  // chunk starting at 1000 gives 2 × 500 = 1000.
  const int64_t start = static_cast<int64_t>(audio_channels) * (index - c.start_index);
  if (start > INT32_MAX) return DecodedFrameAt(-1, expected_count, audio_channels);
  return DecodedFrameAt(static_cast<int>(start), expected_count, audio_channels);
}

int32_t* aviio::GetSampleFrameAt(int64_t time_us) {
  if (state != 2 || reading == nullptr) return nullptr;
  // rate × time_us in two parts, so that long times cannot overflow.
  const int64_t rate = AudioSampleRate();
  // At 44,100 Hz, 2,500,000 microseconds gives 88,200 + 22,050 = frame 110,250.
  return GetSampleFrame(time_us / 1000000 * rate + time_us % 1000000 * rate / 1000000);
}

int aviio::NextSampleFrameRate() { return AudioSampleRate(); }

int32_t* aviio::NextSampleFrame() {
  if (state != 2 || reading == nullptr) return nullptr;
  // The first call after Rewind gives frame 0. The counter moves on even when no frame can be
  // given, so a failed frame is passed over, not tried again.
  sample_counter = sample_counter < 0 ? 0 : sample_counter + 1;
  return GetSampleFrame(sample_counter);
}
