// a_class: the static members of a class in their files, and the auto-save thread.
#include <chrono>
#include <cstring>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/kchunk.h"
#include "kernel/kernel.h"
#include "kernel/kitem.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"

bool a_class::IsPersistentStatic(a_classmember* m) {
  return m && m->owner == this && m->IsStaticProperty() && !m->is_volatile && !m->is_const;
}

object* a_class::GetStaticObject(const char* member_name) {
  a_classmember* d = FindDeclaration(member_name, true);
  if (!IsPersistentStatic(d)) return nullptr;
  a_ref* r = FindMember(member_name);
  return r ? r->member : nullptr;
}

kresult a_class::GetStaticFolder(kstring* out) {
  kernel* k = get_kernel();
  if (!out || !k || !*k->DataFolder()) return K_BADARG;
  // Only the part below the data folder is lower-cased: the data folder itself is a real path, and
  // file names are case-sensitive here.
  out->SetText(k->DataFolder());
  out->AppendCharUnlessLast('/');
  out->Append("c/s/");
  append_lower(out, name.GetText());
  out->Append("/");
  return K_OK;
}

kresult a_class::SaveStaticMember(const char* member_name) {
  object* obj = GetStaticObject(member_name);
  if (!obj) return K_BADARG;
  kstring folder;
  kresult r = GetStaticFolder(&folder);
  if (r != K_OK) return r;
  if (make_folder_path(folder.GetText()) != K_OK) return K_NOOPEN;
  folder.Append(member_name);
  return write_object_file(folder.GetText(), obj, nullptr);
}

kresult a_class::LoadStaticMember(const char* member_name) {
  object* obj = GetStaticObject(member_name);
  if (!obj) return K_BADARG;
  kstring path;
  kresult r = GetStaticFolder(&path);
  if (r != K_OK) return r;
  path.Append(member_name);
  kstring data, stored_class;
  kchunk root;
  r = read_object_file(path.GetText(), &data, &root, &stored_class);
  if (r != K_OK) return r;
  a_class* stored = find_class(stored_class.GetText());
  if (!stored || !obj->GetClass() || !stored->DerivesFrom(obj->GetClass()->GetName())) return K_NOTFOUND;
  return obj->LoadFromChunk(&root);
}

kresult a_class::SaveStaticMembers() {
  for (a_classmember* d : kitems<a_classmember>(declarations)) {
    if (IsPersistentStatic(d)) (void)SaveStaticMember(d->GetName());  // the others are saved all the same
  }
  return K_OK;
}

kresult a_class::LoadStaticMembers() {
  for (a_classmember* d : kitems<a_classmember>(declarations)) {
    if (IsPersistentStatic(d)) (void)LoadStaticMember(d->GetName());  // a member without a file keeps its default
  }
  return K_OK;
}

kresult load_all_static_members() {
  kernel* k = get_kernel();
  if (!k) return K_FAIL;
  scopedlock lock;
  k->classes.Lock(&lock);
  // Always 0: a missing file keeps the defaults.
  for (a_class* c : kitems<a_class>(k->classes)) c->LoadStaticMembers();
  return K_OK;
}

void run_autosave(kernel* k) {
  uint64_t seen = changes_watch::never_seen;
  while (!k->IsStopping()) {
    // Nothing was marked since the last pass began: there is nothing to walk (an idle program walks
    // no objects and pays for no taking window).
    if (changes_watch::MarkedSince(&seen)) {
      changes_watch::taking window;  // one for the whole pass
      // Held for the whole pass, so that no registration runs beside a save.
      scopedlock lock;
      k->classes.Lock(&lock);
      for (a_class* c : kitems<a_class>(k->classes)) {
        // The flags are taken before the values are read: a value set during the save marks its
        // object (or class) again, and the next pass saves it.
        const bool class_marked = c->TakeModified();
        if (c->HasPendingChanges() || class_marked) c->SaveStaticMembers();  // always 0: the save reports its own failure
      }
    }
    // 500 ms between passes; the kernel's stop wakes the worker at once.
    k->autosave.Wait(std::chrono::milliseconds(500));
  }
}
