// dig_video: the dig entry of a rectangle of a picture, marked after the picture was turned by quarter
// turns; it renders the selected part of the picture.
#pragma once
#include <cstdint>

#include "plugin/document_dig/i_digentry.h"
#include "plugin/grafix/core/gfxrect.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "sos/vekpix/heapbuffer.h"

// Members besides digentry's: Shape (classname_dragtool, the tool kind that drew it), Points (point[],
// the corners in the turned picture: point 0 = (left, top), point 1 = (right, bottom), exclusive) and
// Rotation (float, degrees in steps of 90; -90 is a quarter turn clockwise).
class dig_video : public digentry {
 public:
  using base = digentry;
  dig_video() = default;
  ~dig_video() override = default;

  // digentry's test, then the same kind, a non-empty equal Shape, exactly equal Rotation and the same
  // points (at least one, in order).
  bool Equals(digentry* other) override;
  // Only another dig_video: digentry's copy, then Rotation, Shape and the points: 0, 1, or 2 when a
  // point cannot be made.
  kresult Assign(digentry* other) override;

  // The rectangle of the two points: 0 when it spans an area, else 1 (out holds what was read, or is
  // marked empty when there are not exactly two points); 9 for a null out.
  int32_t GetRect(gfxrect* out);
  // A new point (x, y) appended to Points; null on failure.
  object* AddPoint(int32_t x, int32_t y);
  // The selected part of the picture (loaded into source, else into the entry's own bitmap, and turned
  // by Rotation) into out at the rectangle's size; a rectangle partly outside the picture has its
  // inside part stretched to its size. 9 for a null out or no rectangle, 1 when the picture cannot be
  // loaded or the rectangle lies wholly outside it, else 0.
  int32_t RenderSelection(bitmap* out, bitmap* source);

 private:
  bitmap picture;
  heapbuffer weights;
};

object* dig_video_factory();
// "dig_video" from "digentry" with Shape, Points and Rotation; 1 when it cannot be registered, else 0.
int32_t register_dig_video_class();
