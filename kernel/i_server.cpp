// server: the abstract service that a process runs over a connection.
#include "kernel/i_server.h"

#include <chrono>
#include <thread>

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "kernel/i_stream.h"
#include "kernel/k_process.h"
#include "kernel/kernel.h"
#include "sos/ktext/kresult.h"
#include "kernel/socketstream.h"
#include "sos/ktext/kpoll.h"
#include "sos/ktext/ktext.h"

// Turns a script call of "Run" into a protocol running between two devices. CallMethod finds the
// devices and calls the virtual Run, which derived servers replace; the plain one only waits.
// Start and Stop set the running flag that IsRunning reads together with the states of kernel and
// process, so Start must come before a loop that tests IsRunning.
server::server() = default;

server::~server() = default;

object* server::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  if (!method) return nullptr;
  // The hash only picks the case; the name is compared again, so another name with the same hash
  // still goes to the base class.
  switch (method->NameHash()) {
    case kname("Run"):
      if (method->Is("Run")) {
        kdevstream* in = stream_device_of(input);
        if (!in && process && process->stdin_ref.IsAttached()) in = stream_device_of(process->stdin_ref.member);
        if (!in) return output;
        kdevstream* out = stream_device_of(output);
        if (!out && process && process->stdout_ref.IsAttached()) out = stream_device_of(process->stdout_ref.member);
        if (!out) return output;
        Run(process, method, in, out);
        // The listener may hand its next connection to a worker thread.
        if (auto* socket = dynamic_cast<socketstream*>(in)) socket->ReleaseBusy();
        return output;
      }
      break;
  }
  return base::CallMethod(process, method, input, output);
}

kresult server::Run(k_process* process, a_classmember*, kdevstream*, kdevstream*) {
  Start(process);
  // IsRunning is asked anew every 100 milliseconds, so a stop is noticed with at most about that
  // delay.
  poll_until([&] { return !IsRunning(process); }, std::chrono::milliseconds(100), no_deadline);  // always true
  Stop(process);
  return K_FAIL;
}

bool server::IsRunning(k_process* process) {
  kernel* k = get_kernel();
  if (!k || k->IsStopping() || !process) return false;
  return process->GetState() == PROC_WAITING && running_.load();
}

void server::Start(k_process*) { running_.store(true); }

void server::Stop(k_process*) { running_.store(false); }

// The class loader of class files comes with the compiler; until then a class is found when it is
// registered.
kresult server::NeedClass(k_process*, const char* path) {
  if (!path || !*path) return K_FAIL;
  return find_class(path) ? K_OK : K_FAIL;
}

// The first character is read only after the text has passed as an identifier.
bool is_public_identifier(const char* text) { return is_identifier(text) && text[0] != '_'; }

kresult register_server_class() {
  a_class* c = register_class("server", "object", nullptr);
  if (!c) return K_FAIL;
  c->is_abstract = true;
  c->AddHelperThread("Run", true);
  // The parallel text repeats the name given to AddHelperThread above, so the two must stay the
  // same.
  if (a_classmember* m = c->AddMethod("object", "Run", "object", "input", false)) m->parallel.SetText("Run");
  return K_OK;
}
