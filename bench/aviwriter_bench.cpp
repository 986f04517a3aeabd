// Benchmark: 250 frames of 1280 × 720 written as motion-JPEG and motion-PNG AVI files, beside FFmpeg's own
// MJPEG and PNG encoders (libavcodec, with libswscale for the pixel format) on the same frames.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "sos/vekpix/media/aviio.h"
#include "sos/vekpix/pixelimage.h"
#include "tests/support/testsupport.h"

namespace {

// Times two ways of encoding the same 250 frames and reports their speeds and output sizes side by
// side. The run function builds ten pictures once, then passes them to write_ours, which goes
// through aviio into an AVI file, and to write_ffmpeg, which drives libavcodec directly and dumps
// bare packets. Both cycle through the pictures by index modulo ten and return seconds, or -1 on a
// failure they detect. Building the pictures lies outside both timings.
constexpr int kWidth = 1280, kHeight = 720, kFrames = 250, kDistinct = 10;

// Smooth gradients with moving bars and a soft alpha edge: a typical rendered frame.
std::vector<std::unique_ptr<pixelimage>> make_frames() {
  std::vector<std::unique_ptr<pixelimage>> frames;
  for (int k = 0; k < kDistinct; ++k) {
    auto img = std::make_unique<pixelimage>();
    // An empty list is the failure signal that run checks for.
    if (img->Allocate(kWidth, kHeight) != VX_OK) return {};
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        // Bars are 80 pixels wide, one in every 400, and move 37 pixels left per picture: at k = 0
        // one covers x 0 to 79, at k = 1 x 0 to 42 and the next 363 to 442.
        const bool bar = ((x + 37 * k) / 80) % 5 == 0;
        const uint32_t r = bar ? 230u : static_cast<uint32_t>(x * 255 / kWidth);
        // The mask makes the sum wrap: y = 719 gives 254, and k = 9 adds 81, so 335 becomes 79.
        const uint32_t g = static_cast<uint32_t>((y * 255 / kHeight + 9 * k) & 255);
        const uint32_t b = static_cast<uint32_t>(((x ^ y) >> 3) & 63) + 64;
        // Opaque in the left half, then falling from 255 at x = 640 to 56 at x = 1279.
        const uint32_t a = x < 640 ? 255u : static_cast<uint32_t>(255 - (x - 640) * 200 / 640);
        // Alpha in the top byte means B, G, R, A in little-endian memory, the layout write_ffmpeg
        // declares to swscale as BGRA.
        img->Row(y)[x] = a << 24 | r << 16 | g << 8 | b;
      }
    frames.push_back(std::move(img));
  }
  return frames;
}

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Our writer: seconds for all frames, and the file size.
double write_ours(const char* codec, const std::vector<std::unique_ptr<pixelimage>>& frames, uint64_t* bytes) {
  const std::string path = qx7test::output_dir("aviwriter_bench") + "/ours-" + codec + ".avi";
  const double t0 = now();
  aviio w;
  w.SetCodec(codec);
  (void)w.properties.Set("JPEGQuality", "90");
  if (w.Create(path.c_str(), 0, 0, 16, kWidth, kHeight, 25) != VX_OK) return -1;
  for (int i = 0; i < kFrames; ++i)
    if (w.PutVideoFrame(frames[static_cast<size_t>(i % kDistinct)].get()) != VX_OK) return -1;
  // Closing is inside the timed span, so work left until then counts too.
  if (w.Close() != VX_OK) return -1;
  // The clock is read before the file is loaded back, which serves only to learn its size.
  const double t = now() - t0;
  std::string content;
  *bytes = qx7test::read_file(path, &content) ? content.size() : 0;
  return t;
}

// libavcodec: converts each frame from BGRA and encodes it; the packets go to a file as well.
double write_ffmpeg(AVCodecID id, AVPixelFormat fmt, const std::vector<std::unique_ptr<pixelimage>>& frames,
                    uint64_t* bytes) {
  const AVCodec* codec = avcodec_find_encoder(id);
  if (codec == nullptr) return -1;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->width = kWidth;
  ctx->height = kHeight;
  ctx->pix_fmt = fmt;
  ctx->time_base = AVRational{1, 25};
  // Keeps the encoder to a single thread.
  ctx->thread_count = 1;
  if (id == AV_CODEC_ID_MJPEG) {
    // A fixed quantiser close to libjpeg's quality 90 (compare the bytes per frame in the counters).
    ctx->flags |= AV_CODEC_FLAG_QSCALE;
    ctx->global_quality = 1 * FF_QP2LAMBDA;
    ctx->qmin = 1;
    ctx->color_range = AVCOL_RANGE_JPEG;
  } else {
    ctx->compression_level = 9;
    av_opt_set(ctx->priv_data, "pred", "mixed", 0);
  }
  if (avcodec_open2(ctx, codec, nullptr) < 0) return -1;
  AVFrame* frame = av_frame_alloc();
  frame->format = fmt;
  frame->width = kWidth;
  frame->height = kHeight;
  av_frame_get_buffer(frame, 32);
  AVPacket* packet = av_packet_alloc();
  SwsContext* sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGRA, kWidth, kHeight, fmt, SWS_BILINEAR, nullptr,
                                   nullptr, nullptr);
  const std::string path = qx7test::output_dir("aviwriter_bench") + "/ffmpeg-" + avcodec_get_name(id) + ".raw";
  FILE* out = std::fopen(path.c_str(), "wb");
  *bytes = 0;
  // Opening the codec, allocating buffers and creating the scaler are already done, so this time
  // covers conversion, encoding and file output.
  const double t0 = now();
  for (int i = 0; i < kFrames; ++i) {
    const pixelimage* src = frames[static_cast<size_t>(i % kDistinct)].get();
    const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(src->pixels)};
    // The stride is counted in pixels, while swscale wants bytes: 1280 pixels make 5120.
    const int strides[1] = {src->stride * 4};
    // The encoder may still hold a reference to the previous frame's buffer; this gives the frame
    // a buffer of its own before it is overwritten.
    av_frame_make_writable(frame);
    sws_scale(sws, planes, strides, 0, kHeight, frame->data, frame->linesize);
    frame->pts = i;
    avcodec_send_frame(ctx, frame);
    // One frame may yield no packet or several, so packets are drained until the encoder wants
    // more input.
    while (avcodec_receive_packet(ctx, packet) == 0) {
      *bytes += static_cast<uint64_t>(packet->size);
      if (out != nullptr) std::fwrite(packet->data, 1, static_cast<size_t>(packet->size), out);
      av_packet_unref(packet);
    }
  }
  // A null frame starts the flush, which releases packets the encoder still holds back.
  avcodec_send_frame(ctx, nullptr);
  while (avcodec_receive_packet(ctx, packet) == 0) {
    *bytes += static_cast<uint64_t>(packet->size);
    if (out != nullptr) std::fwrite(packet->data, 1, static_cast<size_t>(packet->size), out);
    av_packet_unref(packet);
  }
  if (out != nullptr) std::fclose(out);
  const double t = now() - t0;
  sws_freeContext(sws);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
  return t;
}

void run(benchmark::State& state, const char* codec, AVCodecID id, AVPixelFormat fmt) {
  const auto frames = make_frames();
  if (frames.empty()) {
    state.SkipWithError("no memory for the frames");
    return;
  }
  double ours = 0, theirs = 0;
  uint64_t ours_bytes = 0, their_bytes = 0;
  for (auto _ : state) {
    // Assigned, not summed: the counters below divide by one pass of 250 frames, which fits the
    // single iteration both benchmarks register.
    ours = write_ours(codec, frames, &ours_bytes);
    theirs = write_ffmpeg(id, fmt, frames, &their_bytes);
    if (ours <= 0 || theirs <= 0) {
      state.SkipWithError("encoding failed");
      return;
    }
  }
  state.counters["ours_fps"] = kFrames / ours;
  state.counters["ffmpeg_fps"] = kFrames / theirs;
  state.counters["ratio"] = theirs / ours;  // above 1: we are faster
  // Kilobytes of 1000 bytes: a 25,000,000-byte file gives 100 per frame.
  state.counters["ours_kB_per_frame"] = static_cast<double>(ours_bytes) / kFrames / 1000;
  state.counters["ffmpeg_kB_per_frame"] = static_cast<double>(their_bytes) / kFrames / 1000;
}

// YUVJ420P is full-range with halved chroma and drops alpha; the PNG run's RGBA keeps all four
// channels.
void BM_AviWriterMjpeg(benchmark::State& state) { run(state, "mjpg", AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P); }
void BM_AviWriterPng(benchmark::State& state) { run(state, "mpng", AV_CODEC_ID_PNG, AV_PIX_FMT_RGBA); }

BENCHMARK(BM_AviWriterMjpeg)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AviWriterPng)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

