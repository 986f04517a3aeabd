// audio_range_export: the range export's two passes (peak scan, writing) and the file around them.
#include "plugin/showaudio/audio_range_export.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_document.h"
#include "sos/ktext/kresult.h"
#include "kernel/kstring.h"
#include "plugin/vekaudio/document_audio.h"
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
    (void)source.Release();
    (void)output.Release();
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

}  // namespace

kresult export_audio_range(const char* source_path, const char* out_path, const audio_range_settings& settings,
                           audio_export_progress progress, void* context) {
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
  if (make_temp_file_beside(out_path, &temp) != 0) return K_FAIL;
  if (output->Create(temp.GetText(), channels, rate, 16) != 0) {
    (void)output->Close();
    (void)::unlink(temp.GetText());
    return K_FAIL;
  }
  const int32_t written = export_audio_frames(source, output, settings, progress, context);
  const int32_t closed = output->Close();
  if (written != K_OK || closed != 0) {
    (void)::unlink(temp.GetText());
    return K_FAIL;
  }
  if (replace_file_with(temp.GetText(), out_path) != 0) return K_FAIL;
  tell(progress, context, 1.0);
  return K_OK;
}
