// Fuzz target: time-line items read from object files (a project's tracks and clips), then timed,
// positioned and rendered. Loading, fitting, the play position and rendering must end, whatever
// tree, times, flags and variables the file holds.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_kernel.h"
#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_array.h"
#include "kernel/i_timevanda.h"
#include "kernel/kernel.h"
#include "kernel/kitem.h"
#include "kernel/kstring.h"
#include "kernel/render_request.h"

namespace {

void setup() {
  static bool done = [] {
    start_fuzz_kernel("timevanda_fuzz");
    return true;
  }();
  (void)done;
}

// Frame sizes up to the image cap are valid in a file; the fuzzer keeps them small to stay fast.
void shrink_frames(timevanda* item, int level) {
  if (!item || level > 40) return;
  if (item->GetMemberInt("Width", 0) > 48) (void)item->SetMemberInt("Width", 48);
  if (item->GetMemberInt("Height", 0) > 48) (void)item->SetMemberInt("Height", 48);
  auto* children = dynamic_cast<array*>(item->GetMember("TimeChildren"));
  if (!children) return;
  for (a_ref* r : kitems<a_ref>(children->Elements())) {
    if (r->IsAttached() && r->member != item) shrink_frames(dynamic_cast<timevanda*>(r->member), level + 1);
  }
}

// Parents and children hold counted references to each other; the tree is taken apart after each
// input so that its items are freed with the last reference.
void take_apart(timevanda* item, int level) {
  if (!item || level > 40) return;
  auto* children = dynamic_cast<array*>(item->GetMember("TimeChildren"));
  if (!children) return;
  klist list;
  object** items = nullptr;
  int32_t n = 0;
  if (item->ListChildren(&list, &items, &n, nullptr) != K_OK) return;
  for (int32_t i = 0; i < n; i++) {
    auto* child = dynamic_cast<timevanda*>(items[i]);
    if (!child || child == item) continue;
    take_apart(child, level + 1);
    if (child->GetTimeParent() == item) (void)child->DetachFromParent();
  }
  children->Clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  if (size > (1u << 16)) return 0;
  kstring bytes;
  int32_t written = 0;
  if (size > 0) (void)bytes.Write(data, static_cast<int32_t>(size), &written);
  (void)bytes.Rewind();
  a_ref loaded("timevanda", "project", 0, A_REF_HERE);
  if (bytes.ReadObject(&loaded) != K_OK) return 0;
  auto* root = dynamic_cast<timevanda*>(loaded.member);
  if (!root) return 0;
  shrink_frames(root, 0);
  (void)root->RefreshTimedProperties();
  root->FitToChildren();
  (void)root->UpdateTiming();
  render_request req;
  req.quality = 0.2;
  pixelimage scratch;
  heapbuffer weights;
  for (ticks t : {static_cast<ticks>(0), static_cast<ticks>(500000), root->GetContentLength()}) {
    (void)root->SetPlayPosition(t, true);
    (void)root->RenderVideoFrame(&req, t, &scratch, &weights);
    ticks c = root->ToContentTime(t);
    (void)root->MapLoopTime(&c);
  }
  root->ReleaseFrameImages();
  take_apart(root, 0);
  return 0;
}
