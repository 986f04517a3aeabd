// The leaves of the pixel and bitmap filter families, each with a variable of its own set so that it
// works: what the thread and hostile-value tests run through.
#pragma once

namespace fxtest {

struct filter_leaf {
  const char* effect;
  const char* variable;
  double value;
};
inline constexpr filter_leaf kFilterLeaves[] = {
    {"viff_desaturate", nullptr, 0},
    {"viff_negrgb", nullptr, 0},
    {"viff_negyuv", nullptr, 0},
    {"viff_quantize12bit", nullptr, 0},
    {"viff_quantize8bit332", nullptr, 0},
    {"viff_quantize8bit2222", nullptr, 0},
    {"viff_quantrgba", "RedBits", 3},
    {"viff_quantyuva", "VeeBits", 2},
    {"viff_dither12bit", nullptr, 0},
    {"viff_dither8bit332", nullptr, 0},
    {"viff_dither8bit2222", nullptr, 0},
    {"viff_l2r", nullptr, 0},
    {"viff_t2b", nullptr, 0},
    {"viff_effrms", "qx7_RotationAngle", 33},
    {"viff_rotfwd", "qx7_RotationAngle", -21},
    {"viff_alphagrad", "VEPoint1X", 300},
    {"viff_even", nullptr, 0},
    {"viff_odd", nullptr, 0},
};

}  // namespace fxtest
