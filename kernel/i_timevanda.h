// timevanda: the time-line item (clip, track, project, effect): its place in time, its tree of
// children, its animated properties, its rendered frame and the compositing of its children.
//
// Three time frames meet here. Root time is the time line of the topmost item; every render and mix
// call carries one. An item's content time is the time inside its own content. The item covers the
// root span [absolute start, absolute start + ContentLength], where the absolute start is the sum of
// MixPoint over the item and its ancestors, and root time t shows content time
// t − absolute start + ContentOffset.
//
// The class holds no lock: one render or mix pass runs over an item at a time. The context preview
// (set_preview_item, copy_preview_image) is the one piece shared with other threads, and it keeps its
// own lock (see preview_read_lock).
#pragma once
#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <vector>

#include "kernel/i_object.h"
#include "kernel/klist.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/pixelimage.h"
#include "sos/vekpix/ptrarray.h"

class heapbuffer;
class i_float;
class mmstreamio;
class render_request;

// Microseconds on a time line.
using ticks = int64_t;

// Flag word of an item (class "tsflags"): each flag's bit number and the name the class "tsflags"
// declares it under (null: a bit the class does not name), in one list.
#define TS_FLAGS(X)                                           \
  X(TS_ISLOOP, 0, "ISLOOP")                                   \
  X(TS_ISPINGPONG, 1, "ISPINGPONG")                           \
  X(TS_ISCURCULAR, 2, "ISCURCULAR")                           \
  X(TS_SORT_BY_DEPTH, 8, nullptr)                             \
  X(TS_FLAG_FLIP_X, 12, "TS_FLAG_FLIP_X")                     \
  X(TS_FLAG_FLIP_Y, 13, "TS_FLAG_FLIP_Y")                     \
  X(TS_FLAG_MAXIMUM_A_IN, 14, "TS_FLAG_MAXIMUM_A_IN")         \
  X(TS_FLAG_MINIMUM_A_IN, 15, "TS_FLAG_MINIMUM_A_IN")         \
  X(TS_FLAG_REVERSE_A_IN, 16, "TS_FLAG_REVERSE_A_IN")         \
  X(TS_FLAG_MT_ABSOLUTE, 17, "TS_FLAG_MT_ABSOLUTE")           \
  X(TS_FLAG_DRAW_UNDER, 18, nullptr)                          \
  X(TS_FLAG_UNLACE_A_IN, 19, nullptr)                         \
  X(TS_FLAG_LIGHT_OPAQUE, 20, nullptr)                        \
  X(TS_FLAG_DARK_OPAQUE, 21, nullptr)

enum : int32_t {
#define TS_FLAG_ENUM(name, bit, declared) name = 1 << (bit),
  TS_FLAGS(TS_FLAG_ENUM)
#undef TS_FLAG_ENUM
};

// The depth mode a parent that sorts by depth gives its children.
constexpr int32_t TS_DEPTH_MODE = 512;
// Longest chain of parents or children walked; a longer one can only be a loop in the tree.
constexpr int32_t TS_MAX_TREE_DEPTH = 256;

// Counts the levels of a walk down the tree on this thread: a child array that reaches back to an
// ancestor (only a script editing TimeChildren directly can make one) ends the walk there.
class tree_depth_guard {
 public:
  tree_depth_guard();
  ~tree_depth_guard();
  tree_depth_guard(const tree_depth_guard&) = delete;
  tree_depth_guard& operator=(const tree_depth_guard&) = delete;
  bool TooDeep() const;
};

// The value objects of an item's twelve standard members (null: the member has no object).
struct timevanda_member_cache {
  object* file_duration = nullptr;
  object* content_length = nullptr;
  object* content_offset = nullptr;
  object* snap_point = nullptr;
  object* loop_end_point = nullptr;
  object* loop_blend_ticks = nullptr;
  object* mix_point = nullptr;
  object* tsflags = nullptr;
  object* beats_per_minute = nullptr;
  object* ticks_per_beat = nullptr;
  object* beats_per_bar = nullptr;
  object* bars_per_part = nullptr;
  bool operator==(const timevanda_member_cache&) const = default;
};

// The stored value of a cached member object (its key frames are not consulted); dflt without one.
int64_t cached_int64(object* member, int64_t dflt);

class timevanda : public object {
 public:
  using base = object;
  timevanda();
  ~timevanda() override;

  [[nodiscard]] kresult LoadFromChunk(kchunk* node) override;
  [[nodiscard]] kresult SaveToChunk(kstreambase* out, klist* saved, const char* name) override;

  // Slots 104 to 158.
  virtual void SpareHook(int);
  virtual kresult SetInterpolator(const char* property, const char* tweener_class);
  virtual kresult RefreshTimedProperties();
  virtual timevanda* GetTimeParent();
  virtual timevanda* GetHostItem();
  virtual ticks GetContentLength();
  virtual kresult SetContentLength(ticks length);
  virtual bool HasKeyAt(ticks t, const char* property);
  virtual kresult ListTimedProperties(klist* out, object*** items, int32_t* count);
  virtual kresult CollectTimedProperties(klist* set, object*** items, int32_t* count);
  virtual void DrawOverlay(pixelimage* preview, ticks t, object* tool);
  virtual kresult UpdateTiming();
  virtual void FitToChildren();
  virtual ticks GetContentOffset();
  virtual kresult SetContentOffset(ticks offset);
  virtual ticks GetPlayPosition();
  virtual kresult SetPlayPosition(ticks t, bool upward);
  [[nodiscard]] virtual kresult OpenMedia();
  virtual void CloseMedia();
  virtual mmstreamio* GetAudioReader();
  virtual mmstreamio* GetLoopAudioReader();
  virtual mmstreamio* GetVideoReader();
  virtual mmstreamio* OpenAudioReader();
  virtual mmstreamio* OpenLoopAudioReader();
  virtual mmstreamio* OpenVideoReader();
  virtual const char* GetMediaPath();
  [[nodiscard]] virtual int32_t GetMediaWidth(int32_t* out);
  [[nodiscard]] virtual int32_t GetMediaHeight(int32_t* out);
  [[nodiscard]] virtual int32_t GetMediaFrameRate(double* out);
  [[nodiscard]] virtual int32_t GetAudioChannels(int32_t* out);
  [[nodiscard]] virtual int32_t GetAudioSampleRate(int32_t* out);
  virtual bool HasAudio();
  virtual bool HasVideo();
  virtual kresult SetMuteAudio(bool on);
  virtual kresult SetMuteVideo(bool on);
  virtual bool IsAudioMuted();
  virtual bool IsVideoMuted();
  [[nodiscard]] virtual kresult EnsureFrameSize();
  virtual kresult DeclareTimeVariables();
  virtual kresult GetLabel(kstring* out);
  virtual kresult CropSource(ticks t, intrect* out, pixelimage* view, pixelimage* source);
  virtual bool SpareFlag();
  virtual bool IsEffect();
  virtual pixelimage* GetRenderedFrame();
  virtual void ApplyOpacity(render_request* request, ticks t, pixelimage* image, const char* property);
  virtual pixelimage* RenderVideoFrame(render_request* request, ticks t, pixelimage* scratch, heapbuffer* weights);
  virtual pixelimage* RenderChildren(render_request* request, ticks t, pixelimage* scratch, heapbuffer* weights);
  virtual kresult CompositeInto(pixelimage* source, pixelimage* target, render_request* request, ticks t,
                                pixelimage* scratch, heapbuffer* weights);
  virtual kresult PrepareAudio(render_request* request, int32_t channels);
  virtual int32_t* GetAudioFrame(render_request* request, ticks t);
  virtual kresult PrepareChildAudio(render_request* request, int32_t channels);
  virtual int32_t* MixChildAudio(render_request* request, ticks t);
  virtual int32_t SpareQuery(int32_t, int32_t, int32_t);
  virtual kresult AcceptDrop(ticks t, object* dropped);
  virtual kresult HandleTool(ticks t, object* tool);

  // The sound of many sample times in one call (after the slots): the sample frames at the root times
  // times[0] to times[frames - 1] into out, interleaved, AudioBlockChannels() values a frame: at each
  // time the values GetAudioFrame gives there, zeros where it gives none. sounded, when not null, gets 1
  // for each frame GetAudioFrame gives and 0 for each it does not. The items below are asked for their
  // frames at the same times (each item's in the order of the times), so the values, the peaks and the
  // readers' positions come out as the frame loop leaves them. Here: GetAudioFrame at each time, which
  // keeps every class that overrides GetAudioFrame alone right; a class whose GetAudioFrame is
  // timevanda's or the children's mix answers by ItemAudioBlock or MixChildAudioBlock instead. K_OK, or
  // K_BADARG for a negative count or a missing array.
  virtual kresult GetAudioBlock(render_request* request, const ticks* times, int32_t frames, int32_t* out,
                                uint8_t* sounded);
  // The values a frame of GetAudioBlock: the channel count of the pass, at most 16.
  int32_t AudioBlockChannels() const { return channel_count < 0 ? 0 : channel_count < 16 ? channel_count : 16; }
  // MixChildAudio in block form: every frame sounds when there is a mixer and a child to mix. With the
  // request's built-in mixer each child's block is summed in; another mixer gets its AddSamples calls
  // frame by frame, as from MixChildAudio.
  kresult MixChildAudioBlock(render_request* request, const ticks* times, int32_t frames, int32_t* out,
                             uint8_t* sounded);
  // Whether the item's block can sound at a root time within [first, last], in the pass its PrepareAudio
  // made ready: false only where it surely gives silence there (a clip outside its span, a mixer whose
  // sounding children all do), so that a mix passes it by unasked, its readers untouched. Cheap: the
  // times of the item and of its sounding children, as the pass's blocks read them.
  bool AudibleWithin(ticks first, ticks last);

  // Members and time. With out, the members are looked up into it; without, the item's own cache is
  // answered (filled when empty).
  timevanda_member_cache* GetMemberCache(timevanda_member_cache* out);
  // The stored ContentOffset and ContentLength and the sum of MixPoint up the chain of parents: a pure
  // read (nothing in the item or its members is written), which the GUI thread may make while a job
  // renders the item.
  kresult GetTimeExtent(ticks* offset, ticks* length, ticks* start);
  ticks ToContentTime(ticks t);
  ticks ToRootTime(ticks t);
  kresult PrepareTiming();

  // The item tree.
  kresult SetTimeParent(timevanda* parent);
  kresult RemoveChild(timevanda* child);
  a_ref* FindChildRef(timevanda* child);
  kresult AddChild(timevanda* child);
  kresult DetachFromParent();
  kresult ListChildren(klist* out, object*** items, int32_t* count, klist* refs);
  // True when item is this item or one of its ancestors (a parent it must not take as a child).
  bool IsSelfOrAncestor(timevanda* item);

  // Animated properties.
  object* FindTimedProperty(const char* name);
  object* GetOrCreateTimedProperty(const char* name);
  object* GetPreviousTimedProperty(const char* name);
  object* FindPropertyInfo(const char* name);
  kresult SetPropertyInfoText(const char* property, const char* member, const char* text);
  double GetValueAt(ticks t, const char* property);
  kresult SetKeyframe(ticks t, const char* property, double value);
  kresult GetTextAt(ticks t, const char* property, kstring* out);
  kresult SetTextKeyframe(ticks t, const char* property, const char* text);

  // Musical grid, with fallbacks for values out of range.
  double GetBeatsPerMinute();
  int32_t GetBeatsPerBar();
  int32_t GetBarsPerPart();
  int32_t GetTicksPerBeat();

  // Frames.
  ticks ApplyMediaTimeOffset(ticks t);
  bool MapLoopTime(ticks* t);
  int32_t SortChildrenByDepth(ticks t);
  void ReleaseFrameImages();
  // Whether RenderChildren draws child at root time t: a child with unmuted video whose span holds t,
  // an effect, or an item whose output opacity does not hide it.
  bool DrawsChildAt(timevanda* child, ticks t);
  // Asks the readers of this item (with self) and of the plain items below it that show at root time t
  // for their pictures ahead (RenderVideoFrame takes them); SettleVideo waits for every such picture
  // below.
  void PrefetchVideo(ticks t, bool self);
  void SettleVideo();
  // Asks the memory ahead for what GetTimeSpan reads of the item: its own lines (members false), then
  // the time members and the parent slot those lines point to (members true). A render looks at every
  // child of a long project at each frame, thousands of items apart in memory: asked for a few children
  // ahead, their reads overlap instead of waiting one after the other. Only a hint: nothing is changed.
  void WarmTimeSpan(bool members) const;
  kresult DrawCropOutline(ticks t, pixelimage* target, argb colour, const argb* outline, intrect* out);

  // State a parent and the audio side read.
  bool IsPrepared() const { return prepared; }
  bool IsRendered() const { return rendered; }
  pixelimage* Frame() { return &frame; }
  ticks AbsoluteStart() const { return absolute_start; }
  ticks AbsoluteEnd() const { return absolute_end; }
  ticks ContentShift() const { return content_shift; }
  int32_t DepthMode() const { return depth_mode; }
  double Depth() const { return depth; }
  bool Crossfading() const { return crossfade; }
  // Scales the frame's channels by the volume at content time t (clamped to 32 bits) and tracks the peak.
  void ApplyVolume(render_request* request, ticks t, int32_t* frame);
  // The largest sample magnitude produced since the mix pass began.
  int64_t Peak() const { return peak; }
  int32_t ChannelCount() const { return channel_count; }
  ticks PartnerTime() const { return partner_time; }
  double CrossfadeWeight() const { return crossfade_weight; }
  void SetOvalOutline(bool on) { oval_outline = on ? 1 : 0; }

 protected:
  // GetTimeExtent's length and start alone (what a render asks of every child at every frame).
  kresult GetTimeSpan(ticks* length, ticks* start);
  // The value of a standard variable at content time c when the item holds it as a floatmmd.
  bool VariableAt(const char* name, ticks c, double* out);
  // ApplyMediaTimeOffset for the samples of a mix pass: the same time, read without writing the
  // offset's value into the property.
  ticks MediaTimeAt(ticks c);
  // The source rectangle of a width x height source less the four crop variables at content time c.
  intrect CropRect(ticks c, int32_t width, int32_t height);
  // timevanda's own GetAudioFrame in block form (the arguments and result of GetAudioBlock).
  kresult ItemAudioBlock(render_request* request, const ticks* times, int32_t frames, int32_t* out,
                         uint8_t* sounded);
  // The item's own sample frame at root time t within its span, from its audio source (have: the
  // source's channels used; loop: the loop reader, or null) into `into` (AudioBlockChannels() values),
  // its volume applied: false, into untouched, where the crossfade of a loop cannot read.
  bool SourceFrame(render_request* request, ticks t, int32_t have, mmstreamio* loop, int32_t* into);
  // The item's cache of its members looked up again, written only where it changed.
  void RefreshMemberCache();
  // The TimeChildren array, or null.
  class array* ChildArray();
  // The slot of the member `name`, found once and kept in `slot` (the slots of an item stay until it is
  // loaded again): the walks of a render read an item's parent and children for every child each frame.
  a_ref* MemberSlot(std::atomic<a_ref*>* slot, const char* name);
  // The element references of TimeChildren (no copy, nothing allocated), and the item one holds
  // (null for an element that is not an item or is this item itself).
  kresult ChildRefs(void*** refs, int32_t* count);
  timevanda* ChildOf(void* ref);

  // Audio (the mix pass).
  // Where the item's sound can lie (AudibleWithin), as its preparation found its class answering: at any
  // time (not prepared, or times mapped, as a time effect's), within its own span (timevanda's
  // GetAudioFrame and ItemAudioBlock), or where one of its sounding children's can (a mixer's). A class
  // whose sound leaves its span or moves its children's in time sets `anywhere` once it is prepared.
  enum class audible_range : uint8_t { anywhere, span, children };
  audible_range audible = audible_range::anywhere;
  int64_t peak = 0;
  klist audio_children;
  int32_t channel_count = 0;
  mmstreamio* audio_source = nullptr;
  object* volume_property = nullptr;
  object* volume_keys = nullptr;
  // Read on every sample, so found once: the volume property as a float (with volume_property), and
  // the media time offset (looked up on first use in a pass, and again after the timed properties
  // change).
  i_float* volume_value = nullptr;
  i_float* media_offset = nullptr;
  uint8_t media_offset_known = 0;
  int64_t accumulators[16] = {};
  int32_t audio_frame[16] = {};
  // The block forms' buffers, kept from block to block: the sums of a mix, a child's block, mapped times.
  std::vector<int64_t> block_sums;
  std::vector<int32_t> block_values;
  std::vector<ticks> block_times;
  ownedarray audio_holder;
  mmstreamio* audio_reader = nullptr;
  ownedarray loop_holder;
  mmstreamio* loop_reader = nullptr;
  ownedarray video_holder;
  mmstreamio* video_reader = nullptr;

  // Frames.
  uint8_t oval_outline = 0;
  int32_t flags_copy = 0;
  klist draw_list;
  int32_t depth_mode = 0;
  double depth = 0;

  // Timing (PrepareTiming) and the loop crossfade of the last mapped time.
  ticks absolute_start = 0;
  ticks absolute_end = 0;
  ticks content_shift = 0;
  ticks partner_time = 0;
  uint8_t crossfade = 0;
  double crossfade_weight = 1;

  // What a render reads of every child at every frame, side by side: the members of its time, its
  // parent and children, whether it holds a picture.
  timevanda_member_cache cache;
  std::atomic<a_ref*> parent_slot{nullptr}, children_slot{nullptr};  // TimeParent's and TimeChildren's
  uint8_t rendered = 0;
  // Pictures asked ahead (PrefetchVideo): whether one of this item or below may still be on its way
  // (SettleVideo looks only then), and whether the children drawn at ahead_time were asked (a render
  // asks again what its caller asked for the same time; once is enough).
  uint8_t ahead = 0, children_ahead = 0;
  ticks ahead_time = 0;
  pixelimage frame;
  ticks play_position = 0;
  uint8_t prepared = 0;
  klist visited_list;
  klist timed_list;
  klist child_scratch;
};

object* create_timevanda();
// o as a time-line item (dynamic_cast<timevanda*>), or null. The walks of a render ask it of every child
// at every frame, and a project's items are of a few classes: the classes met on this thread are
// remembered, and an object of one of them is cast without the search through its class's bases.
timevanda* as_timevanda(object* o);
kresult register_timepropinfo_class();
// The flag set "tsflags", "timevanda" with its members, and the standard time variables. Calling it
// again declares what an earlier call could not (a member type registered since).
kresult register_timevanda_class();
a_class* timevanda_record();
a_class* timepropinfo_record();

// The standard time variables (ranged float classes), in their registration order.
kresult register_time_variables();

// The context preview: the grey picture of the preview item in its parent, drawn by the compositing.
void set_preview_item(timevanda* item);
timevanda* get_preview_item();
// With item the preview item and out given, out becomes a view of the preview image (sharing its pixels)
// and is returned; else null. Hold a preview_read_lock while the view is used: the image is never freed
// or reallocated while one is held. (The editor's lock order: plugin/mmeditor/project/project_locks.h.)
pixelimage* copy_preview_image(timevanda* item, pixelimage* out);
class preview_read_lock {
 public:
  preview_read_lock();
  ~preview_read_lock();
  preview_read_lock(const preview_read_lock&) = delete;
  preview_read_lock& operator=(const preview_read_lock&) = delete;

 private:
  std::shared_lock<std::shared_mutex> lock_;
};

double get_depth_view_distance(ticks t);
kresult apply_frame_flags(int32_t flags, pixelimage* image);
