// styleimage: reading an image key of a style source into a bitmap member of a gadget, for gadgets
// that take icons of their own from the style (the folder and font trees).
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"

class gadget;
class knamedlist;

// The value of key in source names an image file inside the style's folder (see style_image_path);
// the image is loaded as a sprite (reusing one loaded from that file) and becomes the gadget's member of
// the key's name. K_OK when it was put in; K_NOTFOUND when the source has no value for the key or the gadget
// no such member; K_BADARG for missing arguments or a value that would leave the folder; K_FAIL when the
// image does not load (the member stays as it was).
[[nodiscard]] kresult read_style_image(gadget* g, const char* folder, knamedlist* source, const char* key);
