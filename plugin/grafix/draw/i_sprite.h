// sprite: a bitmap drawn over the gui screen at a moving point (the mouse pointer, a dragged object),
// with the screen pixels it covers kept in its save-under bitmap; the sprites loaded from files shared
// through the bitmap class's static "Cache"; and the seven mouse pointers whose images are drawn by code.
#pragma once
#include <cstdint>

#include "plugin/grafix/core/gfxrect.h"
#include "plugin/grafix/draw/i_bitmap.h"

class a_ref;

class sprite : public bitmap {
 public:
  using base = bitmap;
  sprite() = default;
  ~sprite() override = default;

  // Slots after bitmap's. Draws the sprite's own image at the size: the sprite itself has none (K_FAIL).
  virtual kresult MakeImage(int32_t size);

  // The HotSpot member's X and Y into out: K_OK, or K_BADARG for no out or a missing HotSpot "point".
  kresult GetHotSpot(gfxpoint* out);
  // Sets HotSpot's X, then Y: K_OK, K_BADARG for a missing HotSpot "point", or the first member error.
  kresult SetHotSpot(int32_t x, int32_t y);

  bitmap save_under;  // the screen pixels under the sprite while it is drawn
  gfxpoint drawn_at;  // top-left corner where it was last drawn: draw point − hot spot
  gfxpoint draw_point;  // where the hot spot is to appear
  bool active = false;  // the gui draws this sprite
  bool drawn = false;   // on the screen now, with save_under holding what it covers
};

// The mouse pointers: each draws its image with draw mode 0 into freshly cleared pixels.
class mpnormal : public sprite {
 public:
  kresult MakeImage(int32_t size) override;
};
class mpdropbad : public sprite {
 public:
  kresult MakeImage(int32_t size) override;
};
class mpdropok : public sprite {
 public:
  kresult MakeImage(int32_t size) override;
};
class mpns : public sprite {
 public:
  kresult MakeImage(int32_t size) override;
};
class mpew : public sprite {
 public:
  kresult MakeImage(int32_t size) override;
};
class mpnsew : public sprite {
 public:
  kresult MakeImage(int32_t size) override;
};
class mpempty : public sprite {
 public:
  kresult MakeImage(int32_t size) override;
};

// The bitmap class's "Cache" array, or null when it is not declared.
class array;
array* sprite_cache();
// Binds out (under name) to the sprite of the image file at path: the cached sprite whose path equals
// path exactly, else a new sprite loaded from (from or) the file and appended to the cache. K_OK; K_BADARG
// for a missing path, name or out, or no cache; K_FAIL when the sprite cannot be made or loaded (nothing
// cached).
[[nodiscard]] kresult load_sprite(const char* path, const char* name, a_ref* out, kstreambase* from);

object* sprite_factory();
// "sprite" from "bitmap" with HotSpot, Visible, its texts, and the bitmap class's static "Cache".
kresult register_sprite_class();
// Each pointer class from "sprite".
kresult register_mpnormal_class();
kresult register_mpdropbad_class();
kresult register_mpdropok_class();
kresult register_mpns_class();
kresult register_mpew_class();
kresult register_mpnsew_class();
kresult register_mpempty_class();
