// k_call: spawning a process from a call object's properties, and the registration of "call".
#include "kernel/k_call.h"

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "kernel/a_ref.h"
#include "kernel/k_process.h"
#include "kernel/kernel.h"
#include "sos/ktext/kresult.h"

// Method and Text must hold objects because GetText is called on them; Context, Input and Output
// need only exist as members, so Spawn may get null for their values. Text's text goes to
// NewProcessRef, Method's to Spawn.
kresult k_call::SpawnService() {
  a_ref* context = FindMember("Context");
  a_ref* output = FindMember("Output");
  a_ref* method = FindMember("Method");
  a_ref* input = FindMember("Input");
  a_ref* text = FindMember("Text");
  if (!context || !output || !method || !input || !text || !method->member || !text->member) return K_FAIL;
  kernel* k = get_kernel();
  if (!k || !k->RootProcess()) return K_FAIL;
  a_ref* ref = k->NewProcessRef(text->member->GetText());
  if (!ref) return K_FAIL;
  if (k->RootProcess()->Spawn(ref, context->member, nullptr, nullptr, nullptr, output->member,
                              method->member->GetText(), input->member) == K_OK)
    return K_OK;
  // The ref was made before Spawn ran, so a failed spawn has to take it back out of the kernel;
  // after a successful one it stays.
  k->RemoveProcessRef(ref);
  return K_FAIL;
}

object* k_call::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  if (method && method->Is("SpawnService")) {
    const int32_t r = SpawnService();
    // The code is stored only in an output whose class is exactly "result". Any other output, or
    // none, comes back untouched although the spawn has been tried, so a failure is then not
    // reported.
    if (output && output->GetClass() && output->GetClass() == find_class("result")) output->SetInt(r);
    return output;
  }
  return object::CallMethod(process, method, input, output);
}

namespace {
object* call_factory() { return new k_call(); }
}  // namespace

kresult register_call_class() {
  a_class* c = register_class("call", "object", call_factory);
  if (!c) return K_FAIL;
  // Properties whose class doesn't exist yet are refused and added by a later call; existing names
  // are refused, so calling this again adds only what is missing.
  c->AddProperty("object", "Context", 0, nullptr, false, false, false);
  c->AddProperty("object", "Output", 0, nullptr, false, false, false);
  c->AddProperty("string", "Method", 0, nullptr, false, false, false);
  c->AddProperty("object", "Input", 0, nullptr, false, false, false);
  c->AddProperty("string", "Text", 0, nullptr, false, false, false);
  // Each flag turns true only once its AddMethod returns non-null, so a later call retries just
  // the methods that failed.
  static bool save_added = false, spawn_added = false;
  if (!save_added) save_added = c->AddMethod("result", "SaveAsService", "string", "input", false) != nullptr;
  if (!spawn_added) spawn_added = c->AddMethod("result", "SpawnService", "object", "input", false) != nullptr;
  return K_OK;
}
