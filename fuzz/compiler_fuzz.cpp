// Fuzz target: script text compiled as a method body and as interpreted text, then listed.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_kernel.h"
#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "kernel/i_object.h"
#include "kernel/k_tokenizer.h"
#include "kernel/kernel.h"
#include "kernel/kobjlist.h"
#include "kernel/kstring.h"

namespace {

object* value_factory() { return object_factory(); }

// A kernel with the number classes, stand-ins for the classes not built yet, and a host class with a
// property, a member of its own kind and a method to call; made once. The compiler's reports go to
// /dev/null.
a_classmember* host_method() {
  static a_classmember* method = [] {
    start_fuzz_kernel("compiler_fuzz");
    if (!find_class("string")) register_class("string", "primitive", value_factory);
    if (!find_class("bool")) register_class("bool", "primitive", value_factory);
    a_class* host = register_class("fz_host", "object", object_factory);
    host->AddProperty("int", "v", 0, nullptr, false, false, false);
    host->AddProperty("float", "list", 1, nullptr, false, false, false);
    host->AddProperty("fz_host", "next", 0, nullptr, false, false, false);
    host->AddMethod("int", "Twice", "int", "k", false);
    host->AddMethod("string", "Name", "object", "k", false);
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) dup2(quiet, 1);
    return host->AddMethod("int", "Run", "int", "n", false);
  }();
  return method;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Token lists cost O(n^2) to build; class files and interpreted texts are small.
  if (size > 4096) return 0;
  a_classmember* declared = host_method();
  if (!declared) return 0;
  const char* text = reinterpret_cast<const char*>(data);
  for (int as_method = 0; as_method < 2; as_method++) {
    kobjlist tokens;
    if (tokenize_script(text, static_cast<int32_t>(size), &tokens) != K_OK) return 0;
    a_classmember body;
    if (as_method) body.CopyDeclaration(declared);
    else body.owner = declared->owner;
    (void)body.Compile(&tokens, "fuzz.klass");
    kstring listing;
    (void)body.Print(&listing);
  }
  return 0;
}
