// Tests of the kernel object's part so far: folders, the class system's start and stop, and the stop
// flag as the end of every helper loop. Each test makes and destroys its own kernel.
#include "kernel/kernel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/kitem.h"
#include "kernel/kobjthread.h"
#include "sos/ktext/kresult.h"
#include "kernel/kthreadlist.h"
#include "sos/ktext/kpoll.h"
#include "sos/ktext/ktext.h"
#include "tests/support/testsupport.h"

namespace fs = std::filesystem;

namespace {

// The kernel's arguments for a test suite, its home folder made.
void prepare_kernel_home(const std::string& suite) {
  const std::string home = qx7test::output_dir(suite) + "/home";
  fs::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
}

char** kernel_argv() {
  static char prog[] = "kernel_test";
  static char plain[] = "-kplain";
  static char* argv[] = {prog, plain, nullptr};
  return argv;
}

std::unique_ptr<kernel> make_kernel(const std::string& suite) {
  prepare_kernel_home(suite);
  return std::make_unique<kernel>((qx7test::output_dir(suite) + "/work").c_str(), 2, kernel_argv(), nullptr,
                                  nullptr, nullptr);
}

}  // namespace

TEST(Kernel, FoldersAreMadeAtStart) {
  auto k = make_kernel("kernel_folders");
  EXPECT_EQ(get_kernel(), k.get());
  const std::string data = k->DataFolder();
  const std::string work = k->WorkFolder();
  EXPECT_EQ(data.substr(data.size() - 6), "/.qx7/");
  EXPECT_TRUE(fs::is_directory(data));
  EXPECT_EQ(work.back(), '/');
  EXPECT_TRUE(fs::is_directory(work));
  kstring out;
  EXPECT_EQ(k->GetDataFolder(&out), K_OK);
  EXPECT_EQ(std::string(out.GetText()), data);
  EXPECT_EQ(k->GetDataFolder(nullptr), K_BADARG);
}

TEST(Kernel, DestroyingStopsTheClassSystemAndFreesEverything) {
  {
    auto k = make_kernel("kernel_restart");
    a_class* c = register_class("restart_class", "object", object_factory);
    a_ref* shared = nullptr;
    ASSERT_NE(c->AddProperty("object", "Shared", 0, &shared, true, false, false), nullptr);
    a_ref held("restart_class", "held", 0, A_REF_HERE);
    ASSERT_TRUE(held.IsAttached());
    // The class's static member holds an object of the class: the teardown must cope with that.
    ASSERT_EQ(held.member->SetMember("Shared", held.member), K_OK);
    EXPECT_EQ(held.member->GetRefCount(), 2);
    ASSERT_EQ(c->AddHelperThread("Pump", true), K_OK);
    a_ref threaded("restart_class", "t", 0, A_REF_HERE);
    EXPECT_EQ(threaded.member->Threads().GetCount(), 1);
    (void)held.Release();
    (void)threaded.Release();
  }
  EXPECT_EQ(get_kernel(), nullptr);
  EXPECT_FALSE(class_system_started());
  EXPECT_EQ(class_record(), nullptr);
  // A new kernel starts the class system again, without the classes of the old one.
  auto k = make_kernel("kernel_restart");
  EXPECT_TRUE(class_system_started());
  EXPECT_NE(find_class("object"), nullptr);
  EXPECT_NE(class_record(), nullptr);
  EXPECT_EQ(find_class("restart_class"), nullptr);
}

// A thread that ran a kernel, which has ended, is not the thread of a kernel made later in the same
// place (the thread still runs; the new kernel has not started).
TEST(Kernel, AThreadIsTheKernelThreadOfTheKernelItStartedOnly) {
  prepare_kernel_home("kernel_thread");
  const std::string work = qx7test::output_dir("kernel_thread") + "/work";
  constexpr std::align_val_t kAlign{alignof(kernel)};
  void* room = ::operator new(sizeof(kernel), kAlign);
  auto* first = new (room) kernel(work.c_str(), 2, kernel_argv(), nullptr, nullptr, nullptr);
  EXPECT_FALSE(first->OnKernelThread());
  first->Stop();
  (void)first->Start();  // on this thread; the loop ends at once
  EXPECT_TRUE(first->OnKernelThread());
  first->~kernel();
  auto* second = new (room) kernel(work.c_str(), 2, kernel_argv(), nullptr, nullptr, nullptr);
  ASSERT_EQ(static_cast<void*>(second), room);
  EXPECT_FALSE(second->OnKernelThread());
  second->~kernel();
  ::operator delete(room, kAlign);
}

TEST(Kernel, TheStopFlagEndsHelperThreadsAndTheAutoSave) {
  auto k = make_kernel("kernel_stop");
  a_class* c = find_class("object");
  kthreadlist before;
  ASSERT_EQ(before.Start(c, "Early"), K_OK);
  k->Stop();
  EXPECT_TRUE(k->IsStopping());
  // A thread started after the stop begins, sees the flag and ends at once; Start still succeeds.
  kthreadlist after;
  ASSERT_EQ(after.Start(c, "Late"), K_OK);
  kobjthread* late = kitem<kobjthread>(after.Items()[0]);
  for (int i = 0; i < 40 && late->IsRunning(); i++) sleep_ms(50);
  EXPECT_FALSE(late->IsRunning());
  kobjthread* early = kitem<kobjthread>(before.Items()[0]);
  for (int i = 0; i < 40 && early->IsRunning(); i++) sleep_ms(50);
  EXPECT_FALSE(early->IsRunning());
  // The auto-save thread has ended as well.
  EXPECT_TRUE(
      poll_until([&] { return !k->autosave.IsRunning(); }, std::chrono::milliseconds(5), std::chrono::seconds(2)));
  EXPECT_EQ(k->autosave.Stop(), K_OK);
  // Classes are not released while the kernel stops.
  a_class* leaf = register_class("stop_leaf", "object", object_factory);
  leaf->ReleaseChain();
  EXPECT_EQ(find_class("stop_leaf"), leaf);
}
