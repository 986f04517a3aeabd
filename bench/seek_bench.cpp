// Benchmark of a frame after a seek, the wait an editor's user feels most: random times over a track of
// two 1920 × 1080 motion-JPEG clips (the upper one at half opacity) and over a track of one 1920 × 1080
// H.264 clip (a keyframe every two seconds), each time the track's composited frame, beside libav's own
// seek, decoding and conversion to BGRA of the same frames (the frame covering the time, from the keyframe
// at or before it, clip after clip) in the same run, time by time.
//
// Counters: "p50_ratio" and "p90_ratio" = the median and the 90th percentile of our times over those of
// libav (targets 1.5 and 2); "open_ratio" = the median first frame of a clip added to a track and asked
// for a few seconds in, over libav's open, seek, decoding and conversion of that frame (target 2);
// "ours_p50_ms", "libav_p50_ms" and so on beside them. The clips are made by ffmpeg in the first run.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "kernel/a_ref.h"
#include "kernel/i_timevanda.h"
#include "kernel/render_request.h"
#include "kernel/tests/timevanda_fixture.h"
#include "sos/ktext/kdiag.h"
#include "sos/vekpix/backends/backends.h"
#include "sos/vekpix/heapbuffer.h"
#include "sos/vekpix/media/mmstreamio.h"
#include "tests/support/testsupport.h"

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr double kSeconds = 12;
constexpr int kSeeks = 80, kOpens = 15;

double now_s() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// A clip of a media file, as the project tree makes one.
class file_clip : public timevanda {
 public:
  const char* GetMediaPath() override { return path.c_str(); }
  std::string path;
};
object* file_clip_factory() { return new file_clip(); }

bool started() {
  static const bool ok = [] {
    (void)set_diag_sink(diag_drop, nullptr);
    tvtest::setup();
    if (install_vekpix_backends() != VX_OK) return false;
    init_media_modules();
    return register_class("bench_file_clip", "timevanda", file_clip_factory) != nullptr;
  }();
  return ok;
}

// A clip made by ffmpeg, once: a run finds the clips of the run before.
std::string input(const char* name, const std::vector<std::string>& args) {
  const std::string path = qx7test::output_dir("seek_bench") + "/" + name;
  std::error_code ec;
  if (std::filesystem::file_size(path, ec) > 100000 && !ec) return path;
  std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(path);
  return qx7test::run_tool(argv) == 0 ? path : std::string();
}

std::string source(const char* filter) {
  char s[160];
  std::snprintf(s, sizeof s, "%s=s=%dx%d:r=25:d=%g", filter, kW, kH, kSeconds);
  return s;
}

// libav's own way to the frame at a time: seek to the keyframe at or before it, decode on to the frame
// covering it, convert it to BGRA.
struct libav_reader {
  AVFormatContext* input = nullptr;
  AVCodecContext* codec = nullptr;
  SwsContext* scaler = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int index = -1;
  std::vector<uint8_t> bgra;

  bool Open(const std::string& path) {
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(input, nullptr) < 0)
      return false;
    const AVCodec* decoder = nullptr;
    index = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index < 0 || !decoder) return false;
    codec = avcodec_alloc_context3(decoder);
    if (!codec || avcodec_parameters_to_context(codec, input->streams[index]->codecpar) < 0 ||
        avcodec_open2(codec, decoder, nullptr) < 0)
      return false;
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    bgra.resize(static_cast<size_t>(codec->width) * codec->height * 4);
    return frame && packet;
  }
  ~libav_reader() {
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avformat_close_input(&input);
  }
  bool FrameAt(int64_t us) {
    AVStream* st = input->streams[index];
    const int64_t target = av_rescale_q(us, AVRational{1, 1000000}, st->time_base) +
                           (st->start_time != AV_NOPTS_VALUE ? st->start_time : 0);
    if (av_seek_frame(input, index, target, AVSEEK_FLAG_BACKWARD) < 0) return false;
    avcodec_flush_buffers(codec);
    bool have = false;
    for (;;) {
      const int r = avcodec_receive_frame(codec, frame);
      if (r == 0) {
        const int64_t end = frame->best_effort_timestamp + std::max<int64_t>(frame->pkt_duration, 1);
        if ((have = end > target)) break;
        av_frame_unref(frame);
        continue;
      }
      if (r != AVERROR(EAGAIN)) break;
      if (av_read_frame(input, packet) < 0) {
        (void)avcodec_send_packet(codec, nullptr);
        continue;
      }
      if (packet->stream_index == index) (void)avcodec_send_packet(codec, packet);
      av_packet_unref(packet);
    }
    if (!have) return false;
    scaler = sws_getCachedContext(scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                  codec->width, codec->height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    uint8_t* planes[4] = {bgra.data(), nullptr, nullptr, nullptr};
    int strides[4] = {codec->width * 4, 0, 0, 0};
    const bool ok = scaler && sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides) > 0;
    av_frame_unref(frame);
    return ok;
  }
};

// A track of kW × kH with clips of the files, the first drawn on top; the references keep them.
struct track {
  a_ref root_ref{A_REF_HERE};
  std::vector<a_ref*> clip_refs;
  timevanda* root = nullptr;
  render_request request;
  pixelimage scratch;
  heapbuffer weights;

  ~track() {
    for (a_ref* r : clip_refs) delete r;
  }
  file_clip* Add(const std::string& path, double opacity) {
    auto* ref = new a_ref(A_REF_HERE);
    clip_refs.push_back(ref);
    auto* c = dynamic_cast<file_clip*>(tvtest::make_item(ref, "bench_file_clip"));
    if (!c) return nullptr;
    c->path = path;
    if (!c->OpenVideoReader()) return nullptr;
    tvtest::set_span(c, 0, static_cast<int64_t>(kSeconds * 1000000));
    (void)c->DeclareTimeVariables();
    if (opacity != 0) tvtest::set_var(c, "qx7_OutputOpacity", opacity);
    return root->AddChild(c) == K_OK ? c : nullptr;
  }
  bool Make(const std::vector<std::string>& paths) {
    root = tvtest::make_item(&root_ref);
    if (!root) return false;
    (void)root->SetMemberInt("Width", kW);
    (void)root->SetMemberInt("Height", kH);
    tvtest::set_span(root, 0, static_cast<int64_t>(kSeconds * 1000000));
    // The first child is drawn last, on top: the upper clip, at half opacity, goes in first.
    for (size_t i = 0; i < paths.size(); i++)
      if (!Add(paths[i], i == 0 && paths.size() > 1 ? -0.5 : 0)) return false;
    (void)root->UpdateTiming();
    return true;
  }
  bool Render(int64_t t) { return root->RenderVideoFrame(&request, t, &scratch, &weights) != nullptr; }
};

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

void run_seeks(benchmark::State& state, const char* label, const std::vector<std::string>& paths) {
  if (!started()) {
    state.SkipWithError("the media modules are missing");
    return;
  }
  for (const std::string& p : paths)
    if (p.empty()) {
      state.SkipWithError("ffmpeg could not make the clips");
      return;
    }
  track ours;
  std::vector<libav_reader> theirs(paths.size());
  if (!ours.Make(paths)) {
    state.SkipWithError("the track cannot be made");
    return;
  }
  for (size_t i = 0; i < paths.size(); i++)
    if (!theirs[i].Open(paths[i])) {
      state.SkipWithError("libav cannot open the clips");
      return;
    }
  std::mt19937 random(87);
  std::uniform_int_distribution<int64_t> any_time(0, static_cast<int64_t>(kSeconds * 1000000) - 1);
  std::vector<double> our_ms, their_ms, open_ours, open_theirs;
  for (auto _ : state) {
    for (int i = 0; i < kSeeks; i++) {
      const int64_t t = any_time(random);
      double t0 = now_s();
      if (!ours.Render(t)) {
        state.SkipWithError("no frame");
        return;
      }
      our_ms.push_back((now_s() - t0) * 1000);
      t0 = now_s();
      for (libav_reader& r : theirs)
        if (!r.FrameAt(t)) {
          state.SkipWithError("libav found no frame");
          return;
        }
      their_ms.push_back((now_s() - t0) * 1000);
    }
    // A clip added to a track and asked for a few seconds in: the project tree opens its reader when
    // it adds the clip, and the track renders the time (the track's own frame is there from the frames
    // before). libav opens the file, seeks, decodes and converts.
    track opener;
    if (!opener.Make({})) {
      state.SkipWithError("no empty track");
      return;
    }
    (void)opener.Render(0);  // an empty track has no frame to give, but has made its own
    for (int i = 0; i < kOpens; i++) {
      const int64_t t = 3100000 + i * 137000;
      double t0 = now_s();
      file_clip* c = opener.Add(paths.back(), 0);
      if (!c || !opener.Render(t)) {
        state.SkipWithError("no frame after opening");
        return;
      }
      open_ours.push_back((now_s() - t0) * 1000);
      (void)opener.root->RemoveChild(c);
      delete opener.clip_refs.back();
      opener.clip_refs.pop_back();
      t0 = now_s();
      {
        libav_reader r;
        if (!r.Open(paths.back()) || !r.FrameAt(t)) {
          state.SkipWithError("libav found no frame after opening");
          return;
        }
        open_theirs.push_back((now_s() - t0) * 1000);
      }
    }
  }
  const double o50 = percentile(our_ms, 0.5), t50 = percentile(their_ms, 0.5);
  const double o90 = percentile(our_ms, 0.9), t90 = percentile(their_ms, 0.9);
  const double oo = percentile(open_ours, 0.5), to = percentile(open_theirs, 0.5);
  state.counters["ours_p50_ms"] = o50;
  state.counters["libav_p50_ms"] = t50;
  state.counters["ours_p90_ms"] = o90;
  state.counters["libav_p90_ms"] = t90;
  state.counters["p50_ratio"] = o50 / t50;
  state.counters["p90_ratio"] = o90 / t90;
  state.counters["open_ratio"] = oo / to;
  std::printf("%s: p50 ours %.1f ms, libav %.1f ms, ratio %.2f; p90 ours %.1f ms, libav %.1f ms, ratio %.2f; "
              "first frame after opening ours %.1f ms, libav %.1f ms, ratio %.2f\n",
              label, o50, t50, o50 / t50, o90, t90, o90 / t90, oo, to, oo / to);
}

void BM_SeekTwoMjpegClips(benchmark::State& state) {
  if (!qx7test::have_tool("ffmpeg")) {
    state.SkipWithError("ffmpeg missing");
    return;
  }
  const std::string upper = input("upper.avi", {"-f", "lavfi", "-i", source("testsrc2"), "-c:v", "mjpeg", "-q:v", "3"});
  const std::string lower = input("lower.avi", {"-f", "lavfi", "-i", source("smptehdbars") + ",noise=alls=12:allf=t",
                                                "-c:v", "mjpeg", "-q:v", "3"});
  run_seeks(state, "two 1080p MJPEG clips, the upper at half opacity", {upper, lower});
}
BENCHMARK(BM_SeekTwoMjpegClips)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SeekH264Clip(benchmark::State& state) {
  if (!qx7test::have_tool("ffmpeg")) {
    state.SkipWithError("ffmpeg missing");
    return;
  }
  const std::string clip = input("clip.mov", {"-f", "lavfi", "-i", source("testsrc2"), "-c:v", "libx264", "-preset",
                                              "veryfast", "-g", "50", "-pix_fmt", "yuv420p"});
  run_seeks(state, "one 1080p H.264 clip, a keyframe every 2 s", {clip});
}
BENCHMARK(BM_SeekH264Clip)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
