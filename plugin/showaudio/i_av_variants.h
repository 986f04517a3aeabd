// The audio player's other views, each an audiovisualization so that the player binds, activates and
// ticks them alike: five host one child over their whole rectangle (events, the range export, an image
// slideshow, a file chooser, a picture-dig map, the about box) and av_video shows the video frame over a
// full-view waveform.
#pragma once
#include <cstdint>

#include "plugin/showaudio/i_audiovisualization.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/heapbuffer.h"
#include "sos/vekpix/pixelimage.h"

// The common body of the variants: the four panel drawings do nothing.
class av_variant : public audiovisualization {
 public:
  using base = audiovisualization;
  kresult DrawInfoTop(gui*) override { return K_OK; }
  kresult DrawInfoBottom(gui*) override { return K_OK; }
  kresult DrawMarginLeft(gui*) override { return K_OK; }
  kresult DrawMarginRight(gui*) override { return K_OK; }
};

// No child, the plain background.
class av_events : public av_variant {
 public:
  int32_t OnAttach(gui* g) override;
  int32_t Draw(gui* g) override;
  int32_t Layout(gui*) override { return K_OK; }
  int32_t OnTick(gui*, guievent_record*) override { return K_OK; }
};

// One child over the whole view: a member object (member_name), or a member's child gadget.
class av_host : public av_variant {
 public:
  // Detaches and removes all children, then adds the child as the only one: 0, or 1 without a child.
  int32_t OnAttach(gui* g) override;
  // The child draws: its result, or 0 without one.
  int32_t Draw(gui* g) override;
  // The child gets the whole rectangle and is laid out.
  int32_t Layout(gui* g) override;
  gadget* Child() const { return child; }

 protected:
  // The child to host, or null.
  virtual gadget* TakeChild(gui* g);
  // The member holding the child, and the name the child gets.
  virtual const char* MemberName() const = 0;
  virtual const char* ChildName() const { return MemberName(); }
  gadget* child = nullptr;
};

// The audio range export panel (its "ExportDigAudio" member).
class av_export : public av_host {
 public:
  int32_t OnTick(gui*, guievent_record*) override { return K_OK; }

 protected:
  const char* MemberName() const override { return "ExportDigAudio"; }
};

// An image slideshow ("shoimgs"), active while the view is.
class av_kelvano : public av_host {
 public:
  [[nodiscard]] int32_t ActivateView(gui* g) override;
  [[nodiscard]] int32_t HideCursors(gui* g) override;

 protected:
  const char* MemberName() const override { return "shoimgs"; }
  const char* ChildName() const override { return "Canvas"; }
};

// A file chooser: a folder view listing the readable audio files.
class av_openfile : public av_host {
 public:
  // The background, then the child.
  int32_t Draw(gui* g) override;
  int32_t OnTick(gui*, guievent_record*) override { return K_OK; }

 protected:
  gadget* TakeChild(gui* g) override;
  const char* MemberName() const override { return "folderview"; }
};

// The picture-dig map ("DigMap"): laid out without its child's layout; an invalidation renders its
// picture again.
class av_picturedigs : public av_host {
 public:
  int32_t Layout(gui* g) override;
  [[nodiscard]] int32_t Invalidate(gui* g) override;
  [[nodiscard]] int32_t ActivateView(gui* g) override;
  [[nodiscard]] int32_t HideCursors(gui* g) override;

 protected:
  const char* MemberName() const override { return "DigMap"; }
  const char* ChildName() const override { return "Canvas"; }
};

// The about box ("VEKout"); without it Draw and Layout answer 1.
class av_vekout : public av_host {
 public:
  int32_t Draw(gui* g) override;
  int32_t Layout(gui* g) override;
  int32_t OnTick(gui* g, guievent_record* event) override;

 protected:
  const char* MemberName() const override { return "VEKout"; }
};

// The player's video frame at the play position, fitted and centred over a waveform of the whole view
// that is drawn once per layout; while the file is analysed, the progress display.
class av_video : public av_variant {
 public:
  object* Input(object* input) override;
  // The rectangle drag tool, then no children.
  int32_t OnAttach(gui* g) override;
  int32_t Draw(gui* g) override;
  // The whole view is the canvas; the waveform is drawn again at the next drawing.
  int32_t Layout(gui* g) override;
  // Draws when the play position moved since the last tick of any av_video view; then the progress.
  int32_t OnTick(gui* g, guievent_record* event) override;
  // The next tick draws.
  kresult InvalidateCaches() override;

  // The analysis progress over the waveform (and the frame): K_OK when it was shown, K_FAIL when not needed.
  kresult DrawProgressDisplay(gui* g);
  // The remembered position shared by every av_video view.
  static int64_t RememberedPosition();
  bool LayoutPending() const { return layout_done; }
  // How often a tick found the position moved and drew.
  int64_t TickDraws() const { return tick_draws; }

 private:
  // The frame scaled into the view's image, fitted and centred.
  void PutFrame(pixelimage* frame, pixelimage* view);

  bool layout_done = false;
  int64_t tick_draws = 0;
  heapbuffer weights;
  pixelimage scratch;
};

// The seven variants from "audiovisualization", with their members: K_OK or K_FAIL.
kresult register_av_variant_classes();
