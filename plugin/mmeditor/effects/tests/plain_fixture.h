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

// The effect's points: the points row's field of p (false when the effect has none).
template <class P>
bool set_points(fx::table<P> rows, P* p, const std::vector<fx::point>& points) {
  for (const fx::param<P>& r : rows)
    if (r.what == fx::kind::points) {
      p->*r.points = points;
      return true;
    }
  return false;
}

// A point at (x, y) with depth z, as the kernel lists it.
inline fx::point point_at(double x, double y, double z = 0) {
  return {intpoint(clamp_to_int(x), clamp_to_int(y)), realpoint{x, y, z}};
}

// One frame of a plain effect over the parent's frame source (changed in place): the work image starts
// as a copy of children (what the effect's children drew), or of the source without them; work becomes
// the effect's own frame after it.
template <class Fx>
kresult run_frame(const Fx& effect, const typename Fx::params& p, typename Fx::scratch& s, pixelimage* source,
                  pixelimage* work, double quality = 0, const pixelimage* children = nullptr) {
  static thread_local pixelimage spare;
  static thread_local heapbuffer weights;
  if ((children ? children : source)->CopyTo(work) != VX_OK) return K_NOMEM;
  s.image = &spare;
  s.weights = &weights;
  s.quality = quality;
  s.crop = intrect(0, 0, source->width, source->height);
  if constexpr (fx::has_process<Fx>) effect.process(p, *work, s);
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
        run_([effect](const run_args& a) {
          typename Fx::params p = fx::defaults(effect.Table());
          for (const auto& [n, value] : a.v)
            if (!set_by_name(effect.Table(), &p, n, value)) {
              ADD_FAILURE() << "no variable " << n;
              return false;
            }
          if (!a.points.empty() && !set_points(effect.Table(), &p, a.points)) {
            ADD_FAILURE() << "no points";
            return false;
          }
          typename Fx::scratch s;
          run_frame(effect, p, s, a.frame, a.work, a.quality, a.children);
          return true;
        }) {
    for (const fx::row& r : effect.Table()) rows_.emplace_back(r.name);
  }

  const char* Name() const { return name_; }
  // Whether the effect has a variable of that name (a number, or a part of a colour).
  bool Has(const char* name) const { return has_(name); }
  // The names of its table's rows, in order.
  const std::vector<std::string>& RowNames() const { return rows_; }

  struct run_args {
    const values& v;
    pixelimage* frame;                    // the parent's frame, changed in place
    pixelimage* work;                     // becomes the effect's own frame
    double quality = 0;
    const pixelimage* children = nullptr;  // what the effect's children drew (none: the frame itself)
    std::vector<fx::point> points = {};
  };
  // The parent's frame after the effect with the values: false when a value names no variable of the
  // effect.
  bool Run(const run_args& a) const { return run_(a); }

 private:
  const char* name_;
  std::vector<std::string> rows_;
  std::function<bool(const char*)> has_;
  std::function<bool(const run_args&)> run_;
};

// The plain effect of the class name (plain_effect_list.cpp); a test failure and null for a name that has
// none.
const plain_effect* plain_of(const char* class_name);

// A picture with the plain effects of the classes run over it one after another, the values, the points
// and the children's picture given to the last: the plain counterpart of a project over a picture.
struct plain_project {
  pixelimage picture, frame, work;
  std::vector<const plain_effect*> effects;
  values v;
  std::vector<fx::point> points;
  const pixelimage* children = nullptr;
  plain_project(int w, int h, std::initializer_list<const char*> classes, uint32_t seed = 1) {
    for (const char* c : classes) effects.push_back(plain_of(c));
    EXPECT_EQ(picture.Allocate(w, h), VX_OK);
    fill_pattern(&picture, seed);
  }
  plain_project(const pixelimage& given, std::initializer_list<const char*> classes) {
    for (const char* c : classes) effects.push_back(plain_of(c));
    EXPECT_EQ(given.CopyTo(&picture), VX_OK);
  }
  // A value of the last effect, as a key of its variable at the rendered time reads (t must be 0).
  void set(const char* name, double value, int64_t t = 0) {
    EXPECT_EQ(t, 0) << "a plain effect has no keys";
    v.emplace_back(name, value);
  }
  // The picture after the effects at the quality (t must be 0); null when a value names nothing.
  pixelimage* render(int64_t t = 0, double quality = 0) {
    EXPECT_EQ(t, 0) << "a plain effect has no keys";
    if (picture.CopyTo(&frame) != VX_OK) return nullptr;
    for (size_t i = 0; i < effects.size(); i++) {
      const bool last = i + 1 == effects.size();
      const values none;
      const plain_effect::run_args a{last ? v : none, &frame, &work, quality, last ? children : nullptr,
                                     last ? points : std::vector<fx::point>{}};
      if (!effects[i] || !effects[i]->Run(a)) return nullptr;
    }
    return &frame;
  }
  // The last effect's own frame after a render.
  pixelimage* LastEffectFrame() { return &work; }
  // A child under the last effect (a container): its plain effect over the picture is what the effect's
  // work image starts as.
  void child(const char* name) {
    plain_project c(picture, {name});
    ASSERT_NE(c.render(), nullptr);
    ASSERT_EQ(c.frame.CopyTo(&kids), VX_OK);
    children = &kids;
  }

 private:
  pixelimage kids;
};

}  // namespace fxtest
