// Plane geometry on doubles: rotation of a point, projection onto a segment, point-segment distance.
#pragma once

// Rotates (x, y) about the origin by angle radians (counter-clockwise in a y-up frame).
void rotate_point(double* x, double* y, double angle);

// The foot (fx, fy) of the perpendicular from (px, py) to the line through the segment, and
// whether it lies on the segment. A segment of length 0 is met only by its own point.
bool project_point_on_segment(double px, double py, double x1, double y1, double x2, double y2, double* fx,
                              double* fy);

double point_segment_distance_sq(double px, double py, double x1, double y1, double x2, double y2);
double point_segment_distance(double px, double py, double x1, double y1, double x2, double y2);
