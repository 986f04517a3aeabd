// fontview, fontclass and fontitem: the side-bar tree of the typefaces the system knows. The view has
// one class item per font class (every kind of "font", in name order); a class item lists, once
// expanded, the faces the font class registry gives that class, sorted without regard to case. Icons of
// class and face items come from the view's four style bitmaps.
#pragma once
#include <cstdint>

#include "kernel/kstring.h"
#include "plugin/grafix/widgets/i_treeitem.h"

class a_class;
class fontclass;

class fontview : public treeview {
 public:
  using base = treeview;
  // Aligned left and top (align word 17).
  fontview();
  ~fontview() override = default;

  // Once built, only "fontclass" kinds: the tree view's, else null.
  gadget* CreateChild(gui* g, const char* class_name, const char* name) override;
  gadget* AddTreeItem(gui* g, const char* class_name, const char* text) override;
  // The tree view's set-up (its error returned), column size flags, then one class item per kind of
  // "font" in name order ("font" itself included).
  kresult OnAttach(gui* g) override;
  // Once, when a bitmap member exists: every class item gets its icons; then the pane's layout.
  kresult Layout(gui* g) override;
  // The four icon keys with "icon.png", then the gadget's keys.
  kresult AppendStyleHelp(kstring* out) override;
  // The four icon keys read as images into their members, then the gadget's style.
  kresult ApplyStyle(const char* folder, knamedlist* source, knamedlist* keys) override;

  // A class item showing the class's name, for a kind of "font": the item, else null.
  fontclass* AddFontClassItem(gui* g, a_class* font_class);
  bool IconsApplied() const { return icons_applied; }

 private:
  bool icons_applied = false;
};

class fontclass : public treeitem {
 public:
  using base = treeitem;
  // Icon pattern pattern_font_class.
  fontclass();
  ~fontclass() override = default;

  // Read-only, then the tree item's build.
  kresult OnAttach(gui* g) override;
  // A release anywhere on the item toggles its expansion (K_OK); other events as the tree item.
  kresult OnEvent(gui* g, guievent_record* event) override;
  // Once More exists, only "fontitem" kinds.
  gadget* CreateChild(gui* g, const char* class_name, const char* name) override;
  gadget* AddTreeItem(gui* g, const char* class_name, const char* text) override;
  // The faces of the class, once: K_OK; K_FAIL outside a font view.
  kresult Expand(gui* g) override;
  // The tree item's; the next expansion lists the faces again.
  kresult Collapse(gui* g) override;

  // New slots, in order.
  // The nearest font view at or above the item.
  virtual fontview* GetFontView();
  // The class's name into the object: K_OK, K_FAIL without class or object.
  [[nodiscard]] virtual kresult WriteClassName(object* text);

  // The view's "img_fonttype" pair on the Icon part, when it has pixels.
  void ApplyIcons(gui* g, fontview* view);
  void SetFontClass(a_class* c) { record = c; }
  a_class* GetFontClass() const { return record; }
  bool IsFilled() const { return filled; }

 private:
  a_class* record = nullptr;
  bool filled = false;
};

class fontitem : public treeitem {
 public:
  using base = treeitem;
  // Icon pattern pattern_letter.
  fontitem();
  ~fontitem() override = default;

  kresult OnAttach(gui* g) override;
  // A face item made below must be a "fontitem"; it gets this item's class and this face followed by
  // the text; otherwise it is removed again.
  gadget* AddTreeItem(gui* g, const char* class_name, const char* text) override;
  // A face has no children: K_OK.
  kresult Expand(gui* g) override;

  // New slots, in order.
  virtual fontview* GetFontView();
  // The nearest class item at or above the item.
  virtual fontclass* GetFontClassItem();

  // The view's "img_typeface" pair on the Icon part, when it has pixels.
  void ApplyIcons(gui* g, fontview* view);
  const char* GetFace() const { return face.GetText(); }
  const char* GetClassText() const { return class_text.GetText(); }
  kresult SetFace(const char* text) { return face.SetText(text ? text : ""); }
  kresult SetClassText(const char* text) { return class_text.SetText(text ? text : ""); }

 private:
  kstring face;
  kstring class_text;
};

object* fontview_factory();
object* fontclass_factory();
object* fontitem_factory();
// "fontclass" and "fontitem" from "treeitem": K_OK, or K_FAIL when the class cannot be registered.
kresult register_fontclass_class();
kresult register_fontitem_class();
// "fontview" from "treeview" with its caption, its four volatile bitmap members and its side-bar entry:
// K_OK, or K_FAIL when the class cannot be registered.
kresult register_fontview_class();
