// dsreader: the platform media streams of one file through FFmpeg: a video stream rendered into a
// pixelimage (with a surface over its pixels) and an audio stream delivered as 16-bit PCM one second at a time.
#include "sos/vekpix/backends/dsreader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

#include "sos/vekpix/imagesize.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/media/sample_frame.h"

namespace {

// In a stream without an index, frames this far ahead of the one shown are reached by decoding on
// rather than by seeking.
constexpr int64_t kDecodeAheadUs = 5000000;
// Uncompressed audio is positioned this far before the wanted second. Compressed audio lands at least
// one second plus the decoder's delay early, so that the decoder has settled by the wanted sample.
constexpr int64_t kPcmPrerollUs = 500000;
constexpr int64_t kCodedPrerollUs = 1000000;
// A positioned read decodes from the start when the stream's times cannot place it, up to this far.
constexpr int64_t kMaxDecodeFromStartSeconds = 600;
constexpr int64_t kNoPlace = INT64_MIN;

bool open_input(const char* path, av_handle<AVFormatContext>* input) {
  AVFormatContext* opened = nullptr;  // freed by FFmpeg itself when opening fails
  if (avformat_open_input(&opened, path, nullptr, nullptr) < 0) return false;
  input->reset(opened);
  return avformat_find_stream_info(opened, nullptr) >= 0;
}

bool open_decoder(AVFormatContext* input, AVMediaType type, int* index, av_handle<AVCodecContext>* codec) {
  const AVCodec* decoder = nullptr;
  const int i = av_find_best_stream(input, type, -1, -1, &decoder, 0);
  if (i < 0 || decoder == nullptr) return false;
  AVStream* st = input->streams[i];
  if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) return false;  // cover art is not a video
  av_handle<AVCodecContext> c(avcodec_alloc_context3(decoder));
  if (c == nullptr) return false;
  // Audio decoders then keep frame times right where they trim priming samples.
  if (type == AVMEDIA_TYPE_AUDIO) c->pkt_timebase = st->time_base;
  if (avcodec_parameters_to_context(c.get(), st->codecpar) < 0 || avcodec_open2(c.get(), decoder, nullptr) < 0) return false;
  *index = i;
  *codec = std::move(c);
  return true;
}

double duration_seconds(AVFormatContext* input, AVStream* st) {
  if (input->duration != AV_NOPTS_VALUE && input->duration > 0) return static_cast<double>(input->duration) / AV_TIME_BASE;
  if (st != nullptr && st->duration != AV_NOPTS_VALUE && st->duration > 0) return static_cast<double>(st->duration) * av_q2d(st->time_base);
  return 0.0;
}

bool seekable(AVFormatContext* input) { return input->pb != nullptr && (input->pb->seekable & AVIO_SEEKABLE_NORMAL) != 0; }

}  // namespace

void av_deleter::operator()(AVFormatContext* p) const { avformat_close_input(&p); }
void av_deleter::operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
void av_deleter::operator()(AVFrame* p) const { av_frame_free(&p); }
void av_deleter::operator()(AVPacket* p) const { av_packet_free(&p); }
void av_deleter::operator()(SwsContext* p) const { sws_freeContext(p); }
void av_deleter::operator()(SwrContext* p) const { swr_free(&p); }

dsreader::dsreader() = default;

dsreader::~dsreader() { ReleaseAll(); }

void dsreader::ReleaseVideo() {
  scaler_.reset();
  shown_.reset();
  scratch_frame_.reset();
  video_packet_.reset();
  lookahead_packet_.reset();
  lookahead_valid_ = false;
  converted_into_ = picture_in_ = nullptr;
  video_codec_.reset();
  video_input_.reset();
  video_index_ = -1;
  intra_only_ = indexed_ = false;
  video_seeks = video_decodes = 0;
  shown_pts_ = shown_end_ = video_start_ = 0;
  default_frame_ticks_ = 1;
  have_shown_ = video_draining_ = video_ended_ = false;
  surface.Release();
  image.Free();
  has_video = false;
  frame_time = 0;
  width = height = 0;
  video_duration = 0.0;
}

void dsreader::ReleaseAudio() {
  resampler_.reset();
  audio_frame_.reset();
  audio_packet_.reset();
  audio_codec_.reset();
  audio_input_.reset();
  audio_index_ = -1;
  audio_start_ = audio_position_ = 0;
  pending_first_ = -1;
  audio_draining_ = audio_ended_ = false;
  pending_.clear();
  pending_at_ = 0;
  audio_buffer.Free();
  has_audio = audio_seekable = false;
  format_tag = channels = rate = bits = block_align = avg_bytes_per_sec = 0;
  audio_duration = 0.0;
  audio_seeks = audio_opens = audio_seek_tries = 0;
  audio_origin_ = first_frame_samples_ = last_pts_ = last_count_ = 0;
  origin_known_ = false;
  start_read_end_ = -1;
  start_read_drained_ = false;
  reading_from_start_ = false;
  audio_path_.clear();
}

kresult dsreader::ReleaseAll() {
  ReleaseVideo();
  ReleaseAudio();
  return VX_FAIL;
}

kresult dsreader::Open(const char* path, bool audio, bool video) {
  if (get_directdraw() == nullptr) return VX_FAIL;
  ReleaseAll();
  if (path == nullptr || path[0] == 0) return VX_FAIL;
  if (video && OpenVideo(path) != 0) ReleaseVideo();
  if (audio && OpenAudio(path) != 0) ReleaseAudio();
  if (audio && !has_video && has_audio) video_duration = audio_duration;
  if (has_video || has_audio) return VX_OK;
  return ReleaseAll();
}

kresult dsreader::OpenVideo(const char* path) {
  if (!open_input(path, &video_input_)) return VX_FAIL;
  if (!open_decoder(video_input_.get(), AVMEDIA_TYPE_VIDEO, &video_index_, &video_codec_)) return VX_FAIL;
  AVStream* st = video_input_->streams[video_index_];
  AVRational r = st->avg_frame_rate;
  if (r.num <= 0 || r.den <= 0) r = st->r_frame_rate;
  frame_time = r.num > 0 && r.den > 0 ? static_cast<int64_t>(1e7 * r.den / r.num + 0.5) : 0;
  default_frame_ticks_ = r.num > 0 && r.den > 0 ? av_rescale_q(1, av_inv_q(r), st->time_base) : 1;
  if (default_frame_ticks_ < 1) default_frame_ticks_ = 1;
  video_start_ = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  // A start far from zero is damage: the times counted from it must not overflow.
  if (video_start_ < INT64_MIN / 4 || video_start_ > INT64_MAX / 4) return VX_FAIL;
  width = video_codec_->width;
  height = video_codec_->height;
  if (check_image_size(width, height) != VX_OK) return VX_FAIL;
  shown_.reset(av_frame_alloc());
  scratch_frame_.reset(av_frame_alloc());
  video_packet_.reset(av_packet_alloc());
  lookahead_packet_.reset(av_packet_alloc());
  if (shown_ == nullptr || scratch_frame_ == nullptr || video_packet_ == nullptr || lookahead_packet_ == nullptr)
    return VX_FAIL;
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(video_codec_->codec_id);
  intra_only_ = descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY) != 0;
  // The containers that carry an index of their frames from the start (AVI's, QuickTime's sample
  // tables, Matroska's cues), by which a seek lands exactly on the keyframe asked for.
  const char* format = video_input_->iformat != nullptr ? video_input_->iformat->name : "";
  indexed_ = std::strcmp(format, "avi") == 0 || std::strncmp(format, "mov,", 4) == 0 ||
             std::strncmp(format, "matroska", 8) == 0;
  if (image.Allocate(width, height) != VX_OK) return VX_FAIL;
  if (surface.CreateFromPixels(width, height, image.pixels) != VX_OK) {
    image.Free();
    return VX_FAIL;
  }
  has_video = true;
  // Frames are reached by seeking both ways.
  if (!seekable(video_input_.get())) return VX_FAIL;
  video_duration = duration_seconds(video_input_.get(), st);
  return VX_OK;
}

kresult dsreader::OpenAudio(const char* path) {
  audio_path_ = path;
  audio_opens += 1;
  if (!open_input(path, &audio_input_)) return VX_FAIL;
  if (!open_decoder(audio_input_.get(), AVMEDIA_TYPE_AUDIO, &audio_index_, &audio_codec_)) return VX_FAIL;
  AVStream* st = audio_input_->streams[audio_index_];
  const int in_channels = audio_codec_->ch_layout.nb_channels;
  rate = audio_codec_->sample_rate;
  if (in_channels < 1 || rate < MEDIA_MIN_SAMPLE_RATE || rate > 1000000) return VX_FAIL;
  // Delivered as 16-bit PCM, mono or stereo: more channels are mixed down to two.
  format_tag = 1;
  channels = in_channels <= 2 ? in_channels : 2;
  bits = 16;
  block_align = channels * 2;
  avg_bytes_per_sec = rate * block_align;
  audio_start_ = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  audio_frame_.reset(av_frame_alloc());
  audio_packet_.reset(av_packet_alloc());
  if (audio_frame_ == nullptr || audio_packet_ == nullptr) return VX_FAIL;
  if (audio_buffer.Reserve(static_cast<uint64_t>(avg_bytes_per_sec)) != VX_OK) return VX_FAIL;
  has_audio = true;
  audio_seekable = seekable(audio_input_.get());
  audio_duration = duration_seconds(audio_input_.get(), st);
  audio_position_ = 0;
  pending_first_ = 0;  // read from the start: the decoder's first sample is sample 0
  reading_from_start_ = true;
  const bool pcm = audio_codec_->codec_id >= AV_CODEC_ID_FIRST_AUDIO && audio_codec_->codec_id < AV_CODEC_ID_ADPCM_IMA_QT;
  if (pcm) {
    audio_preroll_us_ = kPcmPrerollUs;
  } else {
    const AVCodecParameters* par = st->codecpar;
    const int64_t frame = par->frame_size > 0 ? par->frame_size : 4096;
    const int64_t delay = std::max<int64_t>({par->initial_padding, audio_codec_->delay, par->seek_preroll, 0}) + 2 * frame;
    audio_preroll_us_ = kCodedPrerollUs + av_rescale(delay, 1000000, rate);
  }
  // The first frame read from the start is output sample 0: its time is the origin positioned reads
  // count from (the stream's start time can lie before it, by trimmed priming samples). It stays
  // pending for the first block.
  audio_origin_ = audio_start_;
  if (DecodeAudioFrame() == 0) {
    if (last_pts_ != AV_NOPTS_VALUE) audio_origin_ = last_pts_;
    first_frame_samples_ = last_count_;
    origin_known_ = true;
  }
  return VX_OK;
}

void dsreader::DropLookahead() {
  if (lookahead_valid_) av_packet_unref(lookahead_packet_.get());
  lookahead_valid_ = false;
}

int dsreader::NextVideoPacket(int64_t target) {
  // The next packet of the video stream into packet; a negative code at the end.
  auto read = [this](AVPacket* packet) {
    for (;;) {
      const int r = av_read_frame(video_input_.get(), packet);
      if (r < 0) return r;
      if (packet->stream_index == video_index_) return 0;
      av_packet_unref(packet);
    }
  };
  AVPacket* out = video_packet_.get();
  if (!lookahead_valid_) {
    const int r = read(lookahead_packet_.get());
    if (r < 0) return r;
    lookahead_valid_ = true;
  }
  for (;;) {
    // The packet read ahead is decoded unless it certainly shows a frame that ends before the target:
    // only where frames stand alone, and only once the packet after it starts at or before the target
    // (a packet's own duration may be missing or wrong). At the end the last packet is decoded, so
    // that a time past the end shows the last frame.
    AVPacket* ahead = lookahead_packet_.get();
    if (!intra_only_ || ahead->pts == AV_NOPTS_VALUE || ahead->pts >= target) {
      av_packet_move_ref(out, ahead);
      lookahead_valid_ = false;
      return 0;
    }
    if (read(out) < 0) {
      av_packet_move_ref(out, ahead);
      lookahead_valid_ = false;
      return 0;
    }
    if (out->pts != AV_NOPTS_VALUE && out->pts <= target) {
      av_packet_unref(ahead);  // passed over: the frame after it starts by the target
      av_packet_move_ref(ahead, out);
      continue;
    }
    // The packet after it starts past the target: the one read ahead is the target's. The two trade
    // places, and the later one stays read ahead.
    std::swap(video_packet_, lookahead_packet_);
    return 0;
  }
}

kresult dsreader::DecodeVideoUntil(int64_t target) {
  for (;;) {
    const int r = avcodec_receive_frame(video_codec_.get(), scratch_frame_.get());
    if (r == 0) {
      int64_t pts = scratch_frame_->best_effort_timestamp;
      if (pts == AV_NOPTS_VALUE) pts = have_shown_ ? shown_end_ : video_start_;
      const int64_t duration = scratch_frame_->pkt_duration > 0 ? scratch_frame_->pkt_duration : default_frame_ticks_;
      av_frame_unref(shown_.get());
      av_frame_move_ref(shown_.get(), scratch_frame_.get());
      have_shown_ = true;
      converted_into_ = nullptr;
      shown_pts_ = pts;
      shown_end_ = pts + duration;
      if (shown_end_ > target) return VX_OK;
      continue;
    }
    if (r == AVERROR(EAGAIN)) {
      if (video_draining_) return have_shown_ ? VX_OK : VX_FAIL;
      if (NextVideoPacket(target) < 0) {
        video_draining_ = true;
        if (avcodec_send_packet(video_codec_.get(), nullptr) < 0) return have_shown_ ? VX_OK : VX_FAIL;
        continue;
      }
      if (avcodec_send_packet(video_codec_.get(), video_packet_.get()) == 0) video_decodes += 1;
      av_packet_unref(video_packet_.get());
      continue;
    }
    // The end of the stream, or a decoder failure: the last frame stays.
    video_ended_ = true;
    return have_shown_ ? VX_OK : VX_FAIL;
  }
}

kresult dsreader::ConvertShownFrame(pixelimage* into) {
  if (converted_into_ == into) return VX_OK;
  if (shown_->width < 1 || shown_->height < 1 || into->width < 1 || into->height < 1) return VX_FAIL;
  // The cached context is freed by FFmpeg when it is replaced or cannot be made.
  scaler_.reset(sws_getCachedContext(scaler_.release(), shown_->width, shown_->height, static_cast<AVPixelFormat>(shown_->format),
                                 into->width, into->height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (scaler_ == nullptr) return VX_FAIL;
  uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(into->pixels), nullptr, nullptr, nullptr};
  int strides[4] = {into->stride * 4, 0, 0, 0};
  converted_into_ = nullptr;
  if (picture_in_ == into) picture_in_ = nullptr;
  if (sws_scale(scaler_.get(), shown_->data, shown_->linesize, 0, shown_->height, planes, strides) <= 0) return VX_FAIL;
  converted_into_ = picture_in_ = into;
  return VX_OK;
}

pixelimage* dsreader::ConvertHeld(pixelimage* into) {
  if (!has_video || shown_ == nullptr || into == nullptr || shown_->width < 1) return nullptr;
  return ConvertShownFrame(into) == VX_OK ? into : nullptr;
}

bool dsreader::DecodeOnReaches(int64_t target) const {
  AVStream* st = video_input_->streams[video_index_];
  const int64_t ahead = av_rescale_q(kDecodeAheadUs, AVRational{1, 1000000}, st->time_base);
  // A container without an index of its frames positions only roughly (and frames that stand alone
  // are passed over without decoding on the way): on over a few seconds.
  if (!indexed_) return target - shown_end_ < ahead;
  // Frames that stand alone: the packets between are read, not decoded; a seek costs about as much as
  // reading a few of them.
  if (intra_only_) return target - shown_end_ < 4 * default_frame_ticks_;
  // With an index that reaches the target (past it, or to the stream's last frames): on when no
  // keyframe lies between the frame held and the target (a seek would land before the frame held, or
  // on it). An index that is built as the stream is read reaches neither.
  const int entries = avformat_index_get_entries_count(st);
  const AVIndexEntry* last = entries > 0 ? avformat_index_get_entry(st, entries - 1) : nullptr;
  const bool to_the_end = st->duration > 0 && last != nullptr &&
                          last->timestamp >= video_start_ + st->duration - 4 * default_frame_ticks_;
  if (last != nullptr && (last->timestamp > target || to_the_end)) {
    const AVIndexEntry* key = avformat_index_get_entry_from_timestamp(st, target, AVSEEK_FLAG_BACKWARD);
    return key == nullptr || key->timestamp <= shown_pts_;
  }
  // Without one: on over a few seconds.
  return target - shown_end_ < ahead;
}

pixelimage* dsreader::SeekVideo(int64_t us, pixelimage* into) {
  if (!has_video || video_input_ == nullptr) return nullptr;
  if (into == nullptr) into = &image;
  AVStream* st = video_input_->streams[video_index_];
  // A time inside a frame shows that frame: the whole microsecond time in stream ticks, rounded down,
  // never to the nearest tick (which would be the next frame in the second half of every frame).
  const int64_t ticks = av_rescale_q_rnd(us, AVRational{1, 1000000}, st->time_base,
                                         static_cast<AVRounding>(AV_ROUND_DOWN | AV_ROUND_PASS_MINMAX));
  // Times far outside the stream are held where adding the start cannot overflow (still past either end).
  const int64_t target = std::clamp<int64_t>(ticks, INT64_MIN / 4, INT64_MAX / 4) + video_start_;
  bool ready = false;
  if (have_shown_ && target >= shown_pts_ && (target < shown_end_ || video_ended_)) {
    ready = true;  // the frame held, or the last one after the end
  } else if (have_shown_ && target >= shown_end_ && DecodeOnReaches(target)) {
    ready = DecodeVideoUntil(target) == 0;
  } else {
    // Positioned at the keyframe at or before the target. Some containers (MPEG program streams)
    // position only roughly: when the first frame decoded lies after the target, position earlier and
    // earlier, at last at the start.
    const int64_t second = std::max<int64_t>(1, av_rescale_q(1000000, AVRational{1, 1000000}, st->time_base));
    for (int64_t back = 0;; back = back == 0 ? second : back * 2) {
      const int64_t at = target - back <= video_start_ ? video_start_ : target - back;
      if (av_seek_frame(video_input_.get(), video_index_, at, AVSEEK_FLAG_BACKWARD) < 0 &&
          av_seek_frame(video_input_.get(), video_index_, at, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
        return nullptr;
      video_seeks += 1;
      avcodec_flush_buffers(video_codec_.get());
      DropLookahead();
      have_shown_ = video_draining_ = video_ended_ = false;
      converted_into_ = nullptr;
      if (DecodeVideoUntil(video_start_ - 1) != 0) return nullptr;  // the first frame there
      if (shown_pts_ <= target || at == video_start_) break;
    }
    ready = shown_end_ > target || DecodeVideoUntil(target) == 0;
  }
  if (!ready || ConvertShownFrame(into) != 0) return nullptr;
  return into;
}

kresult dsreader::DecodeAudioFrame() {
  for (;;) {
    const int r = avcodec_receive_frame(audio_codec_.get(), audio_frame_.get());
    if (r == 0) {
      AVFrame* f = audio_frame_.get();
      // A stream may change its format between frames (an MP3 of mixed frame headers): a resampler
      // made for other input would read planes that this frame does not have, so it is made anew.
      if (resampler_ != nullptr && (f->format != resampled_format_ || f->sample_rate != resampled_rate_ ||
                                    f->ch_layout.nb_channels != resampled_channels_))
        resampler_.reset();
      if (resampler_ == nullptr) {
        AVChannelLayout out_layout{};
        av_channel_layout_default(&out_layout, channels);
        AVChannelLayout in_layout{};
        // A layout that does not agree with its own channel count (damage) is taken as the usual one.
        if (av_channel_layout_copy(&in_layout, &f->ch_layout) < 0 || in_layout.order == AV_CHANNEL_ORDER_UNSPEC ||
            !av_channel_layout_check(&in_layout)) {
          av_channel_layout_uninit(&in_layout);
          av_channel_layout_default(&in_layout, f->ch_layout.nb_channels);
        }
        SwrContext* made = nullptr;  // freed by FFmpeg itself when setting it up fails
        const int rc = swr_alloc_set_opts2(&made, &out_layout, AV_SAMPLE_FMT_S16, rate, &in_layout,
                                           static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in_layout);
        av_channel_layout_uninit(&out_layout);
        resampler_.reset(made);
        if (rc < 0 || swr_init(resampler_.get()) < 0) {
          resampler_.reset();
          av_frame_unref(f);
          return VX_FAIL;
        }
        resampled_format_ = f->format;
        resampled_rate_ = f->sample_rate;
        resampled_channels_ = f->ch_layout.nb_channels;
      }
      const int out_max = swr_get_out_samples(resampler_.get(), f->nb_samples);
      if (out_max < 0) {
        av_frame_unref(f);
        return VX_FAIL;
      }
      convert_.resize(static_cast<size_t>(out_max) * static_cast<size_t>(block_align) + 1);
      uint8_t* out = convert_.data();
      const int got = swr_convert(resampler_.get(), &out, out_max, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
      const int64_t pts = f->best_effort_timestamp;
      av_frame_unref(f);
      if (got < 0) return VX_FAIL;
      last_pts_ = pts;
      last_count_ = got;
      if (pending_at_ > 0) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pending_at_));
        pending_at_ = 0;
      }
      pending_.insert(pending_.end(), convert_.data(), convert_.data() + static_cast<size_t>(got) * block_align);
      return VX_OK;
    }
    if (r == AVERROR(EAGAIN)) {
      if (audio_draining_) return VX_FAIL;
      const int rr = av_read_frame(audio_input_.get(), audio_packet_.get());
      if (rr < 0) {
        audio_draining_ = true;
        if (avcodec_send_packet(audio_codec_.get(), nullptr) < 0) return VX_FAIL;
        continue;
      }
      if (audio_packet_->stream_index == audio_index_) avcodec_send_packet(audio_codec_.get(), audio_packet_.get());
      av_packet_unref(audio_packet_.get());
      continue;
    }
    audio_ended_ = true;
    return VX_FAIL;
  }
}

kresult dsreader::FillBlock(int* size) {
  uint8_t* out = audio_buffer.GetData();
  const size_t want = static_cast<size_t>(avg_bytes_per_sec);
  std::memset(out, 0, want);
  size_t filled = 0;
  while (filled < want) {
    if (pending_at_ >= pending_.size()) {
      pending_.clear();
      pending_at_ = 0;
      if (audio_ended_ || DecodeAudioFrame() != 0) {
        // Read in order from the start and at the stream's end: that reading gives no more than this.
        if (reading_from_start_ && pending_first_ >= 0 && (audio_ended_ || audio_draining_)) {
          start_read_end_ = pending_first_;
          start_read_drained_ = audio_draining_;
        }
        break;
      }
      continue;
    }
    const size_t n = std::min(want - filled, pending_.size() - pending_at_);
    std::memcpy(out + filled, pending_.data() + pending_at_, n);
    pending_at_ += n;
    filled += n;
    if (pending_first_ >= 0) pending_first_ += static_cast<int64_t>(n / static_cast<size_t>(block_align));
  }
  if (filled == 0) return VX_FAIL;
  audio_position_ += rate;
  if (size != nullptr) *size = static_cast<int>(want);
  return VX_OK;
}

uint8_t* dsreader::ReadAudioBlock(int* size) {
  if (!has_audio || audio_input_ == nullptr) return nullptr;
  return FillBlock(size) == 0 ? audio_buffer.GetData() : nullptr;
}

int64_t dsreader::PlaceAudioFrame(int64_t pts, int64_t count) const {
  if (pts == AV_NOPTS_VALUE) return kNoPlace;
  const AVRational tb = audio_input_->streams[audio_index_]->time_base;
  const int64_t at = av_rescale_q_rnd(pts - audio_origin_, tb, AVRational{1, rate},
                                      static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
  // Times coarser than a sample (ASF counts milliseconds) are rounded: put the frame on the grid of
  // whole frames that follows the first one, as reading from the start places it.
  if (!origin_known_ || count <= 0 || static_cast<int64_t>(tb.num) * rate <= tb.den) return at;
  const int64_t d = at - first_frame_samples_;
  const int64_t k = d >= 0 ? (d + count / 2) / count : -((-d + count / 2) / count);
  return first_frame_samples_ + k * count;
}

kresult dsreader::RestartAudio() {
  resampler_.reset();
  audio_codec_.reset();
  audio_input_.reset();
  audio_seeks += 1;
  pending_.clear();
  pending_at_ = 0;
  pending_first_ = 0;
  audio_position_ = 0;
  audio_draining_ = audio_ended_ = false;
  reading_from_start_ = true;
  const int index = audio_index_;
  audio_opens += 1;
  if (!open_input(audio_path_.c_str(), &audio_input_) ||
      !open_decoder(audio_input_.get(), AVMEDIA_TYPE_AUDIO, &audio_index_, &audio_codec_) || audio_index_ != index ||
      audio_codec_->sample_rate != rate) {
    audio_codec_.reset();
    audio_input_.reset();
    audio_index_ = index;
    return VX_FAIL;
  }
  (void)DecodeAudioFrame();  // the stream is open again; a frame that does not decode is the next read's end
  return VX_OK;
}

int32_t dsreader::PositionAudio(int64_t at_us, int64_t target) {
  if (at_us <= 0) {
    // From the start: a fresh demuxer and decoder trim the priming samples and fill the decoder's
    // reserve exactly as the first reading did (a seek to the start does neither for every format),
    // and the samples are counted as that reading counts them. Where that reading is known to end
    // before the target, nothing is left to find there.
    if (target > 0 && start_read_end_ >= 0 && target >= start_read_end_) return -1;
    if (RestartAudio() != 0) return -1;
    for (int64_t first = 0;;) {
      const int64_t have = static_cast<int64_t>(pending_.size() / static_cast<size_t>(block_align));
      if (first + have > target) {
        pending_at_ = static_cast<size_t>(target - first) * static_cast<size_t>(block_align);
        pending_first_ = target;
        return VX_OK;
      }
      first += have;
      pending_.clear();
      pending_at_ = 0;
      if (DecodeAudioFrame() != 0) {
        if (audio_ended_ || audio_draining_) {
          start_read_end_ = first;
          start_read_drained_ = audio_draining_;
        }
        return -1;
      }
    }
  }
  const AVStream* st = audio_input_->streams[audio_index_];
  const int64_t ts = av_rescale_q(at_us, AVRational{1, 1000000}, st->time_base) + audio_start_;
  reading_from_start_ = false;
  if (av_seek_frame(audio_input_.get(), audio_index_, ts, AVSEEK_FLAG_BACKWARD) < 0) return K_NOMEM;
  audio_seeks += 1;
  avcodec_flush_buffers(audio_codec_.get());
  resampler_.reset();
  audio_draining_ = audio_ended_ = false;
  // Each frame is placed by its own time; a frame without one follows on from the frame before it.
  int64_t next = kNoPlace;
  for (bool first = true;; first = false) {
    pending_.clear();
    pending_at_ = 0;
    if (DecodeAudioFrame() != 0) return -1;
    const int64_t count = last_count_;
    int64_t at = PlaceAudioFrame(last_pts_, count);
    if (at == kNoPlace) {
      if (next == kNoPlace) return K_NOMEM;
      at = next;
    }
    if (first && at > target) return VX_FAIL;
    // A hole in the times is read on without one, as reading from the start does.
    if (at > target) at = target;
    next = at + count;
    if (next <= target) continue;
    pending_at_ = static_cast<size_t>(target - at) * static_cast<size_t>(block_align);
    pending_first_ = target;
    return VX_OK;
  }
}

uint8_t* dsreader::SeekAudio(int seconds, int* size) {
  if (!has_audio || audio_input_ == nullptr || seconds < 0) return nullptr;
  const int64_t target = static_cast<int64_t>(seconds) * rate;
  if (target != audio_position_) {
    audio_seek_tries += 1;
    // Reposition early and drop the samples before the wanted second; further back each time the
    // demuxer lands past it. Where the times cannot place the samples, decode from the start.
    audio_position_ = -1;
    for (int64_t back = audio_preroll_us_;; back *= 2) {
      const int64_t at_us = std::max<int64_t>(0, static_cast<int64_t>(seconds) * 1000000 - back);
      const int r = PositionAudio(at_us, target);
      if (r == 0) break;
      if (r < 0 || at_us == 0) return nullptr;
      if (r == 2) {
        // Not past the end, where a whole reading would find nothing.
        if (seconds > kMaxDecodeFromStartSeconds || (audio_duration > 0 && seconds > audio_duration + 1) ||
            PositionAudio(0, target) != 0)
          return nullptr;
        break;
      }
    }
    audio_position_ = target;
  }
  return FillBlock(size) == 0 ? audio_buffer.GetData() : nullptr;
}

kresult dsreader::RewindAudio() {
  if (!has_audio || audio_input_ == nullptr) return VX_FAIL;
  if (audio_position_ == 0 && pending_first_ == 0 && pending_at_ == 0) return VX_OK;
  audio_position_ = -1;
  if (PositionAudio(0, 0) != 0) return VX_FAIL;
  audio_position_ = 0;
  return VX_OK;
}
