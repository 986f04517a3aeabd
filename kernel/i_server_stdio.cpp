// server_stdio: the console server and its command language.
#include "kernel/i_server_stdio.h"

#include <cstring>
#include <new>
#include <string>

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "kernel/a_ref.h"
#include "kernel/i_server_peers.h"
#include "kernel/k_process.h"
#include "kernel/k_stackframe.h"
#include "kernel/kdevstream.h"
#include "kernel/kernel.h"
#include "kernel/kfilesys.h"
#include "kernel/kitem.h"
#include "kernel/klimitstream.h"
#include "kernel/kobjlist.h"
#include "sos/ktext/kresult.h"
#include "kernel/kstring.h"
#include "kernel/ktextutil.h"
#include "kernel/socketstream.h"

namespace {

// Runs a line-based console over two devices. Run lets a network peer in only after a login,
// pushes a frame whose variables last for the session, and hands each line to ExecuteCommand. That
// splits the line into words, tries the built-in commands and gives what is left to the script
// interpreter. Listings go from PrintMembersOf down to a recursive walk over an object's
// properties.
constexpr int32_t kListingDepthLimit = 16;


// Writes the pieces of an answer in order.
void say(kstreambase* out, std::initializer_list<const char*> pieces) {
  // The results of the appends are not looked at, so a peer that went away is noticed by the next
  // read in Run.
  for (const char* p : pieces) out->Append(p);
}

// The type text of a declaration's result or argument: the class name and one "[]" per dimension.
std::string type_text(const kstring& name, uint8_t dims) {
  // A name "int" with dims 2 gives "int[][]", the form that parse_type_text reads back in the
  // "new" command.
  std::string t = name.GetText();
  for (int i = 0; i < dims; i++) t += "[]";
  return t;
}

void indent(kstreambase* out, int32_t depth) { write_indent(out, depth); }

}  // namespace

// Names are compared with case, unlike the command words, and only the first match is removed. The
// return inside the loop matters: the walk must not go on from an item that was just deleted.
kresult remove_named_item(klist* list, const char* name) {
  if (!list || !name || !*name) return K_BADARG;
  for (a_ref* r : kitems<a_ref>(*list))
    if (std::strcmp(r->GetName(), name) == 0) return list->RemoveAndDelete(kslot(r));  // ends the walk
  return K_NOTFOUND;
}

kresult server_stdio::Run(k_process* process, a_classmember* method, kdevstream* in, kdevstream* out) {
  if (!process || !in || !out) return K_BADARG;
  // Over the network the console is reached only by a peer that logged in.
  const bool network = dynamic_cast<socketstream*>(in) || dynamic_cast<socketstream*>(out);
  // One socket on either side is enough to demand the login. The callee sets answer before
  // anything else, so any refusal or broken exchange leaves it different from login_ok and the
  // connection is closed here.
  if (network) {
    int32_t answer = -1;
    (void)run_peer_login(process, in, out, &answer);  // the answer says how it went
    if (answer != login_ok) {
      in->Close();
      return K_OK;
    }
  }
  // This plain object stands for the session in the pushed frame, and its class becomes the owner
  // of the console method. It is declared before the frame is pushed and outlives it.
  a_ref frame_object(A_REF_HERE);
  if (frame_object.Construct("object", "object", 0, A_REF_HERE) != K_OK) return K_NOMEM;
  Start(process);
  a_classmember console;
  if (method) console.CopyDeclaration(method);
  console.is_method = true;
  console.owner = frame_object.member->GetClass();
  if (process->Push(frame_object.member, &console) == K_OK) {
    klimitstream lines(in, kConsoleLineLimit);
    kstring line, trimmed;
    for (;;) {
      // The budget is renewed for each line, so it limits the length of one line and not of the
      // whole session. A line that uses it up ends the dialogue, as does the end of the input.
      lines.SetBudget(kConsoleLineLimit);
      if (lines.ReadUntil(&line, "\n", nullptr) != K_OK || lines.Exhausted()) break;
      trimmed.SetTrimmed(line.GetText());
      // The running state is tested after the read, because the read can block for long; a line
      // that arrives after a stop is dropped, not executed.
      if (!IsRunning(process) || equal_nocase(trimmed.GetText(), "quit")) break;
      if (equal_nocase(trimmed.GetText(), "shutdown")) {
        if (kernel* k = get_kernel()) k->Stop();
        break;
      }
      // The result is ignored on purpose of the dialogue: a command that fails has written its
      // message, and the next line is still read. A blank line gets only the separator.
      ExecuteCommand(process, &console, line.GetText(), out);
      out->Append("--------------------------------\n");
    }
    // Popped only when the push succeeded; otherwise this would take away a frame that belongs to
    // somebody else.
    process->PopFrame();
  }
  Stop(process);
  // The dialogue was the connection's purpose: the peer sees it close.
  if (network) in->Close();
  return K_OK;
}

// Command words are matched without regard to case and in the order below, so a script statement
// that begins with one of them is normally taken as the command. K_EMPTY means a line without
// words; K_UNSUPPORTED means that neither a command nor the interpreter accepted it.
kresult server_stdio::ExecuteCommand(k_process* process, a_classmember* method, const char* line, kstreambase* out) {
  if (!process || !line || !out) return K_BADARG;
  kobjlist words;
  void** items = nullptr;
  const int32_t n = split_text(line, &words, &items, " \n\r\t\v\f", false);
  if (n <= 0) return K_EMPTY;
  // An index past the last word gives an empty text, so the branches can use w1 and w2 before
  // looking at n. The pointers lead into the split words, which must live as long as they do.
  auto word = [&](int32_t i) { return i < n ? kitem<kstring>(items[i])->GetText() : ""; };
  const char* w0 = word(0);
  const char* w1 = word(1);
  const char* w2 = word(2);
  k_stackframe* top = process->TopFrame();

  // The word count is part of the match: "trace" followed by more words falls through to the
  // script interpreter.
  if (equal_nocase(w0, "trace") && n == 1) {
    process->SetTrace(!process->GetTrace());
    say(out, {process->GetTrace() ? "trace mode is now on\n" : "trace mode is now off\n"});
    return K_OK;
  }
  if (equal_nocase(w0, "need")) {
    if (n != 2) {
      say(out, {"need what?\n"});
      return K_OK;
    }
    if (NeedClass(process, w1) != K_OK) {
      say(out, {"no gots vatcha need.\n"});
      return K_FAIL;
    }
    return K_OK;
  }
  if (equal_nocase(w0, "help")) {
    if (n == 1) {
      say(out, {"help [classname]\n"});
      return K_OK;
    }
    a_class* c = find_class(w1);
    if (!c) {
      // When no class has this name, it is resolved as an object instead, so help also works on a
      // variable and shows the methods of its class.
      object* o = resolve_object(process, w1);
      c = o ? o->GetClass() : nullptr;
    }
    if (!c) {
      say(out, {"class \"", w1, "\" not found. you may import using \"need [plugin]\"... "});
      return K_OK;
    }
    klist members;
    c->ListMembers(&members, false);
    a_class* announced = nullptr;
    for (a_classmember* m : kitems<a_classmember>(members)) {
      // A heading is written each time the owner differs from the one before, so the members of
      // one class need to stand together in the list to share a heading.
      if (m->owner && m->owner != announced) {
        announced = m->owner;
        say(out, {"Methods of Class \"", announced->GetName(), "\"\n"});
      }
      // Properties are left out, and so are methods whose result or argument class is not known.
      if (!m->IsMethod() || !m->type_class || !m->arg_class) continue;
      const std::string result = type_text(m->type_text, m->dims);
      const std::string arg = type_text(m->arg_type_text, m->arg_dims);
      // An operator is shown without the equals sign and parentheses, as in "int + int"; other
      // methods look like "int = Name(int)".
      if (is_operator_name(m->GetName()))
        say(out, {"   ", result.c_str(), " ", m->GetName(), " ", arg.c_str(), "\n"});
      else
        say(out, {"   ", result.c_str(), " = ", m->GetName(), "(", arg.c_str(), ")\n"});
    }
    return K_OK;
  }
  // Four or more words are not taken as this command and go on to the interpreter.
  if (equal_nocase(w0, "new") && n < 4) {
    if (n == 1) {
      say(out, {"new what?\n"});
      return K_OK;
    }
    kstring cls_name;
    uint8_t dims = 0;
    // The brackets are split from the name first: "int[]" is looked up as class "int" with one
    // dimension.
    a_class* c = parse_type_text(w1, &cls_name, &dims) == K_OK ? find_class(cls_name.GetText()) : nullptr;
    if (!c) {
      say(out, {w1, " is not a valid class name.\n"});
      return K_FAIL;
    }
    if (!top) return K_FAIL;
    // With no variable name given, the class name serves as the name too: "new int" makes a
    // variable called int, so a second one is refused.
    if (n == 2) {
      if (process->FindVariable(cls_name.GetText(), true)) {
        say(out, {w1, " already exists.\n"});
        return K_FAIL;
      }
      if (!new_member_ref(top, c->GetName(), cls_name.GetText(), dims, A_REF_HERE)) {
        say(out, {"failed to create \"", w1, "\".\n"});
        return K_FAIL;
      }
      return K_OK;
    }
    // Dimensions belong to the last word: "new int[]" and "new int x[]" pass, while "new int[] x"
    // is refused.
    if (dims > 0) {
      say(out, {"array [] belongs to LAST token.\n"});
      return K_FAIL;
    }
    kstring var_name;
    uint8_t var_dims = 0;
    if (parse_type_text(w2, &var_name, &var_dims) != K_OK) {
      say(out, {w2, " is not a valid expression.\n"});
      return K_FAIL;
    }
    if (!is_identifier(var_name.GetText())) {
      say(out, {"invalid name \"", var_name.GetText(), "\".\n"});
      return K_FAIL;
    }
    if (process->FindVariable(var_name.GetText(), true)) {
      say(out, {var_name.GetText(), " already exists.\n"});
      return K_FAIL;
    }
    if (!new_member_ref(top, c->GetName(), var_name.GetText(), var_dims, A_REF_HERE)) {
      say(out, {"failed to create \"", c->GetName(), " ", w1, "\".\n"});
      return K_FAIL;
    }
    return K_OK;
  }
  if (equal_nocase(w0, "delete")) {
    if (n != 2) {
      say(out, {"delete takes exactly 1 argument.\n"});
      return K_BADARG;
    }
    // Names that begin with an underscore are refused here, just as the plain "p" command leaves
    // them out of its listing.
    if (!is_public_identifier(w1)) {
      say(out, {"\"", w1, "\" is not a valid variable name.\n"});
      return K_BADARG;
    }
    if (!process->FindVariable(w1, true)) {
      say(out, {"Variable \"", w1, "\" not found.\n"});
      return K_NOTFOUND;
    }
    const kresult r = remove_named_item(top, w1);
    if (r != K_OK) say(out, {"failed.\n"});
    return r;
  }
  if (equal_nocase(w0, "save")) {
    if (n == 1) {
      say(out, {"save what? where-to?\n"});
      return K_BADARG;
    }
    if (n >= 4) {
      say(out, {"save takes up to 3 argument.\n"});
      return K_BADARG;
    }
    a_ref* var = process->FindVariable(w1, false);
    if (!var || !var->IsAttached()) {
      say(out, {"object \"", w1, "\" not found.\n"});
      return K_NOTFOUND;
    }
    if (n == 2) {
      // An object that already has a name is saved as it is. One without a name gets a path made
      // from the variable's name, and a file that exists there is not overwritten.
      if (!*var->member->GetName()) {
        kstring path;
        const kresult r = process->ResolveFile(var->GetName(), &path, true);
        if (r != K_OK) return r;
        if (is_file(path.GetText())) {
          say(out, {"the disk file \"", w1, "\" already exists in the current directory.\n"});
          return K_FAIL;
        }
        var->member->SetName(path.GetText());  // a name fails only for want of memory
      }
      return var->SaveToFile(process, nullptr);
    }
    kstring folder, file;
    if (process->ResolveFilePath(w2, &folder, &file, true) != K_OK) {
      say(out, {"unable to open disk file \"", w2, "\".\n"});
      return K_FAIL;
    }
    folder.Append(file.GetText());
    // The object takes the given path as its name, so a later "save" with only the variable finds
    // a name and skips the search for a path.
    var->member->SetName(folder.GetText());  // a name fails only for want of memory
    return var->SaveToFile(process, nullptr);
  }
  if (equal_nocase(w0, "load")) {
    if (n != 2 && n != 3) {
      say(out, {"load takes 2 or 3 argument.\n"});
      return K_BADARG;
    }
    // With two words the variable's name is also the file's name; with three the last word is the
    // file.
    const char* f = n == 2 ? w1 : w2;
    if (!is_identifier(w1)) {
      say(out, {"\"", w1, "\" is not a valid variable name.\n"});
      return K_FAIL;
    }
    if (process->FindVariable(w1, false)) {
      say(out, {"already loaded \"", w1, "\".\n"});
      return K_FAIL;
    }
    // The variable has to exist before the load, which fills it. Each failure below removes it
    // again, or a second attempt would be answered with "already loaded".
    a_ref* var = top ? new_member_ref(top, "object", w1, 0, A_REF_HERE) : nullptr;
    if (!var) {
      say(out, {"unable to find or create variable \"", w1, "\".\n"});
      return K_FAIL;
    }
    kstring folder, file;
    if (process->ResolveFilePath(f, &folder, &file, true) != K_OK) {
      remove_named_item(top, w1);
      say(out, {"unable to locate disk file \"", base_name(f), "\".\n"});
      return K_FAIL;
    }
    folder.Append(file.GetText());
    if (var->LoadFromFile(process, w1, folder.GetText()) != K_OK) {
      remove_named_item(top, w1);
      say(out, {"unable to open/load/parse disk file \"", f, "\".\n"});
      return K_FAIL;
    }
    return K_OK;
  }
  if (equal_nocase(w0, "p")) {
    if (n == 2) return PrintMembersOf(process, w1, out, 5);
    // Without a name, the attached variables of the current frame are dumped, leaving out names
    // that are not public.
    if (n >= 3 || !top) return K_OK;
    for (a_ref* r : kitems<a_ref>(*top)) {
      if (!r->IsAttached() || !is_public_identifier(r->GetName())) continue;
      kstring dump;
      r->Dump(process, &dump);
      say(out, {dump.GetText(), "\n"});
    }
    return K_OK;
  }
  if (equal_nocase(w0, "cd")) {
    if (n >= 3) {
      say(out, {"cd takes up to 1 argument.\n"});
      return K_BADARG;
    }
    if (n == 1) {
      kstring folder;
      const kresult r = process->GetFolder(&folder);
      if (r != K_OK) return r;
      // Backslashes are turned round in this local copy only, so the folder is shown in one form
      // on each platform.
      for (char* p = folder.GetData(); p && *p; p++)
        if (*p == '\\') *p = '/';
      say(out, {folder.GetText(), "\n"});
      return K_OK;
    }
    const kresult r = process->ResolvePath(w1, nullptr);
    if (r != K_OK) say(out, {"failed.\n"});
    return r;
  }
  if (equal_nocase(w0, "mkdir") || equal_nocase(w0, "rmdir")) {
    const bool make = equal_nocase(w0, "mkdir");
    if (n != 2) {
      say(out, {make ? "mkdir takes exactly 1 argument.\n" : "rmdir takes exactly 1 argument.\n"});
      return K_BADARG;
    }
    const kresult r = make ? process->MakeFolder(w1) : process->DeletePath(w1);
    if (r != K_OK) say(out, {"failed.\n"});
    return r;
  }
  if (equal_nocase(w0, "ls")) {
    if (n >= 3) {
      say(out, {"ls takes at most 1 argument.\n"});
      return K_BADARG;
    }
    const char* folder = n == 2 ? w1 : "";
    kobjlist entries;
    void** names = nullptr;
    int32_t count = 0;
    if (process->ListFolder(folder, &entries, &names, &count) != K_OK) {
      say(out, {"failed.\n"});
      return K_FAIL;
    }
    kstring full;
    const kresult r = process->ResolveFullPath(folder, &full, true);
    if (r != K_OK) return r;
    // The slash is added only when it is not there yet: "/a" becomes "/a/" and "/a/" stays, so
    // that appending an entry's name gives a usable path for the directory test.
    full.AppendCharUnlessLast('/');
    for (kstring* entry : kitems<kstring>(entries)) {
      const char* name = entry->GetText();
      const std::string path = std::string(full.GetText()) + name;
      kfilesys fs;
      say(out, {name, fs.IsDirectory(path.c_str()) ? "/" : "", "\n"});
    }
    return K_OK;
  }

  // Anything else is a statement of the script language.
  a_ref result(A_REF_HERE), text(A_REF_HERE);
  bool ran = false;
  if (result.Construct("result", "result", 0, A_REF_HERE) == K_OK &&
      text.Construct("string", "string", 0, A_REF_HERE) == K_OK) {
    // The code starts as 1, which a result object reads as false. A statement that leaves the
    // result alone therefore counts as not understood, and only one that sets it to 0 counts as
    // run.
    result.member->SetInt(1);
    text.member->SetText(line);
    // The typed line need not end in a semicolon; this one closes the statement.
    text.member->Append(";");
    Interpret(process, method, text.member, result.member);
    ran = result.member->GetBool();  // a result is true when its code is 0
  }
  if (ran) return K_OK;
  say(out, {"Unknown Command \"", line, "\"\n"});
  return K_UNSUPPORTED;
}

// The underline is as long as the heading: "members of abc" has 14 characters and gets 14 equals
// signs. The object's own dump comes next, then its members from depth 0.
kresult server_stdio::PrintMembersOf(k_process* process, const char* name, kstreambase* out, int32_t flags) {
  if (!process || !name || !out) return K_BADARG;
  a_ref* ref = resolve_object_path(process, name);
  if (!ref || !ref->IsAttached() || !ref->member) return K_NOTFOUND;
  const std::string heading = std::string("members of ") + name;
  say(out, {heading.c_str(), "\n", std::string(heading.size(), '=').c_str(), "\n"});
  kstring dump;
  ref->Dump(process, &dump);
  say(out, {dump.GetText(), "\n\n"});
  return ListMembers(process, ref->member, out, 0, flags);
}

// Begins each listing with an empty path; the recursion carries it along to recognise objects that
// are still open.
kresult server_stdio::ListMembers(k_process* process, object* obj, kstreambase* out, int32_t depth, int32_t flags) {
  klist path;
  return ListMembersOnce(process, obj, out, depth, flags, &path);
}

// The path holds only the objects between the root and this one, so a cycle is stopped while an
// object shared by two members is opened under both. The depth limit also bounds long chains: the
// root is at depth 0 and the deepest level opened is 15.
kresult server_stdio::ListMembersOnce(k_process* process, object* obj, kstreambase* out, int32_t depth,
                                      int32_t flags, klist* path) {
  if (!obj || !obj->GetClass() || !out) return K_BADARG;
  a_class* c = obj->GetClass();
  klist members;
  c->ListMembers(&members, false);
  // Leaves before the object is put on the path, so there is nothing to take off again.
  if (members.GetCount() == 0) return K_EMPTY;
  path->AddLast(kslot(obj));
  bool listed = false;
  bool header = false;
  for (a_classmember* m : kitems<a_classmember>(members)) {
    if (!m->IsInstanceProperty()) continue;
    a_ref* r = obj->FindMember(m->GetName());
    if (!r || !r->IsAttached()) continue;
    // The heading waits for the first attached property, so an object without one prints no empty
    // section.
    if (!header) {
      header = true;
      say(out, {"\n"});
      indent(out, depth);
      say(out, {"this-properties\n"});
      indent(out, depth);
      say(out, {"---------------\n"});
    }
    listed = true;
    kstring dump;
    r->Dump(process, &dump);
    indent(out, depth);
    say(out, {dump.GetText(), "\n"});
    // A member reached again on the way down (an object that holds itself) is not opened twice.
    if (r->member && !path->Contains(kslot(r->member)) && depth + 1 < kListingDepthLimit)
      ListMembersOnce(process, r->member, out, depth + 1, flags, path);
  }
  // Static properties belong to the class and are read from its owner. They are shown for the root
  // alone, or they would be repeated for nested objects of the same class.
  if (depth == 0) {
    header = false;
    for (a_classmember* m : kitems<a_classmember>(members)) {
      if (!m->IsStaticProperty() || !m->owner) continue;
      a_ref* r = m->owner->FindMember(m->GetName());
      if (!r || !r->IsAttached()) continue;
      if (!header) {
        header = true;
        say(out, {"\n"});
        indent(out, depth);
        say(out, {"static properties\n"});
        indent(out, depth);
        say(out, {"-----------------\n"});
      }
      listed = true;
      kstring dump;
      r->Dump(process, &dump);
      indent(out, depth);
      say(out, {dump.GetText(), "\n"});
    }
  }
  // Taking the object off again is what lets a sibling branch open it once more.
  path->Remove(kslot(obj));
  if (listed) say(out, {"\n"});
  return K_OK;
}

object* server_stdio_factory() { return new (std::nothrow) server_stdio(); }

// No method is added here: "Run" is declared on the server class, whose CallMethod reaches this
// class through the virtual Run.
kresult register_server_stdio_class() {
  return register_class("server_stdio", "server", server_stdio_factory) ? K_OK : K_FAIL;
}
