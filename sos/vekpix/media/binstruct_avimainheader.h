// binstruct_avimainheader: the 56-byte "avih" main header of an AVI file.
#pragma once
#include "sos/vekpix/media/binstruct.h"

// Gives named access to the 56 raw bytes of the header: the accessors read and write little-endian
// fields at fixed byte offsets through the base class, so no decoded copy has to be kept in step.
// A getter and setter of one field must use the same offset. Bytes 8 to 11 and those from 40 on
// have no accessor here.
class binstruct_avimainheader : public binstruct {
 public:
  static constexpr int32_t kSize = 56;
  static constexpr uint32_t kHasIndex = 0x10;
  static constexpr uint32_t kMustUseIndex = 0x20;
  static constexpr uint32_t kIsInterleaved = 0x100;
  static constexpr uint32_t kTrustCkType = 0x800;
  static constexpr uint32_t kWasCaptureFile = 0x10000;
  static constexpr uint32_t kCopyrighted = 0x20000;

  binstruct_avimainheader();
  void Dump(dynstring* out) override;

  int32_t MicroSecPerFrame() const { return GetLE32(0); }
  int32_t MaxBytesPerSec() const { return GetLE32(4); }
  // Returned unsigned so that the masks above can be tested directly: flags 0x110 contain both
  // kHasIndex and kIsInterleaved.
  uint32_t Flags() const { return static_cast<uint32_t>(GetLE32(12)); }
  int32_t TotalFrames() const { return GetLE32(16); }
  int32_t Streams() const { return GetLE32(24); }
  int32_t SuggestedBufferSize() const { return GetLE32(28); }
  int32_t Width() const { return GetLE32(32); }
  int32_t Height() const { return GetLE32(36); }
  // A duration rather than a rate: 25 frames per second is stored as 40000.
  void SetMicroSecPerFrame(int32_t v) { SetLE32(0, v); }
  void SetMaxBytesPerSec(int32_t v) { SetLE32(4, v); }
  void SetFlags(uint32_t v) { SetLE32(12, static_cast<int32_t>(v)); }
  void SetTotalFrames(int32_t v) { SetLE32(16, v); }
  void SetInitialFrames(int32_t v) { SetLE32(20, v); }
  void SetStreams(int32_t v) { SetLE32(24, v); }
  void SetSuggestedBufferSize(int32_t v) { SetLE32(28, v); }
  void SetWidth(int32_t v) { SetLE32(32, v); }
  void SetHeight(int32_t v) { SetLE32(36, v); }

 private:
  uint8_t bytes_[kSize];
};
