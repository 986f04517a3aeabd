// QX7VideoEffect: the base of every video effect. An effect sits under a clip, track or project item;
// when the parent renders, the effect copies the parent's frame as composed so far into its own frame
// (the work image), transforms it (ProcessFrame) and writes it back into the parent's frame inside its
// crop rectangle (ComposeOntoSource). It never returns a picture to composite.
//
// The base also gives every effect its crop variables and crop tools, overlays on the preview, a list
// of animated points (QX7EAPoint children) with their tools, quality-driven sub-steps, colour variables
// and the mapping of drags on the preview into the effect's pixels.
#pragma once
#include <cstdint>
#include <vector>

#include "kernel/a_ref.h"
#include "kernel/klist.h"
#include "kernel/render_request.h"
#include "plugin/mmeditor/effects/base/i_qx7effect.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/intrect.h"
#include "sos/vekpix/pixelimage.h"

class QX7EAPoint;
class dragtool;
class effect_tool_panel;

class QX7VideoEffect : public QX7Effect {
 public:
  using base = QX7Effect;
  QX7VideoEffect();
  ~QX7VideoEffect() override;

  // timevanda operations.
  // What the effect shows on the preview for the preview's tool: its tool handler's overlay (the crop
  // outline for the crop tools, unless the effect's family draws its own).
  void DrawOverlay(pixelimage* preview, ticks t, object* tool) override;
  bool HasVideo() override;
  // The four crop variables (and their names on the variable list).
  kresult DeclareTimeVariables() override;
  // The frame path; always null (the parent's frame is changed in place).
  pixelimage* RenderVideoFrame(render_request* request, ticks t, pixelimage* scratch, heapbuffer* weights) override;
  // The panel's hand-over and the tools, answered by the effect's tool handler (effect_tool_handler.h):
  // K_OK handled, K_FAIL not handled or failed (and always without a handler).
  kresult HandleTool(ticks t, object* tool) override;

  // New operations.
  // Transforms the work image in place, keeping its size. work holds the parent's frame with the
  // effect's own children drawn over it; scratch and weights are spares the effect may reallocate and
  // use. Variables are read at ToContentTime(t). The base does nothing; the result is not read.
  virtual kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer* weights);
  // Writes the work image back into the source frame inside the crop rectangle; an empty crop leaves the
  // source as it was.
  virtual kresult ComposeOntoSource(pixelimage* source, ticks t, pixelimage* scratch, heapbuffer* weights);
  // Overlay markers read from variables (nothing when one of the named variables is missing).
  virtual void DrawFociEllipse(pixelimage* img, ticks t, const char* f0x, const char* f0y, const char* f1x,
                               const char* f1y, const char* extra);
  virtual void DrawLineEllipse(pixelimage* img, ticks t, const char* x0, const char* y0, const char* x1, const char* y1,
                               const char* width);
  virtual void DrawCircleMarker(pixelimage* img, ticks t, const char* x, const char* y, const char* radius);
  // The point-list tools, answered by the effect's tool handler: K_OK handled, K_FAIL failed.
  [[nodiscard]] virtual kresult OnPointTool(ticks t, object* tool, int flag);
  // Whether the effect offers the point_depth tool.
  virtual bool UsesPointDepth();
  // The work image blended over target by its alpha (or 255 − alpha): colours only, or all four channels.
  virtual void BlendByWorkAlpha(pixelimage* target, ticks t, pixelimage* scratch, heapbuffer* weights);
  virtual void BlendByInverseWorkAlpha(pixelimage* target, ticks t, pixelimage* scratch, heapbuffer* weights);
  virtual void BlendRGBAByWorkAlpha(pixelimage* target, ticks t, pixelimage* scratch, heapbuffer* weights);
  virtual void BlendRGBAByInverseWorkAlpha(pixelimage* target, ticks t, pixelimage* scratch, heapbuffer* weights);
  // ComposeOntoSource, after which the work image holds the source frame as it was before (kept in
  // backup on the way).
  virtual kresult ComposeSavingSource(pixelimage* source, ticks t, pixelimage* backup, heapbuffer* weights);

  // Sub-steps of supersampling (the request's quality drives them).
  bool UsesSubsteps() const { return request_copy.quality >= 0.01; }
  // Sets the sub-step width 1/n and the half sub-step 1/(2n), n = trunc(quality × 15) within 1..15
  // (fx::substeps); returns trunc(quality × 15) before the limits.
  int32_t PrepareSubsteps();
  double SubstepWidth() const { return substep_width; }
  double HalfSubstep() const { return half_substep; }
  double Quality() const { return request_copy.quality; }

  // The effect's QX7EAPoint children in child order, their positions read at contentTime; anyKey tells
  // whether one has a key there. The count (0 without children); items is valid until the next call.
  int32_t ListPoints(ticks content_time, QX7EAPoint*** items, bool* any_key);

  // The panel that last handed the effect its tools, while it is still a "veecur"; else null.
  object* GetToolPanel();
  effect_tool_panel* ToolPanel();
  void RefreshToolPanel();
  // Turns the drawing tools off (selects the no-op tool).
  void ReselectDragTool();
  // Keeps the panel as the one that handed out the tools, unless a live one is kept already.
  void AttachToolPanel(object* panel);
  // The rendered frame's size (the caller holds the panel's render lock).
  bool RenderedSize(int32_t* w, int32_t* h);
  // The crop rectangle of an image of the effect's size and a view of that part of it (CropSource);
  // false when the image is not of the effect's size or nothing is left.
  bool CropView(ticks t, pixelimage* image, pixelimage* view, intrect* rect);
  // Whether the crop is the oval inscribed in the crop rectangle (the oval containers).
  bool OvalOutline() const { return oval_outline != 0; }

  // Overlay helpers.
  bool CanDrawOverlay(pixelimage* preview, object* tool);
  double ScaleXToImage(double x, const pixelimage* img);
  double ScaleYToImage(double y, const pixelimage* img);
  void ScaleRectToImage(intrect* r, const pixelimage* img);
  void DrawLineMarker(pixelimage* img, ticks t, const char* x1, const char* y1, const char* x2, const char* y2);
  void DrawPointMarker(pixelimage* img, ticks t, const char* x, const char* y);
  void DrawPointList(pixelimage* preview, ticks t, object* tool, bool polygon);
  void DrawPoints(pixelimage* preview, ticks t, object* tool) { DrawPointList(preview, t, tool, false); }

  // Colour variables: RGBA_<name>_red, _green, _blue, _alpha, read and keyed as one argb.
  kresult DeclareColourVariables(const char* name);
  void GetColourAt(argb* out, const char* name, ticks t);
  kresult SetColourKeys(const char* name, ticks t, argb c);
  void GetChannelsAt(argb* out, ticks t, const char* red, const char* green, const char* blue, const char* alpha);
  kresult SetChannelKeys(ticks t, argb c, const char* red, const char* green, const char* blue, const char* alpha);

  // The tools the panel handed out (not owned).
  dragtool* point_select_tool = nullptr;
  dragtool* point_new_tool = nullptr;
  dragtool* point_move_tool = nullptr;
  dragtool* point_delete_tool = nullptr;
  dragtool* point_depth_tool = nullptr;
  dragtool* noop_tool = nullptr;
  dragtool* crop_rect_tool = nullptr;
  dragtool* crop_move_tool = nullptr;
  dragtool* crop_oval_tool = nullptr;
  // The tools of the effect's own family, in the order its tool handler asks the panel for them.
  static constexpr int kOwnTools = 4;
  dragtool* own_tools[kOwnTools] = {nullptr, nullptr, nullptr, nullptr};

 protected:
  render_request request_copy;  // only the quality is used
  double half_substep = 0;
  double substep_width = 1;

 private:
  std::vector<QX7EAPoint*> points;
  klist child_list;  // ListPoints' listing of the children, kept so that a frame allocates nothing
  a_ref panel_ref{A_REF_HERE};  // "vc": the panel that last handed out the tools
};

// The class record of "QX7VideoEffect" (its texts name the base's tools), null before registration.
a_class* video_effect_record();
object* qx7videoeffect_factory();
// "QX7VideoEffect" from "QX7Effect", abstract: the record, or null.
a_class* register_qx7_video_effect_class();
// Whether the item's "Width" and "Height" are set by its render, to its parent's frame size, and so hold
// nothing of the user's: true for an effect that works on its parent's frame, false for anything else
// (a generator, which composites a frame of its own size like a clip, included).
bool frame_size_set_by_render(object* item);

// The direction of (dx, dy) in radians, -pi/2 .. 3 pi/2; 0 for the zero vector.
double vector_angle(double dx, double dy);
// A cross of half-length 8 and a circle of radius 4 at (x, y), inverting.
void draw_cross_marker(pixelimage* img, double x, double y);
