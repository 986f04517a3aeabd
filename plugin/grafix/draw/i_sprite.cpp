// sprite, load_sprite and the mouse-pointer images.
#include "plugin/grafix/draw/i_sprite.h"

#include <cstring>
#include <new>

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "kernel/a_ref.h"
#include "kernel/i_array.h"
#include "kernel/kitem.h"
#include "sos/ktext/kresult.h"

namespace {

// Draws the mouse-pointer images pixel by pixel and shares sprites loaded from files through one
// cache. A pointer's MakeImage first calls start_image for cleared pixels and draw mode 0, then
// paints, and the rings and arrows finish by setting the hot spot. The hot spot is not a C++ field
// but the script member "HotSpot", so it can be missing and its accessors can fail. load_sprite
// looks in the cache by path before it builds anything, and the cache gains a sprite only after
// its file has loaded. The "sprite" class must be registered before the pointer classes that
// derive from it.
constexpr argb kHalfWhite = 0x80FFFFFFu;
// The top byte is the alpha: 0x80 is 128 of 255, about half opaque.
constexpr argb kHalfBlack = 0x80000000u;

// The cleared s × s pixels a pointer draws into, with draw mode 0: 0, or the allocation error.
kresult start_image(sprite* s, int32_t w, int32_t h) {
  // The pixels must exist before anything is painted, so a failed allocation ends the whole
  // MakeImage with its error.
  const kresult r = s->AllocatePixels(w, h);
  if (r != K_OK) return r;
  s->SetDrawMode(0);
  return K_OK;
}

// The sprite is passed twice: as the image that receives the pixel and as the surface doing the
// drawing.
void put(sprite* s, int32_t x, int32_t y, argb c) { s->PutPixel(x, y, c, s); }

// The drop pointers: a ring of the colour.
kresult drop_ring(sprite* s, int32_t size, argb colour) {
  const kresult r = start_image(s, size, size);
  if (r != K_OK) return r;
  const int32_t w = s->Width(), h = s->Height();
  const gfxrect all(0, 0, w, h);
  s->FillEllipse(colour, &all);
  // Leaves a rim of about a sixth of the size. At size 32 the hole runs from 5 to 26, right edge
  // exclusive, and the hot spot is at 16, 16.
  const gfxrect hole(w / 6, h / 6, w * 5 / 6, h * 5 / 6);
  // Colour 0 is fully transparent. Painting it over the disc opens the middle, which relies on the
  // draw mode set in start_image.
  s->FillEllipse(0, &hole);
  s->SetHotSpot(w / 2, h / 2);
  return K_OK;
}

// The double arrow, heads then shaft; horizontal for east-west, vertical for north-south.
void double_arrow(sprite* s, int32_t size, bool horizontal) {
  // At size 32: centre e = 16, head length q = 8, and a shaft from r0 = 12 up to but not including
  // r1 = 20.
  const int32_t e = size / 2, q = size / 4, r0 = size * 3 / 8, r1 = size * 5 / 8;
  // The shape is computed once as if lying flat; swapping the two coordinates stands it upright.
  auto at = [&](int32_t along, int32_t across, argb c) {
    if (horizontal)
      put(s, along, across, c);
    else
      put(s, across, along, c);
  };
  // Each step away from the tip widens the head by one pixel on both sides. At size 32, j = 0
  // covers 15 to 16 and j = 7 covers 8 to 23. The second head is the mirror image at size - 1 - j.
  for (int32_t j = 0; j < q; j++) {
    const int32_t top = e - 1 - j;
    for (int32_t k = top; k <= e + j; k++) {
      // The outermost pixel on either side is dark and the rest light, so the arrow shows on light
      // and dark backgrounds.
      const argb c = k == top || k == e + j ? kHalfBlack : kHalfWhite;
      at(j, k, c);
      at(size - 1 - j, k, c);
    }
  }
  // The shaft fills exactly the gap between the heads: at size 32 they end at 7 and begin again at
  // 24, and k runs from 8 to 23. Its first and last rows form the dark outline.
  for (int32_t t = r0; t < r1; t++)
    for (int32_t k = q; k < size * 3 / 4; k++) at(k, t, t == r0 || t == r1 - 1 ? kHalfBlack : kHalfWhite);
}

kresult arrows(sprite* s, int32_t size, bool vertical, bool horizontal) {
  const kresult r = start_image(s, size, size);
  if (r != K_OK) return r;
  // When both are wanted, the horizontal arrow is painted second and so lies on top where they
  // cross.
  if (vertical) double_arrow(s, size, false);
  if (horizontal) double_arrow(s, size, true);
  s->SetHotSpot(size / 2, size / 2);
  return K_OK;
}

template <class T>
object* make_pointer() {
  return new (std::nothrow) T();
}

kresult register_pointer(const char* name, kfactory factory) {
  return register_class(name, "sprite", factory) ? K_OK : K_FAIL;
}

}  // namespace

kresult sprite::MakeImage(int32_t) { return K_FAIL; }

kresult sprite::GetHotSpot(gfxpoint* out) {
  // The member is looked up anew on each call, and its type is tested before X and Y are read. A
  // coordinate that cannot be read counts as 0.
  object* p = GetMember("HotSpot");
  if (!out || !p || !p->IsType("point")) return K_BADARG;
  out->x = p->GetMemberInt("X", 0);
  out->y = p->GetMemberInt("Y", 0);
  return K_OK;
}

kresult sprite::SetHotSpot(int32_t x, int32_t y) {
  object* p = GetMember("HotSpot");
  if (!p || !p->IsType("point")) return K_BADARG;
  // If X cannot be set, Y is left alone.
  const kresult r = p->SetMemberInt("X", x);
  if (r != K_OK) return r;
  return p->SetMemberInt("Y", y);
}

// Paints a diagonal from the top-left corner, three light pixels wide with a dark one on each
// side, plus two short arms along the top and left edges. It sets no hot spot, so the HotSpot
// member keeps the value it has.
kresult mpnormal::MakeImage(int32_t size) {
  const kresult r = start_image(this, size, size);
  if (r != K_OK) return r;
  for (int32_t i = 0; i < size; i++) {  // PutPixel drops the points outside the image
    put(this, i, i, kHalfWhite);
    put(this, i - 1, i, kHalfWhite);
    put(this, i, i - 1, kHalfWhite);
    put(this, i - 2, i, kHalfBlack);
    put(this, i, i - 2, kHalfBlack);
    // The arms cover a third of the size, 0 to 9 at size 32. They come after the diagonal in each
    // step, so at i = 1 the dark edge pixels replace the light ones just put at (1, 0) and (0, 1).
    if (i < size / 3) {
      put(this, i, 0, kHalfBlack);
      put(this, 0, i, kHalfBlack);
      put(this, i, 1, kHalfWhite);
      put(this, 1, i, kHalfWhite);
    }
  }
  return K_OK;
}

// Alpha 0x7F is 127 of 255: a half-transparent red ring here, a green one below.
kresult mpdropbad::MakeImage(int32_t size) { return drop_ring(this, size, 0x7FFF0000u); }
kresult mpdropok::MakeImage(int32_t size) { return drop_ring(this, size, 0x7F00FF00u); }
kresult mpns::MakeImage(int32_t size) { return arrows(this, size, true, false); }
kresult mpew::MakeImage(int32_t size) { return arrows(this, size, false, true); }
kresult mpnsew::MakeImage(int32_t size) { return arrows(this, size, true, true); }
// Ignores the size: a single cleared pixel is enough for a pointer that shows nothing.
kresult mpempty::MakeImage(int32_t) { return start_image(this, 1, 1); }

// Looked up through the class record each time. It gives null while the bitmap class or its
// "Cache" is absent, and load_sprite then refuses to work.
array* sprite_cache() {
  a_class* b = bitmap_class_record();
  a_ref* r = b ? b->FindMember("Cache") : nullptr;
  return r && r->IsAttached() ? dynamic_cast<array*>(r->member) : nullptr;
}

kresult load_sprite(const char* path, const char* name, a_ref* out, kstreambase* from) {
  if (!path || !*path || !name || !*name || !out) return K_BADARG;
  array* cache = sprite_cache();
  if (!cache) return K_BADARG;
  for (a_ref* r : kitems<a_ref>(cache->Elements())) {
    // An element that is detached or holds something other than a sprite becomes null here and is
    // passed over. On a match the stream in from is not read.
    auto* s
 = r->IsAttached() ? dynamic_cast<sprite*>(r->member) : nullptr;
    // Exact comparison: on this system two names that differ only in case are two files.
    if (s && std::strcmp(s->GetPath(), path) == 0) return out->Attach(s, name);
  }
  if (out->Construct("sprite", name, 0, A_REF_HERE) != K_OK || !out->member) return K_FAIL;
  auto* s = dynamic_cast<sprite*>(out->member);
  // The order keeps the cache clean: a sprite enters it only once its file has loaded. If either
  // step fails, out is released again and ends up holding no half-made sprite.
  if (!s || s->Load(path, from) != K_OK || cache->AddObject(s) != K_OK) {
    out->Release();
    return K_FAIL;
  }
  return K_OK;
}

object* sprite_factory() { return new (std::nothrow) sprite(); }

kresult register_sprite_class() {
  a_class* c = register_class("sprite", "bitmap", sprite_factory);
  if (!c) return K_FAIL;
  c->AddProperty("point", "HotSpot", 0, nullptr, false, false, false);
  c->AddProperty("gfxbool", "Visible", 0, nullptr, false, false, false);
  c->SetText("Visible", "Indicates if sprite is currently onscreen");
  c->SetText("Visible", "on screen, apparent, perceivable");
  c->SetText("Invisible", "off planet, imagined, unreal, nowhere");
  // The cache belongs to the bitmap class but holds sprites, so it is declared once "sprite" is
  // registered. The lookup keeps a second registration from declaring it twice.
  if (a_class* b = bitmap_class_record(); b && !b->FindDeclaration("Cache", true)) {
    (void)b->AddProperty("sprite", "Cache", 1, nullptr, true, false, true);
  }
  return K_OK;
}

kresult register_mpnormal_class() { return register_pointer("mpnormal", make_pointer<mpnormal>); }
kresult register_mpdropbad_class() { return register_pointer("mpdropbad", make_pointer<mpdropbad>); }
kresult register_mpdropok_class() { return register_pointer("mpdropok", make_pointer<mpdropok>); }
kresult register_mpns_class() { return register_pointer("mpns", make_pointer<mpns>); }
kresult register_mpew_class() { return register_pointer("mpew", make_pointer<mpew>); }
kresult register_mpnsew_class() { return register_pointer("mpnsew", make_pointer<mpnsew>); }
kresult register_mpempty_class() { return register_pointer("mpempty", make_pointer<mpempty>); }
