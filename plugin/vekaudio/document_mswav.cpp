// document_mswav: WAV files as audio documents, read and written through the WAV media module; the
// fresh-cache open shared with the converted documents.
#include "plugin/vekaudio/document_mswav.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/kchunk.h"
#include "kernel/kernel.h"
#include "kernel/kfilesys.h"
#include "sos/ktext/kresult.h"
#include "kernel/ksha256.h"
#include "sos/ktext/kdiag.h"
#include "sos/ktext/ktext.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/platform/specialfolders.h"
#include "sos/vekpix/ptrarray.h"
#include "sos/vekpix/tempfile.h"

namespace {

// The change time of a file in nanoseconds: the later of its birth time (where the file system keeps
// one) and its last write. False when the file's facts cannot be read.
bool change_time_ns(const char* path, int64_t* out) {
  struct statx sx {};
  if (::statx(AT_FDCWD, path, 0, STATX_MTIME | STATX_BTIME, &sx) != 0) return false;
  const int64_t written = static_cast<int64_t>(sx.stx_mtime.tv_sec) * 1000000000 + sx.stx_mtime.tv_nsec;
  int64_t born = 0;
  // Without a birth time born stays 0 and the write time wins. Birth matters for a file copied in
  // with its old write time kept: the copy still counts as changed.
  if (sx.stx_mask & STATX_BTIME) born = static_cast<int64_t>(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
  *out = born > written ? born : written;
  return true;
}

}  // namespace

// ---- document_mswav -------------------------------------------------------------------------------

document_mswav::document_mswav() = default;

document_mswav::~document_mswav() {
  // The worker may be using wav through OpenInThread, so it has to end before wav is closed.
  WaitForBackgroundOpen();
  wav.Close();
}

object* document_mswav::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  return base::CallMethod(process, method, input, output);
}

kresult document_mswav::GetMimeType(object* out) { return out ? out->SetText("audio/ms-wave") : K_BADARG; }

kresult document_mswav::OpenAudioFile(const char* path) {
  SetOpenComplete(0);
  if (!path || !*path) return K_FAIL;
  (void)wav.OpenAudio(path);  // the reader's state says how it went
  // The reader's state is copied as it is, so its numbers must agree with the DOCAUDIO_ states.
  state = wav.state;
  if (state.load() != DOCAUDIO_READING) return K_FAIL;
  SetOpenComplete(1);
  return K_OK;
}

int32_t document_mswav::FrameCount() { return static_cast<int32_t>(wav.FrameCount()); }
int32_t document_mswav::SampleRate() { return wav.AudioSampleRate(); }
int32_t document_mswav::ChannelCount() { return wav.AudioChannels(); }
int64_t document_mswav::Duration() { return wav.Duration(); }
int32_t* document_mswav::GetSampleFrameAt(int64_t time_us) { return wav.GetSampleFrameAt(time_us); }
int32_t* document_mswav::GetSampleFrame(int64_t index) { return wav.GetSampleFrame(index); }
int32_t document_mswav::OutputSampleRate() { return wav.OutSampleRate(); }
int32_t document_mswav::OutputChannelCount() { return wav.OutChannels(); }

kresult document_mswav::Create(const char* path, int32_t channels, int32_t rate, int32_t bits) {
  state = DOCAUDIO_CLOSED;
  (void)wav.Create(path, channels, rate, bits, 0, 0, 0);  // the writer's state says how it went
  state = wav.state;
  return state.load() == DOCAUDIO_WRITING ? K_OK : K_FAIL;
}

// The caller fills current first. frames_written is not advanced here; ConvertToWav counts for
// itself.
kresult document_mswav::WriteSampleFrame() { return wav.WriteSampleFrame(current.value); }

kresult document_mswav::Close() {
  SetOpenComplete(0);
  state = DOCAUDIO_CLOSED;
  return wav.Close() == 0 ? K_OK : K_FAIL;
}

kresult document_mswav::ConvertToWav(const char*, const char*) { return K_FAIL; }

const char* document_mswav::DirectExtension() { return ".wav"; }

// For /music/a.ogg the result ends in cache/audio/a.ogg, a dot, 16 hex digits and .wav. The digits
// come from the path, not the contents, so an edited source keeps its cache name and
// OpenDirectOrCached has to compare times.
kresult document_mswav::GetCachePath(const char* source, kstring* out) {
  if (!source || !*source || !out) return K_FAIL;
  std::string folder;
  if (kernel* k = get_kernel()) {
    folder = k->DataFolder();
  } else if (documents_folder(&folder)) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    folder += ".qx7/";
  }
  if (folder.empty()) return K_FAIL;
  if (folder.back() != '/') folder += '/';
  folder += "cache/audio/";
  // The full path tells apart files of the same name in different folders.
  char* resolved = ::realpath(source, nullptr);
  // realpath also resolves links, so a link and its target share one cache file. When it fails it
  // returns null and the path is hashed as given.
  const std::string full = resolved ? resolved : source;
  std::free(resolved);
  uint8_t digest[32];
  sha256(full.data(), full.size(), digest);
  const char* slash = std::strrchr(full.c_str(), '/');
  const std::string base_name = slash ? slash + 1 : full;
  char hex[17];
  // Eight digest bytes make 16 digits; the zero that ends each pair is overwritten by the next
  // pair, and the last one lands in hex[16].
  for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  const std::string path = folder + base_name + "." + hex + ".wav";
  return out->SetText(path.c_str()) == K_OK ? K_OK : K_FAIL;
}

// Opens nothing but a cache made earlier; the source is just checked and timed, in spite of the
// name.
kresult document_mswav::OpenDirectOrCached(const char* path) {
  SetOpenComplete(0);
  int64_t source_time = 0;
  if (!path || !*path || !is_file(path) || !change_time_ns(path, &source_time)) return K_BADARG;
  kstring cache;
  if (GetCachePath(path, &cache) != 0) return K_FAIL;
  int64_t cache_time = 0;
  // With equal stamps the source may have changed after the conversion, so the cache must be
  // strictly newer. The qualified call bypasses the override in document_audioconvert, which would
  // take the cache itself for a source to convert.
  if (is_file(cache.GetText()) && change_time_ns(cache.GetText(), &cache_time) && cache_time > source_time &&
      document_mswav::OpenAudioFile(cache.GetText()) == 0) {
    state = DOCAUDIO_READING;
    SetOpenComplete(1);
    return K_OK;
  }
  return K_FAIL;
}

kresult document_mswav::OpenInThread(const char* path) {
  if (OpenDirectOrCached(path) == 0) return K_OK;
  kstring cache;
  if (GetCachePath(path, &cache) != 0) return K_FAIL;
  kstring folder(cache.GetText());
  if (char* slash = std::strrchr(folder.GetData(), '/')) slash[1] = 0;
  (void)make_folder_path(folder.GetText());  // a folder that cannot be made fails the conversion into it
  // The file just made is opened as it is: asking again whether it is newer than the source would fail
  // when both were stamped in the same tick of the file system's clock.
  if (ConvertToWav(path, cache.GetText()) != 0 || document_mswav::OpenAudioFile(cache.GetText()) != 0) {
    // Only the cache is ever deleted: it lies in our own cache area, never beside the source.
    ::unlink(cache.GetText());
    return K_FAIL;
  }
  return K_OK;
}

// ---- document_audioconvert ------------------------------------------------------------------------

object* document_audioconvert::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  return base::CallMethod(process, method, input, output);
}

kresult document_audioconvert::GetMimeType(object* out) {
  return out ? out->SetText("application/audioconvert") : K_BADARG;
}

// K_OK means the cache is open now. K_STARTED means the worker is converting, and the caller has
// to watch the state for the outcome.
kresult document_audioconvert::OpenAudioFile(const char* path) {
  if (OpenDirectOrCached(path) == 0) return K_OK;
  return OpenInBackground(path);
}

int64_t document_audioconvert::OutputDuration() {
  // Avoids a division by zero while no rate is known, and keeps the default in source_rate.
  if (source_rate == 0) source_rate = MEDIA_SAMPLE_RATE;
  return frames_written * 1000000 / source_rate;
}

const char* document_audioconvert::DirectExtension() { return ""; }

// Decodes the source into a temporary WAV file and gives it the cache's name at the end. Written
// in place, a conversion cut short would leave a partial file newer than the source, which
// OpenDirectOrCached could take for a finished one.
kresult document_audioconvert::ConvertToWav(const char* source, const char* cache_path) {
  ownedarray owner;
  mmstreamio* reader = create_media_reader(&owner, source, nullptr);
  if (!reader || reader->OpenAudio(source) != 0) return K_FAIL;
  frames_written = 0;
  source_channels = reader->AudioChannels();
  source_rate = reader->AudioSampleRate();

  dynstring temp;
  const bool made = make_temp_file_beside(cache_path, &temp) == VX_OK;
  // The ranges are checked before Create: put copies source_channels samples into current, so more
  // than SAMPLE_FRAME_CHANNELS would run past it, and the rate is a divisor below.
  if (!made || source_channels < 1 || source_channels > SAMPLE_FRAME_CHANNELS || source_rate < 1 ||
      Create(temp.GetText(), source_channels, source_rate, 16) != 0) {
    reader->Close();
    if (made) ::unlink(temp.GetText());
    diag_printf("unable to cache file \"%s\" for writing\n", cache_path);
    return K_FAIL;
  }

  current = sample_frame{};
  // Despite its name this is a failure flag: 1 after a frame could not be written, which ends
  // either loop.
  int32_t written = 0;
  auto put = [&](const int32_t* frame) {
    std::memcpy(current.value, frame, static_cast<size_t>(source_channels) * 4);
    if (WriteSampleFrame() != 0) written = 1;
    ++frames_written;
  };
  const int64_t duration = reader->Duration();
  if (reader->SampleAccess() != nullptr && duration > 0) {
    // A reader that serves any time delivers frames for ever: take exactly the source's own frames.
    const int64_t frames = (duration * source_rate + 999999) / 1000000;
    // The count is rounded up to keep a last, partly covered frame: at 44,100, 1,000,000 us give
    // 44,100 frames and 1,000,001 us give 44,101.
    for (int64_t i = 0; i < frames && written == 0; ++i) {
      // The time is rounded up, unlike in FrameToTime. At 44,100, frame 1 starts at about 22.68
      // us: 23 falls inside it, while 22 would still fall in frame 0.
      const int32_t* frame = reader->GetSampleFrameAt((i * 1000000 + source_rate - 1) / source_rate);
      if (!frame) break;
      put(frame);
    }
  } else {
    while (written == 0) {
      const int32_t* frame = reader->NextSampleFrame();
      if (!frame) break;
      put(frame);
    }
  }
  reader->Close();
  // Close stands first so that it runs even after a failed write; the file is closed before it is
  // deleted or moved.
  if (Close() != 0 || written != 0) {
    ::unlink(temp.GetText());
    return K_FAIL;
  }
  return replace_file_with(temp.GetText(), cache_path) == VX_OK ? K_OK : K_FAIL;
}

object* document_mswav_factory() { return new (std::nothrow) document_mswav(); }
object* document_audioconvert_factory() { return new (std::nothrow) document_audioconvert(); }

kresult register_document_mswav_class() {
  if (!register_class("document_mswav", "document_sampstreams", document_mswav_factory)) return K_FAIL;
  register_chunk_tag("RIFF", KCHUNK_CONTAINER);
  register_chunk_tag("LIST", KCHUNK_CONTAINER);
  // WAVE is the form type inside a RIFF chunk and carries no size of its own.
  register_chunk_tag("WAVE", KCHUNK_BARE);
  register_document_mime_type("audio/ms-wave", "document_mswav");
  register_document_extension(".wav", "document_mswav");
  register_audio_extension("document_mswav", ".wav", true, false);
  return K_OK;
}

int32_t register_convertible_extensions(const char* extensions) {
  if (!extensions) return K_BADARG;
  int32_t bound = 0;
  const char* p = extensions;
  for (;;) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    if (!*p) break;
    const char* start = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != '\f' && *p != '\v') ++p;
    const std::string ext(start, static_cast<size_t>(p - start));
    // Leaves .wav, in any letter case, to document_mswav, which reads it without a conversion.
    if (compare_text_nocase(ext.c_str(), ".wav") == 0) continue;
    // An extension counts when both tables took it: ".ogg .wav .mp3" gives 2 if nothing is
    // refused.
    if (register_document_extension(ext.c_str(), "document_audioconvert") == K_OK &&
        register_audio_extension("document_audioconvert", ext.c_str(), true, false) == 0)
      ++bound;
  }
  return bound;
}

kresult register_document_audioconvert_class() {
  if (!register_class("document_audioconvert", "document_mswav", document_audioconvert_factory)) return K_FAIL;
  // The modules are set up before their extensions are collected. The number bound is not checked,
  // so the class registers even when it is 0.
  init_media_modules();
  dynstring list;
  append_media_read_extensions(&list);
  register_convertible_extensions(list.GetText());
  return K_OK;
}
