// audio_range_export: the range export's two passes (peak scan, writing) and the file around them.
#include "plugin/showaudio/audio_range_export.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_document.h"
#include "sos/ktext/kresult.h"
#include "kernel/kstring.h"
#include "plugin/vekaudio/document_audio.h"
#include "plugin/vekaudio/document_mswav.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/media/sample_frame.h"
#include "sos/vekpix/tempfile.h"

namespace {

// Progress is told once per this many frames.
constexpr int64_t kProgressStep = 256;

// A fade of s seconds in microseconds, within 0..len.
int64_t fade_length(double s, int64_t len) {
  const double us = s * 1000000.0;
  if (!(us > 0.0)) return 0;  // NaN, zero and negative lengths
  if (us >= static_cast<double>(len)) return len;
  return static_cast<int64_t>(us);
}

void tell(audio_export_progress progress, void* context, double fraction) {
  if (progress) progress(context, fraction);
}

// The time to ask the source at for output frame i of a range from `start`. The frame lies at
// start + i / out_rate seconds, over source frame floor(src_rate * that); the first microsecond of that
// source frame is asked for, which the source's own mapping (src_rate * t / 10^6, truncated) takes back
// to that frame. The output frame's time alone, truncated to a microsecond and truncated again by the
// source, would repeat one frame and skip the next every few frames.
int64_t source_time(document_audio* source, document_audio* output, int64_t start, int64_t i) {
  const int64_t out_rate = output->OutputSampleRate() != 0 ? output->OutputSampleRate() : MEDIA_SAMPLE_RATE;
  const int64_t src_rate = source->SampleRate();
  if (src_rate <= 0 || src_rate > 1000000 || out_rate <= 0) return start + output->OutputFrameToTime(i);
  using wide = __int128;
  const wide frame = (wide{start} * src_rate * out_rate + wide{i} * src_rate * 1000000) / (wide{out_rate} * 1000000);
  const wide t = (frame * 1000000 + src_rate - 1) / src_rate;
  return t > INT64_MAX ? INT64_MAX : static_cast<int64_t>(t);
}

// The export of WAV to WAV at one rate, in runs of frames: source frames follow one another, and a run
// is read from the source's loaded block and written at once. The same samples, bytes, progress calls
// and results as the frame-by-frame export; false when it does not apply (nothing done then).
bool export_wav_runs(document_audio* source, document_audio* output, int64_t start, int64_t len, int64_t frames,
                     int32_t channels, bool normalize, int64_t fin, int64_t fout, audio_export_progress progress,
                     void* context, int64_t* frames_out, kresult* result) {
  // Only the classes whose frames come straight from their WAV module (a class of its own may serve
  // them otherwise).
  auto* in = dynamic_cast<document_mswav*>(source);
  auto* out = dynamic_cast<document_mswav*>(output);
  if (in == nullptr || out == nullptr ||
      (typeid(*source) != typeid(document_mswav) && typeid(*source) != typeid(document_audioconvert)) ||
      typeid(*output) != typeid(document_mswav))
    return false;
  const int64_t rate = source->SampleRate();
  if ( rate <= 0 || rate > 1000000 || in->wav.rate != rate ||
      output->OutputSampleRate() != rate || in->wav.AudioChannels() < channels ||
      out->wav.OutChannels() < channels || out->wav.OutChannels() > SAMPLE_FRAME_CHANNELS ||
      out->wav.state != 3)
    return false;
  // Frame i is source frame first + i (source_time at one rate), where the frame-by-frame export's
  // times lead back to.
  const int64_t first = start * rate / 1000000;
  if (static_cast<__int128>(start) * rate * rate / (static_cast<__int128>(rate) * 1000000) != first) return false;
  const int32_t stride = in->wav.AudioChannels();
  const int32_t out_channels = out->wav.OutChannels();
  *result = K_FAIL;

  double gain = 1.0, offset = 0.0, scale = 0.95;
  if (normalize) {
    int64_t peak = 0;
    for (int64_t i = 0; i < frames;) {
      int64_t n = 0;
      const int32_t* f = in->wav.GetSampleFrames(first + i, &n);
      if (f == nullptr) return true;
      n = std::min(n, frames - i);
      int64_t top = 0;
      for (int64_t k = 0; k < n; ++k, f += stride)
        for (int32_t j = 0; j < channels; ++j) {
          // INT32_MIN has no positive counterpart; -INT32_MIN as a 64-bit value is 2^31.
          const int64_t v = f[j];
          const int64_t a = v < 0 ? (v == INT32_MIN ? 0 : -v) : v;
          top = a > top ? a : top;
        }
      peak = std::max(peak, top);
      for (int64_t k = (i + kProgressStep - 1) / kProgressStep * kProgressStep; k < i + n; k += kProgressStep)
        tell(progress, context, static_cast<double>(k) * 0.25 / static_cast<double>(frames));
      i += n;
    }
    gain = audio_export_gain(peak);
    offset = 0.25;
    scale = 0.6;
  }

  // Frames before fade_end_in are in the fade-in (their time below fin), frames from fade_start_out on in
  // the fade-out (their time at len - fout or later); the time of frame i is i × 10^6 / rate, truncated.
  const int64_t out_rate = rate;
  auto first_at = [&](int64_t t) { return static_cast<int64_t>((static_cast<__int128>(t) * out_rate + 999999) / 1000000); };
  const int64_t fade_end_in = fin > 0 ? first_at(fin) : 0;
  const int64_t fade_start_out = fout > 0 ? first_at(len - fout) : INT64_MAX;
  std::vector<int32_t> run;
  std::memset(output->current.value, 0, sizeof output->current.value);
  for (int64_t i = 0; i < frames;) {
    int64_t n = 0;
    const int32_t* f = in->wav.GetSampleFrames(first + i, &n);
    if (f == nullptr) return true;
    n = std::min(n, frames - i);
    run.assign(static_cast<size_t>(n) * static_cast<size_t>(out_channels), 0);
    int32_t* o = run.data();
    for (int64_t k = 0; k < n; ++k, f += stride, o += out_channels) {
      const int64_t at = i + k;
      if (at < fade_end_in || at >= fade_start_out) {
        const int64_t t = at * 1000000 / out_rate;
        for (int32_t j = 0; j < channels; ++j) o[j] = audio_export_sample(f[j], gain, t, len, fin, fout);
      } else if (gain == 1.0) {
        for (int32_t j = 0; j < channels; ++j) o[j] = f[j];
      } else {
        for (int32_t j = 0; j < channels; ++j) {
          const double p = static_cast<double>(f[j]) * gain;
          o[j] = (p > -2147483649.0 && p < 2147483648.0) ? static_cast<int32_t>(static_cast<int64_t>(p)) : INT32_MIN;
        }
      }
    }
    // Written in pieces between the progress calls, as frame by frame.
    for (int64_t k = 0; k < n;) {
      const int64_t at = i + k;
      int64_t piece = n - k;
      if (progress) piece = std::min(piece, (at / kProgressStep + 1) * kProgressStep - at);
      if (out->wav.WriteSampleFrames(run.data() + k * out_channels, piece) != 0) {
        // The frames that went in before the failing one.
        if (frames_out) *frames_out = out->wav.frames_count;
        return true;
      }
      if (frames_out) *frames_out = at + piece;
      if (progress && at % kProgressStep == 0)
        tell(progress, context, static_cast<double>(at) * scale / static_cast<double>(frames) + offset);
      k += piece;
    }
    std::memcpy(output->current.value, run.data() + (n - 1) * out_channels, static_cast<size_t>(out_channels) * 4);
    i += n;
  }
  *result = K_OK;
  return true;
}

}  // namespace

void audio_export_fades(double fade_in_s, double fade_out_s, int64_t len, int64_t* fin, int64_t* fout) {
  if (len < 0) len = 0;
  int64_t a = fade_length(fade_in_s, len), b = fade_length(fade_out_s, len);
  const int64_t two_thirds = static_cast<int64_t>(static_cast<__int128>(len) * 2 / 3);
  if (static_cast<__int128>(a) + b > two_thirds) a = b = two_thirds / 2;
  if (fin) *fin = a;
  if (fout) *fout = b;
}

double audio_export_gain(int64_t peak) {
  if (peak >= AUDIO_EXPORT_QUIET_PEAK && peak < AUDIO_EXPORT_FULL_SCALE) {
    return static_cast<double>(AUDIO_EXPORT_FULL_SCALE) / static_cast<double>(peak);
  }
  return 1.0;
}

int32_t audio_export_sample(int32_t sample, double gain, int64_t t, int64_t len, int64_t fin, int64_t fout) {
  const double p = static_cast<double>(sample) * gain;
  // Only a sample of INT32_MIN can be lifted out of range; it stays INT32_MIN.
  const int64_t x = (p > -2147483649.0 && p < 2147483648.0) ? static_cast<int64_t>(p) : INT32_MIN;
  // 128-bit products: x t alone passes 64 bits for fades over about 4295 seconds.
  if (fin > 0 && t < fin) return static_cast<int32_t>(static_cast<__int128>(x) * t / fin);
  if (fout > 0 && t >= len - fout) return static_cast<int32_t>(static_cast<__int128>(x) * (len - t) / fout);
  return static_cast<int32_t>(x);
}

kresult export_audio_frames(document_audio* source, document_audio* output, const audio_range_settings& settings,
                            audio_export_progress progress, void* context, int64_t* frames_out) {
  if (frames_out) *frames_out = 0;
  if (!source || !output || settings.start < 0 || settings.end <= settings.start) return K_FAIL;
  const int64_t start = settings.start, len = settings.end - settings.start;
  int64_t fin = 0, fout = 0;
  audio_export_fades(settings.fade_in, settings.fade_out, len, &fin, &fout);
  const int64_t frames = output->OutputTimeToFrame(len);
  const int32_t channels =
      std::min({output->OutputChannelCount(), source->ChannelCount(), int32_t{SAMPLE_FRAME_CHANNELS}});
  if (channels < 1) return K_FAIL;
  kresult result = K_FAIL;
  if (export_wav_runs(source, output, start, len, frames, channels, settings.normalize, fin, fout, progress, context,
                      frames_out, &result))
    return result;

  double gain = 1.0, offset = 0.0, scale = 0.95;
  if (settings.normalize) {
    int64_t peak = 0;
    for (int64_t i = 0; i < frames; ++i) {
      const int32_t* frame = source->GetSampleFrameAt(source_time(source, output, start, i));
      if (!frame) return K_FAIL;
      for (int32_t j = 0; j < channels; ++j) {
        if (frame[j] == INT32_MIN) continue;  // has no positive counterpart
        peak = std::max<int64_t>(peak, frame[j] < 0 ? -int64_t{frame[j]} : frame[j]);
      }
      if (i % kProgressStep == 0) tell(progress, context, static_cast<double>(i) * 0.25 / static_cast<double>(frames));
    }
    gain = audio_export_gain(peak);
    offset = 0.25;
    scale = 0.6;
  }

  std::memset(output->current.value, 0, sizeof output->current.value);
  for (int64_t i = 0; i < frames; ++i) {
    const int64_t t = output->OutputFrameToTime(i);
    const int32_t* frame = source->GetSampleFrameAt(source_time(source, output, start, i));
    if (!frame) return K_FAIL;
    for (int32_t j = 0; j < channels; ++j) {
      output->current.value[j] = audio_export_sample(frame[j], gain, t, len, fin, fout);
    }
    if (output->WriteSampleFrame() != 0) return K_FAIL;
    if (frames_out) *frames_out = i + 1;
    if (i % kProgressStep == 0) {
      tell(progress, context, static_cast<double>(i) * scale / static_cast<double>(frames) + offset);
    }
  }
  return K_OK;
}

namespace {

// The references of one export, released on every way out.
struct export_documents {
  a_ref source{A_REF_HERE};
  a_ref output{A_REF_HERE};
  ~export_documents() {
    source.Release();
    output.Release();
  }
};

// A new document of the class registered for ".wav", when that class writes sample streams.
document_audio* make_wav_output(a_ref* ref) {
  kstring class_name;
  if (find_document_class_by_extension(".wav", &class_name) != K_OK) return nullptr;
  a_class* c = find_class(class_name.GetText());
  if (!c || !c->DerivesFrom("document_sampstreams")) return nullptr;
  if (ref->Construct(class_name.GetText(), "output", 0, A_REF_HERE) != K_OK) return nullptr;
  return dynamic_cast<document_audio*>(ref->member);
}

// The error of the output's last failed file call, as its WAV module kept it (0 for another class).
int32_t output_error(document_audio* output) {
  auto* wav = dynamic_cast<document_mswav*>(output);
  return wav ? wav->wav.FileError() : 0;
}

}  // namespace

kresult export_audio_range(const char* source_path, const char* out_path, const audio_range_settings& settings,
                           audio_export_progress progress, void* context, int32_t* error) {
  int32_t ignored = 0;
  if (!error) error = &ignored;
  *error = 0;
  if (settings.start < 0 || settings.end < 0 || settings.end <= settings.start) return K_BADARG;
  if (!source_path || !*source_path || !out_path || !*out_path) return K_FAIL;

  export_documents docs;
  auto* source = dynamic_cast<document_audio*>(open_document(&docs.source, source_path));
  if (!source || !docs.source.member->IsType("document_audio")) return K_FAIL;
  if (source->OpenAudioFile(source_path) != 0) return K_FAIL;
  const int32_t channels = source->ChannelCount(), rate = source->SampleRate();
  const int64_t duration = source->Duration();
  if (channels == 0 || rate == 0 || duration <= 0 || duration <= settings.start || duration < settings.end) {
    return K_FAIL;
  }

  document_audio* output = make_wav_output(&docs.output);
  if (!output) return K_FAIL;
  // The file is written beside the target and takes its place only when complete, so a failed export
  // leaves whatever was there; the rename replaces a link at the target rather than writing through it.
  remove_stale_temp_files(out_path);
  dynstring temp;
  if (make_temp_file_beside(out_path, &temp) != 0) {
    *error = errno;
    return K_FAIL;
  }
  if (output->Create(temp.GetText(), channels, rate, 16) != 0) {
    *error = output_error(output);
    output->Close();
    ::unlink(temp.GetText());
    return K_FAIL;
  }
  const int32_t written = export_audio_frames(source, output, settings, progress, context);
  const int32_t closed = output->Close();
  if (written != K_OK || closed != 0) {
    *error = output_error(output);  // 0 when the source failed
    ::unlink(temp.GetText());
    return K_FAIL;
  }
  if (replace_file_with(temp.GetText(), out_path) != 0) {
    *error = errno;
    return K_FAIL;
  }
  tell(progress, context, 1.0);
  return K_OK;
}
