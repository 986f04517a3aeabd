// Plane geometry on doubles: rotation of a point, projection onto a segment, point-segment distance.
#include "sos/vekpix/geometry.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double tiny = 1e-11;

bool counts_as_zero(double v) { return std::fabs(v) < tiny; }

// Whether d lies between 0 and extent inclusive (same sign, not beyond).
bool within_extent(double d, double extent) {
  if (extent >= 0) return d >= 0 && d <= extent;
  return d <= 0 && d >= extent;
}

}  // namespace

void rotate_point(double* x, double* y, double angle) {
  const double px = *x;
  const double py = *y;
  const double r = std::sqrt(px * px + py * py);
  double theta;
  if (counts_as_zero(py)) {
    theta = (counts_as_zero(px) || px > 0) ? 0.0 : std::numbers::pi;
  } else if (counts_as_zero(px)) {
    theta = py > 0 ? std::numbers::pi / 2 : 3 * std::numbers::pi / 2;
  } else {
    const double s = py / r;
    const double c = px / r;
    // s is within -1..1 up to rounding; asin needs it there.
    const double as = std::asin(std::fmin(1.0, std::fabs(s)));
    if (c > 0 && s > 0) {
      theta = as;
    } else if (c >= 0 && s <= 0) {
      theta = -as;
    } else if (c < 0 && s > 0) {
      theta = std::numbers::pi - as;
    } else {
      theta = std::numbers::pi + as;
    }
  }
  *x = r * std::cos(theta + angle);
  *y = r * std::sin(theta + angle);
}

bool project_point_on_segment(double px, double py, double x1, double y1, double x2, double y2, double* fx,
                              double* fy) {
  double footx = px;
  double footy = py;
  bool on;
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  if (x1 == x2 && y1 == y2) {
    on = px == x1 && py == y1;
  } else if ((px - x1) + dy == (px - x1)) {
    // Horizontal (the y-extent is too small to matter): the foot shares the point's x.
    footx = px;
    footy = y1;
    on = within_extent(px - x1, dx);
  } else {
    const double t = ((px - x1) * dx + (py - y1) * dy) / (dx * dx + dy * dy);
    footx = x1 + t * dx;
    footy = y1 + t * dy;
    on = within_extent(footy - y1, dy);
  }
  if (fx) *fx = footx;
  if (fy) *fy = footy;
  return on;
}

double point_segment_distance_sq(double px, double py, double x1, double y1, double x2, double y2) {
  double fx;
  double fy;
  if (project_point_on_segment(px, py, x1, y1, x2, y2, &fx, &fy)) {
    return (px - fx) * (px - fx) + (py - fy) * (py - fy);
  }
  const double d1 = (px - x1) * (px - x1) + (py - y1) * (py - y1);
  const double d2 = (px - x2) * (px - x2) + (py - y2) * (py - y2);
  return d1 < d2 ? d1 : d2;
}

double point_segment_distance(double px, double py, double x1, double y1, double x2, double y2) {
  return std::sqrt(point_segment_distance_sq(px, py, x1, y1, x2, y2));
}
