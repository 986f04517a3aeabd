// Size limits for images decoded from files: one check shared by every image decoder.
#pragma once
#include <cstdint>

class pixelimage;

// Largest width or height accepted from a file.
constexpr int64_t image_max_side = 16384;

// True when w and h both lie in 1..image_max_side (so w × h × 4 fits easily in 64 bits).
[[nodiscard]] bool image_size_ok(int64_t w, int64_t h);

// Allocates img at w × h after image_size_ok; 1 when the size is refused, else Allocate's result.
[[nodiscard]] int allocate_image_checked(pixelimage* img, int64_t w, int64_t h);
