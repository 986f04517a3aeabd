// Fuzz target: style sheets read as profiles and applied to a small gadget tree. Every value goes
// through the style value readers; margins and sizes stay within 0 .. 16384 and image names never
// leave the sheet's folder.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_kernel.h"
#include "kernel/a_ref.h"
#include "kernel/kitem.h"
#include "kernel/knamedvalue.h"
#include "kernel/kprofile.h"
#include "sos/ktext/kresult.h"
#include "kernel/kstring.h"
#include "plugin/grafix/a_grafix.h"
#include "plugin/grafix/core/stylevalues.h"
#include "plugin/grafix/gadget/i_gadget.h"

namespace {

struct tree {
  a_ref root{A_REF_HERE};
  std::string folder;
  bool ready = false;

  // Builds three levels: the root, a styled frame and a plain gadget under it, and a hole inside
  // the frame. The flag ready is set last, so after any early return every input is skipped
  // instead of running on half a tree.
  tree() {
    (void)start_fuzz_kernel("stylesheet_fuzz");
    if (!register_grafix_plugin()) return;
    folder = (std::filesystem::temp_directory_path() / "qx7_stylesheet_fuzz" / "skin").string();
    std::filesystem::create_directories(folder);
    if (root.Construct("gadget", "root", 0, A_REF_HERE) != K_OK) return;
    auto* g = dynamic_cast<gadget*>(root.member);
    if (!g) return;
    (void)g->SetText("root");
    gadget* row = g->CreateChild(nullptr, "frame", "second");
    if (!row) return;
    (void)row->SetStyleName("boxed");
    (void)row->CreateChild(nullptr, "hole", "pictured");
    (void)g->CreateChild(nullptr, "gadget", "negative");
    ready = true;
  }
  gadget* get() { return dynamic_cast<gadget*>(root.member); }
};

// Checks the four margins and the fixed size of g, then its children. Recursion stops after level
// 8, well beyond the three levels built above.
void check_sizes(gadget* g, int depth) {
  const intrect& m = g->Margins();
  for (int32_t v : {m.x1, m.y1, m.x2, m.y2, g->FixedSize().x, g->FixedSize().y})
    if (v < 0 || v > style_int_max) __builtin_trap();
  klist children;
  (void)g->ListChildGadgets(&children);
  if (depth < 8)
    for (gadget* c : kitems<gadget>(children)) check_sizes(c, depth + 1);
}

// Tries every value with every reader, whatever key it stands under, so each reader also meets
// text meant for the others.
void check_values(kprofile& sheet, const std::string& folder) {
  for (int32_t s = 0; s < sheet.GetCount(); s++) {
    kprofilesection* section = sheet.SectionAt(s);
    for (int32_t i = 0; i < section->GetCount(); i++) {
      const char* v = section->At(i)->GetValue()->GetText();
      // This reader has no way to report failure, so the range must hold for text that is no
      // number as well.
      const int32_t n = parse_style_int(v);
      if (n < 0 || n > style_int_max) __builtin_trap();
      int32_t size = 0;
      // The size is judged only when the reader accepts the text.
      if (parse_style_font_size(v, 14, &size) && (size < 4 || size > 512)) __builtin_trap();
      uint32_t word = 0;
      (void)parse_style_align(v, &word);
      kstring path;
      if (style_image_path(folder.c_str(), v, &path)) {
        const std::string p = path.GetText();
        // The prefix test alone is not enough: folder + "/../x.png" begins with the folder yet
        // leads out of it. A parent step is therefore looked for inside the path and at its end,
        // while a name such as "a..b" passes.
        if (p.compare(0, folder.size(), folder) != 0 || p.find("/../") != std::string::npos ||
            (p.size() >= 3 && p.compare(p.size() - 3, 3, "/..") == 0))
          __builtin_trap();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first input and kept, so each sheet is applied to a tree that earlier sheets have
  // already styled.
  static tree t;
  if (!t.ready || size > (1u << 16)) return 0;
  kstring text(nullptr, 0);
  int32_t n = 0;
  if (size > 0 && text.Write(data, static_cast<int32_t>(size), &n) != K_OK) return 0;
  (void)text.Rewind();
  kprofile sheet;
  if (sheet.Parse(&text) != K_OK) return 0;
  (void)sheet.GetPath()->SetText(t.folder.c_str());
  // Runs before the sheet is applied, so a bad value traps in its reader, not later as a gadget's
  // size.
  check_values(sheet, t.folder);
  knamedlist keys;
  gadget* root = t.get();
  (void)root->ApplyStyleSheet(t.folder.c_str(), &sheet, &keys);
  check_sizes(root, 0);
  // The tree keeps no pointer to this input's sheet.
  root->SetStyleSheet(nullptr);
  // The sheet is a local and the tree is static, so a pointer left in any gadget would dangle on
  // the next input. The gadgets found below the root are therefore cleared one by one.
  klist all;
  (void)root->FindAllOfClass(&all, "gadget");
  for (gadget* g : kitems<gadget>(all)) g->SetStyleSheet(nullptr);
  return 0;
}
