// Containers: effects whose own children do the work. The parent's frame is copied into the container's
// work image, the children are drawn into it, and the container brings the result back into the parent's
// frame in a way of its own. The pixel-mode members mix channel by channel over the whole frame (their
// crop variables, where they have them, are not read).
#pragma once
#include <cstddef>

#include "plugin/mmeditor/effects/i_viffect.h"

// The class-level base of every container: the video effect base unchanged.
class viff_container : public QX7VideoEffect {
 public:
  using base = QX7VideoEffect;
};

// A pixel-mode container: Mix(source row, work row, width) over every row of the frame.
class pixelmode_container : public viff_container {
 public:
  kresult ComposeOntoSource(pixelimage* source, ticks t, pixelimage* scratch, heapbuffer* weights) override;

 protected:
  // Reads the frame's values once, before any row is mixed.
  virtual void Prepare(ticks) {}
  virtual void Mix(argb* source, const argb* work, size_t n) = 0;
};

// The source takes the work image's alpha; its colours; the smaller alpha; the larger alpha.
class viff_calpha final : public pixelmode_container {
 protected:
  void Mix(argb* source, const argb* work, size_t n) override;
};
class viff_calphi final : public pixelmode_container {
 protected:
  void Mix(argb* source, const argb* work, size_t n) override;
};
class viff_calphl final : public pixelmode_container {
 protected:
  void Mix(argb* source, const argb* work, size_t n) override;
};
class viff_calphm final : public pixelmode_container {
 protected:
  void Mix(argb* source, const argb* work, size_t n) override;
};

// Each channel c: (w_c × work + (255 − w_c) × source) >> 8 with w_c from RedValue, GreenValue, BlueValue
// and AlphaValue. No crop variables.
class viff_conmix final : public pixelmode_container {
 public:
  [[nodiscard]] kresult DeclareTimeVariables() override;

 protected:
  void Prepare(ticks t) override;
  void Mix(argb* source, const argb* work, size_t n) override;

 private:
  uint32_t weights_[4] = {0, 0, 0, 0};  // blue, green, red, alpha
};

// Every channel (work × a + source × (255 − a)) >> 8 with one opacity a from AlphaValue. No crop
// variables.
class viff_copaq final : public pixelmode_container {
 public:
  [[nodiscard]] kresult DeclareTimeVariables() override;

 protected:
  void Prepare(ticks t) override;
  void Mix(argb* source, const argb* work, size_t n) override;

 private:
  uint32_t opacity_ = 0;
};

// Every channel weighed by the source pixel's own alpha c (the content shows where the frame is
// opaque), or by 255 − c (where it is transparent).
class viff_destblend final : public pixelmode_container {
 protected:
  void Mix(argb* source, const argb* work, size_t n) override;
};
class viff_destbleni final : public pixelmode_container {
 protected:
  void Mix(argb* source, const argb* work, size_t n) override;
};

object* viff_container_factory();
// The pixel-mode members in their order under viff_cont_pixelmode: K_OK, or K_FAIL at the first class
// that cannot be registered.
[[nodiscard]] kresult register_viff_pixelmode_classes();
