// a_class: the class record (script class "class"), the class registry and the start of the class system.
#pragma once
#include <atomic>
#include <cstdint>

#include "kernel/a_classmember.h"
#include "kernel/a_ref.h"
#include "kernel/i_object.h"
#include "kernel/klist.h"
#include "kernel/knamedlist.h"
#include "kernel/kobjlist.h"
#include "kernel/kstring.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/mutex.h"

class a_class;
class kclassloader;
class stringtext;

// A class's flags class for its instances, used as a plain pointer; setting it moves the count of
// klist::ShapesChanged (what an object of the class is made with has changed).
class kinstanceflags {
 public:
  kinstanceflags() = default;
  kinstanceflags(const kinstanceflags&) = delete;
  kinstanceflags& operator=(const kinstanceflags&) = delete;
  kinstanceflags& operator=(a_class* c) {
    value_ = c;
    klist::ShapesChanged();
    return *this;
  }
  operator a_class*() const { return value_; }

 private:
  a_class* value_ = nullptr;
};

// A class's factory: a new object of the class (completed by a_ref::Construct), or null.
using kfactory = object* (*)();
// A module entry: registers its classes once and returns the record of its main class (or null).
using kmodule_entry = a_class* (*)(kclassloader* loader);

// A class record is itself a script object (its class is the record of "class"). Its member list,
// labelled "static", holds the static and constant members of the class; its reference count is the
// usage count of the class.
class a_class : public object {
 public:
  a_class();
  ~a_class() override;

  // object overrides (see i_object.h for the slots).
  bool IsType(const char* type) override;
  object* CallMethod(k_process* process, a_classmember* method, object* input, object* output) override;
  kresult PrintTo(kstring* out, int ignored) override;
  object* WriteToOutput(k_process* process, object* input, object* output) override;
  a_ref* FindMember(const char* name) override;
  bool IsClassRecord() override { return true; }
  kresult GetDebugText(kstring* out) override;

  const char* GetName() const { return name.GetText(); }
  size_t GetNameLength() const { return static_cast<size_t>(name.GetLength()); }
  a_class* GetParent() const { return parent; }
  kfactory GetFactory() const { return factory; }
  void SetFactory(kfactory f) { factory = f; }

  // Derivation.
  bool DerivesFrom(const char* type) const;  // this class or an ancestor is named exactly so
  // The number classes this class is, worked out by name once (a class's ancestors never change):
  // whether it derives from "num", and the index in "char", "int", "long", "float" of the last of
  // them it derives from (-1 for none).
  bool IsNumber() const { return (NumberFacts() & 0x40) != 0; }
  int32_t NumberRank() const { return (NumberFacts() & 0x7) - 1; }
  // The index in "char", "int", "long", "float" of a number class (NumberRank), -1 for a class that
  // is no number or none of these.
  int32_t NumberIndex() const {
    const int8_t facts = NumberFacts();
    return (facts & 0x40) ? (facts & 0x7) - 1 : -1;
  }
  bool IsBaseOf(const char* name);
  a_class* GetParentIfBoth(const char* name);
  int32_t Depth() const;                      // number of ancestors
  void AddRefChain();
  void ReleaseChain();
  void SetClassOfClass();
  object* CreateInstance();

  // Declaring (a_class_members.cpp).
  a_classmember* AddProperty(const char* type_name, const char* name, uint8_t dims, a_ref** out, bool is_static,
                             bool is_const, bool is_volatile);
  a_classmember* AddMethod(const char* result_type, const char* name, const char* arg_type, const char* arg_name,
                           bool is_static);
  a_classmember* AddMethodDims(const char* result_class, uint8_t result_dims, const char* name,
                               const char* arg_class, uint8_t arg_dims, const char* arg_name, bool is_static);
  object* AddEnumValue(const char* name, int32_t value);
  object* AddFlagBit(const char* name, int32_t bit);
  kresult AddChoice(const char* text);
  kresult AddHelperThread(const char* name, bool per_object);

  // Lookup.
  a_classmember* FindDeclaration(const char* name, bool this_class_only);
  // Marks an instance property of this class to be made when first asked for instead of with every
  // new object (see a_classmember::made_when_asked): K_OK, or K_NOTFOUND when this class declares no
  // such property. A member not yet made is saved and loaded as one just made would be.
  kresult MakeMemberWhenAsked(const char* name);
  // True when this class or an ancestor has a member made when asked for that is saved.
  bool HasSavedMembersMadeWhenAsked() const;
  // True when this class or an ancestor has a member made when asked for: its objects' member lists
  // may grow after they are made, so they are read under their object's member lock.
  bool HasMembersMadeWhenAsked() const;
  a_classmember* FindMethod(const char* name, const char* result_class, uint8_t result_dims, const char* arg_class,
                            uint8_t arg_dims, bool this_class_only);
  a_classmember* FindMethodByTypes(const char* name, const char* result_type, const char* arg_type,
                                   bool this_class_only);
  kresult GetChoices(klist* out, void*** objects, int32_t* count);
  bool IsChoice(const char* text);
  kresult ListConstants(klist* out, void*** items, int32_t* count, const char* class_name);
  kresult ListEnumIds(klist* out, void*** items, int32_t* count) { return ListConstants(out, items, count, "enumid"); }
  kresult ListFlagBits(klist* out, void*** items, int32_t* count) {
    return ListConstants(out, items, count, "flagbit");
  }
  kresult ListMembers(klist* out, bool this_class_only);
  kresult ListStaticProperties(klist* out, void*** items, int32_t* count);
  kresult ListProperties(klist* out, void*** items, int32_t* count);
  kobjlist& Declarations() { return declarations; }
  bool saved_member_made_when_asked = false;  // this class declares one (MakeMemberWhenAsked)
  bool member_made_when_asked = false;        // saved or not
  kobjlist& HelperThreadNames() { return helper_threads; }
  klist& SubclassRecords() { return subclass_records; }
  kobjlist& SubclassNames() { return subclass_names; }
  // The kernel's teardown: the class lets go of its text object while every object still exists.
  void ReleaseTextObject() { text_ref.Release(); }

  // Texts (a_class_texts.cpp). The value setter SetText(text) stays visible beside the keyed one.
  using object::SetText;
  kresult SetText(const char* key, const char* text);
  kresult SetTextForNumber(int32_t key, const char* text);
  object* GetTextForNumber(int32_t key);
  int32_t ListTexts(knamedlist* out, int32_t* items);
  kresult ApplyText(const char* key, object* text_object);
  kresult GetTextPath(kstring* out, const char* language);
  [[nodiscard]] kresult LoadTexts(const char* key, object* text_object, const char* language);
  [[nodiscard]] kresult SaveTexts(const char* key, object* text_object);
  kresult LookupText(const char* key, object* text_object, const char* languages);
  object* GetText(const char* key);
  knamedlist& TextTable() { return text_table; }

  // Static members (a_class_static.cpp).
  kresult GetStaticFolder(kstring* out);
  object* GetStaticObject(const char* name);
  [[nodiscard]] kresult LoadStaticMember(const char* name);
  [[nodiscard]] kresult SaveStaticMember(const char* name);
  kresult LoadStaticMembers();
  kresult SaveStaticMembers();

  // The class-file body parser (a_class_body.cpp): declarations of the class statement's body become
  // members and the method bodies are compiled. K_OK, K_FAIL when a declaration was refused, or the last
  // failing compilation's code.
  [[nodiscard]] kresult ParseBody(kobjlist* tokens, const char* path);

  bool is_abstract = false;
  // A server's test of a new connection's first request (see kdevstream.h); subclasses inherit it.
  int32_t (*request_gate)(const char* bytes, size_t length) = nullptr;
  bool has_choices = false;
  kclassloader* loader = nullptr;  // the class loader that loaded the class (class files)
  kstring default_text;            // starting value of class-name objects
  kinstanceflags instance_flags_class;  // copied into every new object of the class
  kobjlist body_tokens;            // the class body while a class file is parsed
  kstring body_path;               // the file the class body came from

 private:
  friend a_class* register_class(const char* name, const char* parent_name, kfactory factory);
  bool IsPersistentStatic(a_classmember* m);
  // The number facts below, read inline once worked out (arithmetic asks for them on every operator).
  int8_t NumberFacts() const {
    const int8_t facts = number_facts.load(std::memory_order_relaxed);
    return facts >= 0 ? facts : WorkOutNumberFacts();
  }
  int8_t WorkOutNumberFacts() const;

  kfactory factory = nullptr;
  kobjlist subclass_names;      // kstring, sorted case-insensitively
  klist subclass_records;       // a_class*, sorted by name case-insensitively
  kobjlist declarations;        // a_classmember, labelled "Member", declaration order
  object* cached_text = nullptr;
  a_ref text_ref;               // "st", of class stringtext
  knamedlist text_table;        // lower-cased key -> text
  kstring name;
  a_class* parent = nullptr;
  kobjlist helper_threads;      // kstring names
  mutable std::atomic<int8_t> number_facts{-1};  // -1 not worked out yet; else 0x40 "num", low bits rank + 1
};

// The registry. Lookups take the class list's lock: classes are added while others look them up.
a_class* register_class(const char* name, const char* parent_name, kfactory factory);
// Classes that serve, connect, run or hold credentials (streams, servers, processes, buddies and their
// logins) are made from stored data only where the slot's declared type names the class itself: a
// file never turns a slot typed "object" (or "stream") into a listener, a connection or a buddy.
bool made_only_where_named(const a_class* c);
// True when stored data may make an object of class c in a slot declared with the type name
// `declared_type` (without dimensions; null or empty for a slot without a type).
bool may_load_into(const a_class* c, const char* declared_type);
a_class* find_class(const char* name);
// Holds the class list's lock for its lifetime. The auto-save walks the classes' declarations and
// static members under it: a member declared while the kernel runs, and the value or choices it starts
// with, join them whole under the same lock (it is recursive: a registration that holds it already may
// declare). Holds nothing before there is a kernel.
class class_list_hold {
 public:
  class_list_hold();
  class_list_hold(const class_list_hold&) = delete;
  class_list_hold& operator=(const class_list_hold&) = delete;

 private:
  scopedlock lock_;
};
// Told by each change of a kernel's class index: the classes threads have found by name are looked up anew.
void class_index_changed();
kresult list_subclasses(klist* out, const char* name, void*** items, int32_t* count, bool include_self);
int compare_class_names(const void* a, const void* b);
int compare_class_depth(const void* a, const void* b);
// Class texts remember the translation files they looked for and did not find; this makes them look
// again (saving texts does it by itself; the skin's loading does it too).
void forget_missing_class_texts();

// The class system: started once, by the kernel's constructor or the first register_class.
kresult start_class_system(int argc, char** argv);
bool class_system_started();

kresult load_all_static_members();
// The record of "class", and the record of "array" (kept by the array class's registration).
a_class* class_record();
a_class* array_record();
// What the class system asks of the array class, which supplies it when it registers.
struct karray_ops {
  // Tells a new array its element class and dimension count; 0 or the array's error.
  kresult (*set_element_class)(object* array, const char* element_class, uint8_t dims);
  // Appends a new unnamed constant element of the class holding text; 0 or the error.
  kresult (*append_constant)(object* array, a_class* element_class, const char* text);
};
void set_array_record(a_class* record, const karray_ops* ops);
const karray_ops* array_ops();
class kernel;
// Body of the auto-save worker (kernel::autosave): a pass every 500 ms until the kernel stops.
void run_autosave(kernel* k);
// Forgets the class system's globals; the kernel calls it when it is destroyed.
void stop_class_system();
