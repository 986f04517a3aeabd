// oggio: the media module that reads Ogg Vorbis audio through libvorbisfile, front to back.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/heapbuffer.h"
#include "sos/vekpix/media/mmstreamio.h"

// There is no access by time or index: samples come in order from NextSampleFrame.
class oggio : public mmstreamio {
 public:
  oggio();
  ~oggio() override;

  const char* GetClassName() const override;
  // VX_OK or VX_FAIL; streams of more than 16 channels are refused.
  [[nodiscard]] kresult OpenAudio(const char* path) override;
  // The next sample frame, or null at the end of the stream; damaged stretches are skipped.
  int32_t* NextSampleFrame() override;
  // Back to the start of the stream; values decoded before are dropped.
  void Rewind() override;
  kresult Close() override;
  int AudioChannels() override;
  int AudioSampleRate() override;
  int ChannelCount() override;
  bool HasVideo() override;
  const char** ReadExtensions() override;
  const char** ReadMimeTypes() override;
  mmstreamio* CreateInstance() override;

  heapbuffer decoder;  // the OggVorbis_File
  bool decoder_open = false;
  int32_t channels = 0, rate = 0;
  int current_section = 0;
  uint8_t read_buffer[4096];
};
