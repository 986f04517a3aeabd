// The effects' pixel tests without the kernel: a plain effect's params filled by its variables' names
// (the others at their defaults), and one frame run the way the kernel's frame path runs it: a copy of
// the parent's frame becomes the work image, the render step transforms it, and it comes back into the
// parent's frame (no crop, no children). Small pictures and their bytes.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "plugin/mmeditor/effects/effect_class.h"
#include "plugin/mmeditor/effects/effect_compose.h"
#include "plugin/mmeditor/effects/effect_math.h"
#include "plugin/mmeditor/effects/effect_params.h"
#include "plugin/mmeditor/effects/frame_scratch.h"
#include "sos/vekpix/heapbuffer.h"
#include "sos/vekpix/pixelimage.h"

namespace fxtest {

using values = std::vector<std::pair<const char*, double>>;

// A w × h picture whose pixels all differ in their neighbourhood, alpha included.
inline void fill_pattern(pixelimage* img, uint32_t seed = 1) {
  uint32_t x = seed * 2654435761u + 12345u;
  for (int r = 0; r < img->height; r++)
    for (int c = 0; c < img->width; c++) {
      x = x * 1664525u + 1013904223u;
      img->Row(r)[c] = x;
    }
}

inline std::string bytes_of(const pixelimage* img) {
  std::string s;
  if (!img) return s;
  for (int r = 0; r < img->height; r++)
    s.append(reinterpret_cast<const char*>(img->Row(r)), static_cast<size_t>(img->width) * sizeof(argb));
  return s;
}

// A w × h picture of one colour.
inline void solid(pixelimage* img, int w, int h, argb c) {
  EXPECT_EQ(img->Allocate(w, h), VX_OK);
  img->Fill(&c);
}

// Sets the field a variable fills: a number row by its name, or one part of a colour row by the part's
// own name (RGBA_<name>_red and so on, as a key of that part would read). False when there is none.
template <class P>
bool set_by_name(fx::table<P> rows, P* p, const char* name, double v) {
  if (fx::set(rows, p, name, v)) return true;
  for (const fx::param<P>& r : rows) {
    if (r.what != fx::kind::colour) continue;
    for (int i = 0; i < 4; i++) {
      char part[160];
      std::snprintf(part, sizeof part, "RGBA_%s_%s", r.name, fx::kColourParts[i]);
      if (std::strcmp(part, name) != 0) continue;
      argb& c = p->*r.colour;
      c = (c & ~(argb{0xFF} << fx::kColourShift[i])) | channel_of(v) << fx::kColourShift[i];
      return true;
    }
  }
  return false;
}

// One frame of a plain effect over the parent's frame source (changed in place); work becomes the
// effect's own frame after it.
template <class Fx>
kresult run_frame(const Fx& effect, const typename Fx::params& p, typename Fx::scratch& s, pixelimage* source,
                  pixelimage* work, double quality = 0) {
  static thread_local pixelimage spare;
  static thread_local heapbuffer weights;
  if (source->CopyTo(work) != VX_OK) return K_NOMEM;
  s.image = &spare;
  s.weights = &weights;
  s.quality = quality;
  s.crop = intrect(0, 0, source->width, source->height);
  if constexpr (fx::has_process<Fx>) (void)effect.process(p, *work, s);
  constexpr fx::compose_mode how = fx::composition_of<Fx>();
  if constexpr (how == fx::compose_mode::own)
    return effect.compose(p, *source, *work, s);
  else if constexpr (how == fx::compose_mode::keep_source)
    return fx::compose_keeping_source(source, work, &spare, s.crop);
  else
    return fx::compose_in_crop(source, work, s.crop);
}

// Any plain effect behind one face, named by its kernel class, for tests that run several alike.
class plain_effect {
 public:
  template <class Fx>
  plain_effect(const char* class_name, Fx effect)
      : name_(class_name),
        has_([effect](const char* n) {
          typename Fx::params p = fx::defaults(effect.Table());
          return set_by_name(effect.Table(), &p, n, 0);
        }),
        run_([effect](const values& v, pixelimage* frame, pixelimage* work, double quality) {
          typename Fx::params p = fx::defaults(effect.Table());
          for (const auto& [n, value] : v)
            if (!set_by_name(effect.Table(), &p, n, value)) {
              ADD_FAILURE() << "no variable " << n;
              return false;
            }
          typename Fx::scratch s;
          (void)run_frame(effect, p, s, frame, work, quality);
          return true;
        }) {}

  const char* Name() const { return name_; }
  // Whether the effect has a variable of that name (a number, or a part of a colour).
  bool Has(const char* name) const { return has_(name); }
  // The parent's frame after the effect with the values (frame is changed in place; work becomes the
  // effect's own frame): false when a value names no variable of the effect.
  bool Run(const values& v, pixelimage* frame, pixelimage* work, double quality = 0) const {
    return run_(v, frame, work, quality);
  }

 private:
  const char* name_;
  std::function<bool(const char*)> has_;
  std::function<bool(const values&, pixelimage*, pixelimage*, double)> run_;
};

// The plain effect of the class name among effects (a test failure and null when it is not there).
inline const plain_effect* find_effect(std::initializer_list<const plain_effect*> effects, const char* name) {
  for (const plain_effect* e : effects)
    if (std::strcmp(e->Name(), name) == 0) return e;
  ADD_FAILURE() << "no plain effect " << name;
  return nullptr;
}

// A picture with effects run over it one after another, values given to the last: the plain
// counterpart of a project over a picture.
struct plain_project {
  pixelimage picture, frame, work;
  std::vector<const plain_effect*> effects;
  values v;
  plain_project(int w, int h, std::initializer_list<const plain_effect*> list, uint32_t seed = 1) : effects(list) {
    EXPECT_EQ(picture.Allocate(w, h), VX_OK);
    fill_pattern(&picture, seed);
  }
  plain_project(const pixelimage& given, std::initializer_list<const plain_effect*> list) : effects(list) {
    EXPECT_EQ(given.CopyTo(&picture), VX_OK);
  }
  void set(const char* name, double value) { v.emplace_back(name, value); }
  // The picture after the effects at the quality; null when a value names nothing.
  pixelimage* render(double quality = 0) {
    if (picture.CopyTo(&frame) != VX_OK) return nullptr;
    for (size_t i = 0; i < effects.size(); i++)
      if (!effects[i] || !effects[i]->Run(i + 1 == effects.size() ? v : values{}, &frame, &work, quality)) return nullptr;
    return &frame;
  }
};

}  // namespace fxtest
