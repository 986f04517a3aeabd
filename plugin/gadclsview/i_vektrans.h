// vektrans: the translator application. The class tree and the translation editor side by side on
// one page (a click on a class shows its texts), the about box on another.
#pragma once
#include <cstdint>

#include "plugin/grafix/views/i_guiapp.h"
#include "sos/ktext/kresult.h"

class classview;
class viewselect;
class viewtrans;
class vekout;

// The version text the translator starts with.
constexpr const char* kVektransVersionText = "vek gui translator v0.960";

class vektrans : public guiapp {
 public:
  using base = guiapp;
  vektrans();
  ~vektrans() override = default;

  // The application's build, then the view selector with the panes page (class tree and translation
  // view) and the about page: 0; 1 when a part cannot be made.
  int32_t OnAttach(gui* g) override;
  int32_t OnDetach(gui* g) override;
  // The view selector over the whole application: its layout, 1 without it.
  int32_t Layout(gui* g) override;
  object* Input(object* input) override;
  const char* GetVersionText() override;

  viewselect* GetViewSelect() const { return view_select; }
  gadget* GetPanes() const { return panes_page; }
  classview* GetClassView() const { return class_tree; }
  viewtrans* GetTransView() const { return trans_view; }
  vekout* GetAbout() const { return about; }

 private:
  // Held by the tree of children.
  viewselect* view_select = nullptr;
  gadget* panes_page = nullptr;
  classview* class_tree = nullptr;
  viewtrans* trans_view = nullptr;
  vekout* about = nullptr;
};

object* vektrans_factory();
// "vektrans" from "guiapp": K_OK or K_FAIL.
kresult register_vektrans_class();
