// mmtravars: the list page of the current track's timed properties, one row (mmtvlentry) each, with a
// shared row of key buttons. A row shows the property's name over a bar that marks its value at the
// current time within its range; its buttons move to the previous or next key and open the property
// on the variable page; a click on the bar keys the value under the pointer.
//
// Rows are made when a track has more properties than any before and are kept (hidden) for later
// tracks. GUI thread only: handlers mark damage; nothing is drawn outside the redraw pass.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "kernel/a_ref.h"
#include "plugin/mmeditor/panels/i_trackpanel.h"

// The contrast of two colours as the web's rules count it: 1 (the same) to 21 (black and white).
double colour_contrast(argb a, argb b);
// A text colour that reads on every ground given: the text's own colour at a contrast of 4.5 or more on
// each, else black or white, whichever reads better where it reads worst.
argb readable_text_colour(argb text, std::span<const argb> grounds);
inline argb readable_text_colour(argb text, argb ground) { return readable_text_colour(text, {&ground, 1}); }

class mmtvlentry : public trackpanel {
 public:
  using base = trackpanel;
  mmtvlentry() = default;
  ~mmtvlentry() override;

  object* Input(object* sender) override;
  kresult OnAttach(gui* g) override;
  kresult Draw(gui* g) override;
  kresult Layout(gui* g) override;
  kresult OnEvent(gui* g, guievent_record* event) override;

  // Binds the row to the strip and one of its item's timed properties: K_OK; anything missing leaves
  // the row unbound: K_FAIL.
  kresult Bind(viewedititem* strip, object* property);
  // The bound property, or null.
  object* GetVariable();
  stringbox* GetNameBox() const { return name_box; }
  gadget* GetPageButton() const { return page_button; }
  // The bar's value at pointer column x of a box w pixels wide over [minimum, maximum]: false when
  // nothing can be set (an empty box or range, values that are not finite).
  static bool ValueAtColumn(int32_t x, int32_t w, double minimum, double maximum, double* out);

 private:
  // The name box's ground and, for a float, the value bar and the default mark over it.
  void DrawBar();
  argb ground = 0;  // the name box's ground, set by the layout
  stringbox* name_box = nullptr;
  gadget* page_button = nullptr;
  a_ref variable_ref{A_REF_HERE};
};

class mmtravars : public trackpanel {
 public:
  using base = trackpanel;
  mmtravars() = default;
  ~mmtravars() override;

  object* Input(object* sender) override;
  kresult OnAttach(gui* g) override;
  kresult Layout(gui* g) override;
  kresult BindItem(viewedititem* strip) override;

  int32_t RowCount() const { return static_cast<int32_t>(rows.size()); }
  mmtvlentry* RowAt(int32_t i) const { return i >= 0 && i < RowCount() ? rows[static_cast<size_t>(i)] : nullptr; }
  gadget* GetToolRow() const { return tool_row; }

 private:
  void ReleaseRows();
  gadget* tool_row = nullptr;
  std::vector<mmtvlentry*> rows;  // held by the gadget tree, in the order made
};

// The rows' shares: with `shared` pixels for n rows, row j's top and height when it needs `need`
// pixels (centred in its share when it needs less; its share counted from 0).
struct row_share {
  int32_t top = 0, height = 0;
};
row_share share_of_row(int32_t shared, int32_t n, int32_t j, int32_t need);

object* mmtvlentry_factory();
object* mmtravars_factory();
// "mmtvlentry" and "mmtravars" from "trackpanel": K_OK or K_FAIL.
kresult register_mmtvlentry_class();
kresult register_mmtravars_class();
