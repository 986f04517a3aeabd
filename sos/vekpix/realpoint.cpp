// realpoint: a point of three doubles.
#include "sos/vekpix/realpoint.h"

void realpoint::Assign(const realpoint* other) {
  x = other->x;
  y = other->y;
  z = other->z;
}

void realpoint::AssignPlain(const double c[3]) {
  x = c[0];
  y = c[1];
  z = c[2];
}

// Exact comparison with no tolerance: (1, 2, 3) equals (1, 2, 9), but a NaN in x or y makes a
// point unequal even to itself.
bool realpoint::Equals(const realpoint* other) const { return x == other->x && y == other->y; }

bool realpoint::EqualsPlain(const double c[2]) const { return x == c[0] && y == c[1]; }

void realpoint::AddPlain(const double c[3]) {
  x += c[0];
  y += c[1];
  z += c[2];
}

void realpoint::Add(const realpoint* other) {
  x += other->x;
  y += other->y;
  z += other->z;
}

void realpoint::Negate() {
  x = -x;
  y = -y;
  z = -z;
}

realpoint* realpoint::GetScaledInto(realpoint* out, double f) const {
  GetScaled(out, f);
  return out;
}

// Goes through the virtual Scale, so a class that overrides Scale changes this too.
void realpoint::MultiplyBy(double f) { Scale(f); }

// Each field is read before its counterpart is written, so out may be this point itself.
void realpoint::GetScaled(realpoint* out, double f) const {
  out->x = x * f;
  out->y = y * f;
  out->z = z * f;
}

void realpoint::Scale(double f) {
  x *= f;
  y *= f;
  z *= f;
}
