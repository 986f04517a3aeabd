// kernel: the single kernel object (class and object lists, folders, stop flag) and get_kernel.
#include "kernel/kernel.h"

#include "kernel/i_array.h"

#include <sys/random.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_object.h"
#include "kernel/i_stream.h"
#include "kernel/k_process.h"
#include "kernel/ksha256.h"
#include "kernel/ktextutil.h"
#include "kernel/socketstream.h"
#include "kernel/kitem.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/kdiag.h"
#include "sos/ktext/kpoll.h"
#include "sos/vekpix/platform/specialfolders.h"

std::atomic<kernel*> kernel_detail::instance{nullptr};
thread_local constinit uint64_t kernel_of_this_thread = 0;

namespace {
std::atomic<uint64_t> kernels_made{0};
}  // namespace

std::atomic<const std::unordered_set<const object*>*> kernel_detail::deleted_at_end{nullptr};

bool kernel_detail::deleted_at_end_holds(const object* o) {
  const auto* deleted = deleted_at_end.load(std::memory_order_acquire);
  return deleted && deleted->count(o) != 0;
}

kernel::kernel(const char* folder, int argc, char** argv, kdevstream* input, kdevstream* output,
               const char* password_text)
    : input_device(input), output_device(output) {
  serial = kernels_made.fetch_add(1, std::memory_order_relaxed) + 1;
  password.SetText(password_text ? password_text : "");
  kernel_detail::instance.store(this);
  objects.EnableLocking();
  // Objects are let go in any order, a load's by the hundred thousand: each is taken out at its
  // index, not found by a search through every object made after it.
  objects.KeepNoOrder();
  classes.EnableLocking();
  ready.CountChanges();

  work_folder.SetText(folder ? folder : "");
  if (work_folder.HasText()) {
    work_folder.AppendCharUnlessLast('/');
    (void)make_folder_path(work_folder.GetText());  // what is written into it then fails and says so
  }
  std::string documents;
  if (documents_folder(&documents)) {
    data_folder.SetText(documents.c_str());
    data_folder.AppendCharUnlessLast('/');
    data_folder.Append(".qx7/");
    (void)make_folder_path(data_folder.GetText());  // what is written into it then fails and says so
  }
  start_class_system(argc, argv);  // a start that fails leaves look-ups finding nothing
  root = new k_process();
  process_refs.EnableLocking();
  SetupConnections();
  if (spawn_thread(this, [](void* k) -> int32_t { return static_cast<kernel*>(k)->Start(); }, &kernel_thread) != 0) {
    diag_printf("unable to start the kernel thread\n");
    start_failed.store(true);
    return;
  }
  pool.Start(threadpool::WORKERS);  // always K_OK: a worker that fails is added later
  // Serve the main thread until the scheduler runs, so that a window back-end posting during start-up
  // is served; a kernel thread that ends without running ends the wait too.
  while (!stop_flag.load() && !running.load() && !thread_done.load()) (void)ServeMainThread();  // always 0
}

void kernel::Shutdown() {
  Stop();
  if (kernel_thread) {
    if (wait_thread(kernel_thread, 5000) != 0) diag_eprintf("kernel thread did not stop\n");
    release_thread(kernel_thread);
    kernel_thread = nullptr;
  }
  pool.Shutdown(5);
  stop_delayed_answers();
  // Every thread the kernel started ends here, also when the kernel object itself lives on (a
  // program or test that stops it and exits): the auto-save thread and the objects' helper threads.
  autosave.Stop();  // reported and left to end on its own after the deadline
  std::vector<object*> with_threads;
  std::vector<object*> listed;
  for (kobjlist* list : {&classes, &objects}) {
    scopedlock lock;
    list->Lock(&lock);
    for (object* o : kitems<object>(*list)) {
      if (kthreadlist* t = o->ThreadsIfMade(); t && t->GetCount() > 0) with_threads.push_back(o);
      o->AddRef();  // not deleted under the call below; the count only goes back (nothing is deleted here)
      listed.push_back(o);
    }
  }
  // Always 0: returns when every thread has stopped.
  for (object* o : with_threads) o->Threads().StopAll();
  // The threads objects run of their own (workers), outside the lists' lock: a worker that ends may
  // still make or release objects.
  for (object* o : listed) {
    o->StopOwnThreads();
    o->DropRef();
  }
}

kernel::~kernel() {
  Shutdown();
  ending.store(true);
  ready.Clear();
  waiting.Clear();
  ended.Clear();
  autosave.Stop();  // reported and left to end on its own after the deadline
  // Objects refer to each other in any order, so nothing may be deleted while references are still
  // being released: first both lists let go of their items, then every member list is emptied (the
  // releases only count down), then everything is deleted.
  std::vector<object*> all;
  size_t class_count = 0;
  for (kobjlist* list : {&classes, &objects}) {
    scopedlock lock;
    list->Lock(&lock);
    for (object* o : kitems<object>(*list)) {
      o->SetOwner(nullptr);
      all.push_back(o);
    }
    list->klist::Clear();
    if (list == &classes) class_count = all.size();
  }
  for (object* o : all)
    if (kthreadlist* t = o->ThreadsIfMade()) t->StopAll();  // always 0: returns when every thread has stopped
  for (object* o : all)
    if (kobjlist* m = o->MembersIfMade()) m->Clear();
  // Arrays hold their elements, and classes their texts, outside the member list: they let go of them
  // the same way.
  for (object* o : all) {
    if (auto* a = dynamic_cast<array*>(o)) a->Clear();
    if (auto* c = dynamic_cast<a_class*>(o)) c->ReleaseTextObject();
  }
  // Processes hold references outside their member list; they let go of them here, counting down only.
  for (object* o : all)
    if (auto* p = dynamic_cast<k_process*>(o)) p->ReleaseAll();
  if (root) root->ReleaseAll();
  stdin_ref.Release();
  stdout_ref.Release();
  process_refs.Clear();
  class_index.clear();
  class_index_changed();
  // Instances go before the classes: an object's destructor may still ask its class for a declaration
  // (a gadget looks up its children while it detaches).
  // Native reference fields still hold objects that may already be gone when their holder is deleted.
  std::unordered_set<const object*> deleted;
  kernel_detail::deleted_at_end.store(&deleted, std::memory_order_release);
  for (size_t i = class_count; i < all.size(); ++i) {
    deleted.insert(all[i]);
    delete all[i];
  }
  for (size_t i = 0; i < class_count; ++i) {
    deleted.insert(all[i]);
    delete all[i];
  }
  kernel_detail::deleted_at_end.store(nullptr, std::memory_order_release);
  delete root;
  root = nullptr;
  stop_class_system();
  kernel_detail::instance.store(nullptr);
}

kresult kernel::GetDataFolder(kstring* out) const {
  if (!out) return K_BADARG;
  return out->SetText(data_folder.GetText());
}

kresult kernel::GetWorkFolder(kstring* out) const {
  if (!out) return K_BADARG;
  return out->SetText(work_folder.GetText());
}

uint64_t clock_microseconds() {
  return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

const char* default_kernel_password() {
  const char* setting = std::getenv("QX7_KERNEL_PASSWORD");
  return (setting && *setting) ? setting : "tulipbed";
}

namespace {
// The main thread's idle wait: a post or the stop ends it. One for the process (kernels come one at a
// time); each waiter tests its own kernel's post and stop flag.
std::mutex main_wait_lock;
std::condition_variable main_wait;

void wake_main_thread() {
  { std::lock_guard<std::mutex> lock(main_wait_lock); }
  main_wait.notify_all();
}
}  // namespace

void kernel::WakeScheduler() {
  {
    std::lock_guard<std::mutex> lock(idle_lock);
    wake_requested = true;
  }
  idle_wake.notify_one();
  // Stop comes through here: the main thread waits for it as well.
  if (stop_flag.load()) wake_main_thread();
}

kresult kernel::RunObject(object* obj, const char* folder, object* result, const char* method_name,
                          object* argument) {
  if (!obj || !obj->GetRunMethod() || !root) return K_BADARG;
  return root->Spawn(nullptr, obj, stdin_object, stdout_object, folder, result, method_name, argument);
}

kresult kernel::SubmitParallel(thread_function function, void* argument) { return pool.Submit(function, argument); }

kresult kernel::PostToMainThread(main_thread_function function, void* data) {
  {
    std::lock_guard<std::mutex> lock(post_lock);
    if (!function || pending) return K_FAIL;
    posted = function;
    posted_data = data;
    pending = true;
  }
  // Outside the post lock: the main thread's wait takes that lock under its own.
  wake_main_thread();
  return K_OK;
}

kresult kernel::ServeMainThread() {
  main_thread_function f = nullptr;
  void* data = nullptr;
  {
    std::lock_guard<std::mutex> lock(post_lock);
    if (pending) {
      f = posted;
      data = posted_data;
    }
  }
  if (!f) {
    os_sleep(10);
    return K_OK;
  }
  diag_printf("main thread being taken over...\n");
  f(data);
  std::lock_guard<std::mutex> lock(post_lock);
  posted = nullptr;
  posted_data = nullptr;
  pending = false;
  return K_OK;
}

kresult kernel::RunMainThread() {
  poll_until([this] { return stop_flag.load() || (running.load() && class_system_started()); },
                   std::chrono::milliseconds(100), no_deadline);  // always true
  while (!stop_flag.load()) {
    if (!class_system_started()) {
      os_sleep(100);
      continue;
    }
    // Sleeps until a post or the stop instead of serving an empty post every few milliseconds: an idle
    // program costs no wake-ups here.
    {
      std::unique_lock<std::mutex> lock(main_wait_lock);
      main_wait.wait(lock, [this] {
        std::lock_guard<std::mutex> post(post_lock);
        return pending || stop_flag.load();
      });
    }
    if (!stop_flag.load()) (void)ServeMainThread();  // always 0
  }
  return K_OK;
}

kresult kernel::CreateVariable(a_ref* ref, const char* type_text, const char* name) {
  if (!ref || !type_text || !*type_text || !name || !*name) return K_BADARG;
  kstring cls;
  uint8_t dims = 0;
  if (parse_type_text(type_text, &cls, &dims) != K_OK) return K_BADARG;
  return ref->Construct(cls.GetText(), name, dims, A_REF_HERE);
}

a_ref* kernel::NewProcessRef(const char* name) {
  return new_member_ref(&process_refs, "process", name, 0, A_REF_HERE);
}

kresult kernel::RemoveProcessRef(a_ref* ref) {
  if (!ref) return K_BADARG;
  if (process_refs.Remove(kslot(ref)) != K_OK) return K_NOTFOUND;
  delete ref;
  return K_OK;
}

kresult kernel::SetupConnections() {
  // The peer directory's buddy object does not exist in this kernel: nothing to connect.
  return K_FAIL;
}

namespace {
constexpr uint32_t kPasswordIterations = 60000;

// A valid password text: at least 6 characters, no white space.
bool valid_password(const char* text) {
  if (!text || std::strlen(text) < 6) return false;
  for (const char* p = text; *p; p++)
    if (std::strchr(" \t\r\n\v\f", *p)) return false;
  return true;
}
}  // namespace

// The stored password object's text is "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>".
kresult kernel::CheckPassword() {
  kstring path;
  if (root->ResolveFile("password", &path, true) != K_OK) return K_FAIL;
  a_ref stored(A_REF_HERE);
  if (is_file(path.GetText())) {
    if (stored.LoadFromFile(root, "password", path.GetText()) != K_OK || !stored.member) return K_FAIL;
    if (!password.HasText()) return K_FAIL;
    bool equal = false;
    if (check_password_record(stored.member->GetText(), password.GetText(), size_t(password.GetLength()), &equal) != 0)
      return K_FAIL;
    return equal ? K_OK : K_FAIL;
  }
  kstring trimmed;
  trimmed.SetTrimmed(password.GetText());
  if (!valid_password(trimmed.GetText())) return K_OK;
  std::string text;
  if (make_password_record(trimmed.GetText(), size_t(trimmed.GetLength()), kPasswordIterations, &text) != 0)
    return K_FAIL;
  kresult r = stored.Construct(find_class("password") ? "password" : "object", "password", 0, A_REF_HERE);
  if (r != K_OK) return r;
  stored.member->SetText(text.c_str());
  kstring folder, name;
  if (split_path(path.GetText(), &folder, &name) != K_OK) return K_FAIL;
  if ((r = make_folder_path(folder.GetText())) != K_OK) return r;
  const mode_t old_mask = umask(077);
  r = stored.SaveToFile(root, path.GetText());
  umask(old_mask);
  if (r == K_OK) chmod(path.GetText(), 0600);
  return r;
}

kresult kernel::Start() {
  kernel_of_this_thread = serial;
  // The standard streams are "file" objects that borrow the launcher's devices.
  auto attach = [this](a_ref* ref, const char* name, kdevstream* device) -> int32_t {
    if (!device) return K_FAIL;
    int32_t r = CreateVariable(ref, "file", name);
    if (r != K_OK) return r;
    auto* s = dynamic_cast<stream*>(ref->member);
    return s ? s->SetDevice(device) : K_FAIL;
  };
  if (attach(&stdin_ref, "stdin", input_device) == K_OK) {
    stdin_object = stdin_ref.member;
    stdin_status.store(K_OK);
  }
  if (attach(&stdout_ref, "stdout", output_device) == K_OK) {
    stdout_object = stdout_ref.member;
    stdout_status.store(K_OK);
  }
  if (stdin_status.load() == K_OK && stdout_status.load() == K_OK && class_record())
    root->Start(class_record(), stdin_object, stdout_object, nullptr, nullptr, nullptr, nullptr);
  root->SetFolderFlags(false, true);
  const int32_t pw = CheckPassword();
  password_status.store(pw == K_OK ? K_OK : K_FAIL);
  if (pw != K_OK) {
    start_failed.store(true);
    thread_done.store(true);
    return K_FAIL;
  }
  Run();  // the loop ends only when the kernel stops
  thread_done.store(true);
  return K_OK;
}

namespace {
k_process* proc_at(klist* list, int32_t i) { return static_cast<k_process*>(list->Items()[i]); }

// Stable order by priority counter, highest first.
void sort_ready(klist* list) {
  scopedlock lock;
  list->Lock(&lock);
  void** items = list->Items();
  const int32_t n = list->GetCount();
  for (int32_t i = 1; i < n; i++) {
    void* item = items[i];
    const int32_t c = static_cast<k_process*>(item)->GetCounter();
    int32_t j = i;
    for (; j > 0 && static_cast<k_process*>(items[j - 1])->GetCounter() < c; j--) items[j] = items[j - 1];
    items[j] = item;
  }
}
}  // namespace

namespace {
// After a step the process that ran moves behind those that have run less: one pass of swaps over
// the ready list, done under the lock the caller holds.
void reorder_ready(klist* list) {
  void** items = list->Items();
  for (int32_t i = 0; i + 1 < list->GetCount(); i++) {
    if (static_cast<k_process*>(items[i])->GetCounter() >= static_cast<k_process*>(items[i + 1])->GetCounter())
      std::swap(items[i], items[i + 1]);
  }
}
}  // namespace

bool kernel::StepFirst(k_process* first, bool alone, uint64_t alone_seen) {
  // Counted by this thread alone (readers only look): no locked add needed.
  uint64_t steps = steps_run.load(std::memory_order_relaxed);
  bool ok = first->Step() == K_OK;
  steps_run.store(++steps, std::memory_order_relaxed);
  if (!alone) return ok;
  // A process running alone takes its next steps here for as long as a turn of the scheduler's loop
  // would give it the next one: nothing waits, nothing stops, and the ready list is as seen.
  while (!stop_flag.load() && !maybe_waiting.load() && ready.Changes() == alone_seen) {
    ok = first->Step() == K_OK;
    steps_run.store(++steps, std::memory_order_relaxed);
  }
  return ok;
}

kresult kernel::Run() {
  diag_printf("Kernel Now Running...\n");
  running.store(true);
  sort_ready(&ready);
  // The pass after a step is done together with the look at the next first process (one lock of the
  // ready list per step); before the waiting list is looked at, it is done at once as ever.
  bool reorder = false;
  // The ready list as last seen under its lock when it held one process alone: while its change count
  // stays, that process is still the first and only one, and the pass after its step changes nothing.
  k_process* alone = nullptr;
  uint64_t alone_seen = 0;
  while (!stop_flag.load()) {
    bool woke = false;
    bool stepped = false;
    if (maybe_waiting.load()) {
      scopedlock lock;
      if (reorder) {
        ready.Lock(&lock);
        reorder_ready(&ready);
        reorder = false;
      }
      waiting.Lock(&lock);
      if (waiting.GetCount() == 0) maybe_waiting.store(false);
      for (int32_t i = waiting.GetCount() - 1; i >= 0; i--) {
        k_process* p = proc_at(&waiting, i);
        if (!p->IsIdle()) continue;
        if (p->GetParallelResult() != K_OK) {
          p->End();
        } else {
          p->MakeReady();
          woke = true;
        }
      }
    }
    if (woke) sort_ready(&ready);
    k_process* first = nullptr;
    if (alone && !woke && ready.Changes() == alone_seen) {
      first = alone;
      reorder = false;
    } else {
      klist::hold lock(&ready);
      if (reorder) reorder_ready(&ready);
      reorder = false;
      first = ready.GetCount() > 0 ? static_cast<k_process*>(ready.Items()[0]) : nullptr;
      alone = ready.GetCount() == 1 ? first : nullptr;
      alone_seen = ready.Changes();
    }
    if (first) {
      if (first_command) {
        first_command = false;
        diag_printf("first kernel command being interpreted\n");
      }
      reorder = StepFirst(first, first == alone, alone_seen);
      stepped = true;
    }
    if (!woke && !stepped) {
      std::unique_lock<std::mutex> lock(idle_lock);
      // Every change that gives the loop work (a process listed, a parallel call returned, the stop) wakes
      // it, so an idle kernel sleeps until then; the limit only bounds a lost wake-up.
      idle_wake.wait_for(lock, worker::kUntilWoken, [this] { return wake_requested || stop_flag.load(); });
      wake_requested = false;
    }
  }
  if (reorder) {
    scopedlock lock;
    ready.Lock(&lock);
    reorder_ready(&ready);
  }
  running.store(false);
  diag_printf("Kernel Stopped Running...\n");
  return K_OK;
}
