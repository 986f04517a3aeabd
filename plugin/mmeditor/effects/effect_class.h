// effect_class: the kernel class of an effect, written once for all of them as a template over the plain
// effect. It declares the effect's variables from the effect's table, reads them all into the effect's
// params once a frame at the frame's content time (holding the variables' key lists for reading until
// the last is read, so that a tool keying on the GUI thread changes none in the middle), lends the
// render step its scratch and runs the step. generator_class does the same for the signal generators,
// whose frame path draws a picture of their own.
//
// A plain effect Fx gives:
//   using params = ...;                       its parameters, filled from its table
//   using scratch = ...;                      fx::frame_scratch, or its own derived from it
//   static constexpr bool base_variables;     the base class's variables (the crop, or a generator's
//                                             item variables) come before the table's
//   fx::table<params> Table() const;          its rows
//   kresult process(const params&, pixelimage& frame, scratch&) const;    and/or
//   kresult compose(const params&, pixelimage& source, pixelimage& work, scratch&) const;
//   static constexpr fx::compose_mode composition;  (own with a compose step; crop when absent)
//   static constexpr bool reads_crop;               (an own compose step that reads the scratch's crop)
//   static constexpr bool oval_outline, point_depth;  (where the effect has them)
// A base class that lends the step something of its own (a font handle, a background frame) has a
// LendTo(scratch&) that the class calls after the variables are read.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kernel/i_timevalues.h"
#include "kernel/i_timevanda.h"
#include "kernel/kstring.h"
#include "plugin/mmeditor/effects/effect_params.h"
#include "plugin/mmeditor/effects/frame_scratch.h"
#include "plugin/mmeditor/effects/i_viff_plain.h"
#include "plugin/mmeditor/effects/i_viffect.h"

class a_ref;
class array;
class i_float;
class primitive;

namespace fx {

// The rows of an effect's table seen without its params type (the tests compare them with the value
// classes the kernel registered).
class table_view {
 public:
  virtual size_t RowCount() const = 0;
  virtual const row& RowAt(size_t i) const = 0;
  // Whether the base's variables come before the table's.
  virtual bool BaseVariablesFirst() const = 0;

 protected:
  ~table_view() = default;
};

// The variables of an item's own rows, found on the item once so that a frame reads them without a
// search by name or a name put together: row i's variable (a colour row's part k) in slot 4i + k, with
// the element of the item's TimedProperties that holds it. They are found again when that list is
// another or has changed since (its change count, which the list keeps from the declaration and from
// each refresh of the item's timed properties on), when an element holds another value than the one
// found, and after each refresh. Found by the thread that renders the item, one frame at a time.
class found_variables {
 public:
  struct slot {
    a_ref* holder = nullptr;        // the list's element that held it
    object* member = nullptr;       // what the element held
    primitive* property = nullptr;  // the same as a value (its key list is asked for at each frame:
                                    // the first key makes one)
    i_float* value = nullptr;       // the same as a number (null for a text)
  };

  // Has the item's TimedProperties count its changes, and forgets what was found (on the thread that
  // changes the item: at the declaration and at each refresh of its timed properties).
  void Watch(QX7VideoEffect* item);

  // The slots of rows on item, found again first when they may be stale.
  template <class P>
  const found_variables* For(QX7VideoEffect* item, table<P> rows) {
    if (!Current(item, rows.size())) {
      if (!Begin(item, rows.size())) return nullptr;
      for (size_t i = 0; i < rows.size(); i++) Find(i, rows[i]);
    }
    return this;
  }
  const slot& At(size_t row, int part) const { return slots_[row * 4 + static_cast<size_t>(part)]; }

 private:
  bool Current(QX7VideoEffect* item, size_t rows) const;
  bool Begin(QX7VideoEffect* item, size_t rows);
  void Find(size_t i, const row& r);

  std::vector<slot> slots_;  // sized once (again only for another table)
  QX7VideoEffect* item_ = nullptr;
  array* list_ = nullptr;  // the TimedProperties searched
  uint64_t changes_ = 0;   // its change count before the search
  uint64_t refreshes_seen_ = 0;
  std::atomic<array*> counted_{nullptr};  // the TimedProperties made to count its changes
  std::atomic<uint64_t> refreshes_{1};
};

// One frame's reading of an item's variables at the content time of root time t. Each key list read is
// held for reading until the reader ends (the first kHeld of them; a table has fewer rows). With the
// item's found variables, its own rows are read from them; else each variable is found by its name.
class frame_reader {
 public:
  frame_reader(QX7VideoEffect* item, ticks t, const found_variables* found = nullptr);
  frame_reader(const frame_reader&) = delete;
  frame_reader& operator=(const frame_reader&) = delete;

  ticks ContentTime() const { return content_time; }
  // A number, parent or motion row's value (0 when the variable or the parent is missing); i is the
  // row's place in its table.
  double Number(const row& r, size_t i);
  // A colour row's four parts as one argb.
  argb Colour(const row& r, size_t i);
  // A text row's text (empty when the variable is missing).
  void Text(const row& r, size_t i, std::string* out);
  // The item's points.
  void Points(std::vector<point>* out);

  static constexpr int kHeld = 24;

 private:
  // The variable name of owner at content time at, its key list held.
  double Value(timevanda* owner, const char* name, ticks at);
  // A found variable's value at the content time, its key list held (0 when it was not found).
  double Value(const found_variables::slot& s);
  void Hold(object* property);
  void Hold(primitive* property);

  QX7VideoEffect* item;
  const found_variables* found;
  ticks root_time;
  ticks content_time;
  std::array<std::optional<keys_lock::reading>, kHeld> held;
  int held_count = 0;
  kstring text;  // a text read, kept so that a frame allocates nothing
};

// Declares a row's variables on the item (a colour row its four parts) and lists the listed ones; rows
// of the parent and the points declare nothing.
void declare(QX7VideoEffect* item, const row& r);

// Every row of the table read into p.
template <class P>
void read(frame_reader& reader, table<P> rows, P* p) {
  for (size_t i = 0; i < rows.size(); i++) {
    const param<P>& r = rows[i];
    switch (r.what) {
      case kind::number:
      case kind::parent_number:
      case kind::parent_motion:
        p->*r.number = reader.Number(r, i);
        break;
      case kind::colour:
        p->*r.colour = reader.Colour(r, i);
        break;
      case kind::text:
        reader.Text(r, i, &(p->*r.text));
        break;
      case kind::points:
        reader.Points(&(p->*r.points));
        break;
    }
  }
}

// The variables of the table at root time t, read as a frame reads them (the tools read the values they
// change).
template <class P>
P params_at(QX7VideoEffect* item, table<P> rows, ticks t) {
  frame_reader reader(item, t);
  P p = defaults(rows);
  read(reader, rows, &p);
  return p;
}

// The name of the variable a field is read from (null when no row fills it).
template <class P>
const char* name_of(table<P> rows, std::type_identity_t<double P::*> field) {
  const param<P>* r = find(rows, field);
  return r ? r->name : nullptr;
}
template <class P>
const char* name_of(table<P> rows, std::type_identity_t<argb P::*> field) {
  const param<P>* r = find(rows, field);
  return r ? r->name : nullptr;
}

// The variable a number field is read from keyed at the item's content time of t: K_OK, K_FAIL when no
// row of the item's own fills the field or the key cannot be made.
template <class P>
kresult key(QX7VideoEffect* item, table<P> rows, ticks t, std::type_identity_t<double P::*> field, double v) {
  const param<P>* r = find(rows, field);
  if (!item || !r || r->what != kind::number) return K_FAIL;
  return item->SetKeyframe(item->ToContentTime(t), r->name, v);
}

// The same for a colour field: its four parts keyed to the colour's bytes / 255.
template <class P>
kresult key_colour(QX7VideoEffect* item, table<P> rows, ticks t, std::type_identity_t<argb P::*> field, argb c) {
  const param<P>* r = find(rows, field);
  return item && r ? item->SetColourKeys(r->name, t, c) : K_FAIL;
}

template <class Fx>
constexpr compose_mode composition_of() {
  if constexpr (requires { Fx::composition; })
    return Fx::composition;
  else
    return compose_mode::crop;
}

// Whether Fx's own compose step reads the crop rectangle (the rectangle is found at each frame).
template <class Fx>
constexpr bool crop_read_by() {
  if constexpr (requires { Fx::reads_crop; })
    return composition_of<Fx>() == compose_mode::own && Fx::reads_crop;
  else
    return false;
}

template <class Fx>
concept has_process = requires(const Fx& f, const typename Fx::params& p, pixelimage& img, typename Fx::scratch& s) {
  { f.process(p, img, s) } -> std::same_as<kresult>;
};

// What effect_class and generator_class share: the plain effect, its params and scratch, the frame's
// reading, and the keying and naming of variables by field for the tools.
template <class Fx, class Base>
class effect_core : public Base, public table_view {
 public:
  using base = Base;
  using effect = Fx;
  using params = typename Fx::params;
  using scratch = typename Fx::scratch;

  template <class... A>
  explicit effect_core(A&&... args) : fx_{std::forward<A>(args)...} {
    // The oval containers' crop is the oval inscribed in the crop rectangle.
    if constexpr (requires { Fx::oval_outline; }) this->SetOvalOutline(Fx::oval_outline);
  }

  // Whether the effect offers the point_depth tool (an effect whose points have a depth).
  bool UsesPointDepth() override {
    if constexpr (requires { Fx::point_depth; })
      return Fx::point_depth;
    else
      return Base::UsesPointDepth();
  }

  kresult DeclareTimeVariables() override {
    if constexpr (Fx::base_variables) (void)Base::DeclareTimeVariables();
    for (const row& r : Table()) declare(this, r);
    found_.Watch(this);
    return K_OK;
  }

  // The timed properties may be others now (a load, a new variable): the frame finds them again.
  kresult RefreshTimedProperties() override {
    const kresult r = Base::RefreshTimedProperties();
    found_.Watch(this);
    return r;
  }

  const Fx& Effect() const { return fx_; }
  table<params> Table() const { return fx_.Table(); }
  // The params and scratch of the last frame.
  const params& Params() const { return p_; }
  scratch& Scratch() { return s_; }

  // The variables at root time t, read as a frame reads them; a field's variable keyed at the content
  // time of t (params_at and key above).
  params ParamsAt(ticks t) { return params_at(this, Table(), t); }
  kresult Key(ticks t, double params::*field, double v) { return key(this, Table(), t, field, v); }
  kresult KeyColour(ticks t, argb params::*field, argb c) { return key_colour(this, Table(), t, field, c); }

  size_t RowCount() const override { return Table().size(); }
  const row& RowAt(size_t i) const override { return Table()[i]; }
  bool BaseVariablesFirst() const override { return Fx::base_variables; }

 protected:
  // A step without parameters that reads no crop rectangle (a plain row pass, a dither, a flip, a
  // container mixing whole frames) reads nothing at the frame's time: it is lent the spare image, the
  // buffer and the quality only, so that its frame costs no more than the step itself (finding the
  // content time alone searches members by name, the crop rectangle reads eight variables).
  static constexpr bool reads_frame_time = !std::is_same_v<params, no_params> || crop_read_by<Fx>();

  // The variables read into the params, and the scratch lent for a step on a frame of w × h.
  void Prepare(ticks t, int32_t w, int32_t h, pixelimage* spare, heapbuffer* weights) {
    s_.image = spare;
    s_.weights = weights;
    s_.quality = this->Quality();
    if constexpr (reads_frame_time) {
      frame_reader reader(this, t, found_.For(this, Table()));
      read(reader, Table(), &p_);
      s_.time = reader.ContentTime();
      if constexpr (crop_read_by<Fx>()) s_.crop = this->CropRect(s_.time, w, h);
      s_.view_distance = get_depth_view_distance(s_.time);
    }
    if constexpr (requires { this->LendTo(s_); }) this->LendTo(s_);
  }

  Fx fx_;
  params p_ = defaults(fx_.Table());
  scratch s_;
  found_variables found_;
};

}  // namespace fx

// The kernel class of the plain effect Fx under the C++ base Base (a video effect class).
template <class Fx, class Base = plain_video_effect>
class effect_class : public fx::effect_core<Fx, Base> {
 public:
  using core = fx::effect_core<Fx, Base>;
  using core::core;

  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* spare, heapbuffer* weights) override {
    if constexpr (fx::has_process<Fx>) {
      if (!work) return K_BADARG;
      this->Prepare(t, work->width, work->height, spare, weights);
      return this->fx_.process(this->p_, *work, this->s_);
    } else {
      return Base::ProcessFrame(work, t, spare, weights);
    }
  }

  kresult ComposeOntoSource(pixelimage* source, ticks t, pixelimage* spare, heapbuffer* weights) override {
    constexpr fx::compose_mode how = fx::composition_of<Fx>();
    if constexpr (how == fx::compose_mode::own) {
      if (!source) return K_BADARG;
      this->Prepare(t, this->frame.width, this->frame.height, spare, weights);
      return this->fx_.compose(this->p_, *source, this->frame, this->s_);
    } else if constexpr (how == fx::compose_mode::keep_source) {
      return this->ComposeSavingSource(source, t, spare, weights);
    } else {
      return Base::ComposeOntoSource(source, t, spare, weights);
    }
  }
};
