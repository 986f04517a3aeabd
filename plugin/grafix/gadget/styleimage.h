// styleimage: reading an image key of a style source into a bitmap member of a gadget, for gadgets
// that take icons of their own from the style (the folder and font trees).
#pragma once
#include <cstdint>

class gadget;
class knamedlist;

// The value of key in source names an image file inside the style's folder (see style_image_path);
// the image is loaded as a sprite (reusing one loaded from that file) and becomes the gadget's member of
// the key's name. 0 when it was put in; 7 when the source has no value for the key or the gadget no
// such member; 9 for missing arguments or a value that would leave the folder; 1 when the image does not
// load (the member stays as it was).
[[nodiscard]] int32_t read_style_image(gadget* g, const char* folder, knamedlist* source, const char* key);
