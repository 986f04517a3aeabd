// The edit of members through the session: all of them or none, under the render lock, and one notice
// once the project has changed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "kernel/i_timevanda.h"
#include "plugin/mmeditor/editor/i_mmeditor.h"
#include "plugin/mmeditor/project/project_session.h"
#include "plugin/mmeditor/tests/timeline_fixture.h"
#include "sos/vekpix/mutex.h"

using namespace tltest;

// Runs edit_members, edit_member and edit_project on a clip of a small timeline and reads the
// outcome from the clip's members and from NeedsRender, which stands for the notice. The first
// test works through a table of writes on one clip. The other two start a second thread that takes
// the render lock, to show that an edit waits for that lock and holds it while the change runs.
// Calls that pass a session and reach a change are made with the gui lock held.
TEST(ProjectEdit, MembersChangeAllTogetherOrNotAtAllAndAChangeIsNoticedOnce) {
  timeline_app a;
  editoritem* anchor = a.Add(a.top, 0, 20 * kSecond);  // keeps the project starting at 0
  editoritem* clip = a.Add(a.top, 4 * kSecond, 10 * kSecond);
  ASSERT_TRUE(anchor && clip);
  timevanda* item = timeline_app::Item(clip);
  mmeditor* e = a.editor();
  const int32_t width = item->GetMemberInt("Width", -1);
  // The table writes 64, so a clip already that wide would make a rollback or a write of it look
  // right by chance.
  ASSERT_NE(width, 64);
  constexpr member_kind kInt = member_kind::int_member;
  struct edit_case {
    const char* what;
    std::vector<member_value> writes;
    bool changes;  // K_OK, the new values and a notice; else an error, the old values and no notice
    ticks mix, length;
    int32_t width;
  } cases[] = {
      {"nothing to write", {}, false, 4 * kSecond, 10 * kSecond, width},
      {"the last member is no long: the two written before it come back",
       {{"MixPoint", 5 * kSecond}, {"ContentLength", 3 * kSecond}, {"NoSuchMember", 1}}, false, 4 * kSecond,
       10 * kSecond, width},
      {"the first member is unknown: nothing is written", {{"NoSuchMember", 1}, {"MixPoint", 5 * kSecond}}, false,
       4 * kSecond, 10 * kSecond, width},
      {"an int beyond 32 bits: the int and the long written before it come back",
       {{"Width", 64, kInt}, {"MixPoint", 5 * kSecond}, {"Height", int64_t{1} << 40, kInt}}, false, 4 * kSecond,
       10 * kSecond, width},
      {"both members", {{"MixPoint", 5 * kSecond}, {"ContentLength", 3 * kSecond}}, true, 5 * kSecond, 3 * kSecond,
       width},
      {"an int member", {{"Width", 64, kInt}}, true, 5 * kSecond, 3 * kSecond, 64},
  };
  // The rows share the clip, so their order matters: "both members" leaves 5 s and 3 s, which the
  // "an int member" row then expects unchanged.
  for (const edit_case& c : cases) {
    SCOPED_TRACE(c.what);
    a.Refresh();  // the layout renders the preview: none is due after it
    ASSERT_FALSE(e->NeedsRender());
    kresult r = K_FAIL;
    {
      scopedlock lock(&a.g->GuiLock());
      r = edit_members(e, a.g, item, c.writes);
    }
    // An empty list succeeds although its row has changes false, so it is told apart here.
    if (c.changes || c.writes.empty()) EXPECT_EQ(r, K_OK);
    else EXPECT_NE(r, K_OK);
    EXPECT_EQ(item->GetMemberLong("MixPoint", -1), c.mix);
    EXPECT_EQ(item->GetMemberLong("ContentLength", -1), c.length);
    EXPECT_EQ(item->GetMemberInt("Width", -1), c.width);
    EXPECT_EQ(e->NeedsRender(), c.changes);
  }
  const member_value move[] = {{"MixPoint", 6 * kSecond}};
  EXPECT_EQ(edit_member(e, a.g, nullptr, move[0]), K_BADARG);
  // Without a session the members are written all the same.
  EXPECT_EQ(edit_members(nullptr, nullptr, item, move), K_OK);
  EXPECT_EQ(item->GetMemberLong("MixPoint", -1), 6 * kSecond);
}

TEST(ProjectEdit, AnEditWaitsForTheRenderInProgress) {
  timeline_app a;
  editoritem* anchor = a.Add(a.top, 0, 20 * kSecond);  // keeps the project starting at 0
  editoritem* clip = a.Add(a.top, 4 * kSecond, 10 * kSecond);
  ASSERT_TRUE(anchor && clip);
  timevanda* item = timeline_app::Item(clip);
  mmeditor* e = a.editor();
  std::atomic<bool> held{false}, release{false}, done{false};
  std::thread render([&] {
    scopedlock hold(&e->RenderLock());
    // Set only once the lock is taken; otherwise the edit could start first and finish without
    // waiting.
    held = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The edit blocks, so it needs its own thread; this one must stay free to set release.
  std::thread edit([&] {
    const member_value move[] = {{"MixPoint", 7 * kSecond}};
    scopedlock lock(&a.g->GuiLock());
    EXPECT_EQ(edit_members(e, a.g, item, move), K_OK);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done.load());
  // Read without the gui lock: the waiting edit holds it, so taking it here would block before
  // release is set.
  EXPECT_EQ(item->GetMemberLong("MixPoint", -1), 4 * kSecond);
  release = true;
  render.join();
  edit.join();
  EXPECT_TRUE(done.load());
  EXPECT_EQ(item->GetMemberLong("MixPoint", -1), 7 * kSecond);
}

TEST(ProjectEdit, AnyChangeRunsUnderTheRenderLockAndIsNoticedOnlyWhenItChangedTheProject) {
  timeline_app a;
  editoritem* clip = a.Add(a.top, 0, 10 * kSecond);
  ASSERT_TRUE(clip);
  timevanda* item = timeline_app::Item(clip);
  mmeditor* e = a.editor();
  for (const kresult answer : {K_NOTFOUND, K_OK}) {
    SCOPED_TRACE(answer);
    a.Refresh();
    ASSERT_FALSE(e->NeedsRender());
    std::atomic<bool> taken{false};
    // Starts true, so only a change that really ran can turn it false.
    bool taken_during_change = true;
    std::thread render;
    kresult r = K_FAIL;
    {
      scopedlock lock(&a.g->GuiLock());
      r = edit_project(e, a.g, item, [&] {
        // Started from inside the change, so the thread can get the lock only after edit_project
        // lets go of it.
        render = std::thread([&] {
          scopedlock hold(&e->RenderLock());
          taken = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        taken_during_change = taken.load();
        return answer;
      });
    }
    // Joining inside the change would hang, as the thread waits for a lock held until the change
    // returns.
    render.join();
    EXPECT_FALSE(taken_during_change);
    EXPECT_TRUE(taken.load());
    EXPECT_EQ(r, answer);
    // The change touches no member, so the notice follows from its returned code alone.
    EXPECT_EQ(e->NeedsRender(), answer == K_OK);
  }
  // Without a session the change is made all the same.
  bool made = false;
  EXPECT_EQ(edit_project(nullptr, nullptr, item, [&] {
              made = true;
              return K_OK;
            }),
            K_OK);
  EXPECT_TRUE(made);
}
