// render_request: what a render or mix pass hands to every time-line item (quality, mixer, mode).
#pragma once
#include <cstdint>

#include "kernel/a_ref.h"
#include "kernel/i_amix.h"

class render_request {
 public:
  render_request();
  ~render_request();
  render_request(const render_request&) = delete;
  render_request& operator=(const render_request&) = delete;

  void ClearQuality() { quality = 0; }
  void CopyQuality(const render_request* other) {
    if (other) quality = other->quality;
  }
  // Mode 0 also clears the flag that follows the mode.
  void SetMode(int32_t m) {
    mode = m;
    if (m == 0) mode_flag = 0;
  }

  // The mixer of a mix pass: the object held by the mixer reference, else the built-in accumulator.
  amix* GetMixer();

  double quality = 0;          // 0 to 1; the compositing samples trunc(quality × 15) per pixel side
  uint8_t first_flag = 0;      // not read by the time line
  uint8_t draw_hidden = 0;     // set: items whose output opacity hides them are drawn all the same
  a_ref mixer;                 // when it holds an object, that object receives AddSamples
  amix accumulator;            // the built-in mixer
  int32_t mode = 0;
  uint8_t mode_flag = 0;
};
