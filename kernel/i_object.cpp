// object: the kernel script class from which every script-visible class derives.
#include "kernel/i_object.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "kernel/a_ref.h"
#include "kernel/chunkwriter.h"
#include "kernel/i_stream.h"
#include "kernel/k_process.h"
#include "kernel/k_stackframe.h"
#include "kernel/k_tokenizer.h"
#include "kernel/kdevstream.h"
#include "kernel/kchunk.h"
#include "kernel/kdevstream.h"
#include "kernel/kernel.h"
#include "kernel/kitem.h"
#include "kernel/kprofile.h"
#include "kernel/kseenlist.h"
#include "sos/ktext/kresult.h"
#include "kernel/ktextutil.h"
#include "kernel/load_budget.h"
#include "kernel/x_noop.h"
#include "sos/ktext/kpoll.h"
#include "sos/ktext/ktext.h"

namespace {

// Globals of the class object, set by register_object_methods.
object* self_object = nullptr;
object* true_object = nullptr;
object* false_object = nullptr;
a_classmember* assign_method = nullptr;

bool derives(object* obj, const char* type) { return obj && obj->GetClass() && obj->IsType(type); }

kresult preference_path(object* obj, kstring* path) {
  a_class* c = obj->GetClass();
  if (!c || c->GetStaticFolder(path) != K_OK) return K_FAIL;
  path->AppendCharUnlessLast('/');
  path->Append("__auto_preferences__");
  return K_OK;
}

}  // namespace

object* object_self() { return self_object; }
object* object_true() { return true_object; }
object* object_false() { return false_object; }
a_classmember* object_assign_method() { return assign_method; }

void reset_object_globals() {
  self_object = true_object = false_object = nullptr;
  assign_method = nullptr;
}

// ---- the modified flag across threads -------------------------------------------------------------

std::atomic<int> changes_watch::mode{0};
std::atomic<uint32_t> changes_watch::takers{0};
std::atomic<uint64_t> changes_watch::marks{0};

namespace {
// The process-wide barrier: the expedited kind, which interrupts only the processors running this
// process's threads; it must be registered before it is used.
bool membarrier_registered() {
  static const bool registered = [] {
    const long commands = syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
    return commands >= 0 && (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) &&
           syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
  }();
  return registered;
}

thread_local uint32_t taking_depth = 0;
}  // namespace

int changes_watch::Decide() {
  const int decided = membarrier_registered() ? 1 : 2;
  mode.store(decided, std::memory_order_relaxed);
  return decided;
}

changes_watch::taking::taking() {
  if (taking_depth++ > 0) return;
  takers.fetch_add(1);
  // Setters that looked before the count moved may have left a set flag alone: they did so only when
  // the barrier is there to be had (Decide is made before any of them skips), and it makes their
  // numbers visible before anything is read.
  if (Decide() != 1) return;
  while (syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) != 0 && errno == EINTR) {
  }
}

changes_watch::taking::~taking() {
  if (--taking_depth == 0) takers.fetch_sub(1, std::memory_order_release);
}

// ---- construction and value setters ---------------------------------------------------------------

// The value setters mark the object after the value is written: the mark is what the auto-save
// thread acts on, so setting it last hands the finished value over to that thread.

// The member and thread lists and the file name are made when first asked for (klazy).
object::object() = default;

object::~object() {
  // The helper threads go first: they may still look at the object until they have stopped.
  if (kthreadlist* t = threads.IfMade()) t->StopAll();  // always 0: returns when every thread has stopped
  if (kobjlist* m = members.IfMade()) m->Clear();
  // In the order the lists were ended when they were plain members.
  threads.Destroy();
  members.Destroy();
  name.Destroy();
}

// A flag spun on, yielding: a setter holds it for the write of one text, a save for its copy.
object::text_hold::text_hold(object* o) : o_(o) {
  while (o_->text_busy.exchange(true, std::memory_order_acquire))
    while (o_->text_busy.load(std::memory_order_relaxed)) std::this_thread::yield();
}

object::text_hold::~text_hold() { o_->text_busy.store(false, std::memory_order_release); }

kresult object::SetChar(char c) {
  kresult r;
  {
    text_hold hold(this);
    r = kstring::SetChar(c);
  }
  MarkTextChanged();
  return r;
}

kresult object::SetBool(bool b) {
  kresult r;
  {
    text_hold hold(this);
    r = kstring::SetBool(b);
  }
  MarkTextChanged();
  return r;
}

kresult object::SetDouble(double d) {
  kresult r;
  {
    text_hold hold(this);
    r = kstring::SetDouble(d);
  }
  MarkTextChanged();
  return r;
}

kresult object::SetInt(int32_t i) {
  kresult r;
  {
    text_hold hold(this);
    r = kstring::SetInt(i);
  }
  MarkTextChanged();
  return r;
}

kresult object::SetText(const char* text) {
  kresult r;
  {
    text_hold hold(this);
    r = kstring::SetText(text);
  }
  MarkTextChanged();
  return r;
}

// ---- types and operators --------------------------------------------------------------------------

bool object::CanAssignTo(object* target) {
  if (!target) return false;
  kstring type;
  return GetTypeName(&type) == K_OK && IsType(type.GetText());
}

bool object::IsType(const char* type) {
  if (!type || !*type || !cls) return false;
  // Type names are short: one pass looks for either bracket.
  for (const char* p = type; *p; ++p)
    if (*p == '[' || *p == ']') return false;
  return cls->DerivesFrom(type);
}

bool object::IsTypeWithDims(const char* type, uint8_t extra) {
  kstring base;
  uint8_t dims = 0;
  if (!type || parse_type_text(type, &base, &dims) != K_OK) return false;
  dims = static_cast<uint8_t>(dims + extra);
  for (int i = 0; i < dims; i++) base.Append("[]");
  return IsType(base.GetText());
}

object* object::CallOperator(k_process*, const char* op, object* operand, object* output) {
  if (!op) return output;
  if (std::strcmp(op, "=") == 0) {
    if (!operand) return output;
    if (IsPrimitive() && operand->IsPrimitive()) {
      SetText(operand->GetText());
      return output;
    }
    if (operand->CanAssignTo(this)) return operand;
    return output;
  }
  if (std::strcmp(op, "==") == 0) {
    bool equal = IsPrimitive() ? operand && compare_text(GetText(), operand->GetText()) == 0 : operand == this;
    return SetBoolOutput(output, equal);
  }
  return output;
}

object* object::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  if (!method) return nullptr;
  const char* name_text = method->GetName();
  if (is_operator_name(name_text)) return CallOperator(process, name_text, input, output);
  switch (method->NameHash()) {
    case kname("GetClass"):
      if (method->Is("GetClass")) return cls;
      break;
    case kname("GetProcess"):
      // A process is a script object of class "process" (single inheritance from object).
      if (method->Is("GetProcess")) return reinterpret_cast<object*>(process);
      break;
    case kname("GetBool"):
      if (method->Is("GetBool")) return SetBoolOutput(output, GetBool());
      break;
    case kname("IsType"):
      if (method->Is("IsType")) return SetBoolOutput(output, input && IsType(input->GetText()));
      break;
    case kname("Load"):
      if (method->Is("Load")) return SetResultOutput(output, LoadFromInput(process, input));
      break;
    case kname("Save"):
      if (method->Is("Save")) return SetResultOutput(output, SaveToInput(process, input));
      break;
    case kname("Write"):
      if (method->Is("Write")) {
        if (process && input && input->cls && output && output->cls)
          return WriteToOutput(process, input, output);
        return SetResultOutput(output, K_BADARG);
      }
      break;
    case kname("Interpret"):
      if (method->Is("Interpret")) {
        if (process && input && input->cls && output && output->cls)
          return Interpret(process, method, input, output);
        return SetResultOutput(output, K_BADARG);
      }
      break;
    case kname("QueryInput"):
      if (method->Is("QueryInput")) return SetResultOutput(output, QueryInput(input));
      break;
    case kname("Input"):
      if (method->Is("Input")) return Input(input);
      break;
  }
  return nullptr;
}

// The script method Save: a path (resolved by the process, data folder first) or a stream's device.
// A file is written to a temporary file in its folder and renamed over the target when complete.
kresult object::SaveToInput(k_process* process, object* input) {
  if (!cls) return K_BADARG;
  if (derives(input, "string")) {
    kstring path;
    if (!process || process->ResolveFile(input->GetText(), &path, true) != K_OK) return K_NOOPEN;
    // The process's folder inside the data folder may not exist yet on a fresh data folder.
    const std::string full = path.GetText();
    if (make_folder_path(full.substr(0, full.find_last_of('/') + 1).c_str()) != K_OK) return K_NOOPEN;
    return write_object_file(path.GetText(), this, nullptr);
  }
  kdevstream* device = nullptr;
  if (!input || FindDevice(process, input, &device) != K_OK || !device) return K_BADARG;
  kseenlist saved;
  return SaveToChunk(device, &saved, nullptr);
}

// The script method Load: the same choice of source; the source is read from its start, parsed into
// a chunk tree and loaded into this object (its class stays).
kresult object::LoadFromInput(k_process* process, object* input) {
  kchunk root;
  if (derives(input, "string")) {
    kstring path;
    if (!process || process->ResolveFile(input->GetText(), &path, true) != K_OK) return K_NOOPEN;
    kstring data;
    if (data.LoadFile(path.GetText()) != K_OK) return K_NOOPEN;
    if (data.Rewind() != K_OK || root.Parse(&data) != K_OK) return K_BADARG;
    return LoadFromChunk(&root);
  }
  kdevstream* device = nullptr;
  if (!cls || !input || FindDevice(process, input, &device) != K_OK || !device) return K_BADARG;
  if (device->Rewind() != K_OK || root.Parse(device) != K_OK) return K_BADARG;
  return LoadFromChunk(&root);
}

kresult object::SetFromString(kstring* src) {
  kresult r = SetText(src ? src->GetText() : "");
  SetFlag(OBJ_MODIFIED, true);
  return r;
}

kresult object::QueryInput(object*) { return K_FAIL; }

object* object::Input(object* input) { return input; }

kresult object::PrintTo(kstring* out, int) {
  if (!out) return K_BADARG;
  int32_t written = 0;
  return GetLength() > 0 ? out->Write(GetText(), GetLength(), &written) : K_OK;
}

object* object::WriteToOutput(k_process* process, object* input, object* output) {
  if (!process || !input || !input->cls || !output || !output->cls) return SetResultOutput(output, K_BADARG);
  kdevstream* device = nullptr;
  int32_t r = GetOutputDevice(process, output, &device);
  if (r != K_OK || !device) r = K_BADARG;
  else r = reinterpret_cast<kstreambase*>(device)->Append(input->GetText());
  return SetResultOutput(output, r);
}

object* object::Interpret(k_process* process, a_classmember* method, object* input, object* output) {
  if (!process || !input || !input->cls || !output || !output->cls) return SetResultOutput(output, K_BADARG);
  // The child runs on the kernel thread; waiting for it there would never end. Script calls reach
  // here on a pool worker (the method is marked parallel).
  kernel* k = get_kernel();
  if (!k || k->OnKernelThread()) return SetResultOutput(output, K_FAIL);
  k_stackframe* frame = process->TopFrame();
  if (!frame || !frame->member) return SetResultOutput(output, K_BADARG);
  kstring source(frame->member->source_path.GetText());
  source.Append("-Interpret");
  kstring text("{ ");
  text.Append(input->GetText());
  text.Append(" };");
  kobjlist tokens;
  int32_t r = tokenize_script(text.GetText(), int32_t(text.GetLength()), &tokens);
  if (r != K_OK) return SetResultOutput(output, r);
  a_classmember body;
  if (method) body.CopyDeclaration(method);
  body.is_method = false;
  body.breakable = false;
  body.process = process;
  body.owner = find_class("object");
  r = body.Compile(&tokens, source.GetText());
  if (r != K_OK) return SetResultOutput(output, r);
  kdevstream* device = nullptr;
  if (process->GetTrace() && GetOutputDevice(process, output, &device) == K_OK && device) {
    kstring listing("\n\n");
    body.Print(&listing);
    listing.Append("\n\n");
    int32_t written = 0;
    (void)device->Write(listing.GetText(), int32_t(listing.GetLength()), &written);  // trace output: best effort
  }
  a_ref child(A_REF_HERE);
  r = process->SpawnService(&child, this, &body);
  if (r == K_OK) {
    auto* spawned = dynamic_cast<k_process*>(child.member);
    if (spawned)
      poll_until([&] { return spawned->GetState() == PROC_ENDED || k->IsStopping(); },
                       std::chrono::milliseconds(10), no_deadline);  // always true
    if (spawned) process->RemoveChild(spawned);
  }
  child.Release();
  return SetResultOutput(output, r);
}

// ---- saving and loading ---------------------------------------------------------------------------

kresult object::SaveToChunk(kstreambase* out, klist* saved, const char* save_name) {
  if (TestFlag(OBJ_VOLATILE)) return K_OK;
  changes_watch::taking window;  // one for the whole tree saved
  if (saved) {
    if (saved->Contains(kslot(this))) return K_VISITED;
    saved->AddLast(kslot(this));
  }
  if (!out) return K_FAIL;
  if (!cls) return K_BADARG;
  chunkwriter w;
  kresult r = w.Begin("Kobj", out);
  if (r != K_OK) return r;
  if ((r = write_text_chunk(out, "Kcls", cls->GetName())) != K_OK) return r;
  if (save_name && *save_name && (r = write_text_chunk(out, "Knam", save_name)) != K_OK) return r;
  // Saving clears the modified flag, before the value is read: a value set meanwhile marks it again.
  TakeModified();
  // The value is copied under its text lock, as a setter on another thread replaces it under the same
  // lock, and written from the copy: no stream is written while the lock is held.
  MakePendingText();  // a number's text, made before the lock (making it takes the pending texts' lock)
  char short_value[256];
  std::string long_value;
  const char* value = short_value;
  int32_t length = 0;
  {
    text_hold hold(this);
    length = GetLength();
    if (length <= static_cast<int32_t>(sizeof short_value)) {
      if (length > 0) std::memcpy(short_value, GetData(), static_cast<size_t>(length));
    } else {
      long_value.assign(GetData(), static_cast<size_t>(length));
      value = long_value.data();
    }
  }
  if ((r = write_chunk(out, "Kval", value, length)) != K_OK) return r;
  MakeSavedMembersAskedFor();  // saved as made with the object
  if ((r = SaveMembers(out, saved)) != K_OK) return r;
  return w.End();
}

kresult object::SaveMembers(kstreambase* out, klist* saved) {
  kobjlist* list = members.IfMade();
  return list ? SaveObjectList(out, list, saved) : out ? K_OK : K_BADARG;
}

kresult object::SaveObjectList(kstreambase* out, kobjlist* list, klist* saved) {
  if (!out || !list) return K_BADARG;
  if (list->GetCount() == 0) return K_OK;
  chunkwriter w;
  kresult r = w.Begin("Kmbr", out);
  if (r != K_OK) return r;
  for (a_ref* ref : kitems<a_ref>(*list)) {
    if (!ref->IsAttached() || !ref->member || !ref->member->cls) continue;
    if ((r = ref->member->SaveToChunk(out, saved, ref->GetName())) != K_OK) return r;
  }
  return w.End();
}

kresult object::LoadFromChunk(kchunk* node) {
  if (!cls || !node || std::strcmp(node->GetTag(), "Kobj") != 0) return K_FAIL;
  kchunk* kcls = node->FindChild("Kcls");
  kstring stored;
  if (!kcls || kcls->GetBody(&stored) != K_OK) return K_FAIL;
  a_class* sc = find_class(stored.GetText());
  if (!sc || !sc->DerivesFrom(cls->GetName())) return K_FAIL;
  {
    text_hold hold(this);  // the load replaces the value as a setter does
    Clear();
  }
  kchunk* kval = node->FindChild("Kval");
  kstring value;
  if (kval && kval->GetBody(&value) == K_OK) SetFromString(&value);
  return LoadMembers(node);
}

kresult object::LoadMembers(kchunk* node) {
  if (node) MakeSavedMembersAskedFor();  // filled as made with the object
  kobjlist* list = members.IfMade();
  if (!node || !list || list->GetCount() == 0) return K_OK;
  kchunk* kmbr = node->FindChild("Kmbr");
  if (!kmbr || !kmbr->FindChild("Kobj")) return K_OK;
  for (a_ref* ref : kitems<a_ref>(*list)) {
    if (load_budget::SpentOnThisThread()) break;  // the load is refused: nothing more is read
    if (!ref->IsAttached() || !ref->member || !ref->member->cls) continue;
    kchunk* found = nullptr;
    for (int32_t i = 0; kchunk* child = kmbr->ChildAt(i); ++i) {
      if (found) break;
      if (std::strcmp(child->GetTag(), "Kobj") != 0) continue;
      kchunk* knam = child->FindChild("Knam");
      kstring stored_name;
      if (knam && knam->GetBody(&stored_name) == K_OK && std::strcmp(stored_name.GetText(), ref->GetName()) == 0)
        found = child;
    }
    if (!found) continue;
    kchunk* kcls = found->FindChild("Kcls");
    kstring stored_class, type_name;
    uint8_t dims = 0;
    if (!kcls || kcls->GetBody(&stored_class) != K_OK) continue;
    if (parse_type_text(ref->GetType(), &type_name, &dims) != K_OK) continue;
    if (dims == 0 && std::strcmp(stored_class.GetText(), ref->GetType()) != 0) {
      // A file decides only which subclass of the declared type the member is: anything else is
      // refused before an object of it is made.
      a_class* sc = find_class(stored_class.GetText());
      if (!sc || sc->is_abstract || !sc->DerivesFrom(type_name.GetText())) continue;
      if (!may_load_into(sc, type_name.GetText())) continue;
      kstring member_name;
      member_name.SetText(ref->GetName());
      if (ref->Construct(stored_class.GetText(), member_name.GetText(), 0, A_REF_HERE) != K_OK) continue;
    }
    // A member the file cannot fill is left as it was, like one the file does not name.
    if (ref->member) (void)ref->member->LoadFromChunk(found);
  }
  return K_OK;
}

kresult object::LoadObjectList(kchunk* node, kobjlist* list) {
  if (!node || !list) return K_BADARG;
  for (int32_t i = 0; kchunk* child = node->ChildAt(i); ++i) {
    if (load_budget::SpentOnThisThread()) break;  // the load is refused: nothing more is read
    if (std::strcmp(child->GetTag(), "Kobj") != 0) continue;
    kchunk* kcls = child->FindChild("Kcls");
    kstring stored_class, stored_name;
    if (!kcls || kcls->GetBody(&stored_class) != K_OK) continue;
    if (kchunk* knam = child->FindChild("Knam")) knam->GetBody(&stored_name);
    // Outside the members, the stored class alone would decide what is made.
    const bool into_members = list == members.IfMade();  // a list given here is made
    if (!into_members && !may_load_into(find_class(stored_class.GetText()), nullptr)) continue;
    a_ref* ref = into_members ? FindMember(stored_name.GetText())
                                  : new_member_ref(list, stored_class.GetText(), nullptr, 0, A_REF_HERE);
    if (!ref || !ref->member) continue;
    if (ref->member->LoadFromChunk(child) != K_OK) list->RemoveAndDelete(kslot(ref));
  }
  return K_OK;
}

kresult object::DescribeValues(kstring* out) {
  if (!out) return K_BADARG;
  out->Clear();
  if (!cls) return K_EMPTY;
  return out->Append(cls->GetName());
}

void object::Spare1() {}
void object::Spare2(int) {}

// ---- members --------------------------------------------------------------------------------------

object* object::GetMemberByPath(const char* path) {
  if (!path || !*path) return this;
  const char* dot = std::strchr(path, '.');
  kstring first;
  if (dot) {
    int32_t w = 0;
    if (dot > path) (void)first.Write(path, static_cast<int32_t>(dot - path), &w);  // in memory: only no memory fails
  } else {
    first.SetText(path);
  }
  object* m = GetMember(first.GetText());
  if (!m) return nullptr;
  if (dot && dot[1]) return m->GetMemberByPath(dot + 1);
  return m;
}

namespace {

// The member lists of objects whose class makes members when asked for grow after the objects are
// made: they are read and grown under one of these locks (chosen by the object's address).
std::mutex& member_lock_of(const object* o) {
  static auto* locks = new std::mutex[64];  // never destroyed: objects end after the statics
  return locks[(reinterpret_cast<uintptr_t>(o) >> 6) & 63];
}

a_ref* search_list(const kobjlist* list, const char* member_name) {
  for (a_ref* r : kitems<a_ref>(list)) {
    if (r->IsAttached() && std::strcmp(r->GetName(), member_name) == 0) return r;
  }
  return nullptr;
}

}  // namespace

object* object::AttachMember(a_ref* ref, const char* member_name) {
  if (!cls || !member_name || !*member_name || !ref) return nullptr;
  object* member = nullptr;
  if (cls->HasMembersMadeWhenAsked()) {
    a_ref* r = FindMember(member_name);  // made now when it is made when asked for
    member = r ? r->member : nullptr;
  } else if (a_ref* r = search_list(members.IfMade(), member_name)) {
    member = r->member;
  }
  if (!member) return nullptr;
  kstring own;
  own.SetText(ref->GetName());
  return ref->Attach(member, own.GetText()) == K_OK ? member : nullptr;
}

a_ref* object::FindOwnMember(const char* member_name) const {
  if (!cls || !cls->HasMembersMadeWhenAsked()) return search_list(members.IfMade(), member_name);
  std::lock_guard<std::mutex> hold(member_lock_of(this));
  return search_list(members.IfMade(), member_name);
}

a_ref* object::FindMemberIfMade(const char* member_name) {
  if (!cls || !member_name || !*member_name) return nullptr;
  a_classmember* d = cls->FindDeclaration(member_name, false);
  if (!d || d->is_static || !d->made_when_asked) return FindMember(member_name);
  return FindOwnMember(member_name);
}

object* object::GetMemberIfMade(const char* member_name) {
  a_ref* r = FindMemberIfMade(member_name);
  return r ? r->member : nullptr;
}

a_ref* object::MakeMemberAskedFor(a_classmember* d) {
  // Not while the kernel ends: nothing new is made while its objects are deleted.
  kernel* k = get_kernel();
  if (!k || k->IsEnding()) return nullptr;
  // One member made at a time, under the class list's lock: making it takes that lock anyway (class
  // lookups), and a save that makes members holds it already (the auto-save of static members).
  class_list_hold hold;
  if (a_ref* r = FindOwnMember(d->GetName())) return r;  // made meanwhile
  auto* m = new (std::nothrow) a_ref(A_REF_HERE);
  if (!m || m->Construct(d->type_text.GetText(), d->GetName(), d->dims, A_REF_HERE) != K_OK) {
    delete m;
    return nullptr;
  }
  if (d->is_volatile) m->member->SetFlag(OBJ_VOLATILE, true);
  kobjlist& list = Members();
  std::lock_guard<std::mutex> own(member_lock_of(this));
  // Its place: after the members declared before it, most derived class first, as made with the object.
  int32_t place = 0;
  bool found = false;
  for (a_class* level = cls; level && !found; level = level->GetParent()) {
    for (a_classmember* e : kitems<a_classmember>(level->Declarations())) {
      if (e == d) {
        found = true;
        break;
      }
      if (!e->is_method && !e->is_static && e->IsProperty() && search_list(&list, e->GetName())) place++;
    }
  }
  if (list.AddLast(kslot(m)) != K_OK) {
    delete m;
    return nullptr;
  }
  std::vector<a_ref*> behind;
  int32_t index = 0;
  for (a_ref* r : kitems<a_ref>(list)) {
    if (r != m && index >= place) behind.push_back(r);
    if (r != m) index++;
  }
  for (a_ref* r : behind) list.MoveToBack(kslot(r));
  return m;
}

void object::MakeSavedMembersAskedFor() {
  if (!cls || !cls->HasSavedMembersMadeWhenAsked()) return;
  for (a_class* level = cls; level; level = level->GetParent()) {
    if (!level->saved_member_made_when_asked) continue;
    for (a_classmember* d : kitems<a_classmember>(level->Declarations()))
      if (d->made_when_asked && !d->is_volatile && !d->is_static && !FindOwnMember(d->GetName())) (void)MakeMemberAskedFor(d);
  }
}

a_ref* object::FindMember(const char* member_name) {
  if (!cls || !member_name || !*member_name) return nullptr;
  a_classmember* d = cls->FindDeclaration(member_name, false);
  if (!d) return nullptr;
  if (d->is_static) {
    for (a_class* c = cls; c; c = c->GetParent())
      if (a_ref* r = search_list(c->MembersIfMade(), member_name)) return r;
    return nullptr;
  }
  if (a_ref* r = FindOwnMember(member_name)) return r;
  return d->made_when_asked ? MakeMemberAskedFor(d) : nullptr;
}

object* object::GetMember(const char* member_name) {
  a_ref* r = FindMember(member_name);
  return r ? r->member : nullptr;
}

// Number classes keep their value as this text, so the typed getters read it the way their own
// getters do (an int getter of a float holding 2.75 gives 2).
int32_t object::GetMemberInt(const char* member_name, int32_t dflt) {
  object* m = member_name && *member_name ? GetMember(member_name) : nullptr;
  return derives(m, "int") ? static_cast<int32_t>(std::strtod(m->GetText(), nullptr)) : dflt;
}

int64_t object::GetMemberLong(const char* member_name, int64_t dflt) {
  object* m = member_name && *member_name ? GetMember(member_name) : nullptr;
  return derives(m, "long") ? std::strtoll(m->GetText(), nullptr, 10) : dflt;
}

double object::GetMemberFloat(const char* member_name, double dflt) {
  object* m = member_name && *member_name ? GetMember(member_name) : nullptr;
  return derives(m, "float") ? std::strtod(m->GetText(), nullptr) : dflt;
}

char object::GetMemberChar(const char* member_name, char dflt) {
  object* m = member_name && *member_name ? GetMember(member_name) : nullptr;
  return derives(m, "char") ? static_cast<char>(std::atoi(m->GetText())) : dflt;
}

bool object::GetMemberBool(const char* member_name, bool dflt) {
  object* m = member_name && *member_name ? GetMember(member_name) : nullptr;
  return derives(m, "bool") ? m->GetBool() : dflt;
}

kresult object::GetMemberString(const char* member_name, kstring* out, const char* dflt) {
  if (!out) return K_BADARG;
  object* m = member_name && *member_name ? GetMember(member_name) : nullptr;
  return out->SetText(derives(m, "string") ? m->GetText() : (dflt ? dflt : ""));
}

namespace {

// The member for a typed setter: 9 for an empty name, 7 when missing or of another class.
kresult typed_member(object* self, const char* name, const char* type, object** out) {
  if (!name || !*name) return K_BADARG;
  object* m = self->GetMember(name);
  if (!derives(m, type)) return K_NOTFOUND;
  m->SetFlag(OBJ_MODIFIED, true);
  *out = m;
  return K_OK;
}

}  // namespace

kresult object::SetMemberInt(const char* member_name, int32_t value) {
  object* m = nullptr;
  kresult r = typed_member(this, member_name, "int", &m);
  return r != K_OK ? r : m->SetInt(value);
}

kresult object::SetMemberLong(const char* member_name, int64_t value) {
  object* m = nullptr;
  kresult r = typed_member(this, member_name, "long", &m);
  return r != K_OK ? r : m->SetInt64(value);
}

kresult object::SetMemberFloat(const char* member_name, double value) {
  object* m = nullptr;
  kresult r = typed_member(this, member_name, "float", &m);
  return r != K_OK ? r : m->SetDouble(value);
}

kresult object::SetMemberChar(const char* member_name, char value) {
  object* m = nullptr;
  kresult r = typed_member(this, member_name, "char", &m);
  return r != K_OK ? r : m->SetChar(value);
}

kresult object::SetMemberBool(const char* member_name, bool value) {
  object* m = nullptr;
  kresult r = typed_member(this, member_name, "bool", &m);
  return r != K_OK ? r : m->SetBool(value);
}

kresult object::SetMemberString(const char* member_name, const char* value) {
  object* m = nullptr;
  kresult r = typed_member(this, member_name, "string", &m);
  return r != K_OK ? r : m->SetText(value);
}

kresult object::SetMember(const char* member_name, object* value) {
  if (!member_name || !*member_name || !value) return K_BADARG;
  a_ref* r = FindMember(member_name);
  if (!r) return K_NOTFOUND;
  kstring own;
  own.SetText(r->GetName());
  return r->Attach(value, own.GetText());
}

kresult object::OnCreated() { return K_OK; }
kresult object::Spare3() { return K_OK; }
a_ref* object::GetElement(int32_t) { return nullptr; }

// ---- devices --------------------------------------------------------------------------------------

// A stream object holds its device; a process's standard input and output are stream objects.
kresult object::FindDevice(k_process* process, object* obj, kdevstream** out) {
  if (!process || !obj || !obj->cls || !out) return K_BADARG;
  if (kdevstream* d = stream_device_of(obj)) {
    *out = d;
    return K_OK;
  }
  if (kdevstream* d = stream_device_of(this)) {
    *out = d;
    return K_OK;
  }
  return K_FAIL;
}

kresult object::GetInputDevice(k_process* process, object* obj, kdevstream** out) {
  kresult r = FindDevice(process, obj, out);
  if (r == K_BADARG || r == K_OK) return r;
  return process->stdin_ref.GetDevice(out);
}

kresult object::GetOutputDevice(k_process* process, object* obj, kdevstream** out) {
  kresult r = FindDevice(process, obj, out);
  if (r == K_BADARG || r == K_OK) return r;
  return process->stdout_ref.GetDevice(out);
}

a_classmember* object::GetRunMethod() {
  return cls ? cls->FindMethodByTypes("Run", "object", "object", false) : nullptr;
}

kresult object::GetTypeName(kstring* out) {
  uint8_t dims = 0;
  kresult r = GetBaseType(out, &dims);
  if (r != K_OK) return r;
  for (int i = 0; i < dims; i++) out->Append("[]");
  return K_OK;
}

kresult object::GetBaseType(kstring* out, uint8_t* dims) {
  if (!cls || !out || !dims) return K_BADARG;
  *dims = 0;
  return out->SetText(cls->GetName());
}

// ---- preferences ----------------------------------------------------------------------------------

kresult object::GetPreferenceSection(kstring* out) {
  if (!out) return K_FAIL;
  out->Clear();
  if (GetLength() > 0) out->Append(GetText());
  return K_OK;
}

namespace {
// Every preference read and write runs under this lock: a write reads, changes and rewrites the whole
// file, and two writers at once would lose one of the changes.
std::mutex& preference_lock() {
  static std::mutex m;
  return m;
}
}  // namespace

kresult object::ReadPreference(const char* key, kstring* value) {
  std::lock_guard<std::mutex> hold(preference_lock());
  kstring path, section;
  if (!cls || preference_path(this, &path) != K_OK) return K_FAIL;
  if (GetPreferenceSection(&section) != K_OK || !section.HasText()) return K_FAIL;
  return profile_get(path.GetText(), section.GetText(), key, value);
}

kresult object::WritePreference(const char* key, const char* value) {
  std::lock_guard<std::mutex> hold(preference_lock());
  kstring folder, path, section;
  if (!cls || cls->GetStaticFolder(&folder) != K_OK || make_folder_path(folder.GetText()) != K_OK) return K_FAIL;
  if (preference_path(this, &path) != K_OK) return K_FAIL;
  if (GetPreferenceSection(&section) != K_OK || !section.HasText()) return K_FAIL;
  return profile_set(path.GetText(), section.GetText(), key, value);
}

kresult object::WritePreferenceInt(const char* key, int32_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%i", value);
  return WritePreference(key, buf);
}

kresult object::ReadPreferenceInt(const char* key, int32_t* out) {
  kstring text;
  if (!out || ReadPreference(key, &text) != K_OK) return K_FAIL;
  *out = std::atoi(text.GetText());
  return K_OK;
}

kresult object::WritePreferenceDouble(const char* key, double value) {
  // The shortest text that reads back as the same double.
  char buf[64];
  std::to_chars_result res = std::to_chars(buf, buf + sizeof buf - 1, value);
  if (res.ec != std::errc()) return K_FAIL;
  *res.ptr = 0;
  return WritePreference(key, buf);
}

kresult object::ReadPreferenceDouble(const char* key, double* out) {
  kstring text;
  if (!out || ReadPreference(key, &text) != K_OK) return K_FAIL;
  *out = std::atof(text.GetText());
  return K_OK;
}

// ---- hooks and walks ------------------------------------------------------------------------------

bool object::GetBool() { return false; }
bool object::IsPrimitive() { return false; }
bool object::IsClassRecord() { return false; }
bool object::AcceptsMember(object*) { return true; }

int32_t object::CollectByType(klist* visited, klist* out, const char* type) {
  if (!visited || !out || visited->Contains(kslot(this)) || visited->AddLast(kslot(this)) != K_OK) return 0;
  int32_t n = 0;
  for (a_ref* r : kitems<a_ref>(members.IfMade())) {
    object* m = r->member;
    if (!r->IsAttached() || !m || m->TestFlag(OBJ_VOLATILE) || !AcceptsMember(m)) continue;
    if (m->IsType(type) && out->AddLast(kslot(m)) == K_OK) n++;
    n += m->CollectByType(visited, out, type);
  }
  return n;
}

kresult object::GetDebugText(kstring* out) {
  if (!out) return K_BADARG;
  out->Clear();
  if (!cls) return out->SetText("invalidobject");
  if (GetTypeName(out) != K_OK) out->Append("badclass");
  if (GetLength() > 0 && GetLength() < 32) {
    out->Append(" ");
    out->Append(GetText());
  }
  return K_OK;
}

kresult object::Spare4(int) { return K_OK; }
object* object::GetTimeValues() { return nullptr; }
kresult object::DrawTimePreview(pixelimage*, int64_t, int64_t, int, argb) { return K_FAIL; }

kresult object::TestAndClearModifiedMembers(klist* visited, bool* changed) {
  kobjlist* list = members.IfMade();
  if (!list) return visited && changed ? K_OK : K_BADARG;
  return TestAndClearModifiedList(visited, list, changed);
}

kresult object::TestAndClearModifiedList(klist* visited, kobjlist* list, bool* changed) {
  if (!visited || !list || !changed) return K_BADARG;
  for (a_ref* ref : kitems<a_ref>(*list)) {
    object* m = ref->member;
    // A volatile member is never saved: its changes are none of a save's business (and a cache kept
    // there, like the open fonts, is changed by other threads while the auto-save walks).
    if (!m || m->TestFlag(OBJ_VOLATILE)) continue;
    // A shared object reached again was walked already; its change is counted once and the walk
    // goes on, so that the members after it are not left out.
    if (visited->Contains(kslot(m))) continue;
    kresult r = m->TestAndClearModified(visited, changed);
    if (r != K_OK) return r;
  }
  return K_OK;
}

kresult object::TestAndClearModified(klist* visited, bool* changed) {
  if (!visited || !changed) return K_FAIL;
  if (visited->Contains(kslot(this))) return K_VISITED;
  changes_watch::taking window;  // the outermost call of a walk pays for it
  if (TakeModified()) *changed = true;
  visited->AddLast(kslot(this));
  return TestAndClearModifiedMembers(visited, changed);
}

// ---- non-virtual helpers --------------------------------------------------------------------------

void object::ReferenceDropped(a_ref*) {}

bool object::TestFlag(int bit) const {
  if (bit < 0 || bit > 31) return false;
  return (flags.load() >> bit) & 1u;
}

bool object::SetFlag(int bit, bool on) {
  if (bit < 0 || bit > 31) return false;
  if (bit == OBJ_MODIFIED && !on) return TakeModified();
  const uint32_t mask = 1u << bit;
  uint32_t before = on ? flags.fetch_or(mask) : flags.fetch_and(~mask);
  if (bit == OBJ_MODIFIED && !(before & mask)) changes_watch::CountMark();
  return (before & mask) != 0;
}

bool object::TakeModified() {
  changes_watch::taking window;
  return (flags.fetch_and(~(1u << OBJ_MODIFIED)) >> OBJ_MODIFIED) & 1u;
}

object* object::SetResultOutput(object* output, int32_t code) {
  if (derives(output, "result")) output->SetInt(code);
  return output;
}

object* object::SetIntOutput(object* output, int32_t value) {
  if (derives(output, "int")) output->SetInt(value);
  return output;
}

object* object::SetBoolOutput(object* output, bool value) {
  if (derives(output, "bool")) output->SetBool(value);
  return output;
}

bool object::HasPendingChanges() {
  changes_watch::taking window;  // one for the whole walk
  kseenlist visited;
  bool changed = false;
  TestAndClearModified(&visited, &changed);
  return changed;
}

object* create_member_object(a_ref* ref, const char* class_name, const char* member_name, const char* file,
                             int line) {
  if (!ref || !class_name || !*class_name) return nullptr;
  const char* n = member_name && *member_name ? member_name : class_name;
  return ref->Construct(class_name, n, 0, file, line) == K_OK ? ref->member : nullptr;
}

// Variable paths are resolved by the process that runs the script; without a process there is none.
a_ref* resolve_object_path(k_process* process, const char* text) {
  if (!process || !text || !*text) return nullptr;
  kobjlist tokens;
  void** items = nullptr;
  if (split_text(text, &tokens, &items, ".[]", true) <= 0) return nullptr;
  return resolve_token_path(process, &tokens, nullptr);
}

object* resolve_object(k_process* process, const char* text) {
  a_ref* r = resolve_object_path(process, text);
  return r && r->IsAttached() ? r->member : nullptr;
}

// ---- factory and registration ---------------------------------------------------------------------

object* object_factory() { return new (std::nothrow) object(); }

kresult register_object_class() {
  if (find_class("object")) return K_OK;
  a_class* c = register_class("object", nullptr, object_factory);
  if (!c) return K_FAIL;
  const char* words[] = {"always", "close", "continue", "exit", "finish", "license", "load", "never", "open", "save"};
  for (const char* w : words) c->SetText(w, w);  // fixed words: only no memory fails
  return K_OK;
}

kresult register_object_methods() {
  a_class* c = find_class("object");
  if (!c) return K_NOTFOUND;
  a_ref* ref = nullptr;
  kresult result = K_OK;
  if (c->AddProperty("object", "object", 0, &ref, true, true, false)) {
    if (!ref || !ref->IsAttached()) result = K_FAIL;
    else self_object = ref->member;
  }
  ref = nullptr;
  if (c->AddProperty("bool", "true", 0, &ref, true, true, false)) {
    if (!ref || !ref->IsAttached()) result = K_FAIL;
    else (true_object = ref->member)->SetBool(true);
  }
  ref = nullptr;
  if (c->AddProperty("bool", "false", 0, &ref, true, true, false)) {
    if (!ref || !ref->IsAttached()) result = K_FAIL;
    else (false_object = ref->member)->SetBool(false);
  }
  if (a_classmember* m = c->AddMethod("object", "=", "object", "input", false)) assign_method = m;
  c->AddMethod("bool", "==", "object", "input", false);  // refused: "==" is no method name
  c->AddMethod("bool", "IsType", "string", "input", true);
  c->AddMethod("class", "GetClass", "object", "input", true);
  c->AddMethod("process", "GetProcess", "object", "input", false);
  c->AddMethod("bool", "GetBool", "object", "input", false);
  c->AddMethod("result", "QueryInput", "object", "input", false);
  c->AddMethod("object", "Input", "object", "input", false);
  c->AddMethod("result", "Write", "object", "input", false);
  c->AddMethod("result", "Load", "stream", "input", false);
  c->AddMethod("result", "Load", "string", "input", false);
  c->AddMethod("result", "Save", "stream", "input", false);
  c->AddMethod("result", "Save", "string", "input", false);
  // Interpret waits for the process it starts, so it runs on a pool worker, never on the kernel thread.
  if (a_classmember* m = c->AddMethod("result", "Interpret", "string", "input", false)) m->parallel.SetText("parallel");
  return result;
}
