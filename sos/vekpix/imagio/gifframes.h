// A walk over the blocks of a GIF file that checks the size of every frame before anything decodes it.
#pragma once

#include <cstdint>

// True when the bytes are a GIF whose every frame fits the image limits: each frame's sides within
// the largest image side, all frames together no more pixels than the largest image, and no frame
// larger than its compressed data could ever fill (such a frame is cut short in any case). The walk
// ends at the trailer or at the first unknown block after a frame; a GIF without a frame is refused.
bool gif_frames_fit(const uint8_t* data, uint64_t length);
// The same for a file; false when it cannot be read.
bool gif_file_frames_fit(const char* path);
