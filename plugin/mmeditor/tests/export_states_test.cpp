// One project rendered by three at once: a clip's export on the editor's worker, the preview on a thread
// of its own (the render call the editor's preview makes, under the locks it holds), and the GUI thread's
// edits through the edit entry points (keys set and removed, the clip moved and trimmed, another clip
// taken out of the project). Between them the user goes through the track pages (each selected by its
// tab and by bringing the Tracks page to the front, the clip current: the pages read the item the export
// renders) and types into the properties page's size boxes, which take no keys while the export runs.
// Every state the project passes through is rendered as the export renders its frames; the file then
// holds, frame for frame, one of those states' frames, the states in the order they came: no frame shows
// half an edit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "kernel/i_float.h"
#include "kernel/i_timevanda.h"
#include "kernel/render_request.h"
#include "plugin/mmeditor/project/project_session.h"
#include "plugin/mmeditor/tests/export_fixture.h"
#include "sos/vekpix/pixelimage.h"

namespace {

using namespace extest;
using edtest::children_of;

constexpr int kWidth = 64, kHeight = 48;
// Twenty seconds at 100 frames a second: frames enough to come between the edits and the user's clicks
// on a slow (a sanitizer's) screen.
constexpr int kSeconds = 20;
constexpr ticks kLength = kSeconds * kSecond;
constexpr int kRate = 100;
constexpr int64_t kFrames = kSeconds * kRate;
constexpr ticks kFrameStep = kSecond / kRate;

uint64_t hash_bytes(const uint8_t* p, size_t n, uint64_t h = 1469598103934665603ull) {
  for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// The frame the export writes at time t of the project as it stands (the caller holds the render lock):
// the host rendered at t and the item's frame scaled to the export's size, or an empty frame when
// nothing shows then. Its pixels hashed row by row, in memory order (blue, green, red, alpha).
struct frame_renderer {
  timevanda* host;
  timevanda* item;
  render_request request;
  pixelimage scratch, scale_scratch, out;
  heapbuffer weights, scale_weights;

  frame_renderer(timevanda* h, timevanda* i) : host(h), item(i) { EXPECT_EQ(out.Allocate(kWidth, kHeight), VX_OK); }

  uint64_t Hash(ticks t) {
    pixelimage* frame = host->RenderVideoFrame(&request, t, &scratch, &weights) ? item->GetRenderedFrame() : nullptr;
    if (frame && frame->pixels && frame->width > 0 && frame->height > 0) {
      frame->ScaleTo(&out, &scale_scratch, &scale_weights);
    } else {
      const argb clear = 0;
      out.Fill(&clear);
    }
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < out.height; y++)
      h = hash_bytes(reinterpret_cast<const uint8_t*>(out.Row(y)), static_cast<size_t>(out.width) * 4, h);
    return h;
  }
  // The frames at each of the export's frame times.
  std::vector<uint64_t> All() {
    std::vector<uint64_t> hashes;
    for (int64_t k = 0; k < kFrames; k++) hashes.push_back(Hash(k * kFrameStep + 1));
    return hashes;
  }
};

// The frames of the file as ffmpeg decodes them, each hashed as above; empty when it cannot.
std::vector<uint64_t> file_frames(const std::string& path) {
  std::string raw;
  const std::vector<std::string> argv = {"ffmpeg", "-v",       "error", "-i",       path, "-map", "0:v:0",
                                         "-f",     "rawvideo", "-pix_fmt", "bgra", "-"};
  if (qx7test::run_tool(argv, &raw) != 0)
    return {};
  const size_t size = static_cast<size_t>(kWidth) * kHeight * 4;
  std::vector<uint64_t> hashes;
  for (size_t at = 0; at + size <= raw.size(); at += size)
    hashes.push_back(hash_bytes(reinterpret_cast<const uint8_t*>(raw.data()) + at, size));
  return hashes;
}

TEST(ExportWhileEditing, EveryFrameIsOneOfTheStatesTheProjectPassedThroughInTheirOrder) {
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const std::string dir = fresh_folder("export_states", "states");
  export_editor x;
  mmeditor* e = x.e;
  gui* g = x.a.g;
  MediaMixer* root = e->GetProjectRoot();
  ASSERT_EQ(root->SetMemberInt("Width", kWidth), K_OK);
  ASSERT_EQ(root->SetMemberInt("Height", kHeight), K_OK);
  // The clip exported, with a colour adjustment keyed on it, and a clip beside it.
  editoritem* clip = x.AddClip("dig_video", make_clip(dir + "/a.avi", kWidth, kHeight, kSeconds + 2), kLength);
  editoritem* beside = x.AddClip("dig_video", make_clip(dir + "/b.avi", kWidth, kHeight, kSeconds + 2), kLength);
  ASSERT_NE(clip, nullptr);
  ASSERT_NE(beside, nullptr);
  editoritem* adjust = nullptr;
  {
    scopedlock lock(&g->GuiLock());
    adjust = clip->AddEffect(g, find_class("viff_adjrgb"));
  }
  ASSERT_NE(adjust, nullptr);
  timevanda* a = clip->GetItemObject();
  timevanda* fx = adjust->GetItemObject();
  auto* red = dynamic_cast<i_float*>(fx->FindTimedProperty("RedAdjust"));
  auto* green = dynamic_cast<i_float*>(fx->FindTimedProperty("GreenAdjust"));
  ASSERT_NE(red, nullptr);
  ASSERT_NE(green, nullptr);
  ASSERT_EQ(red->SetKeyframe(0, -0.5), K_OK);
  ASSERT_EQ(red->SetKeyframe(kLength, 0.5), K_OK);
  x.page->width = std::to_string(kWidth);
  x.page->height = std::to_string(kHeight);
  x.page->fps = std::to_string(kRate);
  x.page->strip = export_editor::StripOf(clip);
  x.page->file = dir + "/states.avi";

  // The edits, each through the entry point the views use; all but three change what the export renders.
  track_pages_user user{x};
  editoritem* top = e->GetProjectView()->GetProjectItem();
  auto make_current = [&](editoritem* item) {
    scopedlock lock(&g->GuiLock());
    e->SetCurrentItem(g, item);
  };
  struct edit {
    const char* name;
    bool changes_frames;
    std::function<kresult()> make;
  };
  const std::vector<edit> edits = {
      {"a key set", true, [&] { return edit_project(e, g, fx, [&] { return red->SetKeyframe(3 * kSecond, 0.9); }); }},
      {"every track page shown, the clip current", false,
       [&] {
         make_current(clip);
         user.VisitEveryPage();
         return K_OK;
       }},
      {"the clip moved", true, [&] { return edit_member(e, g, a, {"MixPoint", kSecond / 2}); }},
      {"a key removed", true, [&] { return edit_project(e, g, fx, [&] { return red->RemoveKeyAt(kLength); }); }},
      {"the clip trimmed", true,
       [&] {
         const member_value trim[] = {{"ContentOffset", kSecond}, {"ContentLength", 4 * kSecond}};
         return edit_members(e, g, a, trim);
       }},
      {"the clip beside removed", false,
       [&] {
         scopedlock lock(&g->GuiLock());
         return beside->Remove(g);
       }},
      {"digits typed into the project's size boxes", false,
       [&] {
         make_current(top);
         user.TypeInSizeBoxes("93");
         EXPECT_EQ(user.SizeShown(), std::to_string(kWidth) + "x" + std::to_string(kHeight));
         EXPECT_EQ(root->GetMemberInt("Width", 0), kWidth);
         EXPECT_EQ(root->GetMemberInt("Height", 0), kHeight);
         return K_OK;
       }},
      {"another variable keyed", true,
       [&] { return edit_project(e, g, fx, [&] { return green->SetKeyframe(kSecond, 0.8); }); }},
      {"the clip moved back", true, [&] { return edit_member(e, g, a, {"MixPoint", 0}); }},
      {"the first key removed", true, [&] { return edit_project(e, g, fx, [&] { return red->RemoveKeyAt(0); }); }},
  };

  // Each state's frames, rendered under the render lock as soon as the state is made.
  frame_renderer renderer(a, a);
  std::vector<std::vector<uint64_t>> states;
  auto record_state = [&] {
    scopedlock tree(&e->RenderLock());
    states.push_back(renderer.All());
  };
  record_state();

  // The preview renders the project over and over meanwhile, at times of its own, holding what the
  // editor's preview holds as it renders within a layout of the screen: the GUI lock, then the render lock.
  std::atomic<int64_t> previews{0};
  std::jthread preview([&](std::stop_token stop) {
    render_request request;
    request.draw_hidden = 1;
    pixelimage scratch;
    heapbuffer weights;
    for (int64_t i = 0; !stop.stop_requested(); i++) {
      {
        scopedlock screen(&g->GuiLock());
        scopedlock tree(&e->RenderLock());
        set_preview_item(a);
        root->RenderVideoFrame(&request, (i % 60) * 100000, &scratch, &weights);
      }
      previews.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });

  // Once the export has written a frame, the edits one after the other, each after the export has
  // written one more frame: the file has frames from before, between and after them.
  mmo_export* job = export_job();
  size_t done = 0;
  int64_t written_before = 0;
  std::vector<int64_t> written_at_edit;
  ASSERT_EQ(x.Export("mpng",
                     [&] {
                       auto running = [&] {
                         return e->IsJobRunning() && x.progress()->GetState() == job_channel::kRunning;
                       };
                       for (; done < edits.size() && running(); done++) {
                         if (!poll_until([&] { return job->GetFramesWritten() > written_before || !running(); },
                                         std::chrono::microseconds(100), std::chrono::seconds(60)) ||
                             !running())
                           return;
                         SCOPED_TRACE(edits[done].name);
                         EXPECT_EQ(edits[done].make(), K_OK);
                         record_state();
                         written_at_edit.push_back(written_before = job->GetFramesWritten());
                       }
                     },
                     std::chrono::seconds(300)),
            K_OK);
  preview.request_stop();
  preview.join();
  set_preview_item(nullptr);

  EXPECT_EQ(x.Info(), class_text(find_class("mmo_export"), "done_good"));
  ASSERT_EQ(done, edits.size()) << "the export ended before its edits";
  ASSERT_EQ(job->GetFramesWritten(), kFrames);
  // Every edit came while frames were still to be written, the last well before the end.
  ASSERT_EQ(written_at_edit.size(), edits.size());
  EXPECT_LT(written_at_edit.back(), kFrames - 30);
  EXPECT_GT(previews.load(), 0);
  EXPECT_EQ(children_of(root), std::vector<timevanda*>{a});

  // Each edit changed what the export renders, or (the clip beside) the project beside it.
  ASSERT_EQ(states.size(), edits.size() + 1);
  for (size_t i = 1; i < states.size(); i++)
    EXPECT_EQ(states[i] != states[i - 1], edits[i - 1].changes_frames) << edits[i - 1].name;

  // Frame for frame, the file shows one state's frame, the states never going back; the first frame is
  // the project as the export found it, the last the project after every edit.
  const std::vector<uint64_t> frames = file_frames(x.page->file);
  ASSERT_EQ(static_cast<int64_t>(frames.size()), kFrames);
  size_t state = 0;
  for (size_t k = 0; k < frames.size(); k++) {
    size_t s = state;
    while (s < states.size() && states[s][k] != frames[k]) s++;
    ASSERT_LT(s, states.size()) << "frame " << k << " is no state's frame (or an earlier state's than frame "
                                << (k ? k - 1 : 0) << ")";
    state = s;
  }
  EXPECT_EQ(frames.front(), states.front().front());
  EXPECT_EQ(frames.back(), states.back().back());
}

}  // namespace
