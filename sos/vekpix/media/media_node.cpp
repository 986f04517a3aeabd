// media_node: a node of the pull-model media pipeline (upstream source, current video frame, current sample frame).
#include "sos/vekpix/media/media_node.h"

#include <atomic>
#include <cstring>

#include "sos/vekpix/sha1hasher.h"
#include "sos/ktext/kresult.h"

media_node::media_node() : frame_digest(nullptr, 256) { media_node::Rewind(); }

media_node::~media_node() = default;

void media_node::Rewind() {
  if (source != nullptr) source->Rewind();
  std::memset(&current_sample, 0, sizeof current_sample);
}

int media_node::ChannelCount() { return source != nullptr ? source->ChannelCount() : 0; }

int media_node::BlockLength() { return 0; }

int32_t* media_node::ProcessSampleFrame(int32_t* frame_values) { return frame_values; }

bool media_node::Reserved9() { return false; }

int32_t* media_node::NextSampleFrame() {
  if (source == nullptr) return ProcessSampleFrame(current_sample.value);
  int32_t* f = source->NextSampleFrame();
  return f != nullptr ? ProcessSampleFrame(f) : nullptr;
}

pixelimage* media_node::GetVideoFrame(int64_t time_us, dynstring* digest) {
  if (frame.width > 1 && frame.height > 1) {
    if (digest != nullptr) digest->SetString(&frame_digest);
    return &frame;
  }
  return source != nullptr ? source->GetVideoFrame(time_us, digest) : nullptr;
}

kresult media_node::PutVideoFrame(pixelimage* image) {
  if (image == nullptr || !HasVideo() || image->width != frame.width || image->height != frame.height) return VX_FAIL;
  image->CopyPixels(&frame);
  // The frame's own memory: stride equals width, so the pixels are one block.
  const uint64_t bytes = static_cast<uint64_t>(frame.width) * static_cast<uint64_t>(frame.height) * 4;
  sha1hasher hasher;
  hasher.Reset();
  hasher.Update(frame.pixels, bytes);
  uint8_t digest[20];
  hasher.Finish(digest);
  frame_digest.Clear();
  frame_digest.AppendHexBytes(digest, 20);
  return VX_OK;
}

bool media_node::IsSeekable() { return source != nullptr && source->IsSeekable(); }

bool media_node::HasVideo() { return frame.width >= 2 && frame.height >= 2; }

bool media_node::IsOpenForReading() { return false; }

void media_node::PullBlock() {
  if (source == nullptr) return;
  const int n = BlockLength();
  for (int i = 0; i < n; ++i) {
    int32_t* f = source->NextSampleFrame();
    ProcessSampleFrame(f != nullptr ? f : current_sample.value);
  }
}

namespace {

std::atomic<bool>& vector_samples() {
  static std::atomic<bool> on{__builtin_cpu_supports("avx2") != 0};
  return on;
}

}  // namespace

bool media_vector_samples() { return vector_samples().load(std::memory_order_relaxed); }

void set_media_vector_samples(bool on) {
  vector_samples().store(on && __builtin_cpu_supports("avx2"), std::memory_order_relaxed);
}
