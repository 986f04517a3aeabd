// QX7VideoEffect: the frame path, composition, the work-alpha blends, sub-steps, colour variables, the
// point list and the registration of the class.
#include "plugin/mmeditor/effects/i_viffect.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <numbers>

#include "kernel/a_class.h"
#include "kernel/i_array.h"
#include "kernel/kitem.h"
#include "plugin/mmeditor/effects/base/effect_panels.h"
#include "plugin/mmeditor/effects/base/i_qx7effectargument.h"
#include "plugin/mmeditor/effects/effect_compose.h"
#include "plugin/mmeditor/effects/effect_math.h"
#include "plugin/mmeditor/effects/effect_params.h"
#include "plugin/mmeditor/effects/effect_rows.h"
#include "plugin/mmeditor/effects/effect_tool_handler.h"
#include "plugin/mmeditor/effects/frame_scratch.h"
#include "sos/vekpix/blend.h"
#include "sos/vekpix/renderbands.h"

namespace {

// Renders a video effect by copying the parent's frame into the effect's own, letting children and
// ProcessFrame change that copy, and composing it back inside the crop. RenderVideoFrame drives
// this order and fills the shared state, the work image and the copied quality, which the blends,
// the compose steps and PrepareSubsteps then read, so those belong inside a render. Methods taking
// a time t convert it with ToContentTime before reading or keying variables, while ListPoints
// expects content time already. Tool calls and overlays are passed on to the handler registered
// for the effect's class.
std::atomic<a_class*> the_video_effect_record{nullptr};

constexpr const char* kCropVariables[] = {"qx7_SourceCropLeft", "qx7_SourceCropTop", "qx7_SourceCropRight",
                                          "qx7_SourceCropBottom"};
using fx::kColourParts;
using fx::kColourShift;

// "RGBA_" name "_" part, into a buffer of the caller's (long names are cut, and then match nothing).
const char* colour_variable(char* buffer, size_t size, const char* name, const char* part) {
  // Name "Tint" with part "red" gives "RGBA_Tint_red". The result is the caller's buffer, so the
  // next call with that buffer overwrites it.
  std::snprintf(buffer, size, "RGBA_%s_%s", name, part);
  return buffer;
}

// target's colours (and alpha with all_four) blended towards the work image by the work image's alpha
// (its inverse with inverse), over target's size: (w × a + t × (255 − a)) >> 8.
void blend_by_alpha(const pixelimage& work, pixelimage* target, bool inverse, bool all_four) {
  // The work image may be larger than the target but not smaller, as the loop reads it at the
  // target's coordinates; otherwise the target stays untouched.
  if (!target || work.width < target->width || work.height < target->height) return;
  const int w = target->width;
  renderbands::ForPixelRows(target->height, w, [&](int y0, int y1) {
    for (int y = y0; y < y1; y++) {
      const argb* s = work.Row(y);
      argb* d = target->Row(y);
      for (int x = 0; x < w; x++) {
        // With a = 128, a work channel of 200 over a target channel of 100 gives (200 × 128 + 100
        // × 127) >> 8 = 149.
        const uint32_t a = inverse ? 255 - (s[x] >> 24) : s[x] >> 24;
        const argb b = blend_word(s[x], d[x], a);
        // Without all_four the blended alpha byte is dropped and the target keeps its own.
        d[x] = all_four ? b : (b & 0x00FFFFFFu) | (d[x] & 0xFF000000u);
      }
    }
  });
}

}  // namespace

QX7VideoEffect::QX7VideoEffect() = default;

QX7VideoEffect::~QX7VideoEffect() { panel_ref.Release(); }

bool QX7VideoEffect::HasVideo() { return true; }

kresult QX7VideoEffect::DeclareTimeVariables() {
  for (const char* name : kCropVariables) {
    GetOrCreateTimedProperty(name);  // a missing value class leaves the crop at 0
    AddVariableName(name);
  }
  return K_OK;
}

// ---- the frame path --------------------------------------------------------------------------------

pixelimage* QX7VideoEffect::RenderVideoFrame(render_request* request, ticks t, pixelimage* scratch,
                                             heapbuffer* weights) {
  // Cleared first, so that a render that stops early does not leave the last frame marked as
  // rendered. The return value cannot tell the two apart, being null either way.
  rendered = 0;
  request_copy.quality = request ? request->quality : 0;
  timevanda* parent = GetTimeParent();
  pixelimage* source = parent ? parent->GetRenderedFrame() : nullptr;
  if (!source || frame.Allocate(source->width, source->height) != VX_OK) {
    ReleaseFrameImages();
    return nullptr;
  }
  // Compared before writing, so a frame of unchanged size sets no member.
  if (GetMemberInt("Width", 0) != frame.width) SetMemberInt("Width", frame.width);
  if (GetMemberInt("Height", 0) != frame.height) SetMemberInt("Height", frame.height);
  // The sizes are equal: the resampling of the parent's frame is a copy.
  effect_rows::copy_image(*source, &frame);
  // Applied before the children draw, so the flags act on the copied picture and not on what the
  // children add.
  apply_frame_flags(static_cast<int32_t>(cached_int64(GetMemberCache(nullptr)->tsflags, 0)), &frame);
  // Marked before the children run, because a child effect starts from its parent's
  // GetRenderedFrame just as this one does.
  rendered = 1;
  RenderChildren(request, t, scratch, weights);
  // The result is dropped: even after a failure, whatever the work image holds is composed.
  ProcessFrame(&frame, t, scratch, weights);
  ComposeOntoSource(source, t, scratch, weights);
  return nullptr;
}

// An effect that keeps this step still composes, so what its children drew reaches the parent's
// frame inside the crop.
kresult QX7VideoEffect::ProcessFrame(pixelimage*, ticks, pixelimage*, heapbuffer*) { return K_OK; }

bool QX7VideoEffect::CropView(ticks t, pixelimage* image, pixelimage* view, intrect* rect) {
  return CropSource(t, rect, view, image) == K_OK;
}

kresult QX7VideoEffect::ComposeOntoSource(pixelimage* source, ticks t, pixelimage*, heapbuffer*) {
  // The crop is worked out from the work image's size, which equals the source's because
  // RenderVideoFrame allocated it that way.
  return fx::compose_in_crop(source, &frame, CropRect(ToContentTime(t), frame.width, frame.height));
}

kresult QX7VideoEffect::ComposeSavingSource(pixelimage* source, ticks t, pixelimage* backup, heapbuffer*) {
  // The base's composition: effects whose own ComposeOntoSource is this one would call themselves.
  return fx::compose_keeping_source(source, &frame, backup, CropRect(ToContentTime(t), frame.width, frame.height));
}

void QX7VideoEffect::BlendByWorkAlpha(pixelimage* target, ticks, pixelimage*, heapbuffer*) {
  // The flags are inverse, then all_four; the four blends cover their four combinations.
  blend_by_alpha(frame, target, false, false);
}
void QX7VideoEffect::BlendByInverseWorkAlpha(pixelimage* target, ticks, pixelimage*, heapbuffer*) {
  blend_by_alpha(frame, target, true, false);
}
void QX7VideoEffect::BlendRGBAByWorkAlpha(pixelimage* target, ticks, pixelimage*, heapbuffer*) {
  blend_by_alpha(frame, target, false, true);
}
void QX7VideoEffect::BlendRGBAByInverseWorkAlpha(pixelimage* target, ticks, pixelimage*, heapbuffer*) {
  blend_by_alpha(frame, target, true, true);
}

// ---- sub-steps -------------------------------------------------------------------------------------

int32_t QX7VideoEffect::PrepareSubsteps() {
  // Quality 0.5 gives trunc(7.5) = 7 steps, a width of 1/7 and a half step of 1/14. Quality 0
  // returns 0 yet still sets one step, with width 1 and half step 0.5.
  const fx::substeps s(request_copy.quality);
  substep_width = s.width;
  half_substep = s.half;
  return s.raw;
}

// ---- colour variables ------------------------------------------------------------------------------

kresult QX7VideoEffect::DeclareColourVariables(const char* name) {
  if (!name || !*name) return K_BADARG;
  char buffer[160];
  for (const char* part : kColourParts) {
    const char* v = colour_variable(buffer, sizeof buffer, name, part);
    GetOrCreateTimedProperty(v);
    AddVariableName(v);
  }
  return K_OK;
}

void QX7VideoEffect::GetColourAt(argb* out, const char* name, ticks t) {
  if (!out) return;
  *out = 0;
  // The colour is already 0 here, so a missing name reads as transparent black.
  if (!name || !*name) return;
  char buffer[160];
  // Converted once, so the four channels are read at the same content time.
  const ticks c = ToContentTime(t);
  for (int i = 0; i < 4; i++)
    *out |= channel_of(GetValueAt(c, colour_variable(buffer, sizeof buffer, name, kColourParts[i]))) << kColourShift[i];
}

kresult QX7VideoEffect::SetColourKeys(const char* name, ticks t, argb c) {
  if (!name || !*name) return K_BADARG;
  char buffer[160];
  const ticks ct = ToContentTime(t);
  kresult r = K_OK;
  for (int i = 0; i < 4; i++) {
    // Channels are keyed as fractions: a byte of 51 is stored as 0.2 and 255 as 1.
    const double v = static_cast<double>((c >> kColourShift[i]) & 0xFF) / 255.0;
    // A failed channel does not stop the others; those already keyed stay keyed, and the caller
    // only learns that something failed.
    if (SetKeyframe(ct, colour_variable(buffer, sizeof buffer, name, kColourParts[i]), v) != K_OK) r = K_FAIL;
  }
  return r;
}

void QX7VideoEffect::GetChannelsAt(argb* out, ticks t, const char* red, const char* green, const char* blue,
                                   const char* alpha) {
  if (!out) return;
  *out = 0;
  // The order must match kColourShift, as the index picks both the variable and the byte it fills.
  const char* names[] = {red, green, blue, alpha};
  const ticks c = ToContentTime(t);
  // A null or empty name leaves its byte at 0, so leaving out alpha gives a fully transparent
  // colour.
  for (int i = 0; i < 4; i++)
    if (names[i] && *names[i]) *out |= channel_of(GetValueAt(c, names[i])) << kColourShift[i];
}

kresult QX7VideoEffect::SetChannelKeys(ticks t, argb c, const char* red, const char* green, const char* blue,
                                       const char* alpha) {
  const char* names[] = {red, green, blue, alpha};
  const ticks ct = ToContentTime(t);
  kresult r = K_OK;
  for (int i = 0; i < 4; i++) {
    // A channel without a name is skipped and is no failure; with no names at all the result is
    // K_OK.
    if (!names[i] || !*names[i]) continue;
    if (SetKeyframe(ct, names[i], static_cast<double>((c >> kColourShift[i]) & 0xFF) / 255.0) != K_OK) r = K_FAIL;
  }
  return r;
}

// ---- the point list --------------------------------------------------------------------------------

int32_t QX7VideoEffect::ListPoints(ticks content_time, QX7EAPoint*** items, bool* any_key) {
  points.clear();
  // The outputs are reset before any early return, so a count of 0 does not come with stale
  // values.
  if (items) *items = nullptr;
  if (any_key) *any_key = false;
  object** list = nullptr;
  int32_t n = 0;
  if (ListChildren(&child_list, &list, &n, nullptr) != K_OK || n == 0) return 0;
  for (int32_t i = 0; i < n; i++) {
    // Other children are skipped, so an index into the result is not a child index: for point,
    // clip, point the second point has index 1.
    if (!list[i] || !list[i]->GetClass() || !list[i]->IsType("QX7EAPoint")) continue;
    auto* point = dynamic_cast<QX7EAPoint*>(list[i]);
    if (!point) continue;
    bool keyed = false;
    // Called even when any_key is null, since it also reads the point's position at content_time.
    point->GetPointAt(content_time, &keyed, nullptr);
    if (keyed && any_key) *any_key = true;
    points.push_back(point);
  }
  // Taken only after the loop, because push_back may move the storage.
  if (items) *items = points.data();
  return static_cast<int32_t>(points.size());
}

// ---- the panel -------------------------------------------------------------------------------------

object* QX7VideoEffect::GetToolPanel() {
  object* p = panel_ref.IsAttached() ? panel_ref.member : nullptr;
  return p && p->GetClass() && p->IsType("veecur") ? p : nullptr;
}

// May be null although GetToolPanel is not, when the object has the class name but not the panel
// interface.
effect_tool_panel* QX7VideoEffect::ToolPanel() { return dynamic_cast<effect_tool_panel*>(GetToolPanel()); }

void QX7VideoEffect::RefreshToolPanel() {
  if (effect_tool_panel* p = ToolPanel()) p->Refresh();
}

void QX7VideoEffect::ReselectDragTool() {
  effect_tool_panel* p = ToolPanel();
  // Fails only for a panel off screen or without a button for the tool: then there is nothing to switch.
  if (p && noop_tool) (void)p->SelectDragTool(noop_tool);
}

// ---- the tool handler ------------------------------------------------------------------------------

kresult QX7VideoEffect::HandleTool(ticks t, object* tool) {
  // Looked up on each call, so a handler installed later takes effect at once. The registry lock
  // is released before the handler runs, so the handler may use the registry itself.
  effect_tool_handler* h = effect_tool_handler_of(GetClass());
  return h ? h->HandleTool(this, t, tool) : K_FAIL;
}

kresult QX7VideoEffect::OnPointTool(ticks t, object* tool, int flag) {
  effect_tool_handler* h = effect_tool_handler_of(GetClass());
  return h ? h->PointTool(this, t, tool, flag) : K_FAIL;
}

bool QX7VideoEffect::UsesPointDepth() { return false; }

void QX7VideoEffect::DrawOverlay(pixelimage* preview, ticks t, object* tool) {
  if (effect_tool_handler* h = effect_tool_handler_of(GetClass())) h->DrawOverlay(this, preview, t, tool);
}

bool QX7VideoEffect::RenderedSize(int32_t* w, int32_t* h) {
  pixelimage* f = GetRenderedFrame();
  // On false, w and h are left unwritten.
  if (!f) return false;
  *w = f->width;
  *h = f->height;
  return true;
}

void QX7VideoEffect::AttachToolPanel(object* panel) {
  // Tested through GetToolPanel, not just for attachment, so a kept object that is no longer a
  // "veecur" does not block a new panel.
  if (panel && !GetToolPanel()) panel_ref.Attach(panel, "vc");
}

// ---- registration ----------------------------------------------------------------------------------

a_class* video_effect_record() { return the_video_effect_record.load(); }

object* qx7videoeffect_factory() { return new (std::nothrow) QX7VideoEffect(); }

a_class* register_qx7_video_effect_class() {
  a_class* c = register_class("QX7VideoEffect", "QX7Effect", qx7videoeffect_factory);
  if (!c) return nullptr;
  c->is_abstract = true;
  // Stored last, so whoever reads the record finds it already marked abstract; a failed
  // registration leaves the stored record as it was.
  the_video_effect_record.store(c);
  return c;
}

bool frame_size_set_by_render(object* item) {
  // The cast also turns a null item into false.
  auto* effect = dynamic_cast<QX7VideoEffect*>(item);
  // An effect to its parent renders through the frame path above; one that is not has its own.
  return effect && effect->IsEffect();
}

double vector_angle(double dx, double dy) {
  // For components around 1e200 the squares overflow to infinity although the length itself fits,
  // hence the second try with hypot.
  double len = std::sqrt(dx * dx + dy * dy);
  if (std::isinf(len)) len = std::hypot(dx, dy);  // squares beyond the double range
  // A zero (or undefined) vector has no direction: it counts as pointing along x.
  if (!(len > 0) || !std::isfinite(len)) return 0;
  const double x = dx / len, y = dy / len;
  // Nearly horizontal vectors snap to exactly 0 or pi, so rounding noise in dy does not show in
  // the angle.
  if (std::fabs(y) < 1e-11) return x >= 0 ? 0 : std::numbers::pi;
  // Straight down gives 3 pi/2, while a vector slightly to its right comes out near -pi/2: the
  // same direction, one full turn apart.
  if (std::fabs(x) < 1e-11) return y >= 0 ? std::numbers::pi / 2 : 3 * std::numbers::pi / 2;
  // Rounding in the division could push y just past 1, where asin has no value, hence the limits.
  const double s = std::asin(std::fmax(-1.0, std::fmin(1.0, y)));
  // asin covers only the right half, so the left half is mirrored: (1, -1) gives -pi/4, (-1, 1)
  // gives 3 pi/4 and (-1, -1) gives 5 pi/4.
  return x > 0 ? s : std::numbers::pi - s;
}
