// realpoint: a point of three doubles, the reference point of every image.
#pragma once

#include "sos/vekpix/rootobject.h"

class realpoint : public rootobject {
public:
  double x = 0;
  double y = 0;
  double z = 0;

  realpoint() = default;
  realpoint(double px, double py, double pz = 0) : x(px), y(py), z(pz) {}
  realpoint(const realpoint&) = default;
  realpoint& operator=(const realpoint&) = default;
  ~realpoint() override = default;

  virtual void Assign(const realpoint* other);
  virtual void AssignPlain(const double c[3]);
  // x and y equal; z is not compared.
  virtual bool Equals(const realpoint* other) const;
  virtual bool EqualsPlain(const double c[2]) const;
  virtual void AddPlain(const double c[3]);
  virtual void Add(const realpoint* other);
  virtual void Negate();
  virtual realpoint* GetScaledInto(realpoint* out, double f) const;
  virtual void MultiplyBy(double f);
  virtual void GetScaled(realpoint* out, double f) const;
  virtual void Scale(double f);
};
