// paint_pattern: the names of the numbered icons that surface::PaintPattern draws and buttons show.
#pragma once
#include <cstdint>

// The numbers are what scripts store in a button's "pattern" member, so they stay fixed; code names
// the picture, never the number. Numbers 12, 13 and 20 to 23 fill the area like pattern_fill; no
// gadget uses them.
enum paint_pattern : int32_t {
  pattern_fill = 0,             // the whole area
  pattern_none = 1,             // nothing at all
  pattern_up = 2,               // triangle pointing up
  pattern_down = 3,             // triangle pointing down
  pattern_left = 4,             // triangle pointing left
  pattern_right = 5,            // triangle pointing right
  pattern_up_bar = 6,           // up triangle under a bar (to the top, dug)
  pattern_down_bar = 7,         // down triangle over a bar (to the bottom, not dug)
  pattern_left_bar = 8,         // left triangle after a bar (to the start)
  pattern_right_bar = 9,        // right triangle before a bar (to the end)
  pattern_plus = 10,            // plus sign
  pattern_minus = 11,           // minus sign
  pattern_linked_squares = 14,  // three linked squares (the stand-in picture)
  pattern_page = 15,            // a sheet of paper (a file)
  pattern_folder = 16,          // a closed folder
  pattern_folders = 17,         // a folder with others stacked behind it (an open folder)
  pattern_loop_left = 18,       // left-handed loop arrow (reset, count)
  pattern_loop_right = 19,      // right-handed loop arrow (clock)
  pattern_cut = 24,             // filled area (the envelope's cut)
  pattern_stop = 25,            // filled area (stop, set)
  pattern_pause = 26,           // two bars
  pattern_letter = 27,          // a stroked letter (a font face)
  pattern_font_class = 28,      // linked squares under the letter (a font class)
  pattern_raised = 29,          // raised border two pixels wide
  pattern_sunken = 30,          // sunken border two pixels wide
};
