// mmoptions: the editor's options page.
#include "plugin/mmeditor/pages/i_mmoptions.h"

#include <algorithm>
#include <new>

#include "kernel/a_class.h"
#include "kernel/i_array.h"
#include "plugin/grafix/core/gfxrect.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/project/mmeditor_texts.h"
#include "sos/ktext/kresult.h"

namespace {
// The height of a part that cannot tell its own: the default text height.
constexpr int32_t kDefaultHeight = 14;
}  // namespace

kresult mmoptions::OnSelect(gui*, bool) { return editor ? K_OK : K_FAIL; }

kresult mmoptions::OnAttach(gui* g) {
  if (base::OnAttach(g) != K_OK) return K_FAIL;
  // The parts are cleared before they are rebuilt. If a later step fails, those not reached stay
  // null, and Layout, which tests all four, leaves the unfinished page alone.
  search_term = search_button = results = search_row = nullptr;
  search_row = AddRow(g, 1);
  if (!search_row) return K_FAIL;
  search_row->SetStyleName("mmo_search_row");
  auto* term = dynamic_cast<stringbox*>(search_row->AddStringBox(g, "string", "mmo_searchterm", "search-term", false));
  if (!term) return K_FAIL;
  term->SetBoxText("");
  term->SetStyleName("mmo_search_term");
  search_term = term;
  search_button = search_row->AddButtonFor(g, find_class("mmeditor"), "search");
  if (!search_button) return K_FAIL;
  search_button->SetCaption(mmeditor_text("search"));
  search_button->SetStyleName("mmo_search_button");
  // The peer is this page, unlike the project bar's buttons, whose peer is the editor.
  search_button->SetPeer(this);
  results = CreateChild(g, "gadget", "mmo_searchresults");
  if (!results) return K_FAIL;
  NameChild(results, "mmoptions");
  return K_OK;
}

kresult mmoptions::Layout(gui* g) {
  if (IsNotDrawable(g) || !search_row || !search_term || !search_button || !results) return K_OK;
  gfxrect r;
  GetRect(&r);
  // Moves the rectangle to the origin, because children are placed relative to the page: 10, 20,
  // 210, 320 becomes 0, 0, 200, 300.
  r = gfxrect{0, 0, r.Width(), r.Height()};
  ShrinkByMargins(&r);
  int32_t row_height = kDefaultHeight;
  if (!search_row->GetNeededHeight(g, &row_height)) row_height = kDefaultHeight;
  gfxrect row;
  // Cuts the row off the top of r. What is left of r becomes the results area further down, so
  // this has to come first.
  carve_rect(&row, &r, row_height, GFX_SIDE_TOP);
  search_row->SetRect(&row);
  // The button takes its needed width, at least half the row; the term box the rest, both centred as
  // one block with the button on the right.
  const int32_t width = row.Width();
  // With a row 300 wide, a button needing 80 and a term box needing 100, the button gets 150, the
  // box min(150, 100) = 100, and left is (300 - 250) / 2 = 25, which puts the button at 125.
  int32_t button_w = width / 2;
  if (search_button->GetNeededWidth(g, &button_w)) button_w = std::max(button_w, width / 2);
  // Without this limit a button needing more than the row would make the term box's width
  // negative. At the limit the box gets 0.
  button_w = std::min(button_w, width);
  int32_t term_w = width - button_w;
  int32_t needed_term = 0;
  if (search_term->GetNeededWidth(g, &needed_term)) term_w = std::min(term_w, needed_term);
  const int32_t left = (width - term_w - button_w) / 2;
  search_term->SetSize(term_w, row.Height());
  // Positions are relative to the row, hence the 0 for y.
  search_term->MoveTo(left, 0);
  search_button->SetSize(button_w, row.Height());
  search_button->MoveTo(left + term_w, 0);
  results->SetRect(&r);
  search_term->Layout(g);
  search_button->Layout(g);
  results->Layout(g);
  return K_OK;
}

object* mmoptions_add_option(const char* class_name) {
  if (!class_name || !*class_name) return nullptr;
  a_class* element_class = find_class(class_name);
  a_class* page = find_class("mmoptions");
  // The class is checked before the list is touched, so a class that is no job adds no element.
  // The page class must be registered too, since it holds the list.
  if (!element_class || !element_class->DerivesFrom("mmprocess") || !page) return nullptr;
  auto* list = dynamic_cast<array*>(page->GetStaticObject("option"));
  return list ? list->CreateElement(class_name, 0) : nullptr;
}

object* mmoptions_factory() { return new (std::nothrow) mmoptions(); }

// Still returns K_OK when the job list or its first element could not be made; the page works
// without them. The list has to be declared before an element is added, because the adding
// function looks it up on the registered class.
kresult register_mmoptions_class() {
  a_class* c = register_class("mmoptions", "gadget", mmoptions_factory);
  if (!c) return K_FAIL;
  c->SetText("translation", "Search");
  // The list of jobs exists once the job class does.
  if (find_class("mmprocess") && !c->FindDeclaration("option", true) &&
      c->AddProperty("mmprocess", "option", 1, nullptr, true, false, false))
    mmoptions_add_option("mmprocess");
  return K_OK;
}
