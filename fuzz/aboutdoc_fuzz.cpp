// Fuzz target: about documents as the about box receives them from a server, built into rows. Only
// string boxes, buttons and nested boxes come out, at most vekout::kMaxParts of them; four levels of
// nested boxes are built, and a box of the fifth level stays empty.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_kernel.h"
#include "kernel/a_ref.h"
#include "kernel/kitem.h"
#include "sos/ktext/kresult.h"
#include "kernel/kstring.h"
#include "plugin/grafix/a_grafix.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/pictures/i_vekout.h"

namespace {

struct about {
  a_ref screen{A_REF_HERE};
  a_ref box{A_REF_HERE};
  gui* g = nullptr;
  vekout* v = nullptr;

  about() {
    (void)start_fuzz_kernel("aboutdoc_fuzz");
    if (!register_grafix_plugin()) return;
    if (screen.Construct("gui", "screen", 0, A_REF_HERE) != K_OK) return;
    if (box.Construct("vekout", "about", 0, A_REF_HERE) != K_OK) return;
    g = dynamic_cast<gui*>(screen.member);
    v = dynamic_cast<vekout*>(box.member);
  }
};

// The parts under a box; traps on a part of another kind or a box nested too deep.
int32_t check(gadget* box, int depth) {
  klist kids;
  (void)box->ListChildGadgets(&kids);
  if (depth > vekout::kBuildDepth && kids.GetCount() > 0) __builtin_trap();
  int32_t n = 0;
  for (gadget* c : kitems<gadget>(kids)) {
    n++;
    if (c->IsType("vekout")) n += check(c, depth + 1);
    else if (!c->IsType("stringbox") && !c->IsType("button")) __builtin_trap();
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static about a;
  if (!a.g || !a.v || size > size_t(vekout::kBodyCap)) return 0;
  kstring text;
  int32_t written = 0;
  if (size > 0 && text.Write(data, static_cast<int32_t>(size), &written) != K_OK) return 0;
  (void)a.v->BuildAboutDocument(a.g, &text);
  if (check(a.v, 1) > vekout::kMaxParts) __builtin_trap();
  return 0;
}
