// treeitem and treeview: a scrolling tree of items with one current item. An item is a row of a
// PlusMinus toggle, an Icon toggle and an Info string box, with its child items below in its More part,
// indented by one row height. Children exist only while their item is expanded: Expand makes them (the
// base class six samples; item classes override it), Collapse drops them. Items can be marked selected
// apart from the current item, and dragged with a picture of themselves.
#pragma once
#include <cstdint>
#include <vector>

#include "plugin/grafix/core/gfxrect.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/widgets/i_pane.h"

class font;
class toggle;
class treeview;

class treeitem : public gadget {
 public:
  using base = gadget;
  // Read-only, not draggable until attached.
  treeitem();
  ~treeitem() override = default;

  // A press of the PlusMinus or Icon part: the item becomes current and is collapsed or expanded; the
  // part. Anything else goes to the gadget's Input.
  object* Input(object* input) override;
  // The item (or only its row) scaled into the sprite, opaque, the hot spot under the pointer: K_OK or
  // K_FAIL.
  kresult MakeDragImage(gui* g, sprite* drag) override;
  // The More part's container once it exists, else the item.
  gadget* GetChildContainer() override;
  // Once More exists: null for an empty name or class, or a class that is no tree item; the child
  // (an existing one of the name is returned) with the item's part names.
  gadget* CreateChild(gui* g, const char* class_name, const char* name) override;
  // A child item of the class named and captioned by the text (the class name when empty): null
  // without parts, a gui or a class.
  gadget* AddTreeItem(gui* g, const char* class_name, const char* text) override;
  // The row height, plus the children's heights while expanded; false without parts.
  bool GetNeededHeight(gui* g, int32_t* out) override;
  // Two row heights and the wider of a row height and the Info part, plus the widest child while
  // expanded; false without parts.
  bool GetNeededWidth(gui* g, int32_t* out) override;
  // Builds the four parts: K_OK, or K_FAIL when one is missing or cannot be added.
  kresult OnAttach(gui* g) override;
  // Forgets More (and stops being the tree view's current item), then detaches as any gadget.
  kresult OnDetach(gui* g) override;
  kresult Draw(gui* g) override;
  // Places the parts in the row and More below it: K_OK, K_FAIL without parts.
  kresult Layout(gui* g) override;
  // Lays out and draws the whole tree view: K_OK, or K_NOTFOUND outside a tree view.
  kresult Invalidate(gui* g) override;
  // Escape unmarks the subtree, the arrow and paging keys are swallowed, a release goes to
  // OnInfoReleased.
  kresult OnEvent(gui* g, guievent_record* event) override;
  kresult AppendStyleHelp(kstring* out) override;
  // The gadget's style, then the current and selected colours: the background highlight, or the
  // source's "background-color-currentitem" and "background-color-selected".
  kresult ApplyStyle(const char* folder, knamedlist* source, knamedlist* keys) override;

  // New slots.
  // The nearest tree view above the item.
  virtual treeview* GetTreeView();
  // The Info member added as child "Info": it, or null.
  virtual gadget* CreateInfo(gui* g);
  // A release over the Info part: makes current and expands, or marks (see the class comment): K_OK.
  virtual kresult OnInfoReleased(gui* g, guievent_record* event);
  // Drops the child items (the parts stay): RemoveAllChildren's result.
  virtual kresult Collapse(gui* g);
  // Makes the child items; the base class six samples: K_OK.
  virtual kresult Expand(gui* g);
  // Mode 1 marks, 2 unmarks (else K_BADARG), and depth > 0 does the same to the children with depth − 1:
  // K_OK, or K_FAIL when the children cannot be listed.
  virtual kresult SetSelected(gui* g, int32_t mode, int32_t depth);

  // Not virtual.
  void SetExpandable(bool on) { expandable = on; }
  bool IsExpandable() const { return expandable; }
  bool IsExpanded() const { return expanded; }
  bool IsSelected() const { return selected; }
  // All four parts and a font at least 4 high (font and height kept).
  bool HasParts();
  // The tree item children of More, as T (an item class may ask for its own type): K_FAIL for no out or
  // without parts, else the listing's result (K_EMPTY for none).
  template <class T = treeitem>
  kresult GetChildItems(std::vector<T*>* out) {
    if (!out || !HasParts()) return K_FAIL;
    return more->ChildrenOfClass(out, "treeitem");
  }
  kresult RefreshChildItems();
  // The largest of the font height (14 without a font) and the Info and Icon parts' needed heights.
  int32_t GetRowHeight(gui* g);
  // The item's style name and its parts' ("_info", "_plusminus", "_icon", "_more" added).
  kresult SetPartNames(const char* style);

  toggle* GetPlusMinus() const { return plus_minus; }
  toggle* GetIcon() const { return icon; }
  gadget* GetInfo() const { return info; }
  gadget* GetMore() const { return more; }
  const gfxrect& GetGuideStrip() const { return guide; }
  argb GetCurrentColor() const { return current_colour; }
  argb GetSelectedColor() const { return selected_colour; }
  void SetIconPatterns(int32_t open, int32_t closed) {
    open_pattern = open;
    closed_pattern = closed;
  }
  void SetDragWholeItem(bool on) { drag_whole = on; }

 protected:
  bool expanded = false;
  bool expandable = true;
  gfxrect guide;
  toggle* plus_minus = nullptr;
  toggle* icon = nullptr;
  gadget* info = nullptr;
  gadget* more = nullptr;
  font* parts_font = nullptr;
  int32_t parts_font_height = 0;
  argb current_colour = 0;
  argb selected_colour = 0;
  bool selected = false;
  int32_t open_pattern = pattern_up;
  int32_t closed_pattern = pattern_down;
  std::vector<treeitem*> child_cache;
  bool drag_whole = true;

 private:
  // GetRowHeight, and the Info part's needed width (false when it has none), remembered for the
  // running pass of treeview::LayoutAndInvalidate.
  int32_t RowHeightInPass(gui* g);
  bool InfoWidthInPass(gui* g, int32_t* out);
  // Starts the item's memory of the running pass when it belongs to an earlier one: the pass, or 0.
  uint64_t JoinPass();

  // Sizes remembered for one pass of the tree view's layout and drawing.
  uint64_t sized_in_pass = 0;
  bool height_known = false, width_known = false, row_known = false, info_known = false;
  bool height_ok = false, width_ok = false, info_ok = false;
  int32_t known_height = 0, known_width = 0, known_row = 0, known_info = 0;
  friend class treeview;
};

class treeview : public pane {
 public:
  using base = pane;
  // The pane's, aligned left and top, not draggable.
  treeview();
  ~treeview() override = default;

  // Once the content exists: null for empty names or a class that is no tree item; the child (in the
  // content) with part names made of the tree view's class name and name.
  gadget* CreateChild(gui* g, const char* class_name, const char* name) override;
  // A top-level item, as treeitem's, once the pane is built.
  gadget* AddTreeItem(gui* g, const char* class_name, const char* text) override;
  kresult OnAttach(gui* g) override;

  treeitem* GetCurrentItem() const { return current; }
  void SetCurrentItem(treeitem* item) { current = item; }

  // Lays the whole tree out and draws it, as an item's Invalidate asks: the items' needed sizes are
  // worked out once for the pass instead of once per ancestor, and items that lie wholly outside the
  // visible area are not drawn (they would draw nothing). Draw's result.
  kresult LayoutAndInvalidate(gui* g);
  // The pass the items' remembered needed sizes belong to; 0 outside a pass.
  static uint64_t CurrentPass();

 private:
  treeitem* current = nullptr;  // a plain pointer: an item leaving the tree clears it
};

// The child-order operations of any gadget are gadget members (MoveToFirst, MoveUp, MoveDown,
// MoveToLast); they are implemented with the tree items.

object* treeitem_factory();
object* treeview_factory();
// "treeitem" from "gadget" with PlusMinus and Icon (toggle), Info (stringbox) and More (gadget): K_OK or
// K_FAIL.
kresult register_treeitem_class();
// "treeview" from "pane": K_OK or K_FAIL.
kresult register_treeview_class();
