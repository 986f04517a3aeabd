// showtext: the document view of a text: one row of string boxes per line, each box showing the
// document's own string.
#pragma once
#include <cstdint>

#include "plugin/grafix/views/i_showdocument.h"

class showtext : public showdocument {
 public:
  using base = showdocument;
  // The heading, then for a text document the rows "l_<line>" of boxes "t_<string>" (the file is read
  // again on every build). 9 without a gui, else 0.
  [[nodiscard]] int32_t BuildView(gui* g) override;
};

object* showtext_factory();
// "showtext" from "showdocument", the view of document_text: 0, or 1 when the class cannot be
// registered.
[[nodiscard]] int32_t register_showtext_class();
