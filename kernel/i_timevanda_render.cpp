// timevanda: the standard time variables, rendering of frames, compositing of children into their
// parent's frame, loop folding and the context preview.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <shared_mutex>

#include "kernel/a_class.h"
#include "kernel/i_floatmmd.h"
#include "kernel/i_long.h"
#include "kernel/i_num.h"
#include "kernel/i_timevanda.h"
#include "kernel/kitem.h"
#include "sos/ktext/kresult.h"
#include "kernel/render_request.h"
#include "sos/vekpix/media/mmstreamio.h"

namespace {

// The context preview: double-buffered, so that the compositing never frees or moves the pixels
// that a reader holding a preview_read_lock looks at. The compositing draws into the back image
// (no reader can see it) and swaps it to the front under the exclusive lock.
struct preview_state {
  std::shared_mutex swap_lock;  // readers shared; the swap exclusive
  std::mutex writer_lock;       // one compositing pass builds the back image at a time
  pixelimage images[2];
  int front = 0;
  std::atomic<timevanda*> item{nullptr};
};

preview_state& preview() {
  static preview_state* state = new preview_state();  // lives to the end of the program
  return *state;
}

int32_t trunc_int(double v) {
  const int64_t t = truncate_double(v);
  return t > INT32_MAX ? INT32_MAX : t < INT32_MIN ? INT32_MIN : static_cast<int32_t>(t);
}

// size less a keyed crop, in 64 bits and limited to the int range (a crop far beyond it never wraps).
int32_t far_edge(int32_t size, double crop) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{size} - trunc_int(crop), INT32_MIN, INT32_MAX));
}

// An image as Free leaves it: no memory, 1 × 1 on its inline pixel, which is 0.
bool freed_image(const pixelimage& image) {
  return !image.GetData() && image.pixels == &image.inlinepixel && image.width == 1 && image.height == 1 &&
         image.inlinepixel == 0;
}

// A walk over the n children of an item whose memory is asked for ahead of the walk (WarmTimeSpan):
// object_at(j) gives child j's object (null for none), visit(j) looks at child j.
template <class ObjectAt, class Visit>
void walk_warm(int32_t n, bool backwards, ObjectAt object_at, Visit visit) {
  constexpr int32_t kAhead = 4;
  auto at = [&](int32_t k) { return backwards ? n - 1 - k : k; };
  for (int32_t k = 0; k < n; k++) {
    if (k + 2 * kAhead < n)
      if (object* o = object_at(at(k + 2 * kAhead))) __builtin_prefetch(o);
    if (k + kAhead < n)
      if (timevanda* c = as_timevanda(object_at(at(k + kAhead)))) c->WarmTimeSpan(false);
    if (k + kAhead / 2 < n)
      if (timevanda* c = as_timevanda(object_at(at(k + kAhead / 2)))) c->WarmTimeSpan(true);
    visit(at(k));
  }
}

int compare_depth(const void* a, const void* b) {
  const timevanda* x = kitem<timevanda>(*static_cast<void* const*>(a));
  const timevanda* y = kitem<timevanda>(*static_cast<void* const*>(b));
  return x->Depth() < y->Depth() ? -1 : x->Depth() > y->Depth() ? 1 : 0;
}

void draw_preview(const pixelimage* target, pixelimage* view, pixelimage* scratch, heapbuffer* weights, double cx,
                  double cy, double angle, double x, double y, double sx, double sy) {
  preview_state& p = preview();
  std::lock_guard<std::mutex> writer(p.writer_lock);
  pixelimage& back = p.images[1 - p.front];
  const int64_t w3 = 3LL * target->width, h3 = 3LL * target->height;
  if (w3 > INT32_MAX || h3 > INT32_MAX || back.Allocate(static_cast<int>(w3), static_cast<int>(h3)) != VX_OK) return;
  const pixelimage* picture = view;
  if (scratch && scratch->Allocate(view->width, view->height) == VX_OK) {
    view->ScaleTo(scratch, nullptr, weights);
    const argb white = white_alpha(255), black = black_alpha(255);
    const intrect outer(0, 0, scratch->width, scratch->height);
    const intrect inner(1, 1, scratch->width - 1, scratch->height - 1);
    scratch->DrawFrame(&white, &outer);
    scratch->DrawFrame(&black, &inner);
    scratch->SetCentre(cx, cy, 0);
    picture = scratch;
  }
  const argb clear = black_alpha(0);
  back.Fill(&clear);
  back.DrawTransformed(picture, angle, x, y, sx, sy, -160, 1, 0);
  for (int r = 0; r < back.height; r++) {
    uint8_t* px = reinterpret_cast<uint8_t*>(back.Row(r));
    for (int c = 0; c < back.width; c++, px += 4) {
      const uint8_t g = static_cast<uint8_t>((px[0] + 2 * px[1] + px[2]) / 4);
      px[0] = px[1] = px[2] = g;
    }
  }
  std::unique_lock<std::shared_mutex> swap(p.swap_lock);
  p.front = 1 - p.front;
}

}  // namespace

// ---- preview --------------------------------------------------------------------------------------

void set_preview_item(timevanda* item) { preview().item.store(item); }
timevanda* get_preview_item() { return preview().item.load(); }

pixelimage* copy_preview_image(timevanda* item, pixelimage* out) {
  preview_state& p = preview();
  if (!item || !out || item != p.item.load()) return nullptr;
  out->ViewOf(&p.images[p.front]);
  return out;
}

preview_read_lock::preview_read_lock() : lock_(preview().swap_lock) {}
preview_read_lock::~preview_read_lock() = default;

double get_depth_view_distance(ticks) { return 4.0; }

// ---- the standard variables -----------------------------------------------------------------------

kresult register_time_variables() {
  static const struct {
    const char* name;
    double minimum, maximum, dflt;
    const char* base;
  } rows[] = {
      {"qx7_TimeVariables", 0, 0, 0, "floatmmd"},
      {"qx7_SourceOpacity", -1, 1, 0, "floatmmd"},
      {"qx7_SourceCropLeft", 0, 32000, 0, "qx7_TimeVariables"},
      {"qx7_SourceCropTop", 0, 32000, 0, "qx7_TimeVariables"},
      {"qx7_SourceCropRight", 0, 32000, 0, "qx7_TimeVariables"},
      {"qx7_SourceCropBottom", 0, 32000, 0, "qx7_TimeVariables"},
      {"qx7_SourceCenterX", -32000, 32000, 0, "qx7_TimeVariables"},
      {"qx7_SourceCenterY", -32000, 32000, 0, "qx7_TimeVariables"},
      {"qx7_SourceCenterZ", -32000, 32000, 0, "qx7_TimeVariables"},
      {"qx7_OutputOpacity", -1, 1, 0, "qx7_TimeVariables"},
      {"qx7_OutputPositionX", -32000, 32000, 0, "qx7_TimeVariables"},
      {"qx7_OutputPositionY", -32000, 32000, 0, "qx7_TimeVariables"},
      {"qx7_OutputPositionZ", -32000, 32000, 0, "qx7_TimeVariables"},
      {"qx7_OutputSizeX", 0.001, 1000, 1, "qx7_TimeVariables"},
      {"qx7_OutputSizeY", 0.001, 1000, 1, "qx7_TimeVariables"},
      {"qx7_OutputSizeZ", 0.001, 1000, 1, "qx7_TimeVariables"},
      {"qx7_RotationAngle", -360, 360, 0, "qx7_TimeVariables"},
      {"qx7_FullRotations", -100, 100, 0, "qx7_TimeVariables"},
      {"qx7_SourceVolume", 0, 1, 1, "qx7_TimeVariables"},
      {"qx7_MediaTimeOffset", -1000000, 1000000, 0, "qx7_TimeVariables"},
  };
  kresult r = K_OK;
  for (const auto& row : rows)
    if (!find_class(row.name) && !register_ranged_float_class(row.name, row.minimum, row.maximum, row.dflt, row.base))
      r = K_FAIL;
  return r;
}

kresult timevanda::DeclareTimeVariables() {
  static const char* const names[] = {
      "qx7_SourceOpacity",   "qx7_SourceCropLeft",  "qx7_SourceCropTop",   "qx7_SourceCropRight",
      "qx7_SourceCropBottom", "qx7_SourceCenterX",  "qx7_SourceCenterY",   "qx7_SourceCenterZ",
      "qx7_OutputOpacity",   "qx7_OutputPositionX", "qx7_OutputPositionY", "qx7_OutputPositionZ",
      "qx7_OutputSizeX",     "qx7_OutputSizeY",     "qx7_OutputSizeZ",     "qx7_RotationAngle",
      "qx7_FullRotations",   "qx7_MediaTimeOffset",
  };
  for (const char* n : names) GetOrCreateTimedProperty(n);
  int32_t w = 0, h = 0;
  if (GetMediaWidth(&w) == K_OK) SetMemberInt("Width", w);
  if (GetMediaHeight(&h) == K_OK) SetMemberInt("Height", h);
  GetOrCreateTimedProperty("qx7_SourceVolume");
  return K_OK;
}

kresult timevanda::EnsureFrameSize() {
  if (GetMemberInt("Width", 0) < 8) {
    if (GetMemberInt("DefaultWidth", 720) < 8) SetMemberInt("DefaultWidth", 720);
    SetMemberInt("Width", GetMemberInt("DefaultWidth", 720));
  }
  if (GetMemberInt("Height", 0) < 8) {
    if (GetMemberInt("DefaultHeight", 576) < 8) SetMemberInt("DefaultHeight", 576);
    SetMemberInt("Height", GetMemberInt("DefaultHeight", 576));
  }
  return K_OK;
}

// ---- frame operations -----------------------------------------------------------------------------

kresult apply_frame_flags(int32_t flags, pixelimage* image) {
  if (!image) return K_FAIL;
  if (flags & TS_FLAG_MAXIMUM_A_IN) image->SetAlpha(255);
  if (flags & TS_FLAG_MINIMUM_A_IN) image->SetAlpha(0);
  if (flags & TS_FLAG_REVERSE_A_IN) image->InvertAlpha();
  if (flags & TS_FLAG_UNLACE_A_IN) image->Deinterlace(false);
  if (flags & TS_FLAG_FLIP_X) image->FlipHorizontal();
  if (flags & TS_FLAG_FLIP_Y) image->FlipVertical();
  return K_OK;
}

pixelimage* timevanda::GetRenderedFrame() {
  if (!rendered || IsVideoMuted()) return nullptr;
  const int32_t w = GetMemberInt("Width", 0), h = GetMemberInt("Height", 0);
  if (w < 8 || h < 8 || frame.width != w || frame.height != h) return nullptr;
  return &frame;
}

void timevanda::ReleaseFrameImages() {
  tree_depth_guard guard;
  if (guard.TooDeep()) return;
  void** refs = nullptr;
  int32_t n = 0;
  ChildRefs(&refs, &n);
  // An item without children that holds no picture and has asked for none holds nothing (its reader's
  // copy of a picture is made only while it renders): a render passes every such clip by at each frame.
  if (n == 0 && !rendered && !ahead && freed_image(frame)) return;
  for (int32_t i = 0; i < n; i++)
    if (timevanda* child = ChildOf(refs[i])) child->ReleaseFrameImages();
  if (mmstreamio* reader = GetVideoReader()) {
    reader->SettleVideo();  // a picture asked ahead may be on its way into the frame
    reader->frame.Free();
  }
  frame.Free();
  rendered = 0;
  ahead = children_ahead = 0;  // whatever was asked here or below is settled
}

bool timevanda::DrawsChildAt(timevanda* child, ticks t) {
  ticks length = 0, start = 0;
  // The span first, from the items' cached members: most children of a long project lie elsewhere.
  if (!child || child == this || child->GetTimeSpan(&length, &start) != K_OK || t < start ||
      static_cast<__int128>(t) > static_cast<__int128>(start) + length ||
      !child->HasVideo() || child->IsVideoMuted())
    return false;
  if (child->IsEffect()) return true;
  double opacity = 0;
  return !(child->VariableAt("qx7_OutputOpacity", child->ToContentTime(t), &opacity) && opacity < -0.999);
}

void timevanda::PrefetchVideo(ticks t, bool self) {
  tree_depth_guard guard;
  // An effect renders its children its own way (a time effect at other times): only what plain items
  // show is asked for.
  if (guard.TooDeep() || IsEffect() || IsVideoMuted()) return;
  ahead = 1;
  timevanda_member_cache* c = GetMemberCache(nullptr);
  // A looping clip maps its time as it renders (and fades in a partner frame): it is not asked ahead.
  mmstreamio* reader = self ? GetVideoReader() : nullptr;
  if (reader && !(cached_int64(c->tsflags, 0) & TS_ISLOOP))
    reader->PrefetchVideoFrame(ApplyMediaTimeOffset(ToContentTime(t)), &frame);
  if (children_ahead && ahead_time == t) return;
  void** refs = nullptr;
  int32_t n = 0;
  (void)ChildRefs(&refs, &n);
  walk_warm(
      n, false,
      [&](int32_t j) {
        a_ref* r = kitem<a_ref>(refs[j]);
        return r->IsAttached() ? r->member : nullptr;
      },
      [&](int32_t j) {
        if (timevanda* child = ChildOf(refs[j]); DrawsChildAt(child, t)) child->PrefetchVideo(t, true);
      });
  children_ahead = 1;
  ahead_time = t;
}

void timevanda::WarmTimeSpan(bool members) const {
  if (!members) {
    // The member cache, the slots and the frame's state lie side by side (i_timevanda.h).
    __builtin_prefetch(&cache);
    __builtin_prefetch(reinterpret_cast<const char*>(&cache) + 64);
    __builtin_prefetch(&parent_slot);
    return;
  }
  // A time member is a long: its type at its start, its stored number at its end.
  for (const object* m : {cache.content_length, cache.mix_point}) {
    if (!m) continue;
    __builtin_prefetch(m);
    __builtin_prefetch(reinterpret_cast<const char*>(m) + sizeof(i_long) - 1);
  }
  if (a_ref* r = parent_slot.load(std::memory_order_acquire)) __builtin_prefetch(&r->member);
}

void timevanda::SettleVideo() {
  tree_depth_guard guard;
  // Nothing asked ahead here or below since the last settle: nothing to wait for (a project's children
  // are mostly elsewhere in time).
  if (guard.TooDeep() || IsEffect() || !ahead) return;
  ahead = children_ahead = 0;
  if (mmstreamio* reader = GetVideoReader()) reader->SettleVideo();
  void** refs = nullptr;
  int32_t n = 0;
  (void)ChildRefs(&refs, &n);
  for (int32_t i = 0; i < n; i++)
    if (timevanda* child = ChildOf(refs[i])) child->SettleVideo();
}

ticks timevanda::ApplyMediaTimeOffset(ticks t) {
  double v = 0;
  if (!VariableAt("qx7_MediaTimeOffset", t, &v) || v == 0) return t;
  return t + truncate_double(v * 1000000.0);
}

bool timevanda::MapLoopTime(ticks* t) {
  if (!t || !GetLoopAudioReader()) return false;
  timevanda_member_cache* c = GetMemberCache(nullptr);
  const ticks s = cached_int64(c->snap_point, 0), e = cached_int64(c->loop_end_point, 0);
  if (!(cached_int64(c->tsflags, 0) & TS_ISLOOP) || s >= e || *t < 0) return false;
  // The value in [S, E) congruent to t modulo L, in 128 bits so that no time can overflow.
  const __int128 l = static_cast<__int128>(e) - s;
  __int128 d = (static_cast<__int128>(*t) - s) % l;
  if (d < 0) d += l;
  const ticks r = static_cast<ticks>(d);
  const ticks len = static_cast<ticks>(l);
  *t = s + r;
  crossfade = 0;
  crossfade_weight = 1;
  ticks b = cached_int64(c->loop_blend_ticks, 0);
  if (r < len / 2)
    partner_time = *t + len;
  else
    partner_time = *t - len;
  if (b <= 0) return true;
  if (b > len) b = len;
  const ticks h = b / 2;
  if (h <= 0) return true;
  if (r < len / 2) {
    if (r < h) {
      crossfade = 1;
      crossfade_weight = 0.5 + 0.5 * static_cast<double>(r) / static_cast<double>(h);
    }
  } else if (r > len - h) {
    crossfade = 1;
    crossfade_weight = 0.5 + 0.5 * static_cast<double>(len - r) / static_cast<double>(h);
  }
  return true;
}

void timevanda::ApplyOpacity(render_request*, ticks t, pixelimage* image, const char* property) {
  if (!image) image = &frame;
  if (!property || !*property) property = "qx7_SourceOpacity";
  double v = 0;
  if (VariableAt(property, ToContentTime(t), &v) && v != 0) image->AddAlpha(trunc_int(v * 255));
}

int32_t timevanda::SortChildrenByDepth(ticks t) {
  flags_copy = GetMemberInt("tsflags", 0);
  object** items = nullptr;
  int32_t n = 0;
  if (ListChildren(&draw_list, &items, &n, nullptr) != K_OK || IsVideoMuted()) {
    draw_list.Clear();
    return 0;
  }
  const bool by_depth = (flags_copy & TS_SORT_BY_DEPTH) != 0;
  for (int32_t i = 0; i < n; i++) {
    timevanda* child = as_timevanda(items[i]);
    if (!child) continue;
    child->depth_mode = by_depth ? TS_DEPTH_MODE : 0;
    if (by_depth) {
      double z = 0;
      child->depth = child->VariableAt("qx7_OutputPositionZ", t, &z) ? z : 0;
    }
  }
  if (by_depth) draw_list.Sort(compare_depth);  // only a null comparison is refused
  return n;
}

pixelimage* timevanda::RenderVideoFrame(render_request* request, ticks t, pixelimage* scratch, heapbuffer* weights) {
  tree_depth_guard guard;
  if (guard.TooDeep()) return nullptr;
  rendered = 0;
  timevanda_member_cache* c = GetMemberCache(nullptr);
  const int32_t flags = static_cast<int32_t>(cached_int64(c->tsflags, 0));
  if (flags & TS_ISLOOP) OpenLoopAudioReader();
  if (IsVideoMuted()) {
    ReleaseFrameImages();
    return nullptr;
  }
  mmstreamio* reader = GetVideoReader();
  if (!reader) {
    const int32_t w = GetMemberInt("Width", 0), h = GetMemberInt("Height", 0);
    if (w < 8 || h < 8 || frame.Allocate(w, h) != VX_OK) {
      ReleaseFrameImages();
      return nullptr;
    }
    PrefetchVideo(t, false);  // the pictures below are decoded while the frame is cleared
    const argb clear = black_alpha(0);
    frame.Fill(&clear);
    return RenderChildren(request, t, scratch, weights);
  }
  ticks ct = ApplyMediaTimeOffset(ToContentTime(t));
  const bool mapped = MapLoopTime(&ct);
  static thread_local dynstring digest;
  // The picture straight into the frame, at the media's size.
  if (!reader->VideoFrameInto(ct, &digest, &frame)) {
    ReleaseFrameImages();
    return nullptr;
  }
  apply_frame_flags(flags, &frame);
  if (mapped && crossfade) {
    const double weight = crossfade_weight;
    if (pixelimage* partner = reader->GetVideoFrame(partner_time, &digest)) {
      // The reader's frame is only read (a reader may hand the same picture out again): the flags are
      // applied to a copy.
      pixelimage own;
      pixelimage* work = scratch ? scratch : &own;
      if (flags != 0 && work->Allocate(partner->width, partner->height) == VX_OK) {
        partner->CopyPixels(work);
        partner = work;
      }
      apply_frame_flags(flags, partner);
      const int a = trunc_int((1 - weight) * 255);
      if (a != 0) partner->BlendInto(&frame, a);
    }
  }
  ApplyOpacity(request, t, &frame, "qx7_SourceOpacity");
  RenderChildren(request, t, scratch, weights);
  rendered = 1;
  return &frame;
}

pixelimage* timevanda::RenderChildren(render_request* request, ticks t, pixelimage* scratch, heapbuffer* weights) {
  tree_depth_guard guard;
  if (guard.TooDeep()) return nullptr;
  const ticks c = ApplyMediaTimeOffset(ToContentTime(t));
  const int32_t n = SortChildrenByDepth(c);
  if (n == 0) return nullptr;
  const int32_t w = GetMemberInt("Width", 0), h = GetMemberInt("Height", 0);
  if (w < 8 || h < 8 || frame.width != w || frame.height != h) {
    ReleaseFrameImages();
    return nullptr;
  }
  void** items = nullptr;
  int32_t count = 0;
  draw_list.GetItems(&items, &count);  // walked backwards below: the first in the list is drawn last
  bool any_video = false;
  for (object* item : kitems<object>(draw_list)) {
    timevanda* child = as_timevanda(item);
    if ((any_video = child && child != this && child->HasVideo())) break;
  }
  if (!any_video) return nullptr;
  (void)EnsureFrameSize();  // only fills in a missing size
  rendered = 1;
  // The media pictures of every clip drawn below are decoded at once, each on its reader's thread,
  // while the children are drawn one after the other (unless the caller asked for them already).
  if (!(children_ahead && ahead_time == t)) {
    for (int32_t i = count - 1; i >= 0; i--) {
      timevanda* child = as_timevanda(kitem<object>(items[i]));
      if (DrawsChildAt(child, t)) child->PrefetchVideo(t, true);
    }
  }
  ahead = children_ahead = 1;
  ahead_time = t;
  walk_warm(
      count, true, [&](int32_t j) { return kitem<object>(items[j]); },
      [&](int32_t i) {
        timevanda* child = as_timevanda(kitem<object>(items[i]));
        if (!child || child == this) return;
        if (!DrawsChildAt(child, t)) {
          child->ReleaseFrameImages();
          return;
        }
        pixelimage* f = child->RenderVideoFrame(request, t, scratch, weights);
        if (f && !child->IsEffect()) child->CompositeInto(f, &frame, request, t, scratch, weights);
      });
  // A picture asked for but not drawn (the tree changed its mind) is finished before the render ends:
  // then nothing asked here or below is on its way.
  for (int32_t i = count - 1; i >= 0; i--)
    if (timevanda* child = as_timevanda(kitem<object>(items[i])); child && child != this) child->SettleVideo();
  if (mmstreamio* reader = GetVideoReader()) reader->SettleVideo();
  ahead = children_ahead = 0;
  return &frame;
}

intrect timevanda::CropRect(ticks c, int32_t width, int32_t height) {
  int32_t x1 = 0, y1 = 0, x2 = width, y2 = height;
  double v = 0;
  if (VariableAt("qx7_SourceCropLeft", c, &v)) x1 = trunc_int(v);
  if (VariableAt("qx7_SourceCropTop", c, &v)) y1 = trunc_int(v);
  if (VariableAt("qx7_SourceCropRight", c, &v)) x2 = far_edge(width, v);
  if (VariableAt("qx7_SourceCropBottom", c, &v)) y2 = far_edge(height, v);
  return intrect(x1, y1, x2, y2);
}

kresult timevanda::CropSource(ticks t, intrect* out, pixelimage* view, pixelimage* source) {
  if (!source) source = &frame;
  if (!out || !view) return K_BADARG;
  if (source->width != frame.width || source->height != frame.height) return K_FAIL;
  *out = CropRect(ToContentTime(t), source->width, source->height);
  view->ViewOf(source);
  return view->Crop(out) == VX_OK ? K_OK : K_FAIL;
}

kresult timevanda::CompositeInto(pixelimage* source, pixelimage* target, render_request* request, ticks t,
                                 pixelimage* scratch, heapbuffer* weights) {
  // scratch and weights may be null (resampling then uses temporaries).
  if (!source || !target || !request) return K_FAIL;
  const ticks c = ToContentTime(t);
  double v = 0;
  int32_t alpha_add = 0;
  if (VariableAt("qx7_OutputOpacity", c, &v)) alpha_add = trunc_int(v * 255);
  if (alpha_add <= -255 && !request->draw_hidden) return K_OK;
  pixelimage view;
  view.ViewOf(source);
  intrect crop = CropRect(c, view.width, view.height);
  if (view.Crop(&crop) != VX_OK) return K_FAIL;
  double cx = 0, cy = 0;
  VariableAt("qx7_SourceCenterX", c, &cx);
  VariableAt("qx7_SourceCenterY", c, &cy);
  view.SetCentre(cx, cy, 0);
  double degrees = 0, turns = 0;
  VariableAt("qx7_RotationAngle", c, &degrees);
  VariableAt("qx7_FullRotations", c, &turns);
  const double angle = degrees * std::numbers::pi / 180 + 2 * std::numbers::pi * turns;
  double x = 0, y = 0, z = 0, sx = 1, sy = 1;
  VariableAt("qx7_OutputPositionX", c, &x);
  VariableAt("qx7_OutputPositionY", c, &y);
  VariableAt("qx7_OutputPositionZ", c, &z);
  VariableAt("qx7_OutputSizeX", c, &sx);
  VariableAt("qx7_OutputSizeY", c, &sy);
  if (depth_mode & TS_DEPTH_MODE) {
    const double s = 1 + z / -(4 * 0.5 * target->height);
    x *= s;
    y *= s;
    sx *= s;
    sy *= s;
  }
  const int samples = trunc_int(request->quality * 15);
  const int32_t flags = static_cast<int32_t>(cached_int64(GetMemberCache(nullptr)->tsflags, 0));
  const int mode = (flags & TS_FLAG_DRAW_UNDER)      ? DT_UNDER_PREMULTIPLIED
                   : (flags & TS_FLAG_LIGHT_OPAQUE) ? DT_ALPHA_FROM_BRIGHTNESS
                   : (flags & TS_FLAG_DARK_OPAQUE)  ? DT_ALPHA_FROM_DARKNESS
                                                    : 0;
  // A layer laid over an opaque one leaves it opaque: the frame's alpha composes as "over", which the
  // colour blend's arithmetic (a full-strength layer giving 254, and less at every level of mixing)
  // does not.
  target->DrawTransformed(&view, angle, x, y, sx, sy, alpha_add, samples, mode | DT_ALPHA_OVER);
  if (get_preview_item() == this) draw_preview(target, &view, scratch, weights, cx, cy, angle, x, y, sx, sy);
  return K_OK;
}

kresult timevanda::DrawCropOutline(ticks t, pixelimage* target, argb colour, const argb* outline, intrect* out) {
  if (!target || !rendered) return K_BADARG;
  const int fw = frame.width, fh = frame.height, tw = target->width, th = target->height;
  if (fw < 8 || fh < 8 || tw < 8 || th < 8) return K_FAIL;
  intrect unscaled(0, 0, fw, fh), scaled(0, 0, tw, th);
  double v = 0;
  auto value = [&](const char* name) { return VariableAt(name, t, &v); };
  if (value("qx7_SourceCropLeft")) {
    unscaled.x1 = trunc_int(v);
    scaled.x1 = trunc_int(v * tw / fw);
  }
  if (value("qx7_SourceCropRight")) {
    unscaled.x2 = far_edge(fw, v);
    scaled.x2 = far_edge(tw, v * tw / fw);
  }
  if (value("qx7_SourceCropTop")) {
    unscaled.y1 = trunc_int(v);
    scaled.y1 = trunc_int(v * th / fh);
  }
  if (value("qx7_SourceCropBottom")) {
    unscaled.y2 = far_edge(fh, v);
    scaled.y2 = far_edge(th, v * th / fh);
  }
  if (out) *out = unscaled;
  if (oval_outline) {
    target->FillEllipse(scaled.x1, scaled.y1, scaled.x2, scaled.y2, colour, draw_outside);
    if (outline) target->DrawEllipse(scaled.x1, scaled.y1, scaled.x2, scaled.y2, *outline, 0);
  } else {
    target->FillRect(scaled.x1, scaled.y1, scaled.x2, scaled.y2, colour, draw_outside);
    if (outline) target->DrawRect(scaled.x1, scaled.y1, scaled.x2, scaled.y2, *outline, 0);
  }
  return K_OK;
}
