// The separator button between groups of controls.
#include "plugin/mmeditor/timeline/separator_button.h"

#include <cstdint>
#include <string>

#include "plugin/grafix/gadget/i_gadget.h"

namespace {

// The width of a separator between groups of controls.
constexpr int32_t kSeparatorWidth = 8;

// The program-wide number of the next separator.
int32_t next_separator_number() {
  static int32_t counter = 0;
  return counter++;
}

}  // namespace

gadget* add_separator_button(gui* g, gadget* parent) {
  if (!g || !parent) return nullptr;
  gadget* b = parent->CreateChild(g, "button", std::to_string(next_separator_number()).c_str());
  if (!b) return nullptr;
  b->SetCaption("-");
  b->SetStyleName("separator_button");
  // Narrow unless a style sheet says otherwise: it only sets groups of controls apart.
  b->FixedSize().x = kSeparatorWidth;
  return b;
}
