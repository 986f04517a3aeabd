// The handler for the formats read through FLTK's image classes: XPM, XBM, GIF and PNM (PBM, PGM, PPM).
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/imagio/imagio.h"

class Fl_Image;

class imagio_fltk : public imagio {
 public:
  const char* GetClassName() const override;
  // Reads the file named by the image's name, chosen by its ending; in must be given but is not read.
  [[nodiscard]] kresult Load(pixelimage* img, basestream* in) override;
  const char** ReadExtensions() override;
  const char** ReadMimeTypes() override;
  imagio* CreateInstance() override;
};

// The same over memory: `name` only chooses the format by its ending (".gif", ".xpm", ...).
[[nodiscard]] kresult fltk_decode_memory(pixelimage* img, const uint8_t* data, uint64_t len, const char* name);

// Converts an FLTK image (bitmap, grey, RGB or pixmap) into img. VX_OK, or VX_FAIL for an unsupported image.
kresult fltk_image_to_pixelimage(pixelimage* img, Fl_Image* image);

// 0 when path ends with suffix; 1 when path is shorter; else the comparison of the ending.
int ends_with(const char* path, const char* suffix, bool nocase);
// Byte comparison, or ASCII case-folded comparison with nocase: 0 when equal.
int compare_text_case(const char* a, const char* b, bool nocase);
// The byte of two hex digits (either case); a character that is no hex digit counts as 0.
int hex_pair_value(char hi, char lo);
