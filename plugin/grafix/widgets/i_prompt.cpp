// prompt: the message area and the button row, the default "Ok", and the row's equal shares.
#include "plugin/grafix/widgets/i_prompt.h"

#include <new>
#include <string>

#include "kernel/a_class.h"
#include "kernel/kheldlist.h"
#include "sos/ktext/kresult.h"

namespace {

constexpr uint32_t kRowBits = FBIT_ROW;        // 0x140
constexpr uint32_t kColumnBits = FBIT_COLUMN;  // 0x280

}  // namespace

prompt::prompt() { align = GALIGN_LEFT | GALIGN_TOP; }

// CreateChild and content added from outside both go by this answer, so the value of message
// decides where a new child lands.
gadget* prompt::GetChildContainer() { return message ? message->GetChildContainer() : this; }

kresult prompt::BuildParts() {
  if (!row) {
    // Made in the prompt itself, never in a message area that is already there.
    gadget* area = message;
    // With message null, GetChildContainer answers with the prompt itself. The old area is put
    // back before the row is checked, so a failed row does not lose it.
    message = nullptr;
    row = CreateChild(nullptr, "gadget", "button");
    message = area;
    if (!row) return K_FAIL;
    row->SetSizeFlags(kRowBits);
    row->SetStyleName("bmp_butts");
  }
  if (!message) {
    gadget* area = CreateChild(nullptr, "gadget", "gadget");
    if (!area) return K_FAIL;
    area->SetSizeFlags(kColumnBits);
    area->SetStyleName("bmp_more");
    // Set only once the area is fully styled; a failure above leaves message null, and the next
    // call tries again without making a second row.
    message = area;
  }
  return K_OK;
}

gadget* prompt::AddPromptButton(const char* name, const char* text) {
  if (BuildParts() != K_OK) return nullptr;
  gadget* b = row->AddButton(nullptr, name, text);
  if (!b) return nullptr;
  b->SetStyleName((std::string("pmt_but_") + (name ? name : "")).c_str());
  if (!text || !*text) b->ClearCaption();
  return b;
}

kresult prompt::OnAttach(gui* g) {
  if (kresult r = base::OnAttach(g); r != K_OK) return r;
  SetSizeFlags(kColumnBits);
  if (BuildParts() != K_OK) return K_FAIL;
  kheldlist<gadget> buttons;
  // Buttons found in the row after the base attach suppress the default "Ok".
  if (row->CollectGadgets(buttons.References(), buttons.Objects(), "button") > 0) return K_OK;
  return AddPromptButton("Ok", "Ok") ? K_OK : K_FAIL;
}

kresult prompt::OnDetach(gui* g) {
  // Both pointers go before the base detaches, so GetChildContainer falls back to the prompt and
  // neither outlives its child.
  message = nullptr;
  row = nullptr;
  return base::OnDetach(g);
}

kresult prompt::Layout(gui* g) {
  if (!message || !row) return K_FAIL;
  gfxrect R;
  GetRect(&R);
  gfxrect row_rect;
  kheldlist<gadget> buttons;
  const int32_t n = row->CollectGadgets(buttons.References(), buttons.Objects(), "button");
  int32_t height = 0;
  // Without buttons, or without a known height, row_rect stays as constructed and the message area
  // gets all of R.
  if (n > 0 && row->GetNeededHeight(g, &height)) {
    carve_rect(&row_rect, &R, height, GFX_SIDE_BOTTOM);
    const int64_t W = row_rect.Width();
    int64_t i = 0;
    for (gadget* b : buttons) {
      b->SetAlign(0);
      // Each edge is computed from the whole width, so rounding leaves no gaps and the last share
      // ends at W: 100 pixels for 3 buttons give 0..33, 33..66 and 66..100. The products are taken
      // in 64 bits.
      gfxrect share(static_cast<int32_t>(i * W / n), 0, static_cast<int32_t>((i * W + W) / n), row_rect.Height());
      if (!b->HasOwnCaption()) share.left = share.right + 1;  // hidden, its share of the row stays blank
      b->SetRect(&share);
      i++;
    }
  }
  row->SetRect(&row_rect);
  message->SetRect(&R);
  return message->Layout(g);
}

object* prompt_factory() { return new (std::nothrow) prompt(); }

kresult register_prompt_class() { return register_class("prompt", "gadget", prompt_factory) ? K_OK : K_FAIL; }
