// server_stdio: the console server: a command line on the kernel over an input and an output device.
// A few words are commands (variables, classes, folders); every other line runs as a statement.
#pragma once
#include <cstdint>

#include "kernel/i_server.h"
#include "sos/ktext/kresult.h"

class klist;
class kstreambase;

class server_stdio : public server {
 public:
  using base = server;
  // One dialogue: lines from in, answers to out, each followed by a line of 32 dashes; ends at the end
  // of the input, "quit", "shutdown" (which also stops the kernel) or the server's stop. A network
  // connection must first pass the peer login. K_BADARG for a missing argument, K_NOMEM when the dialogue's
  // frame object cannot be made, else K_OK.
  kresult Run(k_process* process, a_classmember* method, kdevstream* in, kdevstream* out) override;
  // One command line; the answer is appended to out. K_EMPTY for a line without words.
  kresult ExecuteCommand(k_process* process, a_classmember* method, const char* line, kstreambase* out);
  // The listing of the command "p" for one name: K_NOTFOUND when the name resolves to nothing.
  kresult PrintMembersOf(k_process* process, const char* name, kstreambase* out, int32_t flags);
  // The properties of an object, descending into its instance members; an object met again on the
  // way down, or a level deeper than 16, is listed but not opened again.
  kresult ListMembers(k_process* process, object* obj, kstreambase* out, int32_t depth, int32_t flags);

 private:
  kresult ListMembersOnce(k_process* process, object* obj, kstreambase* out, int32_t depth, int32_t flags,
                          klist* path);
};

// Deletes the first item of the list (references) whose name is exactly name: K_BADARG for an empty name,
// K_NOTFOUND when none has it.
kresult remove_named_item(klist* list, const char* name);

// Longest command line a console reads; a longer one ends the dialogue.
inline constexpr int32_t kConsoleLineLimit = 65536;

object* server_stdio_factory();
// "server_stdio" from "server"; K_OK, or K_FAIL.
kresult register_server_stdio_class();
