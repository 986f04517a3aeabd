// Shared set-up of the class viewer's tests: the graphical plug-in and the test back-end, the class
// viewer's module, and helpers that read the token rows of a class view.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/kitem.h"
#include "plugin/gadclsview/gadclsview_module.h"
#include "plugin/gadclsview/i_classview.h"
#include "plugin/gadclsview/i_viewclass.h"
#include "plugin/grafix/tests/testgui_fixture.h"

namespace gtest_classview {

inline void setup() {
  static bool done = [] {
    gtest_testgui::register_classes();
    return gadclsview_module_init(nullptr) != nullptr;
  }();
  ASSERT_TRUE(done);
}

// A class registered once from the parent (the record, or null).
inline a_class* test_class(const char* name, const char* parent = "object") {
  if (a_class* c = find_class(name)) return c;
  return register_class(name, parent, nullptr);
}

// The short name of a token's value class, for comparisons: N classname, S string, K keyword,
// P special character, C comment.
inline std::string value_letter(object* value) {
  const std::string c = value && value->GetClass() ? value->GetClass()->GetName() : "?";
  if (c == "classname") return "N";
  if (c == "string") return "S";
  if (c == "scriptkeyword") return "K";
  if (c == "scriptspecialchar") return "P";
  if (c == "scriptcomment") return "C";
  return c;
}

inline std::vector<gadget*> child_gadgets(gadget* container) {
  std::vector<gadget*> out;
  klist list;
  if (container) (void)container->ListChildGadgets(&list);
  for (gadget* g : kitems<gadget>(list)) out.push_back(g);
  return out;
}

// The rows of a class view: each row as its tokens "<letter>:<text>" joined by "|".
inline std::vector<std::string> token_rows(viewclassinfo* view) {
  std::vector<std::string> rows;
  gadget* body = view ? view->GetBody() : nullptr;
  for (gadget* row : child_gadgets(body ? body->GetChildContainer() : nullptr)) {
    std::string line;
    for (gadget* token : child_gadgets(row)) {
      object* value = token->GetMember("Peer");
      if (!line.empty()) line += "|";
      line += value_letter(value) + ":" + (value ? value->GetText() : "");
    }
    rows.push_back(line);
  }
  return rows;
}

// The token gadgets of a view in order, across its rows.
inline std::vector<gadget*> tokens_of(viewclassinfo* view) {
  std::vector<gadget*> out;
  gadget* body = view ? view->GetBody() : nullptr;
  for (gadget* row : child_gadgets(body ? body->GetChildContainer() : nullptr))
    for (gadget* token : child_gadgets(row)) out.push_back(token);
  return out;
}

// Mouse down and up over the centre of a gadget, through the dispatcher.
inline void click(testgui* g, gadget* at) {
  gfxrect r;
  (void)at->GetRect(&r);
  const gfxpoint p = get_gui_position(at);
  const int32_t x = p.x + r.Width() / 2, y = p.y + r.Height() / 2;
  g->Play({gtest_testgui::ev(GE_MOUSE_MOVE, x, y), gtest_testgui::ev(GE_MOUSE_DOWN, x, y),
           gtest_testgui::ev(GE_MOUSE_UP, x, y)});
}

}  // namespace gtest_classview
