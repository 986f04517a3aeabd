// band_analyser: the analysis node that measures ten band levels per channel between two 10 ms steps of a peak overview.
#pragma once
#include <cstdint>

#include "sos/vekpix/media/media_node.h"
#include "sos/vekpix/media/sample_frame.h"

// Bands per channel: 2 groups of 5 accumulators.
constexpr int32_t BAND_GROUPS = 2;
constexpr int32_t BAND_PER_GROUP = 5;
constexpr int32_t BAND_COUNT = BAND_GROUPS * BAND_PER_GROUP;
// The rings of samples and of differences, and the delay between a frame going in and coming out.
constexpr int32_t BAND_RING = 2048;
constexpr int32_t BAND_RING_MASK = BAND_RING - 1;
constexpr int32_t BAND_DELAY = 512;

// Pulled like any media node: every frame of the source goes through ten filters per channel and comes
// out 512 frames later (Rewind pulls the first 512 as a pre-roll, so the first frame out is the source's
// first). Filter i compares the sum of the 2^i samples after the centre sample with the sum of the
// centre and the 2^i - 1 before it, each sample shifted right by i + 1, and sums the 2^(i+1) differences
// around the centre, each shifted right by i; the upper 16 bits of that sum go into band i's
// accumulator. Level 0 is the finest band, level 9 the coarsest. All arithmetic is 32-bit and wraps.
// BandLevels turns what was gathered since the last call into one byte per band and starts the next step.
class band_analyser : public media_node {
 public:
  band_analyser();
  ~band_analyser() override;
  band_analyser(const band_analyser&) = delete;
  band_analyser& operator=(const band_analyser&) = delete;

  // Remembers the channel count, rewinds the source, clears every ring and sum, runs the 512-frame
  // pre-roll and then clears the accumulators.
  void Rewind() override;
  // With look-ahead, NextSampleFrame pulls the source a block of frames ahead and filters each level
  // over the block at once (the same sums, in time order instead of frame by frame); the frames and
  // the band levels come out exactly as one frame at a time. Takes effect at the next Rewind.
  void SetLookAhead(bool on) { look_ahead_ = on; }
  int32_t* NextSampleFrame() override;
  // Up to count frames at once (ChannelCount() values each, interleaved), as that many NextSampleFrame
  // calls would give them; *got receives their number (at least 1, 0 on failure). Valid until the next
  // call.
  const int32_t* NextSampleFrames(int32_t count, int32_t* got);
  // The source's channel count (remembered, 1..16) when there is a source, else the count given to
  // SetChannels (1 at first).
  int ChannelCount() override;
  // 512.
  int BlockLength() override;
  // Feeds one frame (null counts as silence) and answers the frame fed 512 frames earlier.
  int32_t* ProcessSampleFrame(int32_t* frame) override;

  // 1..16; other counts are clamped.
  void SetChannels(int32_t channels);
  // Writes the sample at the write position of a channel's ring, filters the channel at the centre and
  // puts the centre sample into the current frame.
  void FeedChannel(int32_t channel, int32_t* ring, int32_t sample);
  // The ten filters of one channel at the centre sample.
  void FilterLevels(int32_t channel, const int32_t* ring, int32_t centre);
  // Every ring position one step on.
  void AdvanceRing();
  // Adds one value to a band (0..9) of a channel's accumulator; values outside are ignored.
  void AddToBand(int32_t channel, int32_t band, int32_t value);
  // For each channel and band: (sum / count) >> 8, low 8 bits, or 0 without values; every accumulator is
  // reset. out receives the channels × 10 bytes; the result is their number.
  int32_t BandLevels(uint8_t** out);

 private:
  struct accumulator {
    int32_t sum = 0;
    int32_t count = 0;
  };
  // One filter's running sums: forward A, backward B, energy E.
  struct level_state {
    uint32_t forward = 0, backward = 0, energy = 0;
  };
  struct channel_state {
    int32_t ring[BAND_RING];
    level_state levels[BAND_COUNT];
    int32_t history[BAND_COUNT][BAND_RING];
  };
  // The block engine of the look-ahead: the frames of a block and each level's running band totals.
  struct block_state;
  void BlockRewind();
  void FilterBlock();
  void NextBlock();
  // Adds the band values of the frames served since the last flush to the accumulators.
  void FlushBlock();

  int32_t channels_ = 1;
  bool look_ahead_ = false;
  block_state* block_ = nullptr;
  accumulator bands_[SAMPLE_FRAME_CHANNELS][BAND_COUNT];
  uint8_t levels_[SAMPLE_FRAME_CHANNELS * BAND_COUNT] = {};
  // The rings, allocated at the first Rewind (about 90 KiB per channel).
  channel_state* state_ = nullptr;
  int32_t write_ = 1024, centre_ = 512;
  int32_t forward_[BAND_COUNT] = {}, backward_[BAND_COUNT] = {};
};
