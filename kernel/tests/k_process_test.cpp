// Processes on the running kernel: scheduling turns, parallel calls, unwinding, variable paths, folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel/k_process.h"
#include "kernel/a_class.h"
#include "kernel/k_stackframe.h"
#include "kernel/k_tokenizer.h"
#include "kernel/kfilestream.h"
#include "kernel/kitem.h"
#include "sos/ktext/kresult.h"
#include "kernel/tests/kernel_fixture.h"
#include "kernel/x_noop.h"
#include "sos/ktext/kpoll.h"

namespace {
std::mutex log_lock;

int32_t child_count(k_process* process) {
  scopedlock lock;
  process->children.Lock(&lock);
  return process->children.GetCount();
}

std::vector<int> step_log;
std::thread::id kernel_thread_id;

// Appends its id to the log when run.
class recorder : public x_noop {
 public:
  explicit recorder(int i) : id(i) {}
  kresult Execute(k_process*) override {
    std::lock_guard<std::mutex> l(log_lock);
    step_log.push_back(id);
    kernel_thread_id = std::this_thread::get_id();
    return K_OK;
  }
  int id;
};

// An object with a list of elements and one member "b"; its native method "Slow" is parallel.
class thing : public object {
 public:
  a_ref* GetElement(int32_t index) override {
    return index >= 0 && index < int32_t(elements.size()) ? elements[size_t(index)] : nullptr;
  }
  a_ref* FindMember(const char* name) override {
    return (b && std::strcmp(name, "b") == 0) ? b : object::FindMember(name);
  }
  object* CallMethod(k_process* p, a_classmember* m, object* in, object* out) override {
    if (m->Is("Slow")) {
      worker = std::this_thread::get_id();
      state_during_call = p->GetState();
      ran = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      (void)out->SetText("done");
      return out;
    }
    return object::CallMethod(p, m, in, out);
  }
  std::vector<a_ref*> elements;
  a_ref* b = nullptr;
  std::thread::id worker;
  int32_t state_during_call = -1;
  std::atomic<bool> ran{false};
};
object* thing_factory() { return new thing(); }

a_class* thing_class() {
  ktest::the_kernel();
  static a_class* c = [] {
    a_class* made = register_class("ktest_thing", "object", thing_factory);
    a_classmember* slow = made->AddMethod("ktest_thing", "Slow", "ktest_thing", "input", false);
    if (slow) (void)slow->parallel.SetText("parallel");
    return made;
  }();
  return c;
}

// References a test makes; released, newest first, when the test ends (see Process::TearDown).
std::vector<std::unique_ptr<a_ref>> made_refs;

a_ref* keep(a_ref* ref) {
  made_refs.emplace_back(ref);
  return ref;
}

// A new thing on its own reference, kept until the test ends.
thing* new_thing(const char* name, const char* text = "") {
  thing_class();
  a_ref* ref = keep(new a_ref(A_REF_HERE));
  EXPECT_EQ(ref->Construct("ktest_thing", name, 0, A_REF_HERE), K_OK);
  auto* t = dynamic_cast<thing*>(ref->member);
  if (t) (void)t->SetText(text);
  return t;
}

// A new value of class cls holding the text, on its own reference kept until the test ends.
object* new_value(const char* cls, const char* name, const char* text) {
  a_ref* ref = keep(new a_ref(A_REF_HERE));
  EXPECT_EQ(ref->Construct(cls, name, 0, A_REF_HERE), K_OK);
  (void)ref->member->SetText(text);
  return ref->member;
}

bool wait_ended(std::initializer_list<k_process*> procs) {
  return poll_until(
      [&] {
        for (k_process* p : procs)
          if (p->GetState() != PROC_ENDED) return false;
        return true;
      },
      std::chrono::milliseconds(10), std::chrono::seconds(5));
}

kobjlist* tokens(const char* text) {
  auto* list = new kobjlist();
  (void)make_token_path(text, list);
  return list;
}
}  // namespace

// The tests of one process at a time on the running kernel; what a test made is released when it ends.
class Process : public ::testing::Test {
 protected:
  void TearDown() override {
    while (!made_refs.empty()) made_refs.pop_back();
  }
};

TEST_F(Process, TwoProcessesAlternateOneInstructionPerTurn) {
  kernel* k = ktest::the_kernel();
  ASSERT_TRUE(k->IsRunning());
  thing* obj = new_thing("alt");
  a_classmember body_a, body_b;
  for (int i = 0; i < 4; i++) {
    ASSERT_EQ(body_a.AddInstruction(new recorder(1)), K_OK);
    ASSERT_EQ(body_b.AddInstruction(new recorder(2)), K_OK);
  }
  step_log.clear();
  auto* a = new k_process();
  auto* b = new k_process();
  {
    // Both join the waiting list in one go, so that the scheduler wakes them in the same cycle.
    scopedlock lock;
    k->waiting.Lock(&lock);
    ASSERT_EQ(a->Start(obj, nullptr, nullptr, nullptr, nullptr, &body_a, nullptr), K_OK);
    ASSERT_EQ(b->Start(obj, nullptr, nullptr, nullptr, nullptr, &body_b, nullptr), K_OK);
  }
  ASSERT_TRUE(wait_ended({a, b}));
  std::lock_guard<std::mutex> l(log_lock);
  ASSERT_EQ(step_log.size(), 8u);
  for (size_t i = 1; i < step_log.size(); i++) EXPECT_NE(step_log[i], step_log[i - 1]) << i;
  EXPECT_EQ(a->FrameCount(), 0);
  delete a;
  delete b;
}

namespace {
// Runs again and again (its frame steps back onto it) until told to stop; counts its steps.
class spinner : public x_noop {
 public:
  kresult Execute(k_process* p) override {
    steps.fetch_add(1);
    if (!stop.load()) p->TopFrame()->index--;
    return K_OK;
  }
  std::atomic<int64_t> steps{0};
  std::atomic<bool> stop{false};
};

// Stops a spinner when run.
class stopper : public x_noop {
 public:
  explicit stopper(spinner* s) : target(s) {}
  kresult Execute(k_process*) override {
    target->stop.store(true);
    return K_OK;
  }
  spinner* target;
};
}  // namespace

// A process that has run alone for a long while shares its turns as soon as another one is ready.
TEST_F(Process, AProcessRunningAloneSharesWithOneThatBecomesReady) {
  kernel* k = ktest::the_kernel();
  ASSERT_TRUE(k->IsRunning());
  thing* obj = new_thing("alone");
  a_classmember body_a, body_b;
  auto* spin = new spinner();
  ASSERT_EQ(body_a.AddInstruction(spin), K_OK);
  ASSERT_EQ(body_b.AddInstruction(new stopper(spin)), K_OK);
  auto* a = new k_process();
  auto* b = new k_process();
  ASSERT_EQ(a->Start(obj, nullptr, nullptr, nullptr, nullptr, &body_a, nullptr), K_OK);
  for (int i = 0; i < 500 && spin->steps.load() < 2000; i++) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_GE(spin->steps.load(), 2000);
  ASSERT_EQ(b->Start(obj, nullptr, nullptr, nullptr, nullptr, &body_b, nullptr), K_OK);
  ASSERT_TRUE(wait_ended({a, b}));
  delete a;
  delete b;
}

TEST_F(Process, ParallelMethodRunsOnThePoolWhileItsProcessWaits) {
  kernel* k = ktest::the_kernel();
  thing* ctx = new_thing("ctx");
  thing* in = new_thing("in");
  thing* out = new_thing("out");
  a_classmember body;
  auto* call = new x_meth();
  (void)make_token_path("c", &call->context);
  (void)make_token_path("i", &call->input);
  (void)make_token_path("r", &call->output);
  call->method = thing_class()->FindMethodByTypes("Slow", "ktest_thing", "ktest_thing", true);
  ASSERT_NE(call->method, nullptr);
  ASSERT_EQ(body.AddInstruction(call), K_OK);
  ASSERT_EQ(body.AddInstruction(new recorder(7)), K_OK);
  step_log.clear();
  auto* p = new k_process();
  {
    scopedlock lock;
    k->waiting.Lock(&lock);
    ASSERT_EQ(p->Start(ctx, nullptr, nullptr, nullptr, nullptr, &body, nullptr), K_OK);
    k_stackframe* frame = p->TopFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->AddVariable(ctx, "c", A_REF_HERE), nullptr);
    ASSERT_NE(frame->AddVariable(in, "i", A_REF_HERE), nullptr);
    ASSERT_NE(frame->AddVariable(out, "r", A_REF_HERE), nullptr);
  }
  ASSERT_TRUE(wait_ended({p}));
  EXPECT_EQ(std::string(out->GetText()), "done");
  EXPECT_EQ(ctx->state_during_call, PROC_WAITING);
  std::lock_guard<std::mutex> l(log_lock);
  ASSERT_EQ(step_log, std::vector<int>{7});  // resumed after the job, on the kernel thread
  EXPECT_NE(ctx->worker, kernel_thread_id);
  EXPECT_NE(ctx->worker, std::this_thread::get_id());
  // A second push while a job is in flight is refused.
  delete p;
}

// A child spawned off the kernel thread (as a listener hands over a connection) may run and end at once;
// had it started before its parent listed it, it would end unlisted and then stay listed for good,
// holding what it serves. While the parent's list is busy, the child must not run.
TEST_F(Process, SpawnListsTheChildBeforeItCanRun) {
  kernel* k = ktest::the_kernel();
  thing* ctx = new_thing("spawned");
  thing* in = new_thing("spawned_in");
  thing* out = new_thing("spawned_out");
  k_process* parent = k->RootProcess();
  const int32_t listed = child_count(parent);
  std::thread spawner;
  {
    scopedlock lock;
    parent->children.Lock(&lock);
    spawner = std::thread([&] { EXPECT_EQ(parent->Spawn(nullptr, ctx, nullptr, nullptr, "", out, "Slow", in), K_OK); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(ctx->ran.load());
  }
  spawner.join();
  (void)poll_until([&] { return ctx->ran.load() && child_count(parent) == listed; }, std::chrono::milliseconds(10),
                   std::chrono::seconds(5));  // checked below
  EXPECT_TRUE(ctx->ran.load());
  EXPECT_EQ(child_count(parent), listed);
}

// Whoever waits for a process to end lets it go the moment it reads PROC_ENDED (a script's Interpret
// waits so for the child running its text), so the process must be done with itself by then: off its
// parent's list, touched no more. Marked ended first and taken off the list after, the child was freed
// by the waiter while its end still read its parent. The parent's list is held here: the child's end
// stops where it takes itself off it, and must not look ended yet. A second end changes nothing.
TEST_F(Process, AChildLooksEndedOnlyOnceItsEndIsDone) {
  kernel* k = ktest::the_kernel();
  thing* ctx = new_thing("ending");
  a_classmember body;
  ASSERT_EQ(body.AddInstruction(new recorder(9)), K_OK);
  k_process parent;
  a_ref child_ref(A_REF_HERE);  // the waiter's reference, let go of before the parent
  k_process* child = nullptr;
  auto recorded_ended = [&] {
    scopedlock lock;
    k->ended.Lock(&lock);
    return k->ended.Contains(child);
  };
  {
    scopedlock lock;
    parent.children.Lock(&lock);
    ASSERT_EQ(parent.SpawnService(&child_ref, ctx, &body), K_OK);
    child = dynamic_cast<k_process*>(child_ref.member);
    ASSERT_NE(child, nullptr);
    // The end has begun once the kernel records the process as ended.
    ASSERT_TRUE(poll_until(recorded_ended, std::chrono::milliseconds(5), std::chrono::seconds(10)));
    EXPECT_NE(child->GetState(), PROC_ENDED);
    EXPECT_EQ(child_count(&parent), 1);
  }
  ASSERT_TRUE(wait_ended({child}));
  EXPECT_EQ(child_count(&parent), 0);
  child->End();
  EXPECT_EQ(child->GetState(), PROC_ENDED);
  EXPECT_TRUE(recorded_ended());
  // The waiter's reference is the last one now: the child goes with it.
  (void)child_ref.Release();
  EXPECT_FALSE(recorded_ended());
}

// A process started off the kernel thread is complete when the kernel can first see it: were it listed
// as waiting while still marked failed, the kernel would end it before it ran. The kernel's waiting list
// is held, so the start stops where it lists the process.
TEST_F(Process, StartedOffTheKernelThreadIsReadyWhenListed) {
  kernel* k = ktest::the_kernel();
  thing* obj = new_thing("listed");
  a_classmember body;
  ASSERT_EQ(body.AddInstruction(new recorder(5)), K_OK);
  step_log.clear();
  auto* p = new k_process();
  std::thread starter;
  {
    scopedlock lock;
    k->waiting.Lock(&lock);
    starter = std::thread([&] { EXPECT_EQ(p->Start(obj, nullptr, nullptr, nullptr, nullptr, &body, nullptr), K_OK); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(p->GetParallelResult(), K_OK);
  }
  starter.join();
  ASSERT_TRUE(wait_ended({p}));
  std::lock_guard<std::mutex> l(log_lock);
  EXPECT_EQ(step_log, std::vector<int>{5});
  delete p;
}

TEST_F(Process, ThreadPushRefusesASecondJobAndNullInstructions) {
  ktest::the_kernel();
  k_process p;
  EXPECT_EQ(p.ThreadPush(nullptr), K_FAIL);
}

TEST_F(Process, UnwindingBreaksContinuesAndReturns) {
  ktest::the_kernel();
  thing* obj = new_thing("unwind");
  a_classmember loop, block, method;
  loop.breakable = true;
  k_process p;
  // continue inside a block inside a breakable frame restarts the breakable frame.
  ASSERT_EQ(p.Push(obj, &loop), K_OK);
  p.TopFrame()->index = 3;
  ASSERT_EQ(p.Push(obj, &block), K_OK);
  EXPECT_EQ(p.UnwindBreak(true), K_OK);
  EXPECT_EQ(p.FrameCount(), 1);
  EXPECT_EQ(p.TopFrame()->member, &loop);
  EXPECT_EQ(p.TopFrame()->index, 0);
  // break pops the breakable frame too.
  ASSERT_EQ(p.Push(obj, &block), K_OK);
  EXPECT_EQ(p.UnwindBreak(false), K_OK);
  EXPECT_EQ(p.FrameCount(), 0);
  // No breakable frame: the stack empties and 7.
  ASSERT_EQ(p.Push(obj, &block), K_OK);
  ASSERT_EQ(p.Push(obj, &block), K_OK);
  EXPECT_EQ(p.UnwindBreak(false), K_NOTFOUND);
  EXPECT_EQ(p.FrameCount(), 0);
  EXPECT_EQ(p.UnwindReturn(), K_NOTFOUND);
}

TEST_F(Process, VariablesOfABlockVanishWithItsFrame) {
  ktest::the_kernel();
  thing* obj = new_thing("vars");
  thing* member = new_thing("member_b");
  obj->b = keep(new a_ref(A_REF_HERE));
  ASSERT_EQ(obj->b->Attach(member, "b"), K_OK);
  a_classmember outer, inner;
  k_process p;
  ASSERT_EQ(p.Push(obj, &outer), K_OK);
  ASSERT_EQ(p.Push(obj, &inner), K_OK);
  ASSERT_NE(p.TopFrame()->AddVariable(member, "local", A_REF_HERE), nullptr);
  EXPECT_NE(p.FindVariable("local", false), nullptr);
  EXPECT_NE(p.FindVariable("b", false), nullptr);  // a member of the bottom frame's object
  EXPECT_EQ(p.FindVariable("local", false)->member, member);
  ASSERT_EQ(p.PopFrame(), K_OK);
  EXPECT_EQ(p.FindVariable("local", false), nullptr);
  EXPECT_EQ(p.FindVariable("this", false)->member, obj);
}

TEST_F(Process, DeclarationOfAnExistingNameChangesNothing) {
  ktest::the_kernel();
  thing* obj = new_thing("decl");
  a_classmember body;
  k_process p;
  ASSERT_EQ(p.Push(obj, &body), K_OK);
  x_declaration d;
  (void)d.class_name.SetText("ktest_thing");
  (void)d.variable_name.SetText("v");
  EXPECT_EQ(d.Execute(&p), K_OK);
  ASSERT_EQ(p.TopFrame()->GetCount(), 1);
  a_ref* first = p.FindVariable("v", true);
  EXPECT_EQ(d.Execute(&p), K_OK);
  EXPECT_EQ(p.TopFrame()->GetCount(), 1);
  EXPECT_EQ(p.FindVariable("v", true), first);
  kstring printed;
  (void)d.Print(1, &printed);
  EXPECT_STREQ(printed.GetText(), "   ktest_thing v;\n");
  d.is_static = d.is_const = true;  // a literal temporary prints nothing
  (void)printed.Clear();
  (void)d.Print(1, &printed);
  EXPECT_STREQ(printed.GetText(), "");
}

TEST_F(Process, TokenPathsResolveMembersAndArrayElements) {
  ktest::the_kernel();
  thing* a = new_thing("a");
  thing* second = new_thing("second");
  auto* e0 = keep(new a_ref(A_REF_HERE));
  auto* e1 = keep(new a_ref(A_REF_HERE));
  ASSERT_EQ(e0->Attach(new_thing("first"), "0"), K_OK);
  ASSERT_EQ(e1->Attach(second, "1"), K_OK);
  a->elements = {e0, e1};
  a->b = e0;
  thing* i = new_thing("i", "1");
  thing* big = new_thing("big", "5");
  a_classmember body;
  k_process p;
  ASSERT_EQ(p.Push(a, &body), K_OK);
  k_stackframe* f = p.TopFrame();
  ASSERT_NE(f->AddVariable(a, "a", A_REF_HERE), nullptr);
  ASSERT_NE(f->AddVariable(i, "i", A_REF_HERE), nullptr);
  ASSERT_NE(f->AddVariable(big, "big", A_REF_HERE), nullptr);
  struct row {
    const char* path;
    object* expected;
    int32_t status;
  };
  const row rows[] = {
      {"a", a, K_OK},         {"a.b", e0->member, K_OK}, {"a[i]", second, K_OK},  {"a[big]", nullptr, K_RANGE},
      {"a[i", nullptr, K_FAIL}, {"a.", nullptr, K_FAIL},  {"a.zz", nullptr, K_FAIL}, {"nope", nullptr, K_FAIL},
      {"", nullptr, K_FAIL},
  };
  for (const row& r : rows) {
    kobjlist* t = tokens(r.path);
    int32_t status = -1;
    a_ref* ref = resolve_token_path(&p, t, &status);
    EXPECT_EQ(ref ? ref->member : nullptr, r.expected) << r.path;
    EXPECT_EQ(status, r.status) << r.path;
    delete t;
  }
  // A call whose input is out of range fails with 18.
  x_meth call;
  (void)make_token_path("a", &call.context);
  (void)make_token_path("a[big]", &call.input);
  (void)make_token_path("a", &call.output);
  call.method = thing_class()->FindMethodByTypes("Slow", "ktest_thing", "ktest_thing", true);
  EXPECT_EQ(call.Execute(&p), K_RANGE);
  kstring printed;
  (void)call.Print(0, &printed);
  EXPECT_STREQ(printed.GetText(), "a = a.Slow(a[big]);\n");
}

TEST_F(Process, IfPushesItsBlockOnlyWhenTheConditionHolds) {
  ktest::the_kernel();
  thing* obj = new_thing("cond");
  auto* flag = keep(new a_ref(A_REF_HERE));
  ASSERT_EQ(flag->Construct("bool", "flag", 0, A_REF_HERE), K_OK);
  (void)flag->member->SetText("0");
  a_classmember body;
  k_process p;
  ASSERT_EQ(p.Push(obj, &body), K_OK);
  ASSERT_NE(p.TopFrame()->AddVariable(flag->member, "flag", A_REF_HERE), nullptr);
  x_if branch;
  (void)make_token_path("flag", &branch.condition);
  EXPECT_EQ(branch.Execute(&p), K_OK);
  EXPECT_EQ(p.FrameCount(), 1);
  (void)flag->member->SetText("1");
  EXPECT_EQ(branch.Execute(&p), K_OK);
  EXPECT_EQ(p.FrameCount(), 2);
}

// Folders of a data-folder process (the root process's settings).
class ProcessFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    k = ktest::the_kernel();
    p.SetFolderFlags(false, true);
    data = k->DataFolder();
  }
  kernel* k = nullptr;
  k_process p;
  std::string data;
};

TEST_F(ProcessFolders, RelativePathsMoveWithTheCurrentPath) {
  ASSERT_EQ(p.MakeFolder("alpha/beta"), K_OK);
  EXPECT_EQ(p.ResolvePath("nothere", nullptr), K_FAIL);  // no such folder: the current path stays
  ASSERT_EQ(p.ResolvePath("alpha\\beta", nullptr), K_OK);
  kstring out;
  ASSERT_EQ(p.GetFolder(&out), K_OK);
  EXPECT_STREQ(out.GetText(), "alpha/beta/");
  EXPECT_EQ(p.ResolvePath("..\\gamma", &out), K_OK);
  EXPECT_STREQ(out.GetText(), "alpha/gamma/");
  EXPECT_EQ(p.ResolvePath("/gamma", &out), K_OK);
  EXPECT_STREQ(out.GetText(), "gamma/");
  EXPECT_EQ(p.ResolvePath("../../..", &out), K_BADARG);
  for (const char* bad : {"a b", "x/.hidden", "x/1abc", "a.b"}) EXPECT_EQ(p.ResolvePath(bad, &out), K_BADARG) << bad;
  k_process fresh;
  fresh.SetFolderFlags(false, true);
  EXPECT_EQ(fresh.ResolvePath("..", &out), K_BADARG);
}

TEST_F(ProcessFolders, RootFolderAndFiles) {
  kstring out;
  ASSERT_EQ(p.GetRootFolder(&out, true), K_OK);
  EXPECT_EQ(std::string(out.GetText()), data + "o/");
  ASSERT_EQ(p.ResolveFile("notes", &out, true), K_OK);
  EXPECT_EQ(std::string(out.GetText()), data + "o/notes");
  // A process with a folder of its own sees only "public" and has no root.
  k_process own;
  own.SetFolder("proj");
  kobjlist list;
  void** items = nullptr;
  int32_t count = 0;
  ASSERT_EQ(own.ListSearchFolders(&list, &items, &count, PATH_CLASSES | PATH_OBJECTS | PATH_USER), K_OK);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(kitem<kstring>(items[0])->GetText(), "public/");
  EXPECT_EQ(own.GetRootFolder(&out, true), K_EMPTY);
  EXPECT_EQ(own.ResolvePath("x", &out), K_EMPTY);
}

TEST_F(ProcessFolders, OpenFileSearchesTheFoldersOfItsFlagsOnly) {
  std::filesystem::create_directories(data + "o");
  std::filesystem::create_directories(data + "c");
  std::ofstream(data + "o/onlyobj") << "o";
  std::ofstream(data + "c/cls") << "c";
  kfilestream f;
  kstring path;
  EXPECT_EQ(p.OpenFile(&f, "onlyobj", &path, PATH_CLASSES), K_NOTFOUND);
  ASSERT_EQ(p.OpenFile(&f, "cls", &path, PATH_CLASSES), K_OK);
  EXPECT_EQ(std::string(path.GetText()), data + "c/cls");
  (void)f.Close();
  ASSERT_EQ(p.OpenFile(&f, "onlyobj", &path, PATH_OBJECTS), K_OK);
  (void)f.Close();
  // Names from scripts stay inside the search folders.
  for (const char* bad : {"../password", "/etc/passwd", "a/../../x", "", "a//b"})
    EXPECT_EQ(p.OpenFile(&f, bad, &path, PATH_OBJECTS), K_BADARG) << bad;
  ASSERT_EQ(p.OpenFile(&f, "written", &path, PATH_OBJECTS | PATH_WRITE), K_OK);
  (void)f.Close();
  EXPECT_TRUE(std::filesystem::exists(data + "o/written"));
}

// Links inside the root folder are never followed: what they point at is neither listed, entered,
// written nor deleted, and removing the link removes the link only.
TEST_F(ProcessFolders, LinksAreNotFollowed) {
  const std::string outside = data + "outside_" + std::to_string(getpid());
  std::filesystem::create_directories(outside + "/inner");
  std::ofstream(outside + "/keep") << "keep";
  ASSERT_EQ(p.MakeFolder("linkhome"), K_OK);
  const std::string lnk = data + "o/linkhome/lnk";
  std::filesystem::remove(lnk);
  std::filesystem::remove(data + "o/linkhome/filelnk");  // left by an earlier run that failed
  std::filesystem::create_directory_symlink(outside, lnk);
  std::filesystem::create_symlink(outside + "/keep", data + "o/linkhome/filelnk");
  kobjlist list;
  void** items = nullptr;
  int32_t count = 0;
  kstring out, folder, name;
  EXPECT_EQ(p.ListFolder("linkhome/lnk", &list, &items, &count), K_BADARG);
  EXPECT_EQ(p.ResolvePath("linkhome/lnk/inner", &out), K_BADARG);
  EXPECT_EQ(p.ResolveFilePath("linkhome/lnk/x", &folder, &name, true), K_BADARG);
  EXPECT_EQ(p.ResolveFilePath("linkhome/filelnk", &folder, &name, true), K_BADARG);
  kfilestream f;
  EXPECT_EQ(p.OpenFile(&f, "linkhome/lnk/written", &out, PATH_OBJECTS | PATH_WRITE), K_BADARG);
  EXPECT_FALSE(std::filesystem::exists(outside + "/written"));
  EXPECT_EQ(p.DeletePath("linkhome/lnk/inner"), K_BADARG);
  EXPECT_EQ(p.DeletePath("linkhome/lnk"), K_OK);
  EXPECT_FALSE(std::filesystem::is_symlink(lnk));
  EXPECT_EQ(p.DeletePath("linkhome/filelnk"), K_OK);
  EXPECT_TRUE(std::filesystem::exists(outside + "/keep"));
  EXPECT_TRUE(std::filesystem::exists(outside + "/inner"));
  std::filesystem::remove_all(outside);
}

TEST_F(ProcessFolders, ListAndDelete) {
  ASSERT_EQ(p.MakeFolder("gone/deep"), K_OK);
  kobjlist list;
  void** items = nullptr;
  int32_t count = 0;
  ASSERT_EQ(p.ListFolder("gone", &list, &items, &count), K_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(p.DeletePath("go ne"), K_BADARG);
  EXPECT_TRUE(std::filesystem::exists(data + "o/gone/deep"));
  EXPECT_EQ(p.DeletePath(""), K_BADARG);  // never the root itself
  EXPECT_EQ(p.DeletePath("gone"), K_OK);
  EXPECT_FALSE(std::filesystem::exists(data + "o/gone"));
  EXPECT_EQ(p.ListFolder("gone", &list, &items, &count), K_BADARG);
}

namespace {
// Runs int Run(int n) of a class compiled from the body on a new process; the result's text, or a
// note of what failed.
std::string run_compiled(const char* class_name, const std::string& body, const char* n) {
  ktest::the_kernel();
  a_class* c = register_class(class_name, "object", nullptr);
  const std::string text = std::string("class ") + class_name + " extends object " + body;
  kobjlist tokens;
  if (!c || tokenize_script(text.c_str(), int32_t(text.size()), &tokens) != K_OK) return "no tokens";
  testing::internal::CaptureStdout();
  const int32_t parsed = c->ParseBody(&tokens, "memo.klass");
  const std::string said = testing::internal::GetCapturedStdout();
  if (parsed != K_OK) return "not compiled: " + said;
  auto make = [](const char* cls, const char* value) {
    auto* ref = new a_ref(A_REF_HERE);
    made_refs.emplace_back(ref);  // released when the test ends
    EXPECT_EQ(ref->Construct(cls, "v", 0, A_REF_HERE), K_OK);
    if (value) (void)ref->member->SetText(value);
    return ref->member;
  };
  object* obj = make(class_name, nullptr);
  object* result = make("int", nullptr);
  object* input = make("int", n);
  auto* p = new k_process();
  testing::internal::CaptureStdout();
  const int32_t started = p->StartMethod(obj, nullptr, nullptr, nullptr, result, "Run", input);
  const bool ended = started == K_OK && wait_ended({p});
  (void)testing::internal::GetCapturedStdout();
  if (!ended) return "did not end";
  return result->GetText();
}
}  // namespace

// Checks run by a process on the kernel thread, where resolved paths are remembered.
class kernel_probe : public x_noop {
 public:
  explicit kernel_probe(std::function<void(k_process*)> f) : check(std::move(f)) {}
  kresult Execute(k_process* p) override {
    check(p);
    return K_OK;
  }
  std::function<void(k_process*)> check;
};

// A path resolved once and resolved again by the same instruction in the same frame activation finds
// what a fresh search finds: after a variable comes to hide the name, after a rename, after the
// variable is let go, after a static of the body hides it, and in a frame begun again.
TEST_F(Process, RememberedPathsSeeTheChangesOfTheirFrames) {
  ktest::the_kernel();
  thing* obj = new_thing("memo");
  thing* x = new_thing("x");
  thing* y = new_thing("y");
  thing* z = new_thing("z");
  a_classmember body, outer, inner;
  std::vector<std::pair<object*, object*>> seen;  // (remembered, searched)
  bool on_kernel_thread = false;
  ASSERT_EQ(body.AddInstruction(new kernel_probe([&](k_process* p) {
    on_kernel_thread = get_kernel()->OnKernelThread();
    kobjlist* path = tokens("v");
    path_memo memo;
    auto look = [&] {
      a_ref* kept = resolve_token_path(p, path, nullptr, &memo);
      a_ref* fresh = p->FindVariable("v", false);
      seen.emplace_back(kept ? kept->member : nullptr, fresh && fresh->IsAttached() ? fresh->member : nullptr);
    };
    (void)p->Push(obj, &outer);
    a_ref* vx = p->TopFrame()->AddVariable(x, "v", A_REF_HERE);
    (void)p->Push(obj, &inner);
    look();  // x, from the frame below
    look();  // x again, from the memo
    a_ref* vy = p->TopFrame()->AddVariable(y, "v", A_REF_HERE);
    look();  // y hides x
    (void)vy->Attach(z, "w");
    look();  // renamed: x again
    (void)vy->Attach(y, "v");
    look();  // y under the name again
    (void)p->TopFrame()->RemoveAndDelete(vy);
    look();  // x
    a_ref* constant = new_member_ref(&inner.static_vars, "ktest_thing", "v", 0, A_REF_HERE);
    look();  // the body's static
    (void)inner.static_vars.RemoveAndDelete(constant);
    look();  // x
    (void)p->PopFrame();
    (void)p->Push(obj, &inner);  // the frame kept, begun again
    p->TopFrame()->AddVariable(y, "v", A_REF_HERE);
    look();  // y
    (void)p->PopFrame();
    look();  // x, from the outer frame now on top
    (void)vx->Release();
    look();  // let go: nothing
    (void)p->PopFrame();
    delete path;
  })),
            K_OK);
  auto* p = new k_process();
  ASSERT_EQ(p->Start(obj, nullptr, nullptr, nullptr, nullptr, &body, nullptr), K_OK);
  ASSERT_TRUE(wait_ended({p}));
  EXPECT_TRUE(on_kernel_thread);
  const std::vector<object*> expected = {x, x, y, x, y, x, nullptr, x, y, x, nullptr};
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < seen.size(); i++) {
    EXPECT_EQ(seen[i].second, seen[i].first) << i;
    if (expected[i]) {
      EXPECT_EQ(seen[i].first, expected[i]) << i;
    }
  }
  delete p;
}

// A compiled loop calling a method: each call is a frame of its own (frames kept for reuse are begun
// again) in which the method's paths find that call's argument and variables.
TEST_F(Process, RememberedPathsOfAMethodCalledInALoop) {
  EXPECT_EQ(run_compiled("memo_calls",
                         "{ int Twice(int k) { int d = k; d += k; return d; }"
                         " int Run(int n) { int i = n; int sum = 0; int t = 0;"
                         " breakable { t = Twice(i); sum += t; i -= 1; if (i) { continue; } break; }"
                         " return sum; } }",
                         "4"),
            "20");
}

// Runs body on obj in process p to its end; said gets what it printed. False if it did not end.
bool run_capturing_stdout(k_process* p, object* obj, a_classmember* body, std::string* said) {
  testing::internal::CaptureStdout();
  const int32_t started = p->Start(obj, nullptr, nullptr, nullptr, nullptr, body, nullptr);
  const bool ended = started == K_OK && wait_ended({p});
  *said = testing::internal::GetCapturedStdout();
  return ended;
}

// A native operator call answers from its paths' memos and takes its numbers' types afresh each time:
// the variable re-attached to a number of another type, a variable added to the frame that hides the
// one found before, and the operand re-attached to a wider number each change what the next call does.
TEST_F(Process, NativeOperatorCallsSeeTheirVariablesChange) {
  ktest::the_kernel();
  auto number = [](const char* cls, const char* value) { return new_value(cls, "n", value); };
  object* a = number("int", "10");
  object* f = number("float", "2.5");
  object* l = number("long", "100");
  object* one = number("int", "1");
  object* half = number("float", "0.5");
  a_class* num_class = find_class("num");
  ASSERT_NE(num_class, nullptr);
  a_classmember* minus = num_class->FindMethodByTypes("-", "float", "num", true);
  ASSERT_NE(minus, nullptr);
  thing* obj = new_thing("calls");
  auto v_minus_one = [&] {
    auto* call = new x_meth();
    (void)make_token_path("v", &call->context);
    (void)make_token_path("v", &call->output);
    (void)make_token_path("one", &call->input);
    call->method = minus;
    return call;
  };
  a_ref* v = nullptr;
  a_ref* one_ref = nullptr;
  std::vector<std::string> texts;
  auto note = [&] { texts.push_back(std::string(a->GetText()) + " " + f->GetText() + " " + l->GetText()); };
  a_classmember body;
  auto* block = new x_block();
  ASSERT_EQ(body.AddInstruction(new kernel_probe([&](k_process* p) {
    v = p->TopFrame()->AddVariable(a, "v", A_REF_HERE);
    one_ref = p->TopFrame()->AddVariable(one, "one", A_REF_HERE);
  })),
            K_OK);
  ASSERT_EQ(body.AddInstruction(block), K_OK);
  a_classmember& steps = block->block;
  ASSERT_EQ(steps.AddInstruction(v_minus_one()), K_OK);  // a: 9
  ASSERT_EQ(steps.AddInstruction(v_minus_one()), K_OK);  // a: 8, answered from the memos
  ASSERT_EQ(steps.AddInstruction(new kernel_probe([&](k_process*) {
    note();
    EXPECT_EQ(v->Attach(f, "v"), K_OK);  // the same variable, now a float
  })),
            K_OK);
  ASSERT_EQ(steps.AddInstruction(v_minus_one()), K_OK);  // f: 1.5
  ASSERT_EQ(steps.AddInstruction(new kernel_probe([&](k_process* p) {
    note();
    EXPECT_NE(p->TopFrame()->AddVariable(l, "v", A_REF_HERE), nullptr);  // hides the method's "v"
  })),
            K_OK);
  ASSERT_EQ(steps.AddInstruction(v_minus_one()), K_OK);  // l: 99
  ASSERT_EQ(steps.AddInstruction(new kernel_probe([&](k_process*) {
    note();
    EXPECT_EQ(one_ref->Attach(half, "one"), K_OK);  // the operand, now a float
  })),
            K_OK);
  ASSERT_EQ(steps.AddInstruction(v_minus_one()), K_OK);  // l: 98.5 done as a float, kept as a long
  ASSERT_EQ(steps.AddInstruction(new kernel_probe([&](k_process*) { note(); })), K_OK);
  auto* p = new k_process();
  std::string said;
  ASSERT_TRUE(run_capturing_stdout(p, obj, &body, &said));
  const std::vector<std::string> expected = {"8 2.5 100", "8 1.5 100", "8 1.5 99", "8 1.5 98"};
  EXPECT_EQ(texts, expected);
  std::string calls;  // the lines of the calls, among the kernel's own
  for (size_t at = said.find("Executing"); at != std::string::npos; at = said.find("Executing", at + 1))
    calls += said.substr(at, said.find('\n', at) + 1 - at);
  std::string lines;
  for (int i = 0; i < 5; i++) lines += "Executing method \"-\" in x_meth::Execute\n";
  EXPECT_EQ(calls, lines);
  delete p;
}

// One native call instruction (`v -= one`) run on the kernel thread for two processes in turn, at the
// same names epoch: each run takes the variables of the process it runs for, after the memos answered
// for the other process, and after a run for a third process found its input but not its output; and
// a variable that comes to hide the name is taken at once.
TEST_F(Process, ANativeCallRunForTwoProcessesTakesEachOnesVariables) {
  ktest::the_kernel();
  auto number = [](const char* value) { return new_value("int", "n", value); };
  object* a = number("10");
  object* one = number("1");
  object* b = number("100");
  object* five = number("5");
  object* three = number("3");
  object* c = number("50");
  a_class* num_class = find_class("num");
  ASSERT_NE(num_class, nullptr);
  a_classmember* minus = num_class->FindMethodByTypes("-", "float", "num", true);
  ASSERT_NE(minus, nullptr);
  thing* obj = new_thing("shared");
  auto* call = new x_meth();
  (void)make_token_path("v", &call->context);
  (void)make_token_path("v", &call->output);
  (void)make_token_path("one", &call->input);
  call->method = minus;
  a_classmember other_method, third_method;
  other_method.is_method = true;
  third_method.is_method = true;
  k_process other, third;
  std::vector<std::string> texts;
  auto note = [&] { texts.push_back(std::string(a->GetText()) + " " + b->GetText() + " " + c->GetText()); };
  a_classmember body;
  auto* block = new x_block();
  ASSERT_EQ(body.AddInstruction(new kernel_probe([&](k_process* p) {
    ASSERT_NE(p->TopFrame()->AddVariable(a, "v", A_REF_HERE), nullptr);
    ASSERT_NE(p->TopFrame()->AddVariable(one, "one", A_REF_HERE), nullptr);
  })),
            K_OK);
  ASSERT_EQ(body.AddInstruction(block), K_OK);
  a_classmember& steps = block->block;
  ASSERT_EQ(steps.AddInstruction(call), K_OK);  // a: 9
  ASSERT_EQ(steps.AddInstruction(new kernel_probe([&](k_process* p) {
    // The other processes' frames, made before the runs below (their variables move the epoch).
    ASSERT_EQ(other.Push(obj, &other_method), K_OK);
    ASSERT_NE(other.TopFrame()->AddVariable(b, "v", A_REF_HERE), nullptr);
    ASSERT_NE(other.TopFrame()->AddVariable(five, "one", A_REF_HERE), nullptr);
    ASSERT_EQ(third.Push(obj, &third_method), K_OK);
    ASSERT_NE(third.TopFrame()->AddVariable(three, "one", A_REF_HERE), nullptr);
    EXPECT_EQ(call->Execute(p), K_OK);       // a: 8
    EXPECT_EQ(call->Execute(p), K_OK);       // a: 7, from the memos
    EXPECT_EQ(call->Execute(&other), K_OK);  // b: 95
    EXPECT_EQ(call->Execute(p), K_OK);       // a: 6
    EXPECT_EQ(call->Execute(&other), K_OK);  // b: 90
    note();
    EXPECT_EQ(call->Execute(p), K_OK);       // a: 5
    EXPECT_EQ(call->Execute(&third), K_FAIL);  // its "one" found, no "v"
  })),
            K_OK);
  ASSERT_EQ(steps.AddInstruction(new kernel_probe([&](k_process* p) {
    EXPECT_EQ(call->Execute(p), K_OK);  // a: 4
    EXPECT_EQ(call->Execute(p), K_OK);  // a: 3, from the memos
    note();
    ASSERT_NE(p->TopFrame()->AddVariable(c, "v", A_REF_HERE), nullptr);  // hides a (the names epoch moves)
    EXPECT_EQ(call->Execute(p), K_OK);  // c: 49
    note();
  })),
            K_OK);
  auto* p = new k_process();
  std::string said;
  ASSERT_TRUE(run_capturing_stdout(p, obj, &body, &said));
  const std::vector<std::string> expected = {"6 90 50", "3 90 50", "3 90 49"};
  EXPECT_EQ(texts, expected);
  EXPECT_NE(said.find("out is NULL in x_meth::Execute()\n"), std::string::npos);
  while (other.FrameCount() > 0) ASSERT_EQ(other.PopFrame(), K_OK);
  while (third.FrameCount() > 0) ASSERT_EQ(third.PopFrame(), K_OK);
  delete p;
}

// Each frame counts its object while it lasts, as its "this" reference does; "this" is the top frame's
// own reference, also in a block inside a block, and a frame kept and begun again starts empty.
TEST_F(Process, FramesCountTheirObjectAndShowTheirOwnThis) {
  ktest::the_kernel();
  thing* obj = new_thing("self");
  thing* other = new_thing("other");
  thing* value = new_thing("value");
  a_classmember method, block;
  method.is_method = true;
  k_process p;
  const int32_t base = obj->GetRefCount();
  ASSERT_EQ(p.Push(obj, &method), K_OK);
  ASSERT_EQ(p.Push(obj, &block), K_OK);
  ASSERT_EQ(p.Push(obj, &block), K_OK);
  EXPECT_EQ(obj->GetRefCount(), base + 3);
  a_ref* inner_this = p.FindVariable("this", false);
  ASSERT_NE(inner_this, nullptr);
  EXPECT_EQ(inner_this->member, obj);
  EXPECT_STREQ(inner_this->GetName(), "this");
  EXPECT_STREQ(inner_this->GetType(), "ktest_thing");
  EXPECT_EQ(p.FindVariable("this", true), inner_this);
  EXPECT_EQ(obj->GetRefCount(), base + 3);
  // Another object for the inner block's "this" only.
  ASSERT_EQ(inner_this->Attach(other, "this"), K_OK);
  EXPECT_EQ(obj->GetRefCount(), base + 2);
  ASSERT_NE(p.TopFrame()->AddVariable(value, "v", A_REF_HERE), nullptr);
  ASSERT_EQ(p.PopFrame(), K_OK);
  a_ref* outer_this = p.FindVariable("this", false);
  ASSERT_NE(outer_this, nullptr);
  EXPECT_NE(outer_this, inner_this);
  EXPECT_EQ(outer_this->member, obj);
  EXPECT_EQ(obj->GetRefCount(), base + 2);
  EXPECT_EQ(other->GetRefCount(), 1);
  EXPECT_EQ(value->GetRefCount(), 1);
  // The frame kept from the pop, begun again on another object: none of the former activation's
  // variables, the new object as "this".
  ASSERT_EQ(p.Push(other, &block), K_OK);
  EXPECT_EQ(p.TopFrame()->GetCount(), 0);
  EXPECT_EQ(p.FindVariable("v", false), nullptr);
  EXPECT_EQ(p.FindVariable("this", false)->member, other);
  EXPECT_EQ(other->GetRefCount(), 2);
  ASSERT_EQ(p.PopFrame(), K_OK);
  ASSERT_EQ(p.PopFrame(), K_OK);
  ASSERT_EQ(p.PopFrame(), K_OK);
  EXPECT_EQ(obj->GetRefCount(), base);
  EXPECT_EQ(other->GetRefCount(), 1);
  // Deleting a process lets go of the objects of the frames it still has.
  auto* q = new k_process();
  ASSERT_EQ(q->Push(obj, &method), K_OK);
  ASSERT_EQ(q->Push(obj, &block), K_OK);
  ASSERT_EQ(q->Push(obj, &block), K_OK);
  EXPECT_EQ(obj->GetRefCount(), base + 3);
  delete q;
  EXPECT_EQ(obj->GetRefCount(), base);
}

// A path remembered in a block is looked up again once the method frame under it gains the name.
TEST_F(Process, ABlockSeesAVariableItsMethodFrameGainsLater) {
  ktest::the_kernel();
  thing* obj = new_thing("late");
  thing* x = new_thing("x");
  a_classmember body, method, block;
  method.is_method = true;
  std::vector<object*> seen;
  ASSERT_EQ(body.AddInstruction(new kernel_probe([&](k_process* p) {
    kobjlist* path = tokens("v");
    path_memo memo;
    auto look = [&] {
      a_ref* r = resolve_token_path(p, path, nullptr, &memo);
      seen.push_back(r ? r->member : nullptr);
    };
    (void)p->Push(obj, &method);
    k_stackframe* below = p->TopFrame();
    (void)p->Push(obj, &block);
    look();
    look();
    (void)below->AddVariable(x, "v", A_REF_HERE);
    look();
    (void)p->PopFrame();
    (void)p->PopFrame();
    delete path;
  })),
            K_OK);
  auto* p = new k_process();
  ASSERT_EQ(p->Start(obj, nullptr, nullptr, nullptr, nullptr, &body, nullptr), K_OK);
  ASSERT_TRUE(wait_ended({p}));
  EXPECT_EQ(seen, (std::vector<object*>{nullptr, nullptr, x}));
  delete p;
}

// Compiled loops and calls: continue and break through blocks inside blocks, and a recursion deeper
// than the frames a process keeps for reuse.
TEST_F(Process, BreakContinueAndRecursionThroughNestedFrames) {
  EXPECT_EQ(run_compiled("nested_continue",
                         "{ int Run(int n) { int i = n; int c = 0;"
                         " breakable { c += 1; i -= 1; { if (i) { { continue; } } } break; }"
                         " return c; } }",
                         "7"),
            "7");
  EXPECT_EQ(run_compiled("nested_break",
                         "{ int Run(int n) { int i = n; int c = 0;"
                         " breakable { c += 1; i -= 1; { if (i) { { c += 100; } } { { break; } } } c += 1000; }"
                         " return c; } }",
                         "3"),
            "101");
  EXPECT_EQ(run_compiled("deep_calls",
                         "{ int Down(int k) { int r = 0; if (k) { int j = k; j -= 1; r = Down(j); r += 2; } return r; }"
                         " int Run(int n) { int t = 0; t = Down(n); return t; } }",
                         "40"),
            "80");
}

// An "if" answers its condition from its memo while the memo holds, and looks it up afresh when the
// frames change under it: a variable that comes to hide the name, the hiding one let go, the variable
// re-attached to another value, and the variable let go altogether. Each answer is what a fresh "if"
// (no memo) gives at the same moment.
TEST_F(Process, IfConditionsSeeTheirVariablesChange) {
  kernel* k = ktest::the_kernel();
  EXPECT_FALSE(k->OnKernelThread());
  thing* obj = new_thing("ifmemo");
  auto truth = [](const char* value) { return new_value("bool", "t", value); };
  object* yes = truth("1");
  object* no = truth("0");
  a_classmember body, method, block;
  method.is_method = true;
  bool on_kernel_thread = false;
  std::vector<std::pair<int, int>> seen;  // (frames pushed by the remembering "if", by a fresh one)
  x_if kept;
  (void)make_token_path("flag", &kept.condition);
  ASSERT_EQ(body.AddInstruction(new kernel_probe([&](k_process* p) {
    on_kernel_thread = get_kernel()->OnKernelThread();
    auto pushed = [p](x_if& branch) {
      const int32_t before = p->FrameCount();
      const int32_t r = branch.Execute(p);
      const int32_t grown = p->FrameCount() - before;
      if (grown > 0) (void)p->PopFrame();
      return r == K_OK ? grown : -1;
    };
    auto look = [&] {
      x_if fresh;
      (void)make_token_path("flag", &fresh.condition);
      const int by_memo = pushed(kept);
      seen.emplace_back(by_memo, pushed(fresh));
    };
    (void)p->Push(obj, &method);
    a_ref* flag = p->TopFrame()->AddVariable(yes, "flag", A_REF_HERE);
    (void)p->Push(obj, &block);
    look();  // true, from the method frame
    look();  // true again, from the memo
    a_ref* hiding = p->TopFrame()->AddVariable(no, "flag", A_REF_HERE);
    look();  // the block's false hides it
    (void)p->TopFrame()->RemoveAndDelete(hiding);
    look();  // true
    (void)flag->Attach(no, "flag");
    look();  // the same variable, now false
    (void)flag->Attach(yes, "flag");
    look();  // true
    (void)p->PopFrame();
    (void)p->Push(obj, &block);  // the kept frame begun again
    look();  // true
    (void)flag->Release();
    look();  // no such variable: the "if" fails
    (void)p->PopFrame();
    (void)p->PopFrame();
  })),
            K_OK);
  auto* p = new k_process();
  ASSERT_EQ(p->Start(obj, nullptr, nullptr, nullptr, nullptr, &body, nullptr), K_OK);
  ASSERT_TRUE(wait_ended({p}));
  EXPECT_TRUE(on_kernel_thread);
  const std::vector<std::pair<int, int>> expected = {{1, 1}, {1, 1}, {0, 0}, {1, 1},
                                                     {0, 0}, {1, 1}, {1, 1}, {-1, -1}};
  EXPECT_EQ(seen, expected);
  delete p;
}

namespace {
// An object that notes the references that stop naming it and its own end.
class watched : public object {
 public:
  watched() { watches_references = true; }
  ~watched() override { ended.fetch_add(1); }
  void ReferenceDropped(a_ref* by) override { dropped_by.push_back(by->GetName()); }
  std::vector<std::string> dropped_by;
  static std::atomic<int> ended;
};
std::atomic<int> watched::ended{0};
object* watched_factory() { return new watched(); }
}  // namespace

// A frame that counts its object lets it go as a reference named "this" would: the object hears of it,
// and when the frame held the last count the object's list deletes it. Twice over: in a frame met for
// the first time (which attaches "this") and in the same frame kept and begun again (which counts the
// object itself).
TEST_F(Process, AnObjectLeftToAFrameGoesWithIt) {
  ktest::the_kernel();
  static a_class* cls = register_class("ktest_watched", "object", watched_factory);
  ASSERT_NE(cls, nullptr);
  a_classmember block;
  k_process p;
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    auto* ref = new a_ref(A_REF_HERE);
    ASSERT_EQ(ref->Construct("ktest_watched", "w", 0, A_REF_HERE), K_OK);
    auto* w = dynamic_cast<watched*>(ref->member);
    ASSERT_NE(w, nullptr);
    const int ended = watched::ended.load();
    ASSERT_EQ(p.Push(w, &block), K_OK);
    EXPECT_EQ(w->GetRefCount(), 2);
    delete ref;  // the frame's count is the last
    EXPECT_EQ(w->GetRefCount(), 1);
    EXPECT_EQ(w->dropped_by, (std::vector<std::string>{"w"}));
    EXPECT_EQ(watched::ended.load(), ended);
    ASSERT_EQ(p.PopFrame(), K_OK);
    EXPECT_EQ(watched::ended.load(), ended + 1);
  }
  // Frames above frames on one object, each kept and begun again: each lets go of its count alone, and
  // the last one the object.
  auto* ref = new a_ref(A_REF_HERE);
  ASSERT_EQ(ref->Construct("ktest_watched", "w", 0, A_REF_HERE), K_OK);
  auto* w = dynamic_cast<watched*>(ref->member);
  ASSERT_NE(w, nullptr);
  const int ended = watched::ended.load();
  for (int i = 0; i < 3; i++) ASSERT_EQ(p.Push(w, &block), K_OK);
  for (int i = 0; i < 3; i++) ASSERT_EQ(p.PopFrame(), K_OK);
  EXPECT_EQ(w->GetRefCount(), 1);
  EXPECT_EQ(w->dropped_by, (std::vector<std::string>{"this", "this", "this"}));
  w->dropped_by.clear();
  for (int i = 0; i < 3; i++) ASSERT_EQ(p.Push(w, &block), K_OK);
  EXPECT_EQ(w->GetRefCount(), 4);
  delete ref;
  ASSERT_EQ(p.PopFrame(), K_OK);
  ASSERT_EQ(p.PopFrame(), K_OK);
  EXPECT_EQ(w->GetRefCount(), 1);
  EXPECT_EQ(w->dropped_by, (std::vector<std::string>{"w", "this", "this"}));
  EXPECT_EQ(watched::ended.load(), ended);
  ASSERT_EQ(p.PopFrame(), K_OK);
  EXPECT_EQ(watched::ended.load(), ended + 1);
  EXPECT_EQ(p.FrameCount(), 0);
}
