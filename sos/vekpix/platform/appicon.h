// The program's window icon: the picture the entry point loads when it starts (the icon resource of a
// Windows program), which every window back-end gives the windows it opens.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Decodes PNG bytes into the icon: VX_OK; VX_BADARG for no data or a picture larger than 256 × 256;
// else the decoder's failure. The former icon stays on any failure.
[[nodiscard]] int32_t set_application_icon_png(const void* png, size_t size);
// The icon's pixels as 0xAARRGGBB words, rows top to bottom: false (and nothing written) while none is set.
bool get_application_icon(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height);
// Forgets the icon (windows opened later get none).
void clear_application_icon();
