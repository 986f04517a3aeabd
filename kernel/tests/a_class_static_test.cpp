// Tests of static member files and the auto-save thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/kchunk.h"
#include "sos/ktext/kresult.h"
#include "kernel/tests/kernel_fixture.h"
#include "sos/ktext/kpoll.h"

namespace fs = std::filesystem;

namespace {

std::string static_folder(a_class* c) {
  kstring folder;
  EXPECT_EQ(c->GetStaticFolder(&folder), K_OK);
  return folder.GetText();
}

bool wait_for(const std::function<bool()>& done, int ms) {
  return poll_until(done, std::chrono::milliseconds(50), std::chrono::milliseconds(ms));
}

}  // namespace

TEST(StaticMembers, FolderBelowTheDataFolder) {
  kernel* k = ktest::the_kernel();
  a_class* c = register_class("Static_Folder", "object", object_factory);
  const std::string folder = static_folder(c);
  EXPECT_EQ(folder, std::string(k->DataFolder()) + "c/s/static_folder/");
  EXPECT_NE(folder.find("/.qx7/"), std::string::npos);
  EXPECT_EQ(c->GetStaticFolder(nullptr), K_BADARG);
}

TEST(StaticMembers, SavedAndLoadedThroughTheirFiles) {
  kernel* k = ktest::the_kernel();
  // Keeps the auto-save thread out of the way while the files are checked by hand.
  scopedlock lock;
  k->classes.Lock(&lock);
  a_class* c = register_class("static_files", "object", object_factory);
  a_ref* count = nullptr;
  a_ref* note = nullptr;
  a_ref* limit = nullptr;
  a_ref* scratch = nullptr;
  ASSERT_NE(c->AddProperty("int", "Count", 0, &count, true, false, false), nullptr);
  ASSERT_NE(c->AddProperty("string", "Note", 0, &note, true, false, false), nullptr);
  ASSERT_NE(c->AddProperty("int", "LIMIT", 0, &limit, false, true, false), nullptr);
  ASSERT_NE(c->AddProperty("int", "Scratch", 0, &scratch, true, false, true), nullptr);
  EXPECT_EQ(c->GetStaticObject("Count"), count->member);
  EXPECT_EQ(c->GetStaticObject("LIMIT"), nullptr);    // constants are not persistent
  EXPECT_EQ(c->GetStaticObject("Scratch"), nullptr);  // nor are volatile members
  EXPECT_EQ(c->SaveStaticMember("LIMIT"), K_BADARG);
  EXPECT_EQ(c->LoadStaticMember("Nope"), K_BADARG);

  const std::string folder = static_folder(c);
  fs::remove_all(folder);
  EXPECT_EQ(c->LoadStaticMember("Count"), K_NOOPEN);  // no file yet: the value stays
  (void)count->member->SetInt(41);
  (void)note->member->SetText("remember me");
  ASSERT_EQ(c->SaveStaticMembers(), K_OK);
  EXPECT_TRUE(fs::exists(folder + "Count"));
  EXPECT_TRUE(fs::exists(folder + "Note"));
  EXPECT_FALSE(fs::exists(folder + "LIMIT"));
  EXPECT_FALSE(fs::exists(folder + "Scratch"));
  std::string bytes;
  ASSERT_TRUE(qx7test::read_file(folder + "Count", &bytes));
  EXPECT_EQ(bytes, std::string("Kobj\x16\0\0\0Kcls\x03\0\0\0int\0Kval\x02\0\0\0" "41", 30));

  (void)count->member->kstring::SetInt(0);
  (void)note->member->kstring::SetText("");
  ASSERT_EQ(c->LoadStaticMembers(), K_OK);
  EXPECT_STREQ(count->member->GetText(), "41");
  EXPECT_STREQ(note->member->GetText(), "remember me");

  // A file whose class is not the member's is not loaded.
  ASSERT_TRUE(qx7test::write_file(folder + "Count", std::string("Kobj\x0c\0\0\0Kcls\x03\0\0\0str\0", 20)));
  EXPECT_EQ(c->LoadStaticMember("Count"), K_NOTFOUND);
  ASSERT_TRUE(qx7test::write_file(folder + "Count", std::string("Kobj\x0e\0\0\0Kcls\x06\0\0\0string", 22)));
  EXPECT_EQ(c->LoadStaticMember("Count"), K_NOTFOUND);
  EXPECT_STREQ(count->member->GetText(), "41");
}

TEST(StaticMembers, AutoSaveWritesOnlyChangedClasses) {
  ktest::the_kernel();
  a_class* changed = register_class("autosave_changed", "object", object_factory);
  a_class* quiet = register_class("autosave_quiet", "object", object_factory);
  a_ref* value = nullptr;
  a_ref* other = nullptr;
  ASSERT_NE(changed->AddProperty("string", "Value", 0, &value, true, false, false), nullptr);
  ASSERT_NE(quiet->AddProperty("string", "Value", 0, &other, true, false, false), nullptr);
  const std::string changed_file = static_folder(changed) + "Value";
  const std::string quiet_file = static_folder(quiet) + "Value";
  fs::remove(changed_file);
  fs::remove(quiet_file);

  (void)value->member->SetText("autosaved");
  ASSERT_TRUE(wait_for([&] { return fs::exists(changed_file); }, 3000));
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_FALSE(fs::exists(quiet_file));
  std::string bytes;
  ASSERT_TRUE(qx7test::read_file(changed_file, &bytes));
  EXPECT_NE(bytes.find("autosaved"), std::string::npos);
  // The write goes through a temporary file that replaces the target: none is left behind.
  for (const auto& entry : fs::directory_iterator(static_folder(changed)))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

namespace {

// Two threads meeting again and again: each waits at the barrier until the other has come too.
class spin_barrier {
 public:
  void arrive() {
    const uint32_t round = round_.load(std::memory_order_acquire);
    if (waiting_.fetch_add(1, std::memory_order_acq_rel) == 1) {
      waiting_.store(0, std::memory_order_relaxed);
      round_.store(round + 1, std::memory_order_release);
      return;
    }
    for (int spins = 0; round_.load(std::memory_order_acquire) == round; spins++)
      if (spins > 2000) std::this_thread::yield();
  }

 private:
  std::atomic<uint32_t> waiting_{0};
  std::atomic<uint32_t> round_{0};
};

// One pass of the auto-save over one value, as the thread makes it over a class's statics: a pass
// that finds no mark counted since the last one walks nothing; otherwise the changes are taken, then
// the value is saved; the text it saved into *saved.
void auto_save_pass(object* v, uint64_t* seen, std::string* saved) {
  if (!changes_watch::MarkedSince(seen)) return;
  changes_watch::taking window;  // one for the pass, as the thread has
  if (!v->HasPendingChanges()) return;
  kstring bytes;
  ASSERT_EQ(v->SaveToChunk(&bytes, nullptr, nullptr), K_OK);
  ASSERT_EQ(bytes.Rewind(), K_OK);
  kchunk root;
  ASSERT_EQ(root.Parse(&bytes), K_OK);
  // A value without text has no "Kval".
  kchunk* value = root.FindChild("Kval");
  kstring text;
  if (value) {
    ASSERT_EQ(value->GetBody(&text), K_OK);
  }
  *saved = text.GetText();
}

}  // namespace

// A value set while the auto-save passes over it is saved by that pass or by the next one: the value
// is written before the modified flag and the flag before the count of marks, the pass reads the count
// before it takes the flag and takes the flag before it reads the value. One thread
// sets each value, another passes over it at the same moment, then passes once more.
TEST(AutoSave, ASetRacingThePassIsNeverLost) {
  ktest::the_kernel();
  struct setter {
    const char* class_name;
    std::function<void(object*, int)> set;
    std::function<std::string(int)> text;
  };
  const std::vector<setter> setters = {
      {"int", [](object* v, int i) { (void)v->SetInt(i); }, [](int i) { return std::to_string(i); }},
      {"long", [](object* v, int i) { (void)v->SetLong(int64_t(i) << 20); }, [](int i) { return std::to_string(int64_t(i) << 20); }},
      {"float", [](object* v, int i) { (void)v->SetDouble(i + 0.5); }, [](int i) { kstring t; (void)t.SetDouble(i + 0.5); return std::string(t.GetText()); }},
      {"char", [](object* v, int i) { (void)v->SetChar(static_cast<char>('a' + i % 26)); }, [](int i) { return std::to_string('a' + i % 26); }},
      {"bool", [](object* v, int i) { (void)v->SetBool(i % 2); }, [](int i) { return std::string(i % 2 ? "1" : "0"); }},
      {"string", [](object* v, int i) { (void)v->SetText(("s" + std::to_string(i)).c_str()); }, [](int i) { return "s" + std::to_string(i); }},
  };
#ifdef QX7_SANITIZED
  constexpr int kTrials = 3000;
#else
  constexpr int kTrials = 20000;
#endif
  for (const setter& s : setters) {
    SCOPED_TRACE(s.class_name);
    a_ref ref(A_REF_HERE);
    ASSERT_EQ(ref.Construct(s.class_name, "v", 0, A_REF_HERE), K_OK);
    object* v = ref.member;
    spin_barrier barrier;
    int lost = 0;
    std::string first_lost;
    std::thread saver([&] {
      std::string saved;
      uint64_t seen = changes_watch::never_seen;
      for (int i = 0; i < kTrials; i++) {
        barrier.arrive();  // the value is set and marked
        auto_save_pass(v, &seen, &saved);
        barrier.arrive();  // the new value is set
        auto_save_pass(v, &seen, &saved);
        if (saved != s.text(2 * i + 1) && lost++ == 0) first_lost = saved + " instead of " + s.text(2 * i + 1);
        barrier.arrive();
      }
    });
    for (int i = 0; i < kTrials; i++) {
      s.set(v, 2 * i);
      barrier.arrive();
      s.set(v, 2 * i + 1);
      barrier.arrive();
      barrier.arrive();
    }
    saver.join();
    EXPECT_EQ(lost, 0) << "of " << kTrials << " sets; first: " << first_lost;
  }
}

// A text set while a save reads it is saved whole: the save writes one of the texts that were set,
// never the start of one and the end of another, nor a text half cleared. One thread sets the value to
// each text in turn (the empty one among them, as a setting cleared before it is chosen again), while
// another saves it again and again.
TEST(AutoSave, ATextSetWhileItIsSavedIsSavedWhole) {
  ktest::the_kernel();
  const std::vector<std::string> texts = {std::string(3000, 'a'), "", std::string(3000, 'b'), "audiodevice_1"};
#ifdef QX7_SANITIZED
  constexpr int kSaves = 3000;
#else
  constexpr int kSaves = 20000;
#endif
  a_ref ref(A_REF_HERE);
  ASSERT_EQ(ref.Construct("string", "v", 0, A_REF_HERE), K_OK);
  object* v = ref.member;
  std::atomic<bool> setting{false};
  std::atomic<int> saves{0};
  // The setter goes on until the saves are made, so that the two threads meet on a loaded machine too.
  std::thread setter([&] {
    for (size_t i = 0; saves.load(std::memory_order_relaxed) < kSaves; i++) {
      (void)v->SetText(texts[i % texts.size()].c_str());
      setting.store(true, std::memory_order_relaxed);
    }
  });
  if (!wait_for([&] { return setting.load(); }, 60000)) {
    saves.store(kSaves);
    setter.join();
    FAIL() << "the setter never started";
  }
  int torn = 0, failed = 0;
  std::string first_torn;
  for (int i = 0; i < kSaves; i++, saves.fetch_add(1, std::memory_order_relaxed)) {
    kstring bytes;
    kchunk root;
    if (v->SaveToChunk(&bytes, nullptr, nullptr) != K_OK || bytes.Rewind() != K_OK || root.Parse(&bytes) != K_OK) {
      failed++;
      continue;
    }
    kstring text;  // a value without text has no "Kval"
    if (kchunk* value = root.FindChild("Kval"); value && value->GetBody(&text) != K_OK) failed++;
    const std::string saved(text.GetText(), static_cast<size_t>(text.GetLength()));
    if (std::find(texts.begin(), texts.end(), saved) == texts.end() && torn++ == 0)
      first_torn = saved.substr(0, 8) + "…" + saved.substr(saved.size() > 8 ? saved.size() - 8 : 0) + " (" +
                   std::to_string(saved.size()) + " bytes)";
  }
  setter.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(torn, 0) << "of " << kSaves << " saves; first: " << first_torn;
}
