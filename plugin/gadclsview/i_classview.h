// classitem and classview: the class tree. A classview shows the kernel's class registry from a root
// class down through the subclasses; each node is a classitem that expands on demand into one child per
// subclass and keeps its children when collapsed. A click on a node's text hands the class record to
// the view's Peer (the object browser, or the translator's view). Trees rooted at other classes are
// registered as "classview_<class>" with their own display flags (flag 4: translated labels and help).
#pragma once
#include <cstdint>

#include "kernel/a_class.h"
#include "plugin/grafix/widgets/i_treeitem.h"
#include "sos/ktext/kresult.h"

class classview;

// Display flags of a class view.
enum : int32_t {
  CLASSVIEW_FLAG_TRANSLATED = 4,  // labels and help texts from the class's translated texts
};

class classitem : public treeitem {
 public:
  using base = treeitem;
  classitem();
  ~classitem() override = default;

  object* Input(object* input) override;
  // A child item of the class named by the text, its class set; an item whose class cannot be set is
  // removed again (null).
  gadget* AddTreeItem(gui* g, const char* class_name, const char* text) override;
  int32_t OnAttach(gui* g) override;
  // A release over the text part shows the class (see the class comment); F1 goes to the view's
  // OnItemHelp; the rest as any tree item.
  int32_t OnEvent(gui* g, guievent_record* event) override;
  // Nothing: a class node keeps its children.
  int32_t Collapse(gui* g) override;
  // One child per subclass, in the order of the class's list of subclasses: 0, or 1 outside a view.
  int32_t Expand(gui* g) override;

  // New slots.
  virtual classview* GetClassView();
  // Shows the class of exactly that name: K_OK; K_FAIL without a view, a text part or such a class.
  virtual kresult SetClass(const char* class_name);

  // The closed and open icons by the class kind, from the view's bitmaps that have pixels.
  void UpdateIcon(gui* g, classview* view);
  a_class* GetClassRecord() const { return shown_class; }

 private:
  a_class* shown_class = nullptr;  // class records live until the kernel ends
};

class classview : public treeview {
 public:
  using base = treeview;
  classview();
  ~classview() override = default;

  gadget* AddTreeItem(gui* g, const char* class_name, const char* text) override;
  // The tree view's build, the root class and display flags from the maps, the root item: 0; 1 when the
  // view's class has no root in the map or the root item cannot be made.
  int32_t OnAttach(gui* g) override;
  int32_t OnDetach(gui* g) override;
  // The icons given to every item the first time they exist, then the pane's layout.
  int32_t Layout(gui* g) override;
  int32_t AppendStyleHelp(kstring* out) override;
  // The four icon keys read as image files into their bitmaps, then the gadget's style.
  int32_t ApplyStyle(const char* folder, knamedlist* source, knamedlist* keys) override;

  // New slot: F1 over an item. K_OK when the view handled it; the base does not (K_FAIL).
  virtual kresult OnItemHelp(gui* g, classitem* item);

  int32_t GetDisplayFlags() const { return display_flags; }
  const char* GetRootClassName() const { return root_class.GetText(); }
  classitem* GetRootItem() const { return root_item; }

 private:
  kstring root_class;
  int32_t display_flags = 0;
  classitem* root_item = nullptr;  // held by the tree's children
  bool icons_applied = false;
};

// The program-wide maps from view class names to the root class name and the display flags.
knamedlist& classview_root_map();
knamedlist& classview_flags_map();

// Registers "classview_" + the class name from "classview" with the factory, rooted at that class with
// the display flags: the new class record; null when the class does not exist (nothing registered).
a_class* register_classview_for(const char* class_name, int32_t display_flags, kfactory factory);

object* classitem_factory();
object* classview_factory();
// "classitem" from "treeitem": K_OK or K_FAIL.
kresult register_classitem_class();
// "classview" from "treeview" with its icon bitmaps, its text, root "object" and flags 1: K_OK or K_FAIL.
kresult register_classview_class();
