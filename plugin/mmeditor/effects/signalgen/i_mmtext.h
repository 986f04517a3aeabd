// The scrolling text effects of the module "mmtext": the lines of a text file as rolling credits
// (bottom to top) or as a ticker (right to left), white text whose brightness becomes the alpha. The
// scroll position mmt_position runs from 0 to 1, so the key frames set the speed and the timing.
//
// The file is read again only when its path, size or time change, and split and measured again only
// then or when the font changes; the picture of a line is drawn when the line comes into the frame and
// kept while it stays there. A frame whose text, font and visible lines are those of the frame before
// asks the heap for nothing.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/kstring.h"
#include "plugin/mmeditor/effects/signalgen/i_viff_signalgen.h"
#include "plugin/mmeditor/effects/signalgen/text_file.h"
#include "sos/ktext/kresult.h"

class kclassloader;

namespace fx {

// The lines of a text file with a font: split, measured, and drawn when they come into a frame.
class text_lines {
 public:
  // One line: its text (in the loaded text), its width and its height in pixels.
  struct line_entry {
    const char* text;
    int32_t width;
    int32_t height;
  };

  // The lines of the file (its name trimmed) with the font selected at size: K_OK when there is text to
  // show (both totals non-zero), K_FAIL otherwise (no or an unreadable file, only white space, no
  // font). Splitting and measuring hold the support library's lock.
  kresult Prepare(std::string_view file_name, std::string_view face, double size, text_scratch& s);
  const std::vector<line_entry>& Lines() const { return entries; }
  int32_t TotalHeight() const { return total_height; }
  int32_t TotalWidth() const { return total_width; }
  // How often the file was opened and read, and how often a line's picture was drawn.
  int64_t FileReads() const { return file.Reads(); }
  int64_t LinesDrawn() const { return lines_drawn; }

  // Pastes line i's picture into frame at (x, y), clipped at the edges.
  void PasteLine(size_t i, int32_t x, int32_t y, pixelimage* frame, text_scratch& s);
  // Lets go of the pictures of lines that this frame did not show.
  void EndFrame();

 private:
  void ForgetLines();
  [[nodiscard]] bool DrawLine(size_t i, pixelimage* image, text_scratch& s);

  text_file file;
  std::string loaded;              // the decoded text, its lines ended by 0 bytes
  std::vector<text_line> split;
  std::vector<line_entry> entries;  // the line table: a pointer and two 32-bit sizes per line
  int32_t total_height = 0;
  int32_t total_width = 0;
  kstring measured_face;           // the font the table was measured with
  int32_t measured_size = -1;
  bool built = false;

  // The pictures of the lines on screen: slots reused from frame to frame.
  struct line_picture {
    int32_t line = -1;
    bool shown = false;
    pixelimage image;
  };
  std::deque<line_picture> pictures;  // never moved: the pictures own their pixels
  std::vector<int32_t> picture_of_line;  // per line: its slot, or -1
  std::vector<int32_t> free_pictures;
  int64_t lines_drawn = 0;
};

// The scrolling text's variables (none listed): the font's, qx7TextFile, mmt_position and mmt_space
// (and for the credits qx7_text_align).
struct scroll_params : font_params {
  std::string file;
  double position, space, align;
};
struct scroll_scratch : text_scratch {
  text_lines lines;
};

// The module's own instance: the variables, and the generators' picture.
struct scroll_group {
  using params = scroll_params;
  using scratch = scroll_scratch;
  static constexpr bool base_variables = true;
  table<params> Table() const;
};

// The lines from bottom to top: at position 0 the block starts just below the frame, at 1 it has just
// left it at the top; each line aligned left (−1), centred (0) or right (1).
struct credits {
  using params = scroll_params;
  using scratch = scroll_scratch;
  static constexpr bool base_variables = true;
  table<params> Table() const;
  kresult process(const params& p, pixelimage& frame, scratch& s) const;
};

// The lines in a row from right to left, centred in height: at position 0 the row starts just beyond
// the right edge, at 1 it has just left at the left edge.
struct ticker {
  using params = scroll_params;
  using scratch = scroll_scratch;
  static constexpr bool base_variables = true;
  table<params> Table() const;
  kresult process(const params& p, pixelimage& frame, scratch& s) const;
};

}  // namespace fx

using mmtext = generator_class<fx::scroll_group, viff_sg_text>;
using viff_mmt_credits = generator_class<fx::credits, viff_sg_text>;
using viff_mmt_ticker = generator_class<fx::ticker, viff_sg_text>;

// The module's entry in the program's module list: register_mmtext_module.
a_class* mmtext_module_entry(kclassloader* loader);
// Registers the module's classes once: "mmtext" (abstract, from viff_sg_text), the variable classes
// mmtextvar, mmt_position and mmt_space, then viff_mmt_credits and viff_mmt_ticker. The record of
// "mmtext", or null when the editor's module or its text generators are not there; a later call
// returns what the first one did.
a_class* register_mmtext_module();
