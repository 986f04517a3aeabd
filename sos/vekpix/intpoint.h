// intpoint: an integer point, also used as a size (x = width, y = height).
#pragma once

#include <cstdint>

#include "sos/vekpix/rootobject.h"

class intpoint : public rootobject {
public:
  int32_t x = 0;
  int32_t y = 0;

  intpoint() = default;
  intpoint(int32_t px, int32_t py) : x(px), y(py) {}
  intpoint(const intpoint&) = default;
  intpoint& operator=(const intpoint&) = default;
  ~intpoint() override = default;

  virtual void AssignPlain(const int32_t c[2]);
  virtual bool Equals(const intpoint* other) const;
  virtual bool EqualsPlain(const int32_t c[2]) const;
  virtual void AddPlain(const int32_t c[2]);
  virtual void Add(const intpoint* other);
  virtual void SubtractPlain(const int32_t c[2]);
  virtual void Subtract(const intpoint* other);
  virtual void MultiplyBy(double f);
  // x and y multiplied by f, truncated toward zero (saturating at the int32 range).
  virtual void Scale(double f);

  int DistanceTo(const intpoint& other) const;
  // Enlarges this size, keeping its proportions, until it covers w × h. Sizes that are zero or
  // negative (this one or the one to cover) leave it unchanged.
  void GrowToCover(int w, int h);
  void GrowToCoverPoint(intpoint size) { GrowToCover(size.x, size.y); }
};

// A double truncated toward zero into int32, saturating instead of overflowing (NaN gives 0).
int32_t trunc_to_int32(double v);
