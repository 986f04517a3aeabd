// binstruct_avistreamheader: the 56-byte "strh" stream header of an AVI file, also the record of one stream being read.
#pragma once
#include "sos/ktext/kresult.h"
#include "sos/vekpix/heapbuffer.h"
#include "sos/vekpix/media/binstruct.h"
#include "sos/vekpix/media/binstruct_bitmapinfoheader.h"
#include "sos/vekpix/media/binstruct_waveformatex.h"
#include "sos/vekpix/ptrarray.h"

class pixelimage;
class riffnode;

// A frame decoder chosen by FourCC: overwrites the image (already of the stream's frame size) with the
// decoded frame; 0 on success, non-zero on failure. extra is the stream's "strd" data.
using frame_decoder = kresult (*)(pixelimage* image, const binstruct_bitmapinfoheader* header, const uint8_t* data,
                              int size, const void* extra);

class binstruct_avistreamheader : public binstruct {
 public:
  static constexpr int32_t kSize = 56;
  binstruct_avistreamheader();
  ~binstruct_avistreamheader() override;

  // Clears the raw bytes and forgets the "strd" item, the decoder, the frame count, the microseconds per
  // frame and the chunk last found.
  kresult Reset() override;
  void Dump(dynstring* out) override;

  uint32_t Type() const { return static_cast<uint32_t>(GetLE32(0)); }
  uint32_t Handler() const { return static_cast<uint32_t>(GetLE32(4)); }
  uint32_t Flags() const { return static_cast<uint32_t>(GetLE32(8)); }
  int32_t InitialFrames() const { return GetLE32(16); }
  int32_t Scale() const { return GetLE32(20); }
  int32_t Rate() const { return GetLE32(24); }
  int32_t StreamStart() const { return GetLE32(28); }
  int32_t StreamLength() const { return GetLE32(32); }
  int32_t SuggestedBufferSize() const { return GetLE32(36); }
  int32_t StreamQuality() const { return GetLE32(40); }
  int32_t SampleSize() const { return GetLE32(44); }
  int32_t FrameLeft() const { return GetLE16(48); }
  int32_t FrameTop() const { return GetLE16(50); }
  int32_t FrameRight() const { return GetLE16(52); }
  int32_t FrameBottom() const { return GetLE16(54); }
  void SetType(uint32_t v) { SetLE32(0, static_cast<int32_t>(v)); }
  void SetHandler(uint32_t v) { SetLE32(4, static_cast<int32_t>(v)); }
  void SetFlags(uint32_t v) { SetLE32(8, static_cast<int32_t>(v)); }
  void SetInitialFrames(int32_t v) { SetLE32(16, v); }
  void SetScale(int32_t v) { SetLE32(20, v); }
  void SetRate(int32_t v) { SetLE32(24, v); }
  void SetStreamStart(int32_t v) { SetLE32(28, v); }
  void SetStreamLength(int32_t v) { SetLE32(32, v); }
  void SetSuggestedBufferSize(int32_t v) { SetLE32(36, v); }
  void SetStreamQuality(int32_t v) { SetLE32(40, v); }
  void SetSampleSize(int32_t v) { SetLE32(44, v); }
  void SetFrame(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    SetLE16(48, left);
    SetLE16(50, top);
    SetLE16(52, right);
    SetLE16(54, bottom);
  }

  // The stream being read: its formats, names and chunks.
  binstruct_bitmapinfoheader video_format;
  binstruct_waveformatex audio_format;
  dynstring stream_name;   // from "strn"
  dynstring type_text;     // "vids", "auds", "mids", "txts" or empty
  dynstring chunk_prefix;  // the stream number as two decimal digits
  ptrarray chunks;         // the stream's data chunks (riffnode items, not owned)
  rootobject** chunk_items = nullptr;
  int32_t chunk_count = 0;
  riffnode* strd = nullptr;
  frame_decoder decoder = nullptr;
  int32_t frame_count = 0;
  int32_t usec_per_frame = 0;
  heapbuffer chunk_buffer;
  riffnode* last_found = nullptr;

 private:
  uint8_t bytes_[kSize];
};
