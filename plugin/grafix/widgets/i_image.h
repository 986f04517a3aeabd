// image: a gadget showing one picture, scaled down to fit when it is larger than the gadget and at its
// own size when smaller, centred and blended by its alpha over the gadget's background colour.
#pragma once
#include <cstdint>

#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "sos/vekpix/imageviewport.h"

class image : public gadget {
 public:
  using base = gadget;
  // No background bevel, the align word 0, no picture.
  image();
  ~image() override = default;

  // The picture's size: true, or false without pixels.
  bool GetNeededHeight(gui* g, int32_t* out) override;
  bool GetNeededWidth(gui* g, int32_t* out) override;
  // The background, then the picture fitted and centred: 0, or 1 without a picture.
  int32_t Draw(gui* g) override;
  int32_t Layout(gui* g) override;

  // The picture shown; loaded or filled by the gadget's users.
  bitmap& Picture() { return picture; }

 private:
  bitmap picture;
  imageviewport viewport;
};

object* image_factory();
// "image" from "gadget": 0, or 1 when it cannot be registered.
int32_t register_image_class();
