// digentry: one selection of a media file (a time range of a sound or a rectangle of a picture), the
// kinds of entry (digtype), and the list operations every entry kind shares.
#pragma once
#include <cstdint>

#include "kernel/i_timevanda.h"
#include "sos/ktext/kresult.h"

class dig;
class pixelimage;

// The kinds of entry ("digtype").
enum : int32_t { DIGTYPE_DIG = 0, DIGTYPE_META = 1 };

// Members: digtype (digtype), digstarttime and digendtime (vekticks, microseconds; the range runs from
// start inclusive to end exclusive) and digfilename (localfile, the media file's full path).
class digentry : public timevanda {
 public:
  using base = timevanda;
  digentry() = default;
  ~digentry() override = default;

  // The text of digfilename; "" when the member is missing.
  const char* GetMediaPath() override;
  // The entry's sound (its GetAudioFrame is the time-line item's), a block at a time.
  kresult GetAudioBlock(render_request* request, const ticks* times, int32_t frames, int32_t* out,
                        uint8_t* sounded) override;

  // Slots after timevanda's, in this order.
  virtual int64_t StartTime();
  virtual int64_t EndTime();
  virtual int64_t Length();
  // A query kept for the slot order; false, and no kind overrides it. The inherited forms of this name
  // and of Equals stay visible.
  using timevanda::Equals;
  using timevanda::SpareQuery;
  virtual bool SpareQuery();
  // Called on the entry already in a dig with the candidate as argument: the same object, or equal
  // start, end, kind and media path (byte for byte).
  virtual bool Equals(digentry* other);
  // The first entry of d that Equals this one (its position into index when given), or null.
  virtual digentry* FindIn(dig* d, int32_t* index);
  virtual digentry* FirstIn(dig* d);
  virtual digentry* LastIn(dig* d);
  // The entry after (before) the one equal to this one; past the end (start) the first (last) with
  // wrap, else null; without an equal entry the first (last) with wrap, else null.
  virtual digentry* NextIn(dig* d, bool wrap);
  virtual digentry* PreviousIn(dig* d, bool wrap);
  // Appends a copy of this entry (of its own class): K_OK, K_BADARG for no dig, K_EXISTS when an equal entry
  // is there, K_FAIL without an Entries array or when the copy fails, K_NOMEM when the element cannot be
  // made.
  virtual kresult AddTo(dig* d);
  // Removes the entry equal to this one: K_BADARG for no dig, K_NOTFOUND when there is none, else the
  // removal's result.
  virtual kresult RemoveFrom(dig* d);
  // Takes other's start, end, kind and media path: K_OK, or K_FAIL when other is null or no digentry.
  virtual kresult Assign(digentry* other);
  // Fills the image with opaque black: K_OK, or K_FAIL for a null image.
  virtual kresult FillPreview(pixelimage* image);
};

object* digentry_factory();
// "digtype" from "enum" with DIG = 0 and META = 1, then "digentry" from "timevanda" with its members;
// K_FAIL when digentry cannot be registered, else K_OK.
kresult register_digentry_classes();
