// mmoptions: the editor's options page: a search row (a term box and a search button) over the area
// where results go. The class also keeps the static list "option" of editor jobs.
#pragma once
#include <cstdint>

#include "kernel/kresult.h"
#include "plugin/grafix/gadget/i_gadget.h"

class mmeditor;

class mmoptions : public gadget {
 public:
  using base = gadget;
  mmoptions() = default;
  ~mmoptions() override = default;
  // 0 when the page has its editor, 1 otherwise.
  int32_t OnSelect(gui* g, bool selected) override;
  // The gadget's attach, then the search row and the results area: 0, or 1 when a part cannot be made.
  [[nodiscard]] int32_t OnAttach(gui* g) override;
  // The search row at the top (its needed height, 14 when it cannot tell), the results below: 0.
  [[nodiscard]] int32_t Layout(gui* g) override;

  mmeditor* GetEditor() const { return editor; }
  void SetEditor(mmeditor* e) { editor = e; }
  gadget* GetSearchTerm() const { return search_term; }
  gadget* GetSearchButton() const { return search_button; }
  gadget* GetResults() const { return results; }
  gadget* GetSearchRow() const { return search_row; }

 private:
  mmeditor* editor = nullptr;  // the editor owns this page
  gadget* search_term = nullptr;  // the parts are held by the gadget tree
  gadget* search_button = nullptr;
  gadget* results = nullptr;
  gadget* search_row = nullptr;
};

// Appends a new element of the class to the static "option" list: the element; null for an empty
// name, a class that is not registered or not an "mmprocess", or a list that does not exist.
object* mmoptions_add_option(const char* class_name);

object* mmoptions_factory();
// "mmoptions" from "gadget"; with "mmprocess" registered, its static "option" list with one element.
// 0, or 1 when the class cannot be registered.
[[nodiscard]] kresult register_mmoptions_class();
