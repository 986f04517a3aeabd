// QX7TimeEffect and tiff_reverse.
#include "plugin/mmeditor/effects/base/i_qx7timeeffect.h"

#include <new>

#include "kernel/a_class.h"
#include "kernel/klist.h"
#include "sos/vekpix/argb.h"

namespace {

// A time effect without children keeps this length.
constexpr ticks kEmptyLength = 10000000;

}  // namespace

// Measures the children first, then moves the effect and its children by opposite amounts. With
// children at 5 (length 10) and 8 (length 4), earliest is 5 and latest 15: the length becomes 10,
// the effect's MixPoint grows by 5, and the children move to 0 and 3. Root positions are
// unchanged, and a second pass finds earliest 0 and shifts nothing.
kresult QX7TimeEffect::UpdateTiming() {
  klist list;
  object** items = nullptr;
  int32_t count = 0;
  ticks earliest = 0, latest = 0;
  bool any = false;
  if (ListChildren(&list, &items, &count, nullptr) == K_OK) {
    for (int32_t i = 0; i < count; i++) {
      auto* child = dynamic_cast<timevanda*>(items[i]);
      if (!child) continue;
      timevanda_member_cache c;
      child->GetMemberCache(&c);
      const ticks m = cached_int64(c.mix_point, 0), end = m + cached_int64(c.content_length, 0);
      // The any flag lets the first child set both ends; comparing with the initial 0 instead
      // would pin earliest to 0 for children that all start later.
      if (!any || m < earliest) earliest = m;
      if (!any || end > latest) latest = end;
      any = true;
    }
  }
  if (!any) {
    SetMemberLong("ContentOffset", 0);
    SetMemberLong("ContentLength", kEmptyLength);
    return K_OK;
  }
  SetMemberLong("ContentLength", latest - earliest);
  SetMemberLong("MixPoint", GetMemberLong("MixPoint", 0) + earliest);
  SetMemberLong("ContentOffset", 0);
  // The earliest child starts the effect; every child keeps its place on the root time line.
  for (int32_t i = 0; i < count; i++) {
    auto* child = dynamic_cast<timevanda*>(items[i]);
    if (!child) continue;
    child->SetMemberLong("MixPoint", child->GetMemberLong("MixPoint", 0) - earliest);
    child->UpdateTiming();
  }
  return PrepareTiming();
}

bool QX7TimeEffect::HasAudio() {
  klist list;
  object** items = nullptr;
  int32_t count = 0;
  if (ListChildren(&list, &items, &count, nullptr) != K_OK) return false;
  for (int32_t i = 0; i < count; i++)
    if (auto* child = dynamic_cast<timevanda*>(items[i]); child && child->HasAudio()) return true;
  return false;
}

bool QX7TimeEffect::HasVideo() {
  klist list;
  object** items = nullptr;
  int32_t count = 0;
  if (ListChildren(&list, &items, &count, nullptr) != K_OK) return false;
  for (int32_t i = 0; i < count; i++)
    if (auto* child = dynamic_cast<timevanda*>(items[i]); child && child->HasVideo()) return true;
  return false;
}

// Calls the timevanda version directly, passing over the one of QX7Effect.
kresult QX7TimeEffect::DeclareTimeVariables() { return timevanda::DeclareTimeVariables(); }

bool QX7TimeEffect::IsEffect() { return false; }

// Picture, single audio frames and audio blocks all take their times from this virtual, so a
// subclass changes the playback of all three by overriding it alone.
ticks QX7TimeEffect::MapTime(ticks t) { return t; }

pixelimage* QX7TimeEffect::RenderVideoFrame(render_request* request, ticks t, pixelimage* scratch,
                                            heapbuffer* weights) {
  // The mapped time also drives the opacity below, so under tiff_reverse an opacity animation runs
  // backwards together with the children.
  const ticks mt = MapTime(t);
  rendered = 0;
  const int32_t w = GetMemberInt("Width", 0), h = GetMemberInt("Height", 0);
  // A size of nothing, or one beyond the image limits, renders nothing: the parent composites nothing.
  if (w < 1 || h < 1) return nullptr;
  if (frame.width != w || frame.height != h || !frame.pixels) {
    if (frame.Allocate(w, h) != VX_OK) return nullptr;
  }
  const argb clear = black_alpha(0);
  // The frame is kept between calls while its size stays the same, so without this fill the
  // previous picture would show through wherever no child draws.
  frame.Fill(&clear);
  pixelimage* composed = RenderChildren(request, mt, scratch, weights);
  if (composed) ApplyOpacity(request, mt, nullptr, nullptr);
  return composed;
}

kresult QX7TimeEffect::PrepareAudio(render_request* request, int32_t channels) {
  // Under tiff_reverse with a span of 0 to 100, a block asking for times 0 to 10 plays the
  // children from 100 down to 90, which is why the range is widened after this call.
  const kresult r = PrepareChildAudio(request, channels);
  // The children sound at the mapped times, not at those the block asks for.
  audible = audible_range::anywhere;
  return r;
}

int32_t* QX7TimeEffect::GetAudioFrame(render_request* request, ticks t) { return MixChildAudio(request, MapTime(t)); }

kresult QX7TimeEffect::GetAudioBlock(render_request* request, const ticks* times, int32_t frames, int32_t* out, uint8_t* sounded) {
  if (frames < 0 || (frames > 0 && !times)) return K_BADARG;
  // The buffer only grows and is reused by later calls, so it can be longer than this block; the
  // count passed on is frames, not its size.
  if (block_times.size() < static_cast<size_t>(frames)) block_times.resize(static_cast<size_t>(frames));
  for (int32_t j = 0; j < frames; j++) block_times[static_cast<size_t>(j)] = MapTime(times[j]);
  return MixChildAudioBlock(request, block_times.data(), frames, out, sounded);
}

// Mirrors t about the middle of the span: with start 100 and end 300, 120 becomes 280, 300 becomes
// 100 and 200 stays. An empty span maps nothing.
ticks tiff_reverse::MapTime(ticks t) {
  const ticks start = AbsoluteStart(), end = AbsoluteEnd();
  if (start < end && start <= t && t <= end) return start + end - t;
  return t;
}

object* qx7timeeffect_factory() { return new (std::nothrow) QX7TimeEffect(); }
object* tiff_reverse_factory() { return new (std::nothrow) tiff_reverse(); }

kresult register_time_effect_classes() {
  a_class* base = register_class("QX7TimeEffect", "QX7Effect", qx7timeeffect_factory);
  if (!base) return K_FAIL;
  base->SetText("translation", "time effect");
  a_class* reverse = register_class("tiff_reverse", "QX7TimeEffect", tiff_reverse_factory);
  if (!reverse) return K_FAIL;
  reverse->SetText("translation", "reverse");
  return K_OK;
}
