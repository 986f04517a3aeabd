// point and rect: the script value classes of a point (X, Y) and a rectangle (Left, Top, Right, Bottom);
// their data lives in their "int" members, and the plug-in's plain-object factory makes them.
#pragma once
#include <cstdint>

// "point" from "gfxobject" with members X and Y; 0, or 1 when it cannot be registered.
[[nodiscard]] int32_t register_point_class();
// "rect" from "gfxobject" with members Left, Top, Right and Bottom; 0 or 1.
[[nodiscard]] int32_t register_rect_class();
