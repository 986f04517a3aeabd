// dig_video: a rectangular selection of a turned picture.
#include "plugin/grafix/pictures/i_dig_video.h"

#include <new>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_array.h"
#include "kernel/i_classname.h"
#include "kernel/kitem.h"
#include "kernel/klist.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"
#include "sos/vekpix/pixelimage.h"

namespace {

// The objects of an entry's Points array (count -1 when the entry has none).
struct point_list {
  klist list;
  void** items = nullptr;
  int32_t count = -1;
  array* points = nullptr;
  explicit point_list(object* entry) {
    points = entry ? dynamic_cast<array*>(entry->GetMember("Points")) : nullptr;
    if (!points) return;
    int32_t n = 0;
    const kresult r = points->ListObjects(&list, &items, &n, nullptr);
    // An empty array counts as 0 points, while a failed listing stays at -1, so Assign can copy an
    // empty selection but refuses an unreadable one.
    count = r == K_OK ? n : (r == K_EMPTY ? 0 : -1);
  }
  // There is no range check: the caller keeps i below count.
  object* at(int32_t i) const { return kitem<object>(items[i]); }
};

// A point's coordinate as an integer; false when the member is missing.
bool coordinate(object* point, const char* name, int32_t* out) {
  // The member is looked up first because GetMemberInt would answer its default 0 for a missing
  // one, which looks like a real coordinate.
  object* m = point ? point->GetMember(name) : nullptr;
  if (!m) return false;
  *out = point->GetMemberInt(name, 0);
  return true;
}

}  // namespace

bool dig_video::Equals(digentry* other) {
  if (!base::Equals(other)) return false;
  auto* o = other->GetClass() && other->IsType("dig_video") ? dynamic_cast<dig_video*>(other) : nullptr;
  if (!o) return false;
  kstring shape, other_shape;
  GetMemberString("Shape", &shape, "");
  o->GetMemberString("Shape", &other_shape, "");
  // An entry without a Shape equals nothing, not even itself.
  if (!shape.HasText() || compare_text(shape.GetText(), other_shape.GetText()) != 0) return false;
  // The angles are compared as stored, so -90 and 270 count as different although they describe
  // the same turn.
  if (GetMemberFloat("Rotation", 0) != o->GetMemberFloat("Rotation", 0)) return false;
  point_list mine(this), theirs(o);
  if (!mine.points || !theirs.points || mine.count < 1 || mine.count != theirs.count) return false;
  for (int32_t i = 0; i < mine.count; i++) {
    int32_t ax = 0, ay = 0, bx = 0, by = 0;
    if (!coordinate(mine.at(i), "X", &ax) || !coordinate(mine.at(i), "Y", &ay) ||
        !coordinate(theirs.at(i), "X", &bx) || !coordinate(theirs.at(i), "Y", &by) || ax != bx || ay != by)
      return false;
  }
  return true;
}

kresult dig_video::Assign(digentry* other) {
  if (!other || !other->GetClass() || !other->IsType("dig_video")) return K_FAIL;
  auto* o = dynamic_cast<dig_video*>(other);
  if (!o || base::Assign(other) != K_OK) return K_FAIL;
  // Must come before the points are cleared: on self-assignment the source array is the one being
  // emptied.
  if (o == this) return K_OK;
  SetMemberFloat("Rotation", o->GetMemberFloat("Rotation", 0));
  kstring shape;
  o->GetMemberString("Shape", &shape, "");
  SetMemberString("Shape", shape.GetText());
  point_list theirs(o);
  auto* points = dynamic_cast<array*>(GetMember("Points"));
  if (!points || !theirs.points || theirs.count < 0) return K_FAIL;
  // From here on a failure leaves this entry with the points copied so far; the old ones are gone.
  points->Clear();
  for (int32_t i = 0; i < theirs.count; i++) {
    object* from = theirs.at(i);
    if (!from->GetClass() || !from->IsType("point")) return K_FAIL;
    object* made = points->CreateElement("point", 0);
    if (!made) return K_NOMEM;
    if (made->SetMemberInt("X", from->GetMemberInt("X", 0)) != K_OK ||
        made->SetMemberInt("Y", from->GetMemberInt("Y", 0)) != K_OK)
      return K_FAIL;
  }
  return K_OK;
}

kresult dig_video::GetRect(gfxrect* out) {
  if (!out) return K_BADARG;
  out->left = out->right + 1;  // marked empty
  point_list points(this);
  // A missing or unreadable array has count -1 and fails here too, with out still marked empty.
  if (points.count != 2) return K_FAIL;
  object* a = points.at(0);
  object* b = points.at(1);
  *out = gfxrect(a->GetMemberInt("X", 0), a->GetMemberInt("Y", 0), b->GetMemberInt("X", 0), b->GetMemberInt("Y", 0));
  // Both sides must be longer than zero. Points (10, 20) and (110, 70) span 100 by 50, while (10,
  // 20) and (10, 70) fail, though out keeps those coordinates.
  return out->left < out->right && out->top < out->bottom ? K_OK : K_FAIL;
}

object* dig_video::AddPoint(int32_t x, int32_t y) {
  auto* points = dynamic_cast<array*>(GetMember("Points"));
  if (!points) return nullptr;
  // This reference holds the new point until the array has taken it, so the early returns need no
  // cleanup.
  a_ref made(A_REF_HERE);
  if (made.Construct("point", "point", 0, A_REF_HERE) != K_OK || !made.member) return nullptr;
  if (made.member->SetMemberInt("X", x) != K_OK || made.member->SetMemberInt("Y", y) != K_OK) return nullptr;
  if (points->AddObject(made.member) != K_OK) return nullptr;
  return made.member;  // the array holds it now
}

kresult dig_video::RenderSelection(bitmap* out, bitmap* source) {
  gfxrect r;
  if (!out || GetRect(&r) != K_OK || !r.IsValid()) return K_BADARG;
  // Whichever bitmap is chosen is overwritten: it receives the loaded picture and then the turned
  // one.
  bitmap* work = source ? source : &picture;
  if (work->Load(GetMediaPath(), nullptr) != K_OK || !work->HasPixels()) return K_FAIL;
  // out serves as the working buffer of the turn here, so it can get its final size only
  // afterwards.
  if (work->Rotate(GetMemberFloat("Rotation", 0), out) != K_OK) return K_FAIL;
  if (out->AllocatePixels(r.Width(), r.Height()) != K_OK) return K_FAIL;
  pixelimage part, target, scratch;
  part.ViewOf(work->GetImage());
  const intrect cut = to_intrect(r);
  // The crop keeps the part of the rectangle that lies inside the picture. If 60 of 100 columns
  // are inside, those 60 are stretched over the full 100 of out.
  if (part.Crop(&cut) != VX_OK) return K_FAIL;  // wholly outside the picture
  target.ViewOf(out->GetImage());
  // The scratch image shares its pixels with the part being scaled, so do not count on the
  // contents of work after ScaleTo.
  scratch.ViewOf(work->GetImage());
  part.ScaleTo(&target, &scratch, &weights);
  return K_OK;
}

object* dig_video_factory() { return new (std::nothrow) dig_video(); }

kresult register_dig_video_class() {
  a_class* c = register_class("dig_video", "digentry", dig_video_factory);
  if (!c) return K_FAIL;
  kstring shape_type;
  if (make_classname_name("dragtool", &shape_type) == K_OK)
    c->AddProperty(shape_type.GetText(), "Shape", 0, nullptr, false, false, false);
  c->AddProperty("point", "Points", 1, nullptr, false, false, false);
  c->AddProperty("float", "Rotation", 0, nullptr, false, false, false);
  return K_OK;
}
