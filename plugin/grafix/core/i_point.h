// point and rect: the script value classes of a point (X, Y) and a rectangle (Left, Top, Right, Bottom);
// their data lives in their "int" members, and the plug-in's plain-object factory makes them.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"

// "point" from "gfxobject" with members X and Y; K_OK, or K_FAIL when it cannot be registered.
kresult register_point_class();
// "rect" from "gfxobject" with members Left, Top, Right and Bottom; K_OK or K_FAIL.
kresult register_rect_class();
