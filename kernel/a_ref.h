// a_ref: a named, counted reference to a script object; creates objects by class name, saves and loads them.
#pragma once
#include <cstdint>
#include <string>

#include "kernel/kcounted.h"
#include "kernel/kshorttext.h"
#include "kernel/kstring.h"
#include "sos/ktext/kresult.h"

class a_classmember;
class k_process;
class kdevstream;
class kobjlist;
class kstreambase;
class object;

// Declared with the source file and line of its declaration (A_REF_HERE); the reference keeps neither.
class a_ref : public kcounted {
 public:
  a_ref(const char* file, int line);
  a_ref(const char* class_name, const char* name, uint8_t dims, const char* file, int line);
  ~a_ref() override;
  a_ref(const a_ref&) = delete;
  a_ref& operator=(const a_ref&) = delete;

  // Creates an object of the class (an array of it with dims > 0) and attaches to it: 9 empty or
  // abstract class, 7 unknown class, 2 no memory or no room, 6 when a load in force on this thread has
  // made all it may (load_budget.h), or the object's OnCreated result.
  kresult Construct(const char* class_name, const char* name, uint8_t dims, const char* file,
                    int line);
  kresult Attach(object* obj, const char* name, int flags = 0, int line = 0);
  void Release();
  // Release, and the reference is untyped again (as a new one): the next Attach takes the type anew.
  void ReleaseAndUntype() {
    Release();
    type.clear();
  }
  // Lets the object go and keeps the name and the type: for a reference attached again and again
  // under one name (a frame's "this").
  void Detach() { ReleaseMember(); }
  // The type alone is forgotten (a released reference keeps it): the next Attach takes it anew.
  void Untype() { type.clear(); }
  object* CallMethod(k_process* process, a_classmember* method, object* input, object* output);
  kresult Dump(k_process* process, kstring* out);
  kresult GetDevice(kdevstream** out);
  [[nodiscard]] kresult SaveToFile(k_process* process, const char* path);
  [[nodiscard]] kresult LoadFromFile(k_process* process, const char* name, const char* path);
  [[nodiscard]] kresult LoadFromStream(kstreambase* stream, const char* name);

  bool IsAttached() const { return attached; }
  const char* GetName() const { return name.c_str(); }
  const char* GetType() const { return type.c_str(); }
  size_t GetTypeLength() const { return type.size(); }

  object* member = nullptr;

 private:
  void ReleaseMember();  // lets the object go; the name stays
  void TakeMember(object* obj);  // holds obj (counted) instead of the former object; the name stays
  void NameChanged();    // counted when a watched list holds this reference
  [[nodiscard]] kresult LoadFromTree(kstring* data, const char* name, const char* path);

  // Short texts held in place: references are made and attached all the time (every call and block of
  // a script), and a kernel text would take a pooled block under the library's lock for each.
  kshorttext type;  // class name and one "[]" per dimension; empty for an untyped reference
  kshorttext name;
  bool attached = false;
};

#define A_REF_HERE __FILE__, __LINE__

// A new reference constructed in the list (class, name, dims); null when it cannot be made or appended.
a_ref* new_member_ref(kobjlist* list, const char* class_name, const char* name, uint8_t dims, const char* file,
                      int line);
// A new reference to an existing object appended to the list: K_OK, K_BADARG for no list or object, K_NOMEM
// otherwise.
kresult add_member_ref(kobjlist* list, object* obj, const char* name, const char* file, int line);

class kchunk;
// Object files. Reads the whole file into data and parses it into root; the root must be "Kobj" with a
// readable "Kcls" (its text goes to class_name), else K_NOTFOUND. Open and parse errors are returned as they
// are.
[[nodiscard]] kresult read_object_file(const char* path, kstring* data, kchunk* root, kstring* class_name);
// Writes obj as one "Kobj" chunk (named when name is given) to path: into a temporary file in the same
// folder that then replaces the target, so that a failed write never leaves a damaged file. K_NOOPEN when
// the file cannot be created, else the save's or the write's error.
[[nodiscard]] kresult write_object_file(const char* path, object* obj, const char* name);
// Makes the folder and its missing parents; K_OK or K_NOOPEN.
[[nodiscard]] kresult make_folder_path(const char* folder);
