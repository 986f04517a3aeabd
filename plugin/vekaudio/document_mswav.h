// document_mswav: WAV files as audio documents, read and written through the WAV media module; the
// fresh-cache open shared with the converted documents.
#pragma once
#include <cstdint>

#include "plugin/vekaudio/document_sampstreams.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/media/wavio.h"

class document_mswav : public document_sampstreams {
 public:
  using base = document_sampstreams;
  document_mswav();
  ~document_mswav() override;

  object* CallMethod(k_process* process, a_classmember* method, object* input, object* output) override;
  // "audio/ms-wave".
  kresult GetMimeType(object* out) override;

  [[nodiscard]] kresult OpenAudioFile(const char* path) override;
  int32_t FrameCount() override;
  int32_t SampleRate() override;
  int32_t ChannelCount() override;
  int64_t Duration() override;
  int32_t* GetSampleFrameAt(int64_t time_us) override;
  int32_t* GetSampleFrame(int64_t index) override;
  int32_t OutputSampleRate() override;
  int32_t OutputChannelCount() override;
  // A WAV file of the channels, rate and bits (16 or 32); 0 only when the module is writing
  // afterwards.
  [[nodiscard]] kresult Create(const char* path, int32_t channels, int32_t rate, int32_t bits) override;
  // The current frame into the file (frames written is not counted here).
  [[nodiscard]] kresult WriteSampleFrame() override;
  kresult Close() override;
  // The fresh cache, else a conversion into the cache and its open.
  [[nodiscard]] kresult OpenInThread(const char* path) override;

  // Converts source into a WAV file at cache_path; 1 here (WAV files need no conversion).
  virtual kresult ConvertToWav(const char* source, const char* cache_path);
  // The extension this class reads directly: ".wav".
  virtual const char* DirectExtension();

  // K_OK when the cache of path is fresh (strictly newer than path) and opens; K_FAIL otherwise; K_BADARG
  // when path is no readable file. The source itself is never opened here.
  [[nodiscard]] kresult OpenDirectOrCached(const char* path);
  // The cache file of a source: in the data folder's cache area, named after the source's file name and
  // a digest of its full path, ending in ".wav". K_OK, or K_FAIL when no data folder is known.
  kresult GetCachePath(const char* source, kstring* out);

  wavio wav;
};

// Every media file the registry reads, other than WAV: decoded once, in the background, into a 16-bit
// WAV cache, then read from the cache.
class document_audioconvert : public document_mswav {
 public:
  using base = document_mswav;
  object* CallMethod(k_process* process, a_classmember* method, object* input, object* output) override;
  // "application/audioconvert".
  kresult GetMimeType(object* out) override;
  // The fresh cache at once (K_OK), else a background open (K_STARTED).
  [[nodiscard]] kresult OpenAudioFile(const char* path) override;
  // Frames written at the source's rate (48,000 when unknown).
  int64_t OutputDuration() override;
  // Reads source through the media registry and writes its frames, 16-bit at the source's rate and
  // channels, into a temporary file that replaces cache_path when complete. K_OK or K_FAIL.
  kresult ConvertToWav(const char* source, const char* cache_path) override;
  // "": no extension is read directly.
  const char* DirectExtension() override;

  int32_t source_channels = 0;
  int32_t source_rate = 0;
};

object* document_mswav_factory();
object* document_audioconvert_factory();

// Binds every extension of the blank-separated list except ".wav" (any case) to "document_audioconvert",
// as a document extension and a readable audio extension; the number bound.
int32_t register_convertible_extensions(const char* extensions);
kresult register_document_mswav_class();
kresult register_document_audioconvert_class();
