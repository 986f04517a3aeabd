// a_class: the class record, the class registry, derivation tests and the start of the class system.
#include "kernel/a_class.h"

#include "kernel/k_process.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kernel/a_modules.h"
#include "kernel/i_object.h"
#include "kernel/i_floatmmd.h"
#include "kernel/i_long.h"
#include "kernel/i_object_peer.h"
#include "kernel/i_result.h"
#include "kernel/i_timevalues.h"
#include "kernel/i_timevanda.h"
#include "kernel/i_tweener.h"
#include "kernel/kchunk.h"
#include "kernel/kclassloader.h"
#include "kernel/kernel.h"
#include "kernel/kitem.h"
#include "kernel/k_options.h"
#include "kernel/i_amix.h"
#include "kernel/i_bool.h"
#include "kernel/i_bytes.h"
#include "kernel/i_classname.h"
#include "kernel/i_enum.h"
#include "kernel/i_flags.h"
#include "kernel/i_kernel_info.h"
#include "kernel/i_language.h"
#include "kernel/i_string.h"
#include "kernel/i_stringmatcher.h"
#include "kernel/i_stringtext.h"
#include "kernel/i_array.h"
#include "kernel/i_document.h"
#include "kernel/i_document_folder.h"
#include "kernel/i_document_object.h"
#include "kernel/i_document_text.h"
#include "kernel/i_history.h"
#include "kernel/i_connect_how.h"
#include "kernel/i_server.h"
#include "kernel/i_server_peers.h"
#include "kernel/i_file.h"
#include "kernel/i_server_stdio.h"
#include "kernel/i_stream.h"
#include "kernel/i_keyvalues.h"
#include "kernel/knamedlist.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/kdiag.h"
#include "sos/ktext/ktext.h"

namespace {

// Keeps the registry of script classes. register_class puts a record into the kernel's class list
// and name index and links it to its parent; find_class answers by name from a small per-thread
// memory or from the index. Uses are counted along the whole chain of ancestors, and ReleaseChain
// takes a record out when its count reaches zero. start_class_system needs a kernel; it fills the
// registry from the tables below, then adds plugins, static members and the auto-save thread.
// stop_class_system forgets the globals.
std::atomic<bool> started{false};
std::atomic<a_class*> the_class_record{nullptr};
std::atomic<a_class*> the_array_record{nullptr};
std::atomic<const karray_ops*> the_array_ops{nullptr};

// The built-in classes, registered in this order; each later layer fills its row with its
// registration function (0 on success). Rows without a function are classes not built yet.
struct builtin_row {
  int row;
  const char* classes;
  kresult (*reg)();
};

// Order matters: register_class refuses a class whose parent is not registered yet, and while the
// list is empty it accepts nothing but "object". A new row goes below the rows of its ancestors.
const builtin_row builtin_registrations[] = {
    {1, "object", register_object_class},
    {2, "stream", register_stream_class},
    {3, "file", register_file_class},
    {4, "primitive", register_primitive_class},
    {5, "string, password, text, label, localfile, vendorname, scripttoken, scriptkeyword, "
        "scriptspecialchar, scriptcomment",
     register_string_classes},
    {6, "classname, classname_classname, classname_stream", register_classname_classes},
    {7, "language", register_language_class},
    {8, "bytes", register_bytes_class},
    {9, "num", register_num_class},
    {10, "char", register_char_class},
    {11, "int", register_int_class},
    {12, "long, vekticks", register_long_classes},
    {13, "tweener, classname_tweener", register_tweener_class},
    {14, "tweenolin", register_tweenolin_class},
    {15, "tweensquare", register_tweensquare_class},
    {16, "tweenweird1", register_tweenweird1_class},
    {17, "result", register_result_class},
    {18, "float", register_float_class},
    {19, "flagbit, flags", register_flags_classes},
    {20, "enum, enumid", register_enum_classes},
    {21, "kernel_info", register_kernel_info_class},
    {22, "floatmmd", register_floatmmd_class},
    {23, "float021", register_float021_class},
    {24, "float121", register_float121_class},
    {25, "bool, keepalive", register_bool_classes},
    {26, "server", register_server_class},
    {27, "call", register_call_class},
    {28, "stringtext", register_stringtext_class},
    {29, "stringmatcher", register_stringmatcher_class},
    {30, "document", register_document_class},
    {31, "document_object", register_document_object_class},
    {32, "document_text", register_document_text_class},
    {33, "document_script", register_document_script_class},
    {34, "document_folder", register_document_folder_class},
    {35, "timepropinfo", register_timepropinfo_class},
    {36, "array", register_array_class},
    {37, "history", register_history_class},
    {38, "keyvalue, keyvalues", register_keyvalues_classes},
    {39, "amix, classname_amix", register_amix_class},
    {40, "timevalue, timevalues", register_timevalue_classes},
    {41, "tsflags, timevanda", register_timevanda_class},
    {42, "server_peers", register_server_peers_class},
    {43, "server_stdio", register_server_stdio_class},
    {44, "object_peer", register_object_peer_class},
    {45, "connect_how, buddy, userpass", register_connect_how_class},
    {46, "process", register_process_class},
};

// Declarations made once every built-in class exists, in this order.
struct builtin_declaration {
  const char* what;
  kresult (*declare)();
};

const builtin_declaration builtin_declarations[] = {
    {"members and methods of object", register_object_methods},
    {"choices true and false of bool", add_bool_choices},
    {"methods of string", register_string_methods},
    {"language defaults", register_language_defaults},
    {"methods of stream", declare_stream_methods},
    {"methods of stream (second run adds nothing)", declare_stream_methods},
    {"operators of num", register_num_operators},
    {"document class loader", init_document_loader},
};

int compare_items_by_name(const void* a, const void* b) {
  // The sort passes pointers to list slots, not the slots themselves, hence the extra dereference.
  // Names that differ only in case compare as equal.
  const a_class* x = kitem<a_class>(*static_cast<void* const*>(a));
  const a_class* y = kitem<a_class>(*static_cast<void* const*>(b));
  return compare_text_nocase(x->GetName(), y->GetName());
}

}  // namespace

// ---- the record -----------------------------------------------------------------------------------

a_class::a_class() : text_ref(A_REF_HERE) {
  Members().SetLabel("static");  // a class record's list is made at once
  declarations.SetLabel("Member");
  declarations.ShapesObjects();
  helper_threads.ShapesObjects();
}

a_class::~a_class() {
  text_ref.Release();
  // The record owns its class loader.
  delete loader;
}

// Subclasses of the named classes count too, since DerivesFrom walks the ancestors. A null class
// gives false, so may_load_into tests for null itself.
bool made_only_where_named(const a_class* c) {
  if (!c) return false;
  for (const char* guarded : {"stream", "server", "process", "buddy", "userpass"})
    if (c->DerivesFrom(guarded)) return true;
  return false;
}

bool may_load_into(const a_class* c, const char* declared_type) {
  if (!c) return false;
  if (!made_only_where_named(c)) return true;
  // Only the exact name will do here: a subclass of "server" is refused in a slot declared
  // "server" and accepted in one declared with its own name.
  return declared_type && std::strcmp(c->GetName(), declared_type) == 0;
}

// A class derives from itself, as the walk starts at this record. The comparison is
// case-sensitive, and a null or empty name matches nothing.
bool a_class::DerivesFrom(const char* type) const {
  if (!type || !*type) return false;
  for (const a_class* c = this; c; c = c->parent)
    if (std::strcmp(c->name.GetText(), type) == 0) return true;
  return false;
}

namespace {
// Packs both facts into one byte. A class that derives from "num" and "int", but from neither
// "long" nor "float", has rank 1 and gives 0x40 | 2 = 0x42; NumberRank gets back (0x42 & 7) - 1 =
// 1. A class with none of these gives 0, so the result is never negative and cannot be mistaken
// for the -1 that means not worked out yet.
int8_t work_out_number_facts(const a_class* c) {
  static const char* const ranks[] = {"char", "int", "long", "float"};
  int8_t rank = -1;
  // Goes from "float" down and stops at the first hit, so the highest index wins.
  for (int8_t i = 3; i >= 0 && rank < 0; i--)
    if (c->DerivesFrom(ranks[i])) rank = i;
  return static_cast<int8_t>((c->DerivesFrom("num") ? 0x40 : 0) | (rank + 1));
}
}  // namespace

int8_t a_class::WorkOutNumberFacts() const {
  const int8_t facts = work_out_number_facts(this);
  // Relaxed order is enough: threads that get here together work out the same byte, and no other
  // data is published through it.
  number_facts.store(facts, std::memory_order_relaxed);
  return facts;
}

// Answers for the class this record stands for. A type name with brackets names an array, which a
// class record is not.
bool a_class::IsType(const char* type) {
  if (!type || !*type || std::strchr(type, '[') || std::strchr(type, ']')) return false;
  return DerivesFrom(type);
}

object* a_class::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  if (!method) return nullptr;
  // The hash only picks the candidate; Is then compares the name, as two names may share a hash.
  // Anything not handled here goes on to object::CallMethod.
  switch (method->NameHash()) {
    case kname("Extends"):
      if (method->Is("Extends")) {
        if (!output) return nullptr;
        // A class without a parent gives an empty text, not null.
        output->SetText(parent ? parent->GetName() : "");
        return output;
      }
      break;
  }
  return object::CallMethod(process, method, input, output);
}

// Writes the class as a declaration, "abstract class x extends y" and a body in braces with the
// declared members in their list order. It appends, so text already in out stays.
kresult a_class::PrintTo(kstring* out, int) {
  if (!out) return K_BADARG;
  if (is_abstract) out->Append("abstract ");
  out->Append("class ");
  out->Append(name.GetText());
  if (parent) {
    out->Append(" extends ");
    out->Append(parent->GetName());
  }
  out->Append("\n{\n");
  for (a_classmember* m : kitems<a_classmember>(declarations)) m->Print(out);
  out->Append("}\n\n");
  return K_OK;
}

object* a_class::WriteToOutput(k_process* process, object*, object* output) {
  kdevstream* device = nullptr;
  // Without an output device nothing is written, and the caller still gets output back.
  if (GetOutputDevice(process, output, &device) == K_OK && device) {
    kstring listing;
    PrintTo(&listing, 0);
    reinterpret_cast<kstreambase*>(device)->Append(listing.GetText());
  }
  return output;
}

a_ref* a_class::FindMember(const char* member_name) {
  // The declaration is looked up in this class only, so inherited static members are not found
  // here, and an instance property gives null.
  a_classmember* d = FindDeclaration(member_name, true);
  if (!d || !d->is_static) return nullptr;
  for (a_ref* r : kitems<a_ref>(Members())) {
    if (r->IsAttached() && std::strcmp(r->GetName(), member_name) == 0) return r;
  }
  return nullptr;
}

kresult a_class::GetDebugText(kstring* out) {
  if (!out) return K_BADARG;
  out->SetText("class ");
  out->Append(name.GetText());
  if (parent) {
    out->Append(" extends ");
    out->Append(parent->GetName());
  }
  return K_OK;
}

// Searches downwards through the subclass records, itself included. A class that could not be
// added to subclass_records is not reached this way, though DerivesFrom still works for it.
bool a_class::IsBaseOf(const char* type) {
  if (!type || !*type) return false;
  if (std::strcmp(name.GetText(), type) == 0) return true;
  for (a_class* sub : kitems<a_class>(subclass_records))
    if (sub->IsBaseOf(type)) return true;
  return false;
}

a_class* a_class::GetParentIfBoth(const char* type) {
  // An empty type sets no condition: the parent is returned as it is, null for a root class.
  if (!type || !*type || !parent) return parent;
  // With c extending b and b extending a, asking c for "b" gives b; asking b for "b" gives null,
  // because a does not derive from "b".
  return DerivesFrom(type) && parent->DerivesFrom(type) ? parent : nullptr;
}

int32_t a_class::Depth() const {
  int32_t d = 0;
  for (const a_class* c = parent; c; c = c->parent) d++;
  return d;
}

// A use of a class counts as a use of every ancestor, so a parent stays counted while a subclass
// is in use. Each call needs a matching ReleaseChain.
void a_class::AddRefChain() {
  for (a_class* c = this; c; c = c->parent) c->AddRef();
}

void a_class::ReleaseChain() {
  kernel* k = get_kernel();
  a_class* c = this;
  while (c) {
    // Tested again at each step: without a kernel, or once it is stopping, the remaining counts
    // are left as they are.
    if (!k || k->IsStopping()) return;
    // Read before the count drops, because c may be deleted further down.
    a_class* up = c->parent;
    if (c->DropRef() == 0) {
      // Take the record out of its parent's subclass lists before it goes, so that no list keeps a
      // pointer to a deleted record.
      if (up) {
        up->subclass_records.Remove(kslot(c));  // already out of the list is fine here
        // This list owns its strings, so the entry is deleted; subclass_records holds plain
        // pointers and only drops its own.
        for (kstring* s : kitems<kstring>(up->subclass_names)) {
          if (std::strcmp(s->GetText(), c->GetName()) == 0) {
            up->subclass_names.RemoveAndDelete(kslot(s));  // not listed: nothing to delete
            break;
          }
        }
      }
      {
        scopedlock lock;
        k->classes.Lock(&lock);
        // The index entry goes first, while the record's name can still be read; deleting the
        // record comes last.
        k->class_index.erase(std::string(c->GetName()));
        class_index_changed();
        k->classes.RemoveAndDelete(kslot(c));  // not listed: nothing to delete
      }
    }
    c = up;
  }
}

void a_class::SetClassOfClass() {
  // Fills only an empty cls. Before "class" is registered there is nothing to store, so
  // start_class_system calls this again for all records.
  if (!cls) cls = the_class_record.load();
}

object* a_class::CreateInstance() {
  // The nearest factory wins: a class without its own gets the object its closest ancestor makes.
  // Null when no class in the chain has a factory.
  for (a_class* c = this; c; c = c->parent)
    if (c->factory) return c->factory();
  return nullptr;
}

// ---- the registry ---------------------------------------------------------------------------------

a_class* register_class(const char* name, const char* parent_name, kfactory factory) {
  // Returns the new or the existing record, or null when the name, the parent or memory fails. A
  // name already registered keeps its first parent and factory; the ones passed now are not
  // compared or stored.
  if (!is_identifier(name)) return nullptr;
  // A start that fails leaves look-ups finding nothing.
  if (!started.load()) start_class_system(0, nullptr);
  kernel* k = get_kernel();
  if (!k) return nullptr;
  // The whole registration holds the class list's lock, so that two threads registering one name
  // cannot both append it.
  scopedlock lock;
  k->classes.Lock(&lock);
  const bool is_object = std::strcmp(name, "object") == 0;
  a_class* parent = nullptr;
  if (is_object) {
    if (parent_name && *parent_name) return nullptr;
  } else {
    if (k->classes.GetCount() == 0 || !parent_name || !*parent_name) return nullptr;
    // find_class may take the class list's lock again here, which works because that lock is
    // recursive.
    parent = find_class(parent_name);
    if (!parent) return nullptr;
  }
  if (a_class* existing = find_class(name)) {
    // Registering again counts as one more use, just as a new record starts with one.
    existing->AddRefChain();
    return existing;
  }
  if (is_object && k->classes.GetCount() != 0) return nullptr;
  auto* rec = new (std::nothrow) a_class();
  if (!rec) return nullptr;
  rec->name.SetText(name);
  rec->parent = parent;
  if (k->classes.Adopt(rec) != K_OK) return nullptr;
  k->class_index.emplace(name, rec);
  class_index_changed();
  // Still under the lock, so a thread that searches the index waits until the record has its
  // factory, class and count.
  rec->factory = factory;
  rec->SetClassOfClass();
  rec->AddRefChain();
  if (parent) {
    add_string_to_list(&parent->subclass_names, name, true);
    parent->subclass_names.Sort(compare_kstring_items);  // only a null comparison is refused
    // No memory: the record stays unlisted, the class works by name.
    parent->subclass_records.AddLast(kslot(rec));
    parent->subclass_records.Sort(compare_items_by_name);  // only a null comparison is refused
  }
  return rec;
}

namespace {

// Each change of a class index moves this count: a class a thread found by name is still the answer
// while the count stays where it was before that look-up (starting at 1, no answer is remembered).
std::atomic<uint64_t> class_index_epoch{1};

// A thread's last few classes found, one per short hash of the name (longer names are not kept).
struct remembered_class {
  // Zero in a fresh thread, which never equals the count that starts at 1, so an unused entry
  // cannot match.
  uint64_t epoch;
  // Compared as well, so an answer from one kernel is not given for another.
  kernel* k;
  a_class* rec;
  size_t length;
  // Not zero-terminated; length says how many bytes count, and a name of exactly 40 bytes fills
  // it.
  char name[40];
};
thread_local remembered_class recent_classes[4];

// Needs a non-empty name, as it reads the first and last byte. For "int" that is 3 + 105 + 116 =
// 224, and 224 & 3 = entry 0; "long" gives 4 + 108 + 103 = 215, entry 3. Names that share an entry
// replace each other.
remembered_class& recent_class_for(const char* name, size_t length) {
  const auto first = static_cast<unsigned char>(name[0]), last = static_cast<unsigned char>(name[length - 1]);
  return recent_classes[(length + first + last) & 3];
}

}  // namespace

void class_index_changed() {
  class_index_epoch.fetch_add(1, std::memory_order_acq_rel);
  klist::ShapesChanged();  // a record found by pointer may be another class's now
}

a_class* find_class(const char* name) {
  // Only identifiers are ever registered, so a name that is none is simply not found.
  if (!name || !*name) return nullptr;
  kernel* k = get_kernel();
  if (!k) return nullptr;
  // Read before the search. If the index changes in between, the answer is stored under the old
  // count and is not used again; reading the count afterwards could mark an outdated record as
  // current.
  const uint64_t epoch = class_index_epoch.load(std::memory_order_acquire);
  const size_t length = std::strlen(name);
  remembered_class& recent = recent_class_for(name, length);
  // The lengths are compared before the bytes: a stored length is at most 40, so memcmp stays
  // inside recent.name. A hit takes no lock.
  if (recent.epoch == epoch && recent.k == k && recent.length == length && std::memcmp(recent.name, name, length) == 0)
    return recent.rec;
  a_class* found = nullptr;
  {
    klist::hold lock(&k->classes);
    auto it = k->class_index.find(std::string_view(name, length));
    if (it != k->class_index.end()) found = it->second;
  }
  // Misses are not remembered, so a name looked up in vain is searched for again under the lock
  // each time.
  if (found && length <= sizeof recent.name) {
    recent.epoch = epoch;
    recent.k = k;
    recent.rec = found;
    recent.length = length;
    std::memcpy(recent.name, name, length);
  }
  return found;
}

// Matches are added to out without clearing it: entries already there are sorted in and counted
// too. K_NOTFOUND means the base class is unknown, K_EMPTY that the list ended up without entries.
kresult list_subclasses(klist* out, const char* name, void*** items, int32_t* count, bool include_self) {
  if (!out || !name || !*name || !items || !count) return K_BADARG;
  a_class* base = find_class(name);
  if (!base) return K_NOTFOUND;
  kernel* k = get_kernel();
  {
    scopedlock lock;
    k->classes.Lock(&lock);
    for (a_class* c : kitems<a_class>(k->classes)) {
      if (c == base && !include_self) continue;
      if (c->DerivesFrom(name)) out->AddLast(kslot(c));
    }
  }
  out->Sort(compare_items_by_name);
  out->GetItems(items, count);
  return *count > 0 ? K_OK : K_EMPTY;
}

int compare_class_names(const void* a, const void* b) { return compare_items_by_name(a, b); }

int compare_class_depth(const void* a, const void* b) {
  const a_class* x = kitem<a_class>(*static_cast<void* const*>(a));
  const a_class* y = kitem<a_class>(*static_cast<void* const*>(b));
  int32_t dx = x->Depth(), dy = y->Depth();
  // Deeper classes come first, so a subclass sorts before its ancestors: depth 3 goes before depth
  // 1. Equal depths are ordered by name.
  if (dx != dy) return dx > dy ? -1 : 1;
  return compare_text(x->GetName(), y->GetName());
}

// ---- the class system -----------------------------------------------------------------------------

bool class_system_started() { return started.load(); }
a_class* class_record() { return the_class_record.load(); }
a_class* array_record() { return the_array_record.load(); }
// Only the pointer to ops is kept, so the table must stay alive until stop_class_system clears it.
void set_array_record(a_class* record, const karray_ops* ops) {
  the_array_record.store(record);
  the_array_ops.store(ops);
}
const karray_ops* array_ops() { return the_array_ops.load(); }

kresult start_class_system(int argc, char** argv) {
  kernel* k = get_kernel();
  if (!k) return K_OK;  // nothing to register into before the kernel exists
  // Set before any class is registered: register_class starts the system when this flag is false,
  // so the rows below would otherwise start it again from inside. The exchange also lets just one
  // of several threads through.
  if (started.exchange(true)) return K_FAIL;
  // Comes first because the options are needed below, where "-kplain" is looked up.
  parse_command_line(option_list(), "-", argc, argv);
  register_riff_tags();
  register_chunk_tag("Kmbr", 1);  // fixed tags: only no memory fails
  register_chunk_tag("Kobj", 1);  // fixed tags: only no memory fails

  for (const builtin_row& r : builtin_registrations)
    if (r.reg) r.reg();  // a failing row does not stop the sequence

  // Records made up to here, this one included, have no class of their own yet; the walk over the
  // list further down fills them in.
  a_class* cls = register_class("class", "object", nullptr);
  if (!cls) return K_FAIL;
  the_class_record.store(cls);
  // Declares the method that a_class::CallMethod answers.
  cls->AddMethod("classname", "Extends", "object", nullptr, false);

  for (const builtin_declaration& d : builtin_declarations)
    if (d.declare) d.declare();

  // Plugins come after the built-in classes and their declarations, so they can name them as
  // parents. The option "-kplain" leaves them out.
  if (!option_list()->Find("-kplain")) register_plugin_modules();

  {
    scopedlock lock;
    k->classes.Lock(&lock);
    for (a_class* c : kitems<a_class>(k->classes)) c->SetClassOfClass();
  }
  // Runs after the plugins, so the static members of their classes are loaded as well.
  load_all_static_members();  // a class whose file does not load keeps its defaults
  // Started last, so that the first pass does not meet classes whose static members are still
  // being loaded. A thread that cannot start ends the whole process.
  if (k->autosave.Start([k](std::stop_token) { run_autosave(k); }) != K_OK) {
    diag_printf("unable to start the auto-save thread\n");
    std::exit(-1);
  }
  return K_FAIL;
}

void stop_class_system() {
  // With the flag cleared, the next register_class starts the system afresh. The records
  // themselves are not deleted here.
  started.store(false);
  the_class_record.store(nullptr);
  the_array_record.store(nullptr);
  the_array_ops.store(nullptr);
  reset_object_globals();
}
