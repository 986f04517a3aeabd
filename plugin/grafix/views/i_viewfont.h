// viewfont: the object-browser view of a font or a face item. It shows the font class and the face,
// a pixel height with Bigger, Smaller and Reset, and two test lines drawn in that face at that height.
// The pixel height is one value shared by every viewfont (the class's static PixelHeight); a height
// typed into the size box takes effect at the next layout. showfont: the document view of a font file.
#pragma once
#include <cstdint>

#include "kernel/kstring.h"
#include "plugin/grafix/gadget/part_commands.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/views/i_showdocument.h"

class viewfont : public viewobject {
 public:
  using base = viewobject;
  // Column size flags, no background.
  viewfont();
  ~viewfont() override = default;

  // A font or a face item is shown (the view rebuilt); Bigger, Smaller and Reset change the pixel
  // height; anything else (and everything without a gui) as the object view.
  object* Input(object* input) override;
  // Keys go to the buttons first, then to the object view.
  kresult OnEvent(gui* g, guievent_record* event) override;
  // The object view's; FaceBox and TestLabel read-only, SizeBox and TestString writable.
  kresult OnAttach(gui* g) override;
  // The button texts, the height from the size box (a text that is no number counts as 0) clamped to
  // 4..512, the face at that height on the two test lines, then the object view's layout.
  kresult Layout(gui* g) override;
  // The rows of class, face and height with the buttons, then the two test lines.
  kresult BuildBody(gui* g) override;

  const char* GetFace() const { return face.GetText(); }
  const char* GetFontClassName() const { return class_name.GetText(); }

 private:
  kstring face;
  kstring class_name;
  part_commands height_buttons;  // Bigger, Smaller and Reset with what each makes of the height
};

// The shared pixel height (the default 14 when the class's static member is missing).
double viewfont_pixel_height();
// Sets the shared pixel height, clamped to 4..512: K_OK, or K_FAIL when the member is missing.
kresult set_viewfont_pixel_height(double height);

class showfont : public showdocument {
 public:
  using base = showdocument;
};

object* viewfont_factory();
object* showfont_factory();
// "viewfont" from "viewobject" with its members and their texts, its caption and the object views of
// "font" and "fontitem": K_OK, or K_FAIL when the class cannot be registered.
kresult register_viewfont_class();
// "showfont" from "showdocument", its caption and the view of document_font: K_OK or K_FAIL.
kresult register_showfont_class();
