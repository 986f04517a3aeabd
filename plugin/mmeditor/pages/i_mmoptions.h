// mmoptions: the editor's options page: a search row (a term box and a search button) over the area
// where results go. The class also keeps the static list "option" of editor jobs.
#pragma once
#include <cstdint>

#include "plugin/grafix/gadget/i_gadget.h"
#include "sos/ktext/kresult.h"

class project_session;

class mmoptions : public gadget {
 public:
  using base = gadget;
  mmoptions() = default;
  ~mmoptions() override = default;
  // K_OK when the page has its editor, K_FAIL otherwise.
  kresult OnSelect(gui* g, bool selected) override;
  // The gadget's attach, then the search row and the results area: K_OK, or K_FAIL when a part cannot be
  // made.
  kresult OnAttach(gui* g) override;
  // The search row at the top (its needed height, 14 when it cannot tell), the results below: K_OK.
  kresult Layout(gui* g) override;

  project_session* GetEditor() const { return editor; }
  void SetEditor(project_session* e) { editor = e; }
  gadget* GetSearchTerm() const { return search_term; }
  gadget* GetSearchButton() const { return search_button; }
  gadget* GetResults() const { return results; }
  gadget* GetSearchRow() const { return search_row; }

 private:
  project_session* editor = nullptr;  // the editor owns this page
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
// K_OK, or K_FAIL when the class cannot be registered.
kresult register_mmoptions_class();
