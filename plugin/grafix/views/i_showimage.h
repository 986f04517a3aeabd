// showimage: the document view of a picture, drawn straight into the screen through a canvas, shrunk
// to fit, zoomed by the wheel about the pointer and panned by the arrow keys.
#pragma once
#include <cstdint>

#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/views/i_showdocument.h"
#include "sos/vekpix/imageviewport.h"

class canvas;

class showimage : public showdocument {
 public:
  using base = showdocument;
  // The base's attach, then the member Canvas becomes the child "Canvas": 0, or 1 when it is missing
  // or cannot be added.
  [[nodiscard]] int32_t OnAttach(gui* g) override;
  // The canvas takes the whole view; the viewport gets the shared scratch, the background colour and
  // the view's size. 0, or 1 without a canvas.
  [[nodiscard]] int32_t Layout(gui* g) override;
  // The picture through the viewport into the canvas's area of the screen: 0, or 1 when nothing was
  // drawn.
  [[nodiscard]] int32_t Draw(gui* g) override;
  // Wheel: zoom by 1.03 per 120 about the pointer (under 120 nothing); F5: shrink to fit again; the
  // arrows pan by an eighth of the view. Then laid out and drawn: 0; anything else 1.
  [[nodiscard]] int32_t OnEvent(gui* g, guievent_record* event) override;
  // The heading, the canvas, and the picture of a document_image (or a 64 × 64 placeholder), shrunk
  // to fit. 9 without a gui, else 0.
  [[nodiscard]] int32_t BuildView(gui* g) override;

  bitmap& Picture() { return picture; }
  imageviewport& Viewport() { return viewport; }
  canvas* GetCanvas();

 private:
  bitmap picture;
  imageviewport viewport;
};

object* showimage_factory();
// "showimage" from "showdocument" with the member Canvas, the view of document_image: 0, or 1 when the
// class cannot be registered.
[[nodiscard]] int32_t register_showimage_class();
