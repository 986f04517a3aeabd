// Shared set-up of the time-line item tests and benchmark: registration, a test media clip whose
// reader paints a pattern frame, and the building of small item trees.
#pragma once
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_timevanda.h"
#include "kernel/render_request.h"
#include "sos/ktext/kresult.h"
#include "kernel/tests/kernel_fixture.h"
#include "sos/vekpix/media/mmstreamio.h"
#include "sos/vekpix/renderbands.h"

namespace tvtest {

// A video reader over a made-up clip: the frame at time t is a w × h pattern whose colours depend on
// the seed and on t (whole seconds), with full alpha.
class pattern_reader : public mmstreamio {
 public:
  pattern_reader(int w, int h, uint32_t seed) : w_(w), h_(h), seed_(seed) {}
  pixelimage* GetVideoFrame(int64_t time_us, dynstring*) override {
    if (frame.width != w_ || frame.height != h_) {
      if (frame.Allocate(w_, h_) != VX_OK) return nullptr;
    }
    last_time = time_us;
    const uint32_t sec = static_cast<uint32_t>(time_us / 1000000);
    // A pixel depends on v mod 512 only, and v = 7 x + c with c fixed along a row; 7 is invertible mod
    // 512 (7 × 439 = 3073 = 6 × 512 + 1), so every row is the same periodic line, shifted: row y
    // starts at place (c × 439) mod 512 of a line whose place k holds the pixel of v = 7 k.
    line.resize(static_cast<size_t>(w_) + 512);
    for (size_t k = 0; k < line.size(); k++) {
      const uint32_t v = static_cast<uint32_t>(k) * 7u;
      line[k] = 0xFF000000u | ((v & 0xFF) << 16) | (((v >> 1) & 0xFF) << 8) | ((seed_ * 37u + sec) & 0xFF);
    }
    // Copied in bands on every core, as a decoder would decode: the benchmark times the compositing.
    renderbands::ForPixelRows(h_, w_, [&](int y0, int y1) {
      for (int y = y0; y < y1; y++) {
        const uint32_t c = static_cast<uint32_t>(y) * 13u + seed_ * 29u + sec * 5u;
        std::memcpy(frame.Row(y), line.data() + (c * 439u) % 512u, static_cast<size_t>(w_) * sizeof(argb));
      }
    });
    return &frame;
  }
  int VideoWidth() override { return w_; }
  int VideoHeight() override { return h_; }
  int64_t last_time = -1;

 private:
  int w_, h_;
  uint32_t seed_;
  std::vector<argb> line;
};

// A solid-colour reader (one colour at every time).
class solid_reader : public mmstreamio {
 public:
  solid_reader(int w, int h, argb c) : w_(w), h_(h), c_(c) {}
  pixelimage* GetVideoFrame(int64_t, dynstring*) override {
    if (frame.width != w_ || frame.height != h_) {
      if (frame.Allocate(w_, h_) != VX_OK) return nullptr;
    }
    frame.Fill(&c_);
    return &frame;
  }
  int VideoWidth() override { return w_; }
  int VideoHeight() override { return h_; }

 private:
  int w_, h_;
  argb c_;
};

// A media clip for tests: the reader is given, and a loop reader can be switched on.
class test_clip : public timevanda {
 public:
  ~test_clip() override {
    delete reader;
    delete loop;
  }
  mmstreamio* GetVideoReader() override { return reader; }
  mmstreamio* GetLoopAudioReader() override { return loop; }
  mmstreamio* reader = nullptr;
  mmstreamio* loop = nullptr;
};
inline object* test_clip_factory() { return new test_clip(); }

inline void setup() {
  ktest::the_kernel();
  // The value classes of the tests came after the built-ins: complete the declarations now.
  if (!find_class("classname_tweener")) register_class("classname_tweener", "string", ktest::value_factory);
  (void)register_timepropinfo_class();
  (void)register_timevanda_class();
  register_class("test_clip", "timevanda", test_clip_factory);
}

// An item of the class, prepared; the reference keeps it.
inline timevanda* make_item(a_ref* ref, const char* class_name = "timevanda") {
  if (ref->Construct(class_name, "item", 0, A_REF_HERE) != K_OK) return nullptr;
  auto* item = dynamic_cast<timevanda*>(ref->member);
  if (item) (void)item->RefreshTimedProperties();
  return item;
}

// Sets a standard variable to a constant (a key at time 0 once values are animated).
inline void set_var(timevanda* item, const char* name, double v) {
  (void)item->GetOrCreateTimedProperty(name);
  (void)item->SetKeyframe(0, name, v);
}

inline void set_span(timevanda* item, int64_t mix, int64_t length, int64_t offset = 0) {
  (void)item->SetMemberLong("MixPoint", mix);
  (void)item->SetMemberLong("ContentLength", length);
  (void)item->SetMemberLong("ContentOffset", offset);
}

// A track of w × h with four transformed clips of cw × ch (the benchmark's and the determinism
// test's tree). refs must hold five references.
inline timevanda* make_four_layer_tree(a_ref* refs, int w, int h, int cw, int ch) {
  timevanda* root = make_item(&refs[0]);
  (void)root->SetMemberInt("Width", w);
  (void)root->SetMemberInt("Height", h);
  set_span(root, 0, 10000000);
  (void)root->SetMuteVideo(false);
  for (int i = 0; i < 4; i++) {
    auto* clip = static_cast<test_clip*>(make_item(&refs[i + 1], "test_clip"));
    clip->reader = new pattern_reader(cw, ch, static_cast<uint32_t>(i + 1));
    (void)clip->SetMuteVideo(false);
    set_span(clip, 0, 10000000);
    set_var(clip, "qx7_OutputPositionX", (i - 1.5) * w / 5.0);
    set_var(clip, "qx7_OutputPositionY", (i % 2 ? 1 : -1) * h / 7.0);
    set_var(clip, "qx7_OutputSizeX", 0.6 + 0.1 * i);
    set_var(clip, "qx7_OutputSizeY", 0.5 + 0.15 * i);
    set_var(clip, "qx7_RotationAngle", 10.0 + 25.0 * i);
    set_var(clip, "qx7_OutputOpacity", -0.1 * i);
    set_var(clip, "qx7_SourceCropLeft", 3.0 * i);
    (void)root->AddChild(clip);
  }
  return root;
}

// The sound of a mix pass over a run of sample times, two channels: the values, which frames sounded,
// the peaks of the items watched, and whether PrepareAudio and every call succeeded.
struct audio_run {
  std::vector<int32_t> values;
  std::vector<uint8_t> sounded;
  std::vector<int64_t> peaks;
  bool ok = true;
  bool operator==(const audio_run&) const = default;
};

// The pass frame by frame (GetAudioFrame), after a fresh PrepareAudio of the root.
inline audio_run mix_frames(timevanda* root, render_request* request, const std::vector<ticks>& times,
                            const std::vector<timevanda*>& watched) {
  audio_run r;
  r.ok = root->PrepareAudio(request, 2) == K_OK;
  for (ticks t : times) {
    const int32_t* f = root->GetAudioFrame(request, t);
    for (int i = 0; i < 2; i++) r.values.push_back(f ? f[i] : 0);
    r.sounded.push_back(f ? 1 : 0);
  }
  for (timevanda* w : watched) r.peaks.push_back(w->Peak());
  return r;
}

// The same pass in blocks of the given size (GetAudioBlock).
inline audio_run mix_blocks(timevanda* root, render_request* request, const std::vector<ticks>& times,
                            const std::vector<timevanda*>& watched, size_t block) {
  audio_run r;
  r.ok = root->PrepareAudio(request, 2) == K_OK;
  r.values.resize(times.size() * 2);
  r.sounded.resize(times.size());
  for (size_t j = 0; j < times.size(); j += block) {
    const auto n = static_cast<int32_t>(std::min(block, times.size() - j));
    r.ok = root->GetAudioBlock(request, times.data() + j, n, r.values.data() + j * 2, r.sounded.data() + j) == K_OK && r.ok;
  }
  for (timevanda* w : watched) r.peaks.push_back(w->Peak());
  return r;
}

}  // namespace tvtest
