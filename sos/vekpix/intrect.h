// intrect: an integer rectangle (x1, y1 inclusive; x2, y2 exclusive) passed by value everywhere.
#pragma once

#include <concepts>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "sos/vekpix/intpoint.h"
#include "sos/vekpix/rootobject.h"

class intrect : public rootobject {
public:
  int32_t x1 = 0;
  int32_t y1 = 0;
  int32_t x2 = 0;
  int32_t y2 = 0;

  intrect() = default;
  intrect(int32_t ax1, int32_t ay1, int32_t ax2, int32_t ay2) : x1(ax1), y1(ay1), x2(ax2), y2(ay2) {}
  // From any plain record of four int32 coordinates in the order x1, y1, x2, y2.
  template <class R>
    requires(!std::derived_from<R, rootobject> && std::is_trivially_copyable_v<R> && sizeof(R) == 4 * sizeof(int32_t))
  explicit intrect(const R& record) {
    int32_t c[4];
    std::memcpy(c, &record, sizeof c);
    x1 = c[0];
    y1 = c[1];
    x2 = c[2];
    y2 = c[3];
  }
  intrect(const intrect&) = default;
  intrect& operator=(const intrect&) = default;
  ~intrect() override = default;

  virtual int GetX1() const;
  virtual int GetY1() const;
  virtual int GetX2() const;
  virtual int GetY2() const;
  virtual int GetWidth() const;
  virtual int GetHeight() const;
  virtual void ScaleWidth(double f);
  virtual void ScaleWidthBy(int num, int den);
  virtual void ScaleHeight(double f);
  virtual void ScaleHeightBy(int num, int den);
  virtual void Scale(double f);
  virtual void ScaleBy(int num, int den);
  virtual int GetCentreX() const;
  virtual int GetCentreY() const;
  virtual intpoint* GetCentre(intpoint* out) const;
  virtual void Assign(const intrect* other);
  virtual void AssignPlain(const int32_t c[4]);
  virtual bool Equals(const intrect* other) const;
  virtual bool EqualsPlain(const int32_t c[4]) const;
  // Keeps the common part of the two rectangles; the result may be empty.
  virtual void Intersect(const intrect* other);

  bool IsNotEmpty() const { return x1 < x2 && y1 < y2; }
  void MoveTo(int x, int y);
  // Moves the rectangle to the bounds' top-left corner and shrinks it in proportion when it is wider
  // or higher than the bounds. False (and nothing changed) for an empty rectangle; otherwise whether
  // the result is non-empty (empty bounds give an empty result).
  bool FitInto(const int32_t bounds[4]);
  bool FitInto(const intrect& bounds) {
    const int32_t b[4] = {bounds.x1, bounds.y1, bounds.x2, bounds.y2};
    return FitInto(b);
  }
  int XAtFraction(int num, int den) const;
  int YAtFraction(int num, int den) const;
};
