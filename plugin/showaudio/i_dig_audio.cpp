// dig_audio: a sound selection and its audio reader.
#include "plugin/showaudio/i_dig_audio.h"

#include <new>
#include <string>

#include "kernel/a_class.h"
#include "kernel/kfilesys.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/media/mmstreamio.h"
#include "sos/vekpix/media/reader_pool.h"

dig_audio::~dig_audio() { CloseMedia(); }

kresult dig_audio::OpenMedia() {
  CloseMedia();
  const char* path = GetMediaPath();
  if (!path || !*path || !is_file(path)) return K_FAIL;
  // A stand-in: the file is opened by a read, through the pool of open readers (reader_pool.h).
  mmstreamio* reader = open_pooled_reader(&audio_holder, path, "audio file", [p = std::string(path)](ownedarray* o) {
    return open_audio_file(o, p.c_str());
  });
  if (!reader) {
    audio_holder.Clear();
    return K_FAIL;
  }
  audio_reader = reader;
  opened_path.SetText(path);
  return K_OK;
}

void dig_audio::CloseMedia() {
  if (audio_reader && audio_holder.GetCount()) audio_reader->Close();
  audio_holder.Clear();  // deletes the reader it holds
  audio_reader = nullptr;
  opened_path.Clear();
}

kresult dig_audio::Assign(digentry* other) {
  if (!other || !other->GetClass() || !other->IsType("dig_audio")) return K_FAIL;
  return base::Assign(other);
}

object* dig_audio_factory() { return new (std::nothrow) dig_audio(); }

kresult register_dig_audio_class() {
  return register_class("dig_audio", "digentry", dig_audio_factory) ? K_OK : K_FAIL;
}
