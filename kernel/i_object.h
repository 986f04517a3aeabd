// object: the kernel script class from which every script-visible class derives (104 operations).
//
// How a script class is shaped (for everyone adding one):
//
//  * A script class is a C++ class deriving from its script base class (`object` or a descendant) and
//    overriding the virtual operations it needs. The operations below, in this order, continue the
//    slots of kstring (0 to 38) and are the interface of every script class; classes of later layers
//    (surfaces, gadgets, effects) add theirs after them.
//
//  * A class file i_<name>.cpp holds, in this order: the methods, the factory (`object* <name>_factory()`,
//    a plain `new` that returns null when out of memory), the destructor, and the registration function
//    (`int32_t register_<name>_class()`), which calls register_class(name, base name, factory) and then
//    declares the members, methods, enum values, flag bits and texts on the returned record. Registration
//    functions are called from one explicit, ordered list (a_class.cpp for the kernel's built-ins, the
//    module list for plug-ins); nothing registers itself from a static initialiser.
//
//  * Native script methods are dispatched by name in CallMethod. The member record of the call carries
//    the name and its hash (kname.h), computed once when the member was declared. Each class switches on
//    that hash over the names it answers, confirms the name with one exact comparison, and hands every
//    other name to its base class:
//
//        object* i_thing::CallMethod(k_process* p, a_classmember* m, object* in, object* out) {
//          switch (m->NameHash()) {
//            case kname("Frob"):
//              if (m->Is("Frob")) return SetResultOutput(out, Frob(in));
//              break;
//          }
//          return base::CallMethod(p, m, in, out);   // `using base = <script base class>;`
//        }
//
//    So a call costs one switch per class level up to the class that answers, never a chain of string
//    comparisons, and a reader follows a name from a class to its base through the `base` alias. A name
//    that no level answers reaches object::CallMethod, which returns null: the call fails.
//
//  * Objects are created by class name (a_ref::Construct) and live on counted references (a_ref); the
//    kernel's object list owns them and deletes one when its last reference goes. Members are found by
//    exact name through the member list (one a_ref per instance property, most derived class first);
//    static and constant members live on the class record.
#pragma once
#include <atomic>
#include <cstdint>

#include "kernel/klazy.h"
#include "kernel/klist.h"
#include "kernel/kobjlist.h"
#include "kernel/kstring.h"
#include "kernel/kthreadlist.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/argb.h"

class a_class;
class a_classmember;
class a_ref;
class k_process;
class kchunk;
class kdevstream;
class kstreambase;
class pixelimage;

// Bits of the object's flag word.
enum : int {
  OBJ_STATIC = 1,
  OBJ_CONST = 2,
  OBJ_VOLATILE = 3,
  OBJ_MODIFIED = 5,
};

// How setters and whoever clears the modified flag (the auto-save, a save) agree. A setter writes its
// value, then the flag; the flag is cleared before the value is read, so a value set meanwhile is
// either read or leaves the flag set for the next time. The number setters, which run by the million
// in script loops, and the text setters (whose text lock costs a locked operation already) leave a
// flag that is already set alone instead of writing it again with a locked operation, while nobody is
// clearing flags: the clearing is done inside a taking window, which first makes every thread of the
// process pass a full memory barrier (one system call per window), so that a value stored by a setter
// that saw no window is visible before any value is read.
namespace changes_watch {
// 0 not decided yet, 1 setters may leave a set flag alone, 2 they may not (no process-wide barrier).
extern std::atomic<int> mode;
int Decide();  // the mode, deciding it on the first call
// Threads inside a taking window.
extern std::atomic<uint32_t> takers;
// Asked by a setter after it stored its value and before it looks at the flag.
inline bool SettersMaySkip() {
  std::atomic_signal_fence(std::memory_order_seq_cst);  // the value's store stays before these loads
  if (takers.load(std::memory_order_acquire) != 0) return false;
  const int m = mode.load(std::memory_order_relaxed);
  return m == 1 || (m == 0 && Decide() == 1);
}
// Counts the modified flags that went from clear to set. A setter counts after its flag is set (the
// value, then the flag, then the count, released); a walk that clears flags reads the count (acquired)
// before it starts, and one that finds it where its last walk found it may skip: every flag set since
// that walk began is followed by a count it has not seen yet, and so by a later walk.
extern std::atomic<uint64_t> marks;
inline void CountMark() { marks.fetch_add(1, std::memory_order_release); }
// Whether the count moved since *seen (the count read before the last walk, or never_seen); the
// count now in *seen.
constexpr uint64_t never_seen = ~uint64_t(0);
inline bool MarkedSince(uint64_t* seen) {
  const uint64_t now = marks.load(std::memory_order_acquire);
  if (now == *seen) return false;
  *seen = now;
  return true;
}
// Held while modified flags are cleared; windows on one thread nest (the outermost one pays).
class taking {
 public:
  taking();
  ~taking();
  taking(const taking&) = delete;
  taking& operator=(const taking&) = delete;
};
}  // namespace changes_watch

class object : public kstring {
 public:
  object();
  ~object() override;
  object(const object&) = delete;
  object& operator=(const object&) = delete;

  // Value setters of kstring that mark the object modified (flag bit 5). They write the text in place,
  // in the block a save on another thread may be reading (the auto-save reads class-wide values while
  // any thread sets them), so each holds the object's text lock while it writes, and a save holds it
  // while it copies the value (a load while it clears it). The text lock is a leaf: nothing is taken
  // while it is held but the heap's lock and the pending texts' lock (a number's text made on reading,
  // kmemstream.h, whose making sets no value through these), so it comes after every other lock, the
  // class list's and the member locks too. The number classes write their number, not the text, and
  // take none.
  kresult SetChar(char c) override;
  kresult SetBool(bool b) override;
  kresult SetDouble(double d) override;
  kresult SetInt(int32_t i) override;
  kresult SetText(const char* text) override;

  // Slots 39 to 103.
  virtual bool CanAssignTo(object* target);
  virtual bool IsType(const char* type);
  virtual bool IsTypeWithDims(const char* type, uint8_t extra);
  virtual object* CallOperator(k_process* process, const char* op, object* operand, object* output);
  virtual object* CallMethod(k_process* process, a_classmember* method, object* input, object* output);
  virtual kresult SetFromString(kstring* src);
  virtual kresult QueryInput(object* input);
  virtual object* Input(object* input);
  virtual kresult PrintTo(kstring* out, int ignored);
  virtual object* WriteToOutput(k_process* process, object* input, object* output);
  virtual object* Interpret(k_process* process, a_classmember* method, object* input, object* output);
  [[nodiscard]] virtual kresult LoadFromChunk(kchunk* node);
  [[nodiscard]] virtual kresult LoadMembers(kchunk* node);
  [[nodiscard]] virtual kresult LoadObjectList(kchunk* node, kobjlist* list);
  [[nodiscard]] virtual kresult SaveToChunk(kstreambase* out, klist* saved, const char* name);
  [[nodiscard]] virtual kresult SaveMembers(kstreambase* out, klist* saved);
  [[nodiscard]] virtual kresult SaveObjectList(kstreambase* out, kobjlist* list, klist* saved);
  virtual kresult DescribeValues(kstring* out);
  virtual void Spare1();
  virtual void Spare2(int);
  virtual object* GetMemberByPath(const char* path);
  virtual object* AttachMember(a_ref* ref, const char* name);
  virtual a_ref* FindMember(const char* name);
  // The member's reference when the object has it, without making a member that is made when first
  // asked for (a_class::MakeMemberWhenAsked): null for one not made yet, which is as good as a
  // member just made for a reader that only looks.
  a_ref* FindMemberIfMade(const char* name);
  object* GetMemberIfMade(const char* name);
  // Makes every member made when asked for that a save writes or a load fills (a save and a load do).
  void MakeSavedMembersAskedFor();
  virtual object* GetMember(const char* name);
  virtual int32_t GetMemberInt(const char* name, int32_t dflt);
  virtual int64_t GetMemberLong(const char* name, int64_t dflt);
  virtual double GetMemberFloat(const char* name, double dflt);
  virtual char GetMemberChar(const char* name, char dflt);
  virtual bool GetMemberBool(const char* name, bool dflt);
  virtual kresult GetMemberString(const char* name, kstring* out, const char* dflt);
  virtual kresult SetMemberInt(const char* name, int32_t value);
  virtual kresult SetMemberLong(const char* name, int64_t value);
  virtual kresult SetMemberFloat(const char* name, double value);
  virtual kresult SetMemberChar(const char* name, char value);
  virtual kresult SetMemberBool(const char* name, bool value);
  virtual kresult SetMemberString(const char* name, const char* value);
  virtual kresult SetMember(const char* name, object* value);
  virtual kresult OnCreated();
  virtual kresult Spare3();
  virtual a_ref* GetElement(int32_t index);
  virtual kresult FindDevice(k_process* process, object* obj, kdevstream** out);
  virtual kresult GetInputDevice(k_process* process, object* obj, kdevstream** out);
  virtual kresult GetOutputDevice(k_process* process, object* obj, kdevstream** out);
  virtual a_classmember* GetRunMethod();
  virtual kresult GetTypeName(kstring* out);
  virtual kresult GetBaseType(kstring* out, uint8_t* dims);
  virtual kresult GetPreferenceSection(kstring* out);
  virtual kresult ReadPreference(const char* key, kstring* value);
  [[nodiscard]] virtual kresult WritePreference(const char* key, const char* value);
  [[nodiscard]] virtual kresult WritePreferenceInt(const char* key, int32_t value);
  virtual kresult ReadPreferenceInt(const char* key, int32_t* out);
  [[nodiscard]] virtual kresult WritePreferenceDouble(const char* key, double value);
  virtual kresult ReadPreferenceDouble(const char* key, double* out);
  virtual bool GetBool();
  virtual bool IsPrimitive();
  virtual bool IsClassRecord();
  virtual bool AcceptsMember(object* member);
  virtual int32_t CollectByType(klist* visited, klist* out, const char* type);
  virtual kresult GetDebugText(kstring* out);
  virtual kresult Spare4(int);
  virtual object* GetTimeValues();
  virtual kresult DrawTimePreview(pixelimage* image, int64_t start, int64_t end, int ignored, argb colour);
  virtual kresult TestAndClearModifiedMembers(klist* visited, bool* changed);
  virtual kresult TestAndClearModifiedList(klist* visited, kobjlist* list, bool* changed);
  virtual kresult TestAndClearModified(klist* visited, bool* changed);

  // Told by a reference that stops naming this object (released, attached elsewhere or deleted), before
  // the count drops; only objects that watch their references are told (an object kept in another's
  // list can follow the element that holds it, and so know without a search whether it is still there).
  virtual void ReferenceDropped(a_ref* by);

  // Non-virtual operations.
  bool TestFlag(int bit) const;
  // Clearing OBJ_MODIFIED is TakeModified.
  bool SetFlag(int bit, bool on);
  // Clears the modified flag inside a taking window (see changes_watch); whether it was set. A caller
  // that then saves the value reads it after this.
  bool TakeModified();
  object* SetResultOutput(object* output, int32_t code);
  [[nodiscard]] kresult SaveToInput(k_process* process, object* input);
  [[nodiscard]] kresult LoadFromInput(k_process* process, object* input);
  object* SetIntOutput(object* output, int32_t value);
  object* SetBoolOutput(object* output, bool value);
  bool HasPendingChanges();

  a_class* GetClass() const { return cls; }
  void SetClass(a_class* c) { cls = c; }
  a_class* GetFlagsClass() const { return flags_class; }
  void SetFlagsClass(a_class* c) { flags_class = c; }
  const char* GetName() const {
    const kstring* n = name.IfMade();
    return n ? n->GetText() : "";
  }
  kresult SetName(const char* text) { return name.Get().SetText(text); }
  // The member and helper-thread lists are made when first asked for; the IfMade forms answer null
  // for a list never made (as good as an empty one), without making it.
  kobjlist& Members() { return members.Get(label_members); }
  kobjlist* MembersIfMade() const { return members.IfMade(); }
  kthreadlist& Threads() { return threads.Get(); }
  kthreadlist* ThreadsIfMade() const { return threads.IfMade(); }
  bool WatchesReferences() const { return watches_references; }
  std::atomic<int32_t>* PlaceInOwner() override { return &place_in_owner; }

 protected:
  a_class* cls = nullptr;
  a_class* flags_class = nullptr;
  klazy<kstring> name;       // for an object saved to or loaded from a file: the file's path
  klazy<kobjlist> members;   // a_ref, labelled "Property" ("static" on a class record)
  std::atomic<uint32_t> flags{0};
  std::atomic<int32_t> place_in_owner{-1};  // the index the kernel's object list keeps (KeepNoOrder)
  klazy<kthreadlist> threads;
  bool watches_references = false;  // ReferenceDropped is called
  std::atomic<bool> text_busy{false};  // the text lock (text_hold), in the room after the bool above

 private:
  // Marks the object modified after a value setter wrote its text (as SetFlag(OBJ_MODIFIED, true)),
  // leaving a flag that is already set alone while nobody clears flags, as the number setters do: the
  // text lock has made the write cost a locked operation already. See changes_watch.
  void MarkTextChanged() {
    const bool may_skip = changes_watch::SettersMaySkip();  // looked at before the flag
    if (may_skip && (flags.load(std::memory_order_relaxed) & (1u << OBJ_MODIFIED))) return;
    if (!(flags.fetch_or(1u << OBJ_MODIFIED) & (1u << OBJ_MODIFIED))) changes_watch::CountMark();
  }
  // Holds the object's text lock while it lives (see the value setters).
  class text_hold {
   public:
    explicit text_hold(object* o);
    ~text_hold();
    text_hold(const text_hold&) = delete;
    text_hold& operator=(const text_hold&) = delete;

   private:
    object* o_;
  };

  static void label_members(kobjlist& list) {
    list.SetLabel("Property");
    list.SizeBlockToContent();
  }
  a_ref* FindOwnMember(const char* name) const;
  // Makes the member declared by d, which is made when asked for, in its place among the others.
  a_ref* MakeMemberAskedFor(a_classmember* d);

};

object* object_factory();
// Registers "object" (once) with its ten text words; K_OK, or K_FAIL when the registration fails.
kresult register_object_class();
// Declares the members and methods of "object"; K_NOTFOUND when it is not registered, K_FAIL when a self or
// truth constant was declared but not attached.
kresult register_object_methods();
// The class's self object, the constants true and false, and the built-in assignment method "=".
object* object_self();
object* object_true();
object* object_false();
a_classmember* object_assign_method();

object* create_member_object(a_ref* ref, const char* class_name, const char* name, const char* file, int line);
a_ref* resolve_object_path(k_process* process, const char* text);
object* resolve_object(k_process* process, const char* text);
void reset_object_globals();
