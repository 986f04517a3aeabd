// An effect's parameters as data. Each row of an effect's table names the variable that one field of the
// effect's plain params struct is read from, with the kind of value, the range and default its value
// class registers, and whether the panel lists it. The kernel class (effect_class.h) declares the
// variables from the table and reads them all into the params once a frame; the render step sees only
// the params and the frame. Tests fill params by the same names, without the kernel.
#pragma once
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "sos/vekpix/argb.h"
#include "sos/vekpix/intpoint.h"
#include "sos/vekpix/realpoint.h"

namespace fx {

enum class kind : uint8_t {
  number,         // a ranged float variable of the effect, at its content time
  colour,         // a colour variable NAME: RGBA_NAME_red, _green, _blue and _alpha (each 0 to 1) as one
                  // argb, each channel trunc(v × 255)
  text,           // a text variable of the effect, at its content time
  parent_number,  // a variable of the effect's parent, read at the effect's content time (0 without one)
  parent_motion,  // how far a variable of the parent moves from 20 ms before the frame to 20 ms after it,
                  // at the parent's content time (0 without a parent)
  points,         // the effect's points: its QX7EAPoint children in child order, at its content time
};

// What every row says, whatever its params struct. Number rows carry their value class's range and
// default; the rows of other kinds carry 0s.
struct row {
  const char* name = nullptr;
  kind what = kind::number;
  double minimum = 0, maximum = 0, dflt = 0;
  bool listed = true;  // on the panel's variable list (number and colour rows)

  // A variable of the effect itself (declared by it), not of its parent or its children.
  constexpr bool Own() const { return what == kind::number || what == kind::colour || what == kind::text; }
};

// One of an effect's points: its position (x and y truncated toward zero) and its real position with
// its depth z.
struct point {
  intpoint at;
  realpoint real;
};

// A row and the field of P it fills (one of the four, by its kind).
template <class P>
struct param : row {
  double P::*number = nullptr;
  argb P::*colour = nullptr;
  std::string P::*text = nullptr;
  std::vector<point> P::*points = nullptr;
};

template <class P>
using table = std::span<const param<P>>;

// ---- rows -------------------------------------------------------------------------------------------

// A ranged float variable shown on the panel's list, its class's range and default.
template <class P>
constexpr param<P> number(const char* name, double minimum, double maximum, double dflt, double P::*field) {
  param<P> p;
  p.name = name;
  p.minimum = minimum;
  p.maximum = maximum;
  p.dflt = dflt;
  p.number = field;
  return p;
}

// The same, declared but not on the panel's list (edited elsewhere, or not at all).
template <class P>
constexpr param<P> unlisted(param<P> p) {
  p.listed = false;
  return p;
}

// A colour variable (its four parts on the panel's list).
template <class P>
constexpr param<P> colour(const char* name, argb P::*field) {
  param<P> p;
  p.name = name;
  p.what = kind::colour;
  p.colour = field;
  return p;
}

// A text variable (never on the list).
template <class P>
constexpr param<P> text(const char* name, std::string P::*field) {
  param<P> p;
  p.name = name;
  p.what = kind::text;
  p.listed = false;
  p.text = field;
  return p;
}

template <class P>
constexpr param<P> parent_number(const char* name, double P::*field) {
  param<P> p;
  p.name = name;
  p.what = kind::parent_number;
  p.listed = false;
  p.number = field;
  return p;
}

template <class P>
constexpr param<P> parent_motion(const char* name, double P::*field) {
  param<P> p;
  p.name = name;
  p.what = kind::parent_motion;
  p.listed = false;
  p.number = field;
  return p;
}

template <class P>
constexpr param<P> points(std::vector<point> P::*field) {
  param<P> p;
  p.name = "QX7EAPoint";
  p.what = kind::points;
  p.listed = false;
  p.points = field;
  return p;
}

// The parts of a colour variable: "RGBA_" NAME "_" part.
inline constexpr const char* kColourParts[4] = {"red", "green", "blue", "alpha"};
// Where each part's byte goes in the argb.
inline constexpr int kColourShift[4] = {16, 8, 0, 24};

// ---- params by name ---------------------------------------------------------------------------------

// P with every number and parent row at its default (a variable without keys reads its class's
// default), colours transparent black, texts and points empty.
template <class P>
P defaults(table<P> rows) {
  P p{};
  for (const param<P>& r : rows)
    if (r.number) p.*r.number = r.dflt;
  return p;
}

// The row of the variable name (a colour row by its own name), or null.
template <class P>
const param<P>* find(table<P> rows, const char* name) {
  for (const param<P>& r : rows)
    if (name && std::strcmp(r.name, name) == 0) return &r;
  return nullptr;
}

// The row that fills a field, or null.
template <class P>
const param<P>* find(table<P> rows, std::type_identity_t<double P::*> field) {
  for (const param<P>& r : rows)
    if (r.number == field) return &r;
  return nullptr;
}
template <class P>
const param<P>* find(table<P> rows, std::type_identity_t<argb P::*> field) {
  for (const param<P>& r : rows)
    if (r.colour == field) return &r;
  return nullptr;
}

// Sets the field of the number row name (as a key of that value would read): false when there is none.
template <class P>
bool set(table<P> rows, P* p, const char* name, double v) {
  const param<P>* r = find(rows, name);
  if (!r || !r->number) return false;
  p->*r->number = v;
  return true;
}

}  // namespace fx
