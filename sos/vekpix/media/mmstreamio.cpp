// mmstreamio: the base of every media file module, its default behaviour, and the module registry.
#include "sos/vekpix/media/mmstreamio.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "sos/ktext/ktext.h"
#include "sos/vekpix/basestream.h"
#include "sos/vekpix/ptrarray.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/textutil.h"

namespace {

const char* kNoTexts[] = {nullptr};

// Everything the registry holds; built at start-up, then only read.
struct media_registry {
  ptrarray modules;  // prototypes, not owned
  ownedarray read_list, write_list;
  std::vector<const char*> read_array{nullptr}, write_array{nullptr};
  stringdict codec_descriptions;
  std::once_flag done;
  std::atomic<bool> built{false};
  std::atomic<void (*)()> register_player{nullptr};  // the back-end library's platform player
};

media_registry& registry() {
  // Lives until exit: a reader's thread may still start (and walk the modules) while statics end.
  static auto* r = new media_registry;
  return *r;
}

void add_unique(ownedarray* list, const char** texts) {
  for (int i = 0; texts != nullptr && texts[i] != nullptr; ++i)
    if (texts[i][0] != 0) text_list_add(list, texts[i], true);
}

void rebuild(const ownedarray& list, std::vector<const char*>* array) {
  array->clear();
  for (uint64_t i = 0; i < list.GetCount(); ++i) array->push_back(static_cast<dynstring*>(list.At(i))->GetText());
  array->push_back(nullptr);
}

}  // namespace

mmstreamio::mmstreamio() : path(nullptr, 256), codec(nullptr, 256), sample_bytes(nullptr, 256), convert_buffer(nullptr, 256) {}

mmstreamio::~mmstreamio() = default;

const char* mmstreamio::GetClassName() const { return "mmstreamio"; }

kresult mmstreamio::Describe(dynstring* out) const {
  kresult rc = rootobject::Describe(out);
  if (rc == VX_OK && path.HasText()) rc = describe_file(out, path.GetText());
  return rc;
}

int32_t* mmstreamio::ProcessSampleFrame(int32_t* frame_values) {
  // A writer keeps its first failure and its Close reports it; the frame goes on either way.
  (void)WriteSampleFrame(frame_values);
  return frame_values;
}

pixelimage* mmstreamio::GetVideoFrame(int64_t, dynstring*) { return nullptr; }
kresult mmstreamio::PutVideoFrame(pixelimage*) { return VX_FAIL; }

pixelimage* mmstreamio::VideoFrameInto(int64_t time_us, dynstring* digest, pixelimage* into) {
  pixelimage* f = into != nullptr ? GetVideoFrame(time_us, digest) : nullptr;
  if (f == nullptr || into->Allocate(f->width, f->height) != VX_OK) return nullptr;
  f->CopyPixels(into);
  return into;
}

void mmstreamio::PrefetchVideoFrame(int64_t, pixelimage*) {}
void mmstreamio::SettleVideo() {}
bool mmstreamio::EncodesApart() { return false; }
kresult mmstreamio::EncodeVideoFrame(pixelimage*) { return VX_FAIL; }
kresult mmstreamio::PutEncodedVideoFrame(pixelimage*) { return VX_FAIL; }
bool mmstreamio::IsOpenForReading() { return state == 2; }
kresult mmstreamio::Register() { return register_media_module(this); }
kresult mmstreamio::DumpStructure(dynstring*) { return VX_OK; }
bool mmstreamio::HasAudio() { return false; }
kresult mmstreamio::OpenVideo(const char*) {
  Close();
  return VX_FAIL;
}
kresult mmstreamio::OpenAudio(const char*) {
  Close();
  return VX_FAIL;
}
int32_t* mmstreamio::GetSampleFrameAt(int64_t) { return nullptr; }
int mmstreamio::AudioChannels() { return 0; }
int mmstreamio::AudioSampleRate() { return 0; }
int mmstreamio::VideoWidth() { return HasVideo() ? frame.width : 0; }
int mmstreamio::VideoHeight() { return HasVideo() ? frame.height : 0; }
double mmstreamio::FramesPerSecond() { return 0.0; }
int64_t mmstreamio::Duration() { return 0; }
kresult mmstreamio::Create(const char*, int, int, int, int, int, double) {
  Close();
  return VX_FAIL;
}
kresult mmstreamio::Close() { return VX_FAIL; }
int32_t mmstreamio::FileError() { return 0; }
int64_t mmstreamio::MinimumDuration() { return 1; }
int64_t mmstreamio::MaximumDuration() { return Duration(); }
const char** mmstreamio::WriteExtensions() { return kNoTexts; }
const char** mmstreamio::ReadExtensions() { return kNoTexts; }
const char** mmstreamio::WriteMimeTypes() { return kNoTexts; }
const char** mmstreamio::ReadMimeTypes() { return kNoTexts; }
kresult mmstreamio::WriteSampleFrame(const int32_t*) { return VX_FAIL; }
void mmstreamio::OnThreadStart() {}
mmstreamio* mmstreamio::SampleAccess() { return nullptr; }
const char** mmstreamio::VideoCodecs() { return kNoTexts; }
mmstreamio* mmstreamio::CreateInstance() { return new (std::nothrow) mmstreamio(); }

void mmstreamio::SetCodec(const char* fourcc_text) { codec.SetText(fourcc_text); }

int64_t mmstreamio::SoundFramesHeld() { return -1; }
int mmstreamio::NextSampleFrameRate() { return AudioSampleRate(); }

kresult mmstreamio::WriteAudioBuffer(basestream* out) {
  const uint64_t n = sample_bytes.GetLength();
  if (n == 0) return VX_OK;
  if (n % 4 != 0 || out == nullptr) return VX_FAIL;
  int rc;
  if (out_bits == 16) {
    last_flush_bytes = static_cast<int32_t>(n / 2);
    if (convert_buffer.Reserve(n / 2 + 1) != VX_OK) return VX_FAIL;
    const uint8_t* src = reinterpret_cast<const uint8_t*>(sample_bytes.GetText());
    uint8_t* dst = convert_buffer.GetData();
    for (uint64_t i = 0; i < n / 4; ++i) {
      // The high half of a little-endian int32 is its bytes 2 and 3.
      dst[2 * i] = src[4 * i + 2];
      dst[2 * i + 1] = src[4 * i + 3];
    }
    rc = out->Write(dst, n / 2, nullptr);
  } else if (out_bits == 32) {
    last_flush_bytes = static_cast<int32_t>(n);
    rc = out->Write(sample_bytes.GetText(), n, nullptr);
  } else {
    return VX_FAIL;
  }
  sample_bytes.Clear();
  return rc == VX_OK ? VX_OK : VX_FAIL;
}

int mmstreamio::FlushAudio(basestream* out) {
  last_flush_bytes = 0;
  return WriteAudioBuffer(out) == 0 ? last_flush_bytes : 0;
}

kresult mmstreamio::DecodeSamples(const uint8_t* src, int bytes, int bits) {
  if (src == nullptr || bytes < 0 || (bits != 8 && bits != 16 && bits != 32)) return VX_FAIL;
  decoded_count = static_cast<int32_t>(static_cast<int64_t>(bytes) * 8 / bits);
  decoded_index = 0;
  if (decoded_count > 0 && decoded.Reserve(static_cast<uint64_t>(decoded_count) * 4) != VX_OK) {
    decoded_count = 0;
    return VX_FAIL;
  }
  int32_t* dst = reinterpret_cast<int32_t*>(decoded.GetData());
  for (int32_t i = 0; i < decoded_count; ++i) {
    if (bits == 8) {
      dst[i] = sample_from_u8(src[i]);
    } else if (bits == 16) {
      dst[i] = sample_from_s16(static_cast<int16_t>(src[2 * i] | (src[2 * i + 1] << 8)));
    } else {
      dst[i] = static_cast<int32_t>(static_cast<uint32_t>(src[4 * i]) | static_cast<uint32_t>(src[4 * i + 1]) << 8 |
                                    static_cast<uint32_t>(src[4 * i + 2]) << 16 |
                                    static_cast<uint32_t>(src[4 * i + 3]) << 24);
    }
  }
  return VX_OK;
}

int32_t* mmstreamio::NextDecodedFrame(int channels) {
  if (decoded_index >= decoded_count) return nullptr;
  int32_t* f = reinterpret_cast<int32_t*>(decoded.GetData()) + decoded_index;
  decoded_index += channels;
  read_position += 1;
  return f;
}

int32_t* mmstreamio::DecodedFrameAt(int start, int expected_count, int channels) {
  if (decoded_count == expected_count && start >= 0 && channels >= 0 &&
      static_cast<int64_t>(start) + channels <= decoded_count)
    return reinterpret_cast<int32_t*>(decoded.GetData()) + start;
  for (int i = 0; i < channels && i < SAMPLE_FRAME_CHANNELS; ++i) current_sample.value[i] = 0;
  return current_sample.value;
}

// ---- registry ----

void init_media_modules() {
  std::call_once(registry().done, [] {
    if (void (*player)() = registry().register_player.load()) player();
    register_vidimagio_module();
    register_vidimgseq_module();
    register_wavio_module();
    register_aviio_module();
    register_gifvideo_module();
    register_oggio_module();
    build_media_extension_lists();
    registry().built.store(true);
  });
}

kresult set_platform_player_registration(void (*register_fn)()) {
  if (registry().built.load()) return VX_FAIL;
  registry().register_player.store(register_fn);
  return VX_OK;
}

kresult register_media_module(mmstreamio* prototype) {
  if (prototype == nullptr) return VX_FAIL;
  if (registry().modules.Push(prototype) != VX_OK) return VX_FAIL;
  collect_media_extensions(prototype);
  return VX_OK;
}

void collect_media_extensions(mmstreamio* module) {
  if (module == nullptr) return;
  add_unique(&registry().read_list, module->ReadExtensions());
  add_unique(&registry().write_list, module->WriteExtensions());
}

void build_media_extension_lists() {
  rebuild(registry().read_list, &registry().read_array);
  rebuild(registry().write_list, &registry().write_array);
}

const char** media_read_extensions() {
  init_media_modules();
  return registry().read_array.data();
}

const char** media_write_extensions() {
  init_media_modules();
  return registry().write_array.data();
}

kresult append_media_read_extensions(basestream* out) {
  init_media_modules();
  if (out == nullptr) return VX_FAIL;
  bool first = true;
  for (uint64_t m = 0; m < registry().modules.GetCount(); ++m) {
    const char** list = static_cast<mmstreamio*>(registry().modules.At(m))->ReadExtensions();
    for (int i = 0; list != nullptr && list[i] != nullptr; ++i) {
      if (list[i][0] == 0) continue;
      if (!first && out->Write(" ", 1, nullptr) != VX_OK) return VX_FAIL;
      if (out->Write(list[i], strlen(list[i]), nullptr) != VX_OK) return VX_FAIL;
      first = false;
    }
  }
  return VX_OK;
}

mmstreamio* create_media_module(ownedarray* owner, const char* path, const char* module_name, bool for_writing) {
  init_media_modules();
  if (owner == nullptr || path == nullptr) return nullptr;
  const bool all = module_name != nullptr && strcmp(module_name, "*") == 0;
  const bool filter = !all && module_name != nullptr && module_name[0] != 0;
  mmstreamio* first = nullptr;
  for (uint64_t m = 0; m < registry().modules.GetCount(); ++m) {
    auto* module = static_cast<mmstreamio*>(registry().modules.At(m));
    const char** list = for_writing ? module->WriteExtensions() : module->ReadExtensions();
    if (list == nullptr) continue;
    for (int i = 0; list[i] != nullptr; ++i) {
      if (filter && compare_text_nocase(module->GetClassName(), module_name) != 0) continue;
      // The path's end, whatever its folders are called ("clips.avi/out.wav" is a WAV file).
      if (!ends_with_nocase(path, list[i])) continue;
      mmstreamio* instance = module->CreateInstance();
      if (instance == nullptr) continue;
      if (owner->Push(instance) != VX_OK) {
        delete instance;
        continue;
      }
      if (first == nullptr) first = instance;
      if (!all) return first;
    }
  }
  return first;
}

mmstreamio* create_media_reader(ownedarray* owner, const char* path, const char* module_name) {
  return create_media_module(owner, path, module_name, false);
}

mmstreamio* create_media_writer(ownedarray* owner, const char* path, const char* module_name) {
  return create_media_module(owner, path, module_name, true);
}

mmstreamio* open_audio_file(ownedarray* owner, const char* path) {
  if (owner == nullptr || path == nullptr || path[0] == 0) return nullptr;
  mmstreamio* m = create_media_reader(owner, path, nullptr);
  if (m == nullptr) return nullptr;
  if (m->SampleAccess() != m || m->OpenAudio(path) != 0 || !m->HasAudio()) return nullptr;
  return m;
}

void notify_media_modules_thread_start() {
  // The registry is built before it is walked: a thread that starts while another one builds it (its
  // first use) waits for that instead of reading the list being filled.
  init_media_modules();
  for (uint64_t m = 0; m < registry().modules.GetCount(); ++m)
    static_cast<mmstreamio*>(registry().modules.At(m))->OnThreadStart();
}

void set_codec_description(const char* fourcc_text, const char* text) {
  registry().codec_descriptions.Set(fourcc_text, text);
}

int32_t get_codec_descriptions(stringdict* out) {
  if (out == nullptr) return VX_OK;
  out->SetAll(&registry().codec_descriptions);
  return static_cast<int>(out->GetCount());
}

int media_module_count() { return static_cast<int>(registry().modules.GetCount()); }

mmstreamio* media_module_at(int index) {
  return index < 0 ? nullptr : static_cast<mmstreamio*>(registry().modules.At(static_cast<uint64_t>(index)));
}
