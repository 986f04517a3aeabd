// Fuzz target: object files (one "Kobj" chunk tree) loaded into new and existing objects.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_kernel.h"
#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_keyvalues.h"
#include "kernel/i_object.h"
#include "kernel/kchunk.h"
#include "kernel/kernel.h"
#include "kernel/kstring.h"

namespace {

object* value_factory() { return object_factory(); }

// A kernel with a few classes whose members nest, made once.
void setup() {
  // The initialiser of a function-local static runs once per process, so the classes stay
  // registered and only the first input pays for them. A base is registered before the class that
  // names it, as int is before float.
  static bool done = [] {
    start_fuzz_kernel("object_file_fuzz");
    register_class("primitive", "object", nullptr)->is_abstract = true;
    register_class("string", "primitive", value_factory);
    register_class("int", "primitive", value_factory);
    register_class("float", "int", value_factory);
    a_class* leaf = register_class("fz_leaf", "object", object_factory);
    leaf->AddProperty("string", "Text", 0, nullptr, false, false, false);
    leaf->AddProperty("int", "Count", 0, nullptr, false, false, false);
    a_class* node = register_class("fz_node", "object", object_factory);
    node->AddProperty("fz_leaf", "Left", 0, nullptr, false, false, false);
    node->AddProperty("fz_leaf", "Right", 0, nullptr, false, false, false);
    node->AddProperty("int", "Width", 0, nullptr, false, false, false);
    (void)register_keyvalues_classes();  // declares keyvalue's members now that string exists
    node->AddProperty("fz_leaf", "Leaves", 1, nullptr, false, false, false);
    node->AddProperty("int", "Grid", 2, nullptr, false, false, false);
    node->AddProperty("keyvalues", "Props", 0, nullptr, false, false, false);
    // Passes no factory and, unlike primitive, is not marked abstract, so a file can name a
    // derived class that brings no factory of its own.
    register_class("fz_node_sub", "fz_node", nullptr);
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  // The 1 MiB limit also keeps the cast of size to int32_t exact.
  if (size > (1u << 20)) return 0;
  kstring bytes;
  int32_t written = 0;
  if (size > 0) (void)bytes.Write(data, static_cast<int32_t>(size), &written);
  {
    a_ref loaded(A_REF_HERE);
    (void)loaded.LoadFromStream(&bytes, "fuzzed");
  }
  {
    // Starts from a constructed fz_node, where the block above starts from an empty reference.
    // Both loads below use this same reference, so ReadObject meets whatever LoadFromChunk left in
    // it.
    a_ref existing("fz_node", "n", 0, A_REF_HERE);
    (void)bytes.Rewind();
    kchunk root;
    // A failed parse skips only this load; ReadObject still gets the bytes.
    if (root.Parse(&bytes) == K_OK && existing.member) (void)existing.member->LoadFromChunk(&root);
    (void)bytes.Rewind();
    (void)bytes.ReadObject(&existing);
  }
  return 0;
}
