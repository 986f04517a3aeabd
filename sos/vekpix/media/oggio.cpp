// oggio: the media module that reads Ogg Vorbis audio through libvorbisfile, front to back.
#include "sos/vekpix/media/oggio.h"

#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <new>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/media/sample_frame.h"

namespace {

const char* kExtensions[] = {".ogg", nullptr};
const char* kMimeTypes[] = {"application/ogg", nullptr};
// Consecutive damaged stretches after which the stream counts as ended (a stream that is nothing but
// damage would otherwise be read forever).
constexpr int kMaxHoles = 1000;

}  // namespace

oggio::oggio() = default;

oggio::~oggio() { oggio::Close(); }

const char* oggio::GetClassName() const { return "oggio"; }

kresult oggio::OpenAudio(const char* file_path) {
  Close();
  if (decoder.Reserve(sizeof(OggVorbis_File)) != VX_OK || file_path == nullptr || file_path[0] == 0) return VX_FAIL;
  auto* vf = reinterpret_cast<OggVorbis_File*>(decoder.GetData());
  FILE* f = fopen(file_path, "rb");
  if (f == nullptr) return VX_FAIL;
  if (ov_open(f, vf, nullptr, 0) != 0) {
    fclose(f);
    return VX_FAIL;
  }
  decoder_open = true;  // the decoder owns the file now
  const vorbis_info* info = ov_info(vf, -1);
  // A sample frame holds 16 channels: larger counts from a file are refused.
  if (info == nullptr || info->channels < 1 || info->channels > SAMPLE_FRAME_CHANNELS || info->rate < MEDIA_MIN_SAMPLE_RATE ||
      info->rate > 2147483647L) {
    Close();
    return VX_FAIL;
  }
  channels = info->channels;
  rate = static_cast<int32_t>(info->rate);
  path.SetText(file_path);
  state = 2;
  return VX_OK;
}

int32_t* oggio::NextSampleFrame() {
  if (state != 2 || !decoder_open) return nullptr;
  if (int32_t* f = NextDecodedFrame(channels); f != nullptr) return f;
  auto* vf = reinterpret_cast<OggVorbis_File*>(decoder.GetData());
  for (int holes = 0; holes < kMaxHoles; ++holes) {
    const long n = ov_read(vf, reinterpret_cast<char*>(read_buffer), sizeof read_buffer, 0, 2, 1, &current_section);
    if (n == 0) return nullptr;
    if (n < 0) continue;
    // A chained stream may change its channel count: values are read at the count of the current link.
    const vorbis_info* info = ov_info(vf, current_section);
    if (info != nullptr && info->channels >= 1 && info->channels <= SAMPLE_FRAME_CHANNELS) channels = info->channels;
    if (DecodeSamples(read_buffer, static_cast<int>(n), 16) != 0) return nullptr;
    return NextDecodedFrame(channels);
  }
  return nullptr;
}

void oggio::Rewind() {
  if (state != 2 || !decoder_open) return;
  // The values decoded before the rewind belong to the old position: they are dropped.
  decoded_index = decoded_count = 0;
  read_position = 0;
  ov_raw_seek(reinterpret_cast<OggVorbis_File*>(decoder.GetData()), 0);
}

kresult oggio::Close() {
  if (decoder_open) ov_clear(reinterpret_cast<OggVorbis_File*>(decoder.GetData()));
  decoder_open = false;
  state = 0;
  frames_count = 0;
  read_position = 0;
  decoded_index = decoded_count = 0;
  channels = rate = 0;
  return VX_FAIL;
}

int oggio::AudioChannels() { return state == 2 ? channels : 0; }
int oggio::AudioSampleRate() { return state == 2 ? rate : 0; }
int oggio::ChannelCount() { return AudioChannels(); }
bool oggio::HasVideo() { return frame.width > 1 && frame.height > 1; }
const char** oggio::ReadExtensions() { return kExtensions; }
const char** oggio::ReadMimeTypes() { return kMimeTypes; }
mmstreamio* oggio::CreateInstance() { return new (std::nothrow) oggio(); }

void register_oggio_module() {
  static auto* prototype = new oggio();  // lives until exit, as the registry does
  register_media_module(prototype);
}
