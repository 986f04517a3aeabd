// audio_range_export: writes a time range of an audio file into a new 16-bit WAV file, optionally
// normalised to full scale, with a linear fade-in and fade-out. The export step of the audio range export
// panel, kept apart from the panel so that it runs and is tested on its own.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"

class document_audio;

// The settings of one export; they stay fixed while it runs.
struct audio_range_settings {
  int64_t start = 0, end = 0;       // microseconds, end exclusive
  double fade_in = 0, fade_out = 0; // seconds
  bool normalize = false;
};

// Told the fraction done (0..1) once per 256 frames, and 1 at the end of a good export.
using audio_export_progress = void (*)(void* context, double fraction);

// Largest peak that normalisation lifts to, and the quietest peak it lifts at all.
constexpr int32_t AUDIO_EXPORT_FULL_SCALE = 2147483642;  // 2^31 - 6
constexpr int32_t AUDIO_EXPORT_QUIET_PEAK = 524287;      // 0x7FFFF

// The fade lengths in microseconds for a range of len: each clamped to 0..len first (a NaN or negative
// length is 0), then, when together they pass 2/3 of the range, both are half of those 2/3.
void audio_export_fades(double fade_in_s, double fade_out_s, int64_t len, int64_t* fin, int64_t* fout);
// The gain that lifts a peak to full scale: 2147483642 / peak for peaks in [524287, 2147483642), else 1.
double audio_export_gain(int64_t peak);
// One output sample: sample x gain truncated to int32 (a product outside int32 gives INT32_MIN), then
// faded at time t of the range (x t / fin in the fade-in, x (len - t) / fout in the fade-out), exact
// in integers for any range length.
int32_t audio_export_sample(int32_t sample, double gain, int64_t t, int64_t len, int64_t fin, int64_t fout);

// The scan and writing passes from an open source into an output being written (Create done; Close is
// the caller's). K_OK when every frame was read and written; K_FAIL when a frame could not be read or written
// (the output then ends there). *frames_out, when given, receives the frames written.
[[nodiscard]] kresult export_audio_frames(document_audio* source, document_audio* output,
                            const audio_range_settings& settings, audio_export_progress progress,
                            void* context, int64_t* frames_out = nullptr);

// The whole export: the source opened through its document class, the output made by the document class
// registered for ".wav" (which must derive from "document_sampstreams") in a temporary file beside
// out_path that replaces out_path only when the file is complete. K_OK; K_FAIL when nothing was saved
// (the target, if any, is as it was); K_BADARG when start or end is negative or end <= start (nothing
// tried). error (when given) receives the system's error number of the output's file call that failed
// (making, writing, closing or putting the file in place), else 0.
[[nodiscard]] kresult export_audio_range(const char* source_path, const char* out_path,
                           const audio_range_settings& settings, audio_export_progress progress,
                           void* context, int32_t* error = nullptr);
