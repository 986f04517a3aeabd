// draw_flags: the mode word of the colour-drawing operations of pixelimage.
#pragma once

// Bit 1 is tested before bit 0x40; with neither, the colour is blended by its own alpha and the
// result is opaque.
enum draw_flags : int {
  draw_blend = 0,       // blend_pixel_opaque(colour, pixel, colour's alpha)
  draw_store = 1,       // the pixel becomes the colour word, alpha included
  draw_invert = 0x40,   // invert_pixel; the colour is not used
  draw_outside = 0x80,  // FillRect and FillEllipse: paint outside the shape instead of inside
};
