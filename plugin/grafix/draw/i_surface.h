// surface: the drawable node of the graphical plug-in. It has a size, a position in its parent, child
// surfaces, four colours, a draw mode, a font and a pen, but no pixels: drawing finds the pixel target
// (the nearest surface up the parent chain that has pixels), clipping and translating on the way.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "kernel/a_ref.h"
#include "kernel/kitem.h"
#include "kernel/klazy.h"
#include "kernel/klist.h"
#include "plugin/grafix/core/gfxrect.h"
#include "plugin/grafix/core/i_grafix.h"
#include "plugin/grafix/draw/paint_pattern.h"
#include "sos/vekpix/argb.h"
#include "sos/vekpix/mutex.h"

class array;
class bitmap;
class font;
class gui;

// Draw modes: how a pixel written through a surface combines with the pixel there (applied by the
// target's pixel writer). Blends weigh red, green and blue only and keep the pixel's alpha.
enum : int32_t {
  DRAWMODE_COPY = 0,
  DRAWMODE_TINT = 1,                // the drawing surface's colour, weighted by the written alpha
  DRAWMODE_BLEND = 2,               // the written colour, weighted by its alpha
  DRAWMODE_BLEND_BY_FG_ALPHA = 3,   // the written colour, weighted by the drawing surface's colour alpha
  DRAWMODE_IF_MORE_OPAQUE = 4,
  DRAWMODE_IF_LESS_OPAQUE = 5,
};

// Flags of DrawText: vertical 0x40 baseline, 0x20 bottom, 0x10 top, else centred; horizontal 2 right,
// 1 left, else centred.
enum : int32_t {
  TEXT_LEFT = 0x1,
  TEXT_RIGHT = 0x2,
  TEXT_TOP = 0x10,
  TEXT_BOTTOM = 0x20,
  TEXT_BASELINE = 0x40,
};

// True once the kernel is stopping (or gone): from then on objects may be deleted in any order, so a
// dying object lets go of the references it keeps outside its member list without touching what they
// name (forget_reference), and caches of member references are not trusted.
bool kernel_stopping();
// Lets the reference go; while the kernel stops, without touching the object it names.
void forget_reference(a_ref* r);

// A reference that most surfaces never use (a picture of their own, a tool, user data), made when first
// needed (klazy<held_ref>): one pointer until then.
struct held_ref : a_ref {
  held_ref() : a_ref(A_REF_HERE) {}
};

// Whether surface operations take the surface's own lock; 0 in the running system.
extern std::atomic<uint8_t> surface_locking_enabled;

class surface : public grafix {
 public:
  using base = grafix;
  surface();
  // Children still pointing here lose their parent.
  ~surface() override;

  object* CallMethod(k_process* process, a_classmember* method, object* input, object* output) override;

  // Slots, in order.
  virtual kresult AppendChild(surface* child);
  virtual bool HasPixels();
  virtual bool ClipsToParent();
  virtual kresult PutPixel(int32_t x, int32_t y, argb colour, surface* drawing);
  virtual argb* GetPixel(argb* out, int32_t x, int32_t y);
  virtual kresult SetFont(object* f);
  virtual kresult SetFontSpec(const char* spec);
  virtual kresult ScaleFont(double factor);
  virtual kresult SetFontSize(int32_t size);
  virtual font* GetFont();
  virtual gfxrect* GetRect(gfxrect* out);
  virtual kresult SetSize(int32_t width, int32_t height);
  virtual kresult SetSizePoint(const gfxpoint* size);
  virtual kresult SetRect(const gfxrect* rect);
  virtual int32_t RectDiffers(gfxrect rect);
  virtual gfxpoint* GetPosition(gfxpoint* out);
  virtual kresult SetPositionPoint(const gfxpoint* position);
  virtual kresult MoveTo(int32_t x, int32_t y);
  // The draw mode and colour setters only store the value: they cannot fail and answer nothing.
  virtual void SetDrawMode(int32_t mode);
  virtual int32_t GetDrawMode();
  virtual void SetColor(argb c);
  virtual argb* GetColor(argb* out);
  virtual void SetBackgroundColor(argb c);
  virtual argb* GetBackgroundColor(argb* out);
  virtual void SetHighlightColor(argb c);
  virtual argb* GetHighlightColor(argb* out);
  virtual void SetBackgroundHighlightColor(argb c);
  virtual argb* GetBackgroundHighlightColor(argb* out);
  virtual argb* GetDefaultColor(argb* out);
  virtual argb* GetDefaultBackgroundColor(argb* out);
  virtual argb* GetDefaultHighlightColor(argb* out);
  virtual argb* GetDefaultBackgroundHighlightColor(argb* out);
  // Child objects of the class (an empty name finds none) into out, cleared first: K_OK, K_EMPTY, K_BADARG.
  virtual kresult FindChildrenOfClass(klist* out, void*** items, int32_t* count, const char* class_name);
  // Child references (a_ref) of the class (empty: "surface") appended to out: K_OK, K_EMPTY, K_BADARG.
  virtual kresult ListChildren(klist* out, void*** items, int32_t* count, const char* class_name);
  // rect (this surface's coordinates) becomes the target's, clipped until the first surface that does
  // not clip to its parent; other is translated alongside and never clipped.
  virtual bool FindPixelTarget(surface** target, gfxrect* rect, gfxrect* other);
  // A point in the pixel target's coordinates into this surface's.
  virtual bool FromPixelTargetPoint(gfxpoint* point);

  // Not virtual.
  // FindChildrenOfClass for C++ callers: out (emptied first) receives the children as T, the class's C++
  // type; the same results. The slot above stays for overriding classes and scripts.
  template <class T>
  kresult ChildrenOfClass(std::vector<T*>* out, const char* class_name) {
    if (!out) return K_BADARG;
    out->clear();
    klist found;
    void** items = nullptr;
    int32_t count = 0;
    const kresult r = FindChildrenOfClass(&found, &items, &count, class_name);
    for (object* child : kitems<object>(found)) out->push_back(static_cast<T*>(child));
    return r;
  }
  object* NewChild(const char* class_name);
  kresult FindChildRef(kobjlist** list, a_ref** item);
  void MoveToFront();
  // The parent, or null; a surface that has left its parent's Children has no parent. Constant time.
  surface* GetParent();
  bool HasPixelTarget();
  bitmap* GetBitmapMember();
  void AttachLock(scopedlock* lock);
  // The "Children" array, made when first asked for (a leaf has none).
  array* ChildrenArray();
  // The array when it is made, else null: for readers, to whom a leaf without one has no children.
  array* ChildrenArrayIfMade();
  // The children are gadgets: the array's elements are typed so, now or when it is made.
  void TypeChildrenAsGadgets();

  // Drawing (i_surface_draw.cpp). rect null means the whole surface.
  kresult FillRectWith(argb c, const gfxrect* rect);
  kresult FillRect(const gfxrect* rect);
  kresult DrawFrame(const gfxrect* rect);
  kresult DrawVLine(int32_t x, int32_t y1, int32_t y2);
  kresult FillEllipse(argb c, const gfxrect* rect);
  kresult DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  kresult MovePen(int32_t x, int32_t y);
  gfxpoint* GetPenPosition(gfxpoint* out);
  kresult LinePenTo(int32_t x, int32_t y);
  kresult DrawBevel(gui* g, const gfxrect* rect, int32_t width, bool sunken);
  kresult DrawBitmap(bitmap* source, const gfxrect* rect, const gfxpoint* offset);
  kresult DrawText(const char* text, int32_t flags, bool opaque);
  kresult PaintPattern(int32_t type, const gfxrect* rect);

  mutex& Lock() { return lock_; }
  int32_t X() const { return pos_x; }
  int32_t Y() const { return pos_y; }

 protected:
  // held_by: the element of p's Children that holds this surface.
  void SetParent(surface* p, a_ref* held_by = nullptr);
  void ReferenceDropped(a_ref* by) override;
  // The clip rectangle (target coordinates) and, when shape is given, the unclipped one; null target
  // when nothing can be drawn.
  bitmap* Target(const gfxrect* rect, gfxrect* clip, gfxrect* shape);
  // The pixel writer of the primitives: a bitmap target writes whole rows at once.
  void Span(bitmap* target, int32_t y, int32_t x1, int32_t x2, argb c, const gfxrect& clip);
  void Pixel(bitmap* target, int32_t x, int32_t y, argb c, const gfxrect& clip);
  void Bevel(bitmap* target, const gfxrect& shape, const gfxrect& clip, int32_t width, argb first, argb second);
  kresult PaintTriangle(bitmap* target, const gfxrect& area, const gfxrect& clip, int32_t type);

  mutex lock_;
  argb colour = 0;
  argb bg_colour = 0;
  argb hl_colour = 0;
  argb bg_hl_colour = 0;
  int32_t draw_mode = 0;
  font* cur_font = nullptr;
  gfxpoint pen;
  surface* parent = nullptr;
  bitmap* attached_bitmap = nullptr;
  klazy<held_ref> attached_ref;
  int32_t pos_x = 0;
  int32_t pos_y = 0;
  gfxrect rect_;

 private:
  klist adopted_;  // surfaces whose parent field names this one
  // The element of the parent's Children that holds us; cleared when it lets go. Atomic: a worker that
  // lets its own hold of us go (an export ending) is told on its thread while the GUI thread moves us.
  std::atomic<a_ref*> parent_ref_{nullptr};
  a_ref* children_ref_ = nullptr;  // the "Children" member's reference, found once (it lives as long as we do)
  bool children_are_gadgets_ = false;  // TypeChildrenAsGadgets before the array was made
};

// Scoped savers: set a surface's draw mode or colour for a block and put it back.
class surface_mode_saver {
 public:
  surface_mode_saver(surface* s, int32_t mode) : s_(s), saved_(s ? s->GetDrawMode() : 0) {
    if (s_) s_->SetDrawMode(mode);
  }
  ~surface_mode_saver() {
    if (s_) s_->SetDrawMode(saved_);
  }
  surface_mode_saver(const surface_mode_saver&) = delete;
  surface_mode_saver& operator=(const surface_mode_saver&) = delete;

 private:
  surface* s_;
  int32_t saved_;
};

class surface_color_saver {
 public:
  surface_color_saver(surface* s, argb c) : s_(s) {
    if (s_) {
      s_->GetColor(&saved_);
      s_->SetColor(c);
    }
  }
  ~surface_color_saver() {
    if (s_) s_->SetColor(saved_);
  }
  surface_color_saver(const surface_color_saver&) = delete;
  surface_color_saver& operator=(const surface_color_saver&) = delete;

 private:
  surface* s_;
  argb saved_ = 0;
};

class surface_bgcolor_saver {
 public:
  surface_bgcolor_saver(surface* s, argb c) : s_(s) {
    if (s_) {
      s_->GetBackgroundColor(&saved_);
      s_->SetBackgroundColor(c);
    }
  }
  ~surface_bgcolor_saver() {
    if (s_) s_->SetBackgroundColor(saved_);
  }
  surface_bgcolor_saver(const surface_bgcolor_saver&) = delete;
  surface_bgcolor_saver& operator=(const surface_bgcolor_saver&) = delete;

 private:
  surface* s_;
  argb saved_ = 0;
};

// Red, green and blue each (colour × wa + c × wb) >> 8; alpha 255 (the bevel and pattern tints).
argb mix_colour(argb colour, int32_t wa, argb c, int32_t wb);

object* surface_factory();
// "surface" from "grafix" with members Font and Children and the method Draw; K_OK or K_FAIL.
kresult register_surface_class();
