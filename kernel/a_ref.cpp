// a_ref: a named, counted reference to a script object; creates objects by class name, saves and loads them.
#include "kernel/a_ref.h"
#include "kernel/i_num.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <fcntl.h>
#include <sys/stat.h>
#include <new>
#include <string>
#include <typeinfo>
#include <unistd.h>

#include "kernel/a_class.h"
#include "kernel/i_object.h"
#include "kernel/i_stream.h"
#include "kernel/kchunk.h"
#include "kernel/kernel.h"
#include "kernel/kitem.h"
#include "kernel/kobjlist.h"
#include "kernel/kseenlist.h"
#include "kernel/ktextutil.h"
#include "kernel/load_budget.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"
#include "sos/vekpix/platform/shell.h"
#include "sos/vekpix/tempfile.h"

namespace {

constexpr int kMaxCreationDepth = 64;

// The text an object's type name is read into, kept by each thread for its next reference. A
// reference attached after the thread's own objects have ended (by a static object's destructor as
// the program exits, or by an object of the thread's own that ends after it) finds it gone and reads
// the name into a text of its own.
struct type_text_of_thread {
  kstring text;
  ~type_text_of_thread();
};
thread_local type_text_of_thread t_type_text;
thread_local bool t_type_text_gone = false;
type_text_of_thread::~type_text_of_thread() { t_type_text_gone = true; }

// A visible ASCII character: white space in no locale.
inline bool plainly_visible(char c) { return c > ' ' && c < 0x7f; }

// Narrows [*from, end of text) to the text without leading and trailing white space.
void trim_span(const char** from, const char** to) {
  const char* a = *from;
  // Names are mostly words that begin and end with a visible character: nothing to trim.
  if (plainly_visible(a[0])) {
    const char* end = a + std::strlen(a);
    if (plainly_visible(end[-1])) {
      *to = end;
      return;
    }
  }
  while (*a && std::isspace(static_cast<unsigned char>(*a))) a++;
  const char* b = a + std::strlen(a);
  while (b > a && std::isspace(static_cast<unsigned char>(b[-1]))) b--;
  *from = a;
  *to = b;
}

// The object as a number, or null: a dynamic_cast, answered for the C++ class last asked about
// without one (objects are made of the same few classes over and over).
num* as_number(object* obj) {
  struct last_answer {
    const std::type_info* type = nullptr;
    std::ptrdiff_t offset = 0;  // from the object to its num part
    bool is_number = false;
  };
  static thread_local last_answer last;
  const std::type_info* type = &typeid(*obj);
  if (type != last.type) {
    num* n = dynamic_cast<num*>(obj);
    last.type = type;
    last.is_number = n != nullptr;
    last.offset = n ? reinterpret_cast<char*>(n) - reinterpret_cast<char*>(obj) : 0;
    return n;
  }
  return last.is_number ? reinterpret_cast<num*>(reinterpret_cast<char*>(obj) + last.offset) : nullptr;
}

// What making an object of a class walks, worked out once per class and thread: the flags class its
// objects get, and the levels of its class chain that declare anything or name helper threads (most
// derived first); the levels without either, most of a deep chain, are passed over. Good while
// klist::ShapesEpoch() stays where it was when it was worked out: every change of a class's
// declarations or helper-thread names, of a flags class, and of the class index moves it. (A level's
// declarations are still looked at one by one at each creation, as before.)
struct creation_plan {
  uint64_t epoch = 0;  // never a good count
  const a_class* cls = nullptr;
  a_class* flags_class = nullptr;
  int32_t count = 0;   // levels below; -1 for more than they hold: every level is walked
  a_class* levels[6] = {};
};

const creation_plan& plan_for(a_class* c) {
  static thread_local creation_plan plans[4];
  creation_plan& plan = plans[(reinterpret_cast<uintptr_t>(c) >> 6) & 3];
  const uint64_t epoch = klist::ShapesEpoch();  // before anything is read: a change after it shows
  if (plan.cls == c && plan.epoch == epoch) return plan;
  plan.cls = c;
  plan.flags_class = nullptr;
  for (a_class* level = c; level && !plan.flags_class; level = level->GetParent())
    plan.flags_class = level->instance_flags_class;
  plan.count = 0;
  for (a_class* level = c; level; level = level->GetParent()) {
    if (level->Declarations().GetCount() == 0 && level->HelperThreadNames().GetCount() == 0) continue;
    if (plan.count == static_cast<int32_t>(std::size(plan.levels))) {
      plan.count = -1;
      break;
    }
    plan.levels[plan.count++] = level;
  }
  plan.epoch = epoch;
  return plan;
}

// Members of one level of the class chain (its instance properties, in declaration order), then its
// helper threads.
void make_level(object* obj, a_class* level) {
  for (a_classmember* d : kitems<a_classmember>(level->Declarations())) {
    // Methods and static members are passed over before the full test (most declarations are they).
    if (d->is_method || d->is_static || d->made_when_asked || !d->IsProperty()) continue;
    a_ref* m = new_member_ref(&obj->Members(), d->type_text.GetText(), d->GetName(), d->dims, A_REF_HERE);
    if (m && d->is_volatile) m->member->SetFlag(OBJ_VOLATILE, true);
  }
  for (kstring* name : kitems<kstring>(level->HelperThreadNames())) obj->Threads().Start(level, name->GetText());
}

}  // namespace

a_ref::a_ref(const char*, int) {}

a_ref::a_ref(const char* class_name, const char* ref_name, uint8_t dims, const char* file, int line) {
  Construct(class_name, ref_name, dims, file, line);
}

a_ref::~a_ref() { Release(); }

kresult a_ref::Construct(const char* class_name, const char* ref_name, uint8_t dims, const char*, int) {
  if (!class_name || !*class_name) return K_BADARG;
  a_class* c = find_class(class_name);
  if (!c) return K_NOTFOUND;
  if (c->is_abstract) return K_BADARG;
  kernel* k = get_kernel();
  if (!k) return K_NOMEM;
  // The name may be this reference's own, which Attach replaces: keep a copy only then.
  std::string keep_name;
  const char* use_name = ref_name ? ref_name : "";
  if (use_name == name.c_str()) {
    keep_name = use_name;
    use_name = keep_name.c_str();
  }

  if (dims == 0 && class_name[0] == 'c' && std::strcmp(class_name, "class") == 0) {
    c->SetClass(c);
    // No memory: the class stays unlisted, as an unregistered one.
    if (c->GetOwner() != &k->classes) k->classes.AddLast(kslot(c));
    return Attach(c, use_name);
  }

  // A class whose members are (through other classes) of its own class would be made without end; a
  // class file can declare that, so creation refuses to nest deeper than 64 levels.
  static thread_local int nesting = 0;
  if (nesting >= kMaxCreationDepth) return K_BADARG;
  struct nest_guard {
    nest_guard() { nesting++; }
    ~nest_guard() { nesting--; }
  } guard;

  // A load in force on this thread may have made all the objects its file warrants.
  if (!load_budget::Take(dims > 0 ? nullptr : c)) return K_NOROOM;  // an array is no item
  object* obj = nullptr;
  a_class* made_as = c;
  if (dims > 0) {
    a_class* arr = array_record();
    const karray_ops* ops = array_ops();
    obj = arr ? arr->CreateInstance() : nullptr;
    if (!obj) return K_NOMEM;
    kresult r = ops && ops->set_element_class ? ops->set_element_class(obj, class_name, dims) : K_BADARG;
    if (r != K_OK) {
      delete obj;
      return r;
    }
    made_as = arr;
  } else {
    obj = c->CreateInstance();
    if (!obj) return K_NOMEM;
  }
  if (k->objects.Adopt(obj) != K_OK) return K_NOMEM;
  obj->SetClass(made_as);
  // The plan is copied: making members makes objects of other classes, which may reuse its slot.
  const creation_plan plan = plan_for(made_as);
  if (!obj->GetFlagsClass() && plan.flags_class) obj->SetFlagsClass(plan.flags_class);

  // Members of the most derived class first, then each ancestor's; each level's helper threads after
  // its members. Should the class records change while members are made, the levels still to come
  // are all walked, as they are now.
  a_class* walk_from = made_as;
  if (plan.count >= 0) {
    walk_from = nullptr;
    for (int32_t i = 0; i < plan.count; i++) {
      make_level(obj, plan.levels[i]);
      if (klist::ShapesEpoch() != plan.epoch) {
        walk_from = plan.levels[i]->GetParent();
        break;
      }
    }
  }
  for (a_class* level = walk_from; level; level = level->GetParent()) make_level(obj, level);

  kresult r = obj->OnCreated();
  if (r != K_OK) {
    k->objects.RemoveAndDelete(kslot(obj));  // not listed: nothing to delete
    return r;
  }
  // Numbers take their class's default value; time-line items will refresh their timed properties here.
  if (num* n = as_number(obj)) n->SetDouble(n->GetDefault());
  r = Attach(obj, use_name);
  if (r != K_OK && obj->GetRefCount() <= 0) k->objects.RemoveAndDelete(kslot(obj));  // nobody holds it
  return r;
}

kresult a_ref::Attach(object* obj, const char* new_name, int, int) {
  if (!obj) return K_BADARG;
  if (attached) {
    if (obj == member) return K_OK;
    if (!type.empty() && !obj->IsType(type.c_str())) return K_BADARG;
  }
  if (type.empty()) {
    a_class* c = obj->GetClass();
    if (c && &typeid(*obj) == &typeid(object)) {
      // A plain object (what the classes without a factory of their own make) is typed by its class's
      // name, as object::GetTypeName answers: without the text copied through a kstring.
      type.assign(c->GetName(), c->GetNameLength());
    } else if (!t_type_text_gone) {
      kstring& type_text = t_type_text.text;  // keeps its block for the next reference
      type_text.Clear();
      obj->GetTypeName(&type_text);
      type.assign(type_text.GetText());
    } else {
      kstring type_text;
      obj->GetTypeName(&type_text);
      type.assign(type_text.GetText());
    }
  }
  // The name held is trimmed: given again as it is, it stays (a frame's "this", a call's "_r_").
  if (new_name && name.equals(new_name)) {
    TakeMember(obj);
    return K_OK;
  }
  // The new name: the given one trimmed, else the former one trimmed.
  const char* from = new_name ? new_name : "";
  const char* to = nullptr;
  trim_span(&from, &to);
  std::string former;
  if (from == to) {
    former.assign(name.data(), name.size());
    from = former.c_str();
    trim_span(&from, &to);
  } else if (from >= name.data() && from <= name.data() + name.size()) {
    former.assign(from, static_cast<size_t>(to - from));  // a piece of our own name: copy it first
    from = former.data();
    to = from + former.size();
  }
  TakeMember(obj);
  const size_t length = to > from ? static_cast<size_t>(to - from) : 0;
  if (!name.equals(from, length)) {
    name.assign(from, length);
    NameChanged();
  }
  return K_OK;
}

void a_ref::TakeMember(object* obj) {
  // Count the new object before letting the old one go: it may be the old one's member.
  obj->AddRef();
  ReleaseMember();
  // A class record not yet listed is listed (no memory: the class stays unlisted, as an unregistered
  // one). Objects made by name are listed already: the owner is asked first.
  if (obj->GetOwner() == nullptr && obj->IsClassRecord())
    if (kernel* k = get_kernel()) k->classes.AddLast(kslot(obj));
  member = obj;
  attached = true;
}

void a_ref::ReleaseMember() {
  if (attached && member) {
    object* obj = member;
    member = nullptr;
    attached = false;
    if (kernel_deleted_object(obj)) return;  // the kernel's end deleted it already
    if (obj->WatchesReferences()) obj->ReferenceDropped(this);
    if (obj->GetClass()) obj->ReleaseRef();  // the owner list deletes it when the count falls below 1
    else obj->DropRef();
  }
  attached = false;
  member = nullptr;
}

void a_ref::NameChanged() {
  if (kobjlist* owner = GetOwner(); owner && owner->IsWatched()) klist::NamesChanged();
}

void a_ref::Release() {
  ReleaseMember();
  if (!name.empty()) {
    name.clear();
    NameChanged();
  }
}

object* a_ref::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  if (!attached || !member || !process || !method || !input || !output) return nullptr;
  return member->CallMethod(process, method, input, output);
}

kresult a_ref::Dump(k_process*, kstring* out) {
  if (!out) return K_BADARG;
  if (!attached || !member) return K_EMPTY;
  kstring type_name;
  uint8_t dims = 0;
  if (!type.empty()) {
    if (parse_type_text(type.c_str(), &type_name, &dims) != K_OK) type_name.SetText(type.c_str());
  } else {
    member->GetBaseType(&type_name, &dims);
  }
  out->Append(type_name.GetText());
  out->Append(" ");
  out->Append(name.c_str());
  for (int i = 0; i < dims; i++) out->Append("[]");
  char id[32];
  std::snprintf(id, sizeof id, " (%08" PRIxPTR " ", reinterpret_cast<uintptr_t>(member));
  out->Append(id);
  kstring own_type;
  if (!type.empty() && member->GetTypeName(&own_type) == K_OK && std::strcmp(own_type.GetText(), type.c_str())) {
    out->Append(own_type.GetText());
    out->Append(" ");
  }
  kstring value;
  value.SetTrimmed(member->GetText());
  if (value.HasText()) {
    out->Append(" value=");
    if (member->IsType("bool")) {
      out->Append(member->GetBool() ? "true" : "false");
    } else if (member->IsType("string")) {
      out->Append("\"");
      out->Append(member->GetText());
      out->Append("\"");
    } else {
      out->Append(member->GetText());
    }
  }
  // Files of objects are shown relative to the process's folder once processes have folders.
  out->Append(" refs=");
  out->AppendInt(member->GetRefCount());
  out->Append(")");
  return K_OK;
}

kresult a_ref::GetDevice(kdevstream** out) {
  if (!out) return K_BADARG;
  kdevstream* d = attached ? stream_device_of(member) : nullptr;
  if (!d) return K_FAIL;
  *out = d;
  return K_OK;
}

kresult a_ref::SaveToFile(k_process* process, const char* path) {
  if (!process || !attached || !member) return K_BADARG;
  if (path && *path) {
    member->SetName(path);  // a name fails only for want of memory
    return write_object_file(path, member, path);
  }
  if (!*member->GetName()) return K_BADARG;
  kstring target;
  target.SetText(member->GetName());
  return write_object_file(target.GetText(), member, name.c_str());
}

kresult a_ref::LoadFromFile(k_process*, const char* load_name, const char* path) {
  if (!load_name || !*load_name || !path || !*path) return K_BADARG;
  FILE* probe = std::fopen(path, "rb");
  if (!probe) return K_NOOPEN;
  std::fclose(probe);
  kernel* k = get_kernel();
  if (!k) return K_FAIL;
  {
    scopedlock lock;
    k->objects.Lock(&lock);
    for (object* o : kitems<object>(k->objects)) {
      if (std::strcmp(o->GetName(), path) == 0) return Attach(o, load_name);
    }
  }
  kstring data;
  kresult r = data.LoadFile(path);
  if (r != K_OK) return r;
  return LoadFromTree(&data, load_name, path);
}

kresult a_ref::LoadFromStream(kstreambase* stream, const char* load_name) {
  if (!stream) return K_FAIL;
  kstring data;
  kresult r = data.CopyFrom(stream);
  if (r != K_OK) return r;
  return LoadFromTree(&data, load_name && *load_name ? load_name : "loaded", nullptr);
}

kresult a_ref::LoadFromTree(kstring* data, const char* load_name, const char* path) {
  data->Rewind();
  kchunk root;
  kresult r = root.Parse(data);
  if (r != K_OK) return r;
  kchunk* kcls = std::strcmp(root.GetTag(), "Kobj") == 0 ? root.FindChild("Kcls") : nullptr;
  kstring class_name;
  if (!kcls || kcls->GetBody(&class_name) != K_OK) return K_NOTFOUND;
  // The root class is checked before anything is built: it must be registered, creatable, and of the
  // type this reference holds when it has one.
  a_class* c = find_class(class_name.GetText());
  if (!c || c->is_abstract) return K_NOTFOUND;
  kstring type_name;
  uint8_t dims = 0;
  if (!type.empty()) {
    if (parse_type_text(type.c_str(), &type_name, &dims) != K_OK ||
        !c->DerivesFrom(dims == 0 ? type_name.GetText() : "array"))
      return K_BADARG;
  }
  if (!may_load_into(c, dims == 0 ? type_name.GetText() : nullptr)) return K_BADARG;
  if ((r = Construct(class_name.GetText(), load_name, 0, A_REF_HERE)) != K_OK) return r;
  if (path) member->SetName(path);  // a name fails only for want of memory
  return member->LoadFromChunk(&root);
}

a_ref* new_member_ref(kobjlist* list, const char* class_name, const char* ref_name, uint8_t dims, const char* file,
                      int line) {
  if (!list || !class_name || !*class_name) return nullptr;
  auto* r = new (std::nothrow) a_ref(file, line);
  if (!r) return nullptr;
  if (r->Construct(class_name, ref_name, dims, file, line) != K_OK || list->AddLast(kslot(r)) != K_OK) {
    delete r;
    return nullptr;
  }
  return r;
}

kresult add_member_ref(kobjlist* list, object* obj, const char* ref_name, const char* file, int line) {
  if (!list || !obj) return K_BADARG;
  auto* r = new (std::nothrow) a_ref(file, line);
  if (!r) return K_NOMEM;
  if (r->Attach(obj, ref_name) != K_OK || list->AddLast(kslot(r)) != K_OK) {
    delete r;
    return K_NOMEM;
  }
  return K_OK;
}

// ---- object files ---------------------------------------------------------------------------------

kresult read_object_file(const char* path, kstring* data, kchunk* root, kstring* class_name) {
  if (!path || !*path || !data || !root || !class_name) return K_BADARG;
  kresult r = data->LoadFile(path);
  if (r != K_OK) return r;
  data->Rewind();
  if ((r = root->Parse(data)) != K_OK) return r;
  if (std::strcmp(root->GetTag(), "Kobj") != 0) return K_NOTFOUND;
  kchunk* kcls = root->FindChild("Kcls");
  if (!kcls || kcls->GetBody(class_name) != K_OK) return K_NOTFOUND;
  return K_OK;
}

kresult write_object_file(const char* path, object* obj, const char* save_name) {
  if (!path || !*path || !obj) return K_BADARG;
  kstring bytes;
  kseenlist saved;
  kresult r = obj->SaveToChunk(&bytes, &saved, save_name);
  if (r != K_OK) return r;
  // A file that holds a secret (the stored password, a buddy's hash) is the owner's alone; any other
  // file gets the mode of the file it replaces, or a new file's.
  bool secret = false;
  for (int32_t i = 0; i < saved.GetCount() && !secret; i++) {
    auto* o = static_cast<object*>(static_cast<kcounted*>(saved.Items()[i]));
    secret = o && o->GetClass() && (o->IsType("password") || o->IsType("buddy"));
  }
  // Through a temporary file renamed over the target once it is on the disk.
  r = write_file_replacing(path, bytes.GetText(), static_cast<size_t>(bytes.GetLength()), secret ? 0600 : -1);
  return r == VX_OK || r == K_NOOPEN ? r : K_FAIL;
}

kresult make_folder_path(const char* folder) {
  return folder && *folder && ensure_directory_path(folder) == 0 ? K_OK : K_NOOPEN;
}
