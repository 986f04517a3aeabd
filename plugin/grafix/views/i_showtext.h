// showtext: the document view of a text: one row of string boxes per line, each box showing the
// document's own string.
#pragma once
#include <cstdint>

#include "plugin/grafix/views/i_showdocument.h"

class showtext : public showdocument {
 public:
  using base = showdocument;
  // The heading, then for a text document the rows "l_<line>" of boxes "t_<string>" (the file is read
  // again on every build). K_BADARG without a gui, else K_OK.
  kresult BuildView(gui* g) override;
};

object* showtext_factory();
// "showtext" from "showdocument", the view of document_text: K_OK, or K_FAIL when the class cannot be
// registered.
kresult register_showtext_class();
