// Tests of static member files and the auto-save thread.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "kernel/a_class.h"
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
