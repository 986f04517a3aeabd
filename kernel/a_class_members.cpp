// a_class: declaring and looking up members, constants, choices and helper threads of a class record.
#include <cstring>
#include <new>

#include "kernel/a_class.h"
#include "kernel/i_object.h"
#include "kernel/kernel.h"
#include "kernel/kitem.h"
#include "sos/ktext/kresult.h"
#include "kernel/ktextutil.h"
#include "sos/ktext/ktext.h"

namespace {

// Keeps the declarations of a class and answers searches and listings over them. A property or
// method becomes an a_classmember in the class's own list; a static property also gets its object
// at once, while an instance property is only described. Enum values, flag bits and the choice
// array are built on AddProperty as constant static members. Lookups start at the class itself and
// go up through its parents unless the caller limits them to this class, so a nearer declaration
// hides one further up.
a_classmember* new_declaration(kobjlist* list) {
  auto* m = new (std::nothrow) a_classmember();
  if (!m) return nullptr;
  return list->Adopt(m) == K_OK ? m : nullptr;
}

bool is_method_name(const char* name) { return is_identifier(name) || is_operator_name(name); }

bool given(const char* text) { return text && *text; }

// The sort passes pointers to the list's slots, not the items themselves, hence the extra
// dereference.
int compare_members_by_name(const void* a, const void* b) {
  const a_classmember* x = kitem<a_classmember>(*static_cast<void* const*>(a));
  const a_classmember* y = kitem<a_classmember>(*static_cast<void* const*>(b));
  return compare_text_nocase(x->GetName(), y->GetName());
}

}  // namespace

// Holds nest on one thread: AddEnumValue takes one and then calls AddProperty and AddChoice, which
// take their own. The class list's lock must therefore allow its holder to lock it again. Without
// a kernel nothing is locked.
class_list_hold::class_list_hold() {
  if (kernel* k = get_kernel()) k->classes.Lock(&lock_);
}

a_classmember* a_class::AddProperty(const char* type_name, const char* member_name, uint8_t member_dims,
                                    a_ref** out, bool is_static, bool is_const, bool is_volatile) {
  if (!is_identifier(type_name) || !given(member_name)) return nullptr;
  // Once a class has choices, its member names need not be identifiers. FindDeclaration refuses
  // such names, so the loop below compares the names itself to find duplicates.
  if (!is_identifier(member_name) && !has_choices) return nullptr;
  class_list_hold hold;
  for (a_classmember* d : kitems<a_classmember>(declarations)) {
    if (!d->is_method && std::strcmp(d->GetName(), member_name) == 0) return nullptr;
  }
  a_class* type = find_class(type_name);
  if (!type) return nullptr;
  a_classmember* m = new_declaration(&declarations);
  if (!m) return nullptr;
  // A constant is always static and volatile too, whatever the caller passed. IsPersistentStatic
  // therefore leaves it out, and it is neither saved to nor loaded from the static files.
  m->is_static = is_static || is_const;
  m->is_const = is_const;
  m->is_volatile = is_volatile || is_const;
  m->SetName(member_name);
  m->type_text.SetText(type_name);
  m->type_class = type;
  m->dims = member_dims;
  if (m->is_static) {
    // The object of a static member is made together with its declaration. If that fails the
    // declaration is taken back, so no static property stays listed without its object.
    a_ref* ref = new_member_ref(&Members(), type_name, member_name, member_dims, A_REF_HERE);
    if (!ref) {
      declarations.RemoveAndDelete(kslot(m));  // not listed: nothing to delete
      return nullptr;
    }
    object* obj = ref->member;
    // A class-wide member is saved by the auto-save: what its save makes is made now, not at a save.
    obj->MakeSavedMembersAskedFor();
    if (m->is_const) obj->SetFlag(OBJ_CONST, true);
    obj->SetFlag(OBJ_STATIC, true);
    if (m->is_volatile) obj->SetFlag(OBJ_VOLATILE, true);
    // Written only for a static member that was made. For an instance property or a failed call
    // the caller's variable stays as it was, so it should be null beforehand.
    if (out) *out = ref;
    m->instance = false;
  } else {
    m->instance = true;
  }
  m->owner = this;
  return m;
}

a_classmember* a_class::AddMethod(const char* result_type, const char* method_name, const char* arg_type,
                                  const char* arg_name, bool is_static) {
  if (!given(result_type) || !given(arg_type) || !is_method_name(method_name)) return nullptr;
  // The match goes by descent, not by equal text: a method here that already accepts a base class
  // of arg_type, with a fitting result and the same dimensions, counts as a duplicate.
  if (FindMethodByTypes(method_name, result_type, arg_type, true)) return nullptr;
  kstring result_class, arg_class;
  uint8_t result_dims = 0, arg_dims = 0;
  if (parse_type_text(result_type, &result_class, &result_dims) != K_OK) return nullptr;
  if (parse_type_text(arg_type, &arg_class, &arg_dims) != K_OK) return nullptr;
  a_class* rc = find_class(result_class.GetText());
  a_class* ac = find_class(arg_class.GetText());
  if (!rc || !ac) return nullptr;
  a_classmember* m = new_declaration(&declarations);
  if (!m) return nullptr;
  m->is_static = is_static;
  m->SetName(method_name);
  m->type_text.SetText(result_class.GetText());
  m->type_class = rc;
  m->dims = result_dims;
  // A missing or unusable argument name becomes "input", so a method body can still reach its
  // argument.
  m->arg_name.SetText(is_identifier(arg_name) ? arg_name : "input");
  m->arg_type_text.SetText(arg_class.GetText());
  m->arg_class = ac;
  m->arg_dims = arg_dims;
  m->is_method = true;
  m->owner = this;
  return m;
}

// Writes the dimensions out as text for AddMethod to parse again: class "int" with 2 dimensions
// becomes "int[][]".
a_classmember* a_class::AddMethodDims(const char* result_class, uint8_t result_dims, const char* method_name,
                                      const char* arg_class, uint8_t arg_dims, const char* arg_name,
                                      bool is_static) {
  if (!is_identifier(result_class) || !given(method_name) || !given(arg_class) || !given(arg_name)) return nullptr;
  kstring rt, at;
  rt.SetText(result_class);
  for (int i = 0; i < result_dims; i++) rt.Append("[]");
  at.SetText(arg_class);
  for (int i = 0; i < arg_dims; i++) at.Append("[]");
  return AddMethod(rt.GetText(), method_name, at.GetText(), arg_name, is_static);
}

object* a_class::AddEnumValue(const char* value_name, int32_t value) {
  if (!DerivesFrom("enum") || !given(value_name) || value < 0) return nullptr;
  class_list_hold hold;
  a_ref* ref = nullptr;
  if (!AddProperty("enumid", value_name, 0, &ref, true, true, true) || !ref) return nullptr;
  ref->member->SetInt(value);
  AddChoice(value_name);  // refused until the class can hold choices
  return ref->member;
}

// The member holds the position of the bit, not its mask: bit 3 is stored as 3, not as 8.
// Positions run from 0 to 31.
object* a_class::AddFlagBit(const char* bit_name, int32_t bit) {
  if (!DerivesFrom("flags") || !given(bit_name) || bit < 0 || bit > 31) return nullptr;
  class_list_hold hold;
  a_ref* ref = nullptr;
  if (!AddProperty("flagbit", bit_name, 0, &ref, true, true, true) || !ref) return nullptr;
  ref->member->SetInt(bit);
  return ref->member;
}

kresult a_class::AddChoice(const char* text) {
  if (!DerivesFrom("primitive")) return K_BADARG;
  class_list_hold hold;
  a_classmember* decl = nullptr;
  if (!has_choices) {
    has_choices = true;
    // The first choice creates the array that holds them all, a constant one-dimensional "choice"
    // member whose element type is the class itself.
    decl = AddProperty(GetName(), "choice", 1, nullptr, true, true, false);
    if (!decl) return K_FAIL;
  } else {
    decl = FindDeclaration("choice", true);
    if (!decl) return K_BADARG;
  }
  // GetStaticObject hands out only members that are saved, and the constant made above is not one
  // of them, so the array is then found through FindMember.
  object* arr = GetStaticObject("choice");
  if (!arr) {
    a_ref* r = FindMember("choice");
    arr = r ? r->member : nullptr;
  }
  if (!arr || !decl->is_static || !arr->IsTypeWithDims(GetName(), 1) || !arr->IsType("array")) return K_BADARG;
  // The element goes into the array's element list, which only the array class knows.
  const karray_ops* ops = array_ops();
  if (!ops || !ops->append_constant) return K_BADARG;
  return ops->append_constant(arr, this, text);
}

kresult a_class::AddHelperThread(const char* thread_name, bool per_object) {
  if (!given(thread_name)) return K_BADARG;
  // A thread per object is only noted by name here; a thread for the class is started right away.
  if (per_object) return add_string_to_list(&helper_threads, thread_name, true) ? K_OK : K_FAIL;
  return Threads().Start(this, thread_name);
}

kresult a_class::MakeMemberWhenAsked(const char* member_name) {
  class_list_hold hold;
  a_classmember* d = FindDeclaration(member_name, true);
  if (!d || !d->IsInstanceProperty()) return K_NOTFOUND;
  d->made_when_asked = true;
  member_made_when_asked = true;
  // Kept apart from the flag above because volatile members are not saved: code that deals with
  // saving can ask for this one alone. Both flags are also looked up through the parents.
  if (!d->is_volatile) saved_member_made_when_asked = true;
  return K_OK;
}

bool a_class::HasMembersMadeWhenAsked() const {
  for (const a_class* c = this; c; c = c->parent)
    if (c->member_made_when_asked) return true;
  return false;
}

bool a_class::HasSavedMembersMadeWhenAsked() const {
  for (const a_class* c = this; c; c = c->parent)
    if (c->saved_member_made_when_asked) return true;
  return false;
}

a_classmember* a_class::FindDeclaration(const char* member_name, bool this_class_only) {
  if (!is_identifier(member_name)) return nullptr;
  for (a_class* c = this; c; c = c->parent) {
    for (a_classmember* d : kitems<a_classmember>(c->declarations)) {
      if (!d->is_method && std::strcmp(d->GetName(), member_name) == 0) return d;
    }
    if (this_class_only) break;
  }
  return nullptr;
}

a_classmember* a_class::FindMethod(const char* method_name, const char* result_class, uint8_t result_dims,
                                   const char* arg_class, uint8_t arg_dims, bool this_class_only) {
  if (!is_method_name(method_name)) return nullptr;
  a_class* rc = nullptr;
  a_class* ac = nullptr;
  if (given(result_class) && !(rc = find_class(result_class))) return nullptr;
  if (given(arg_class) && !(ac = find_class(arg_class))) return nullptr;
  const uint32_t h = kname(method_name);
  for (a_class* c = this; c; c = c->parent) {
    for (a_classmember* d : kitems<a_classmember>(c->declarations)) {
      if (!d->is_method || d->NameHash() != h || !d->Is(method_name)) continue;
      // The declared result may be more derived than the one asked for, as the caller can still
      // use it as the base. Arguments go the other way: the class passed in must derive from the
      // declared one. Dimensions must be equal, but are compared only when a class was given.
      if (rc && (!d->type_class || !d->type_class->DerivesFrom(rc->GetName()) || d->dims != result_dims)) continue;
      if (ac && (!d->arg_class || !ac->DerivesFrom(d->arg_class->GetName()) || d->arg_dims != arg_dims)) continue;
      return d;
    }
    if (this_class_only) break;
  }
  // Assignment works without being declared: when no "=" was found and the argument class derives
  // from the result class with equal dimensions, the general object assignment is used. This also
  // applies when only this class was searched.
  if (std::strcmp(method_name, "=") == 0 && rc && ac && result_dims == arg_dims && ac->DerivesFrom(rc->GetName()))
    return object_assign_method();
  return nullptr;
}

// A type left out stays empty and matches any type in FindMethod, whereas a type text that cannot
// be parsed finds nothing.
a_classmember* a_class::FindMethodByTypes(const char* method_name, const char* result_type, const char* arg_type,
                                          bool this_class_only) {
  kstring rc, ac;
  uint8_t rd = 0, ad = 0;
  if (given(result_type) && parse_type_text(result_type, &rc, &rd) != K_OK) return nullptr;
  if (given(arg_type) && parse_type_text(arg_type, &ac, &ad) != K_OK) return nullptr;
  return FindMethod(method_name, rc.GetText(), rd, ac.GetText(), ad, this_class_only);
}

kresult a_class::GetChoices(klist* out, void*** objects, int32_t* count) {
  if (!out || !objects || !count) return K_BADARG;
  if (!has_choices) return K_NOTFOUND;
  object* arr = GetStaticObject("choice");
  if (!arr) {
    a_ref* r = FindMember("choice");
    arr = r ? r->member : nullptr;
  }
  if (!arr || !arr->IsType("array")) return K_FAIL;
  // The array is read until GetElement returns null, so no count is needed. Elements without an
  // object are skipped. The list is not cleared first, so entries already in it stay and are
  // counted.
  for (int32_t i = 0;; i++) {
    a_ref* e = arr->GetElement(i);
    if (!e) break;
    if (e->member) out->AddLast(kslot(e->member));
  }
  out->GetItems(objects, count);
  return K_OK;
}

bool a_class::IsChoice(const char* text) {
  if (!text) return false;
  klist list;
  void** items = nullptr;
  int32_t count = 0;
  if (GetChoices(&list, &items, &count) != K_OK) return false;
  for (object* choice : kitems<object>(list))
    if (compare_text_nocase(choice->GetText(), text) == 0) return true;
  return false;
}

kresult a_class::ListConstants(klist* out, void*** items, int32_t* count, const char* class_name) {
  if (!out || !items || !count) return K_BADARG;
  // An unknown class name does not fail but widens the filter to "object", just as an empty one
  // does.
  const char* type = given(class_name) && find_class(class_name) ? class_name : "object";
  for (a_ref* r : kitems<a_ref>(Members())) {
    if (r->member && r->member->TestFlag(OBJ_CONST) && r->member->IsType(type)) out->AddLast(kslot(r->member));
  }
  out->GetItems(items, count);
  return *count > 0 ? K_OK : K_EMPTY;
}

kresult a_class::ListMembers(klist* out, bool this_class_only) {
  if (!out) return K_BADARG;
  out->Clear();
  for (a_class* c = this; c; c = c->parent) {
    // Own members come first, then those of each parent. A member declared again in a derived
    // class is listed once for each declaration.
    for (a_classmember* m : kitems<a_classmember>(c->declarations)) out->AddLast(kslot(m));
    if (this_class_only) break;
  }
  return out->GetCount() > 0 ? K_OK : K_EMPTY;
}

kresult a_class::ListStaticProperties(klist* out, void*** items, int32_t* count) {
  if (!out || !items || !count) return K_BADARG;
  out->Clear();
  for (a_classmember* m : kitems<a_classmember>(declarations))
    if (m->IsStaticProperty()) out->AddLast(kslot(m));
  out->Sort(compare_members_by_name);
  out->GetItems(items, count);
  return *count > 0 ? K_OK : K_EMPTY;
}

kresult a_class::ListProperties(klist* out, void*** items, int32_t* count) {
  if (!out || !items || !count) return K_BADARG;
  out->Clear();
  for (a_class* c = this; c; c = c->parent) {
    for (a_classmember* m : kitems<a_classmember>(c->declarations))
      if (m->IsInstanceProperty()) out->AddLast(kslot(m));
  }
  // Sorting mixes inherited properties with own ones, so the order no longer tells which class
  // declared them; the owner field does.
  out->Sort(compare_members_by_name);
  out->GetItems(items, count);
  return *count > 0 ? K_OK : K_EMPTY;
}
