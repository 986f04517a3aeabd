// The object editors: a live kernel object shown as a collapsible declaration line (modifier, class
// name, object name, brackets or " = " and the value), whose plus/minus button opens a detail area with
// one nested editor per member or array element. The widgets are bound to the live objects: there is no
// copy and no apply step. editobject shows any object; editarray arrays, editclass class records,
// editenum enums (a choice of the values) and editprimitive primitive values (a string box on the value).
// Changes are allowed only with the edit permission, which is off unless a caller turns it on.
#pragma once
#include <cstdint>

#include "kernel/a_ref.h"
#include "kernel/klist.h"
#include "plugin/grafix/gadget/i_gadget.h"

class font;
class kclassmap;
class kobjlist;

class editobject : public gadget {
 public:
  using base = gadget;
  // No parts yet, aligned left, not read-only.
  editobject();
  // Lets the bound object go.
  ~editobject() override;

  // More once it exists, else the editor itself.
  gadget* GetChildContainer() override;
  // 4 + Info's height (+ More's when expanded with members) / Info's height + 4 + the wider of Info and
  // More: false when the parts are missing, the font is under 4 pixels or a part cannot say.
  bool GetNeededHeight(gui* g, int32_t* out) override;
  bool GetNeededWidth(gui* g, int32_t* out) override;
  // Builds the parts (also at the start of every Bind): 0, or 1 when a part is missing.
  int32_t OnAttach(gui* g) override;
  // Forgets More, then detaches as any gadget.
  int32_t OnDetach(gui* g) override;
  // The children, then a sunken border over the editor: 0.
  int32_t Draw(gui* g) override;
  // PlusMinus, Info and More placed: 0, or 1 when parts or sizes are missing.
  int32_t Layout(gui* g) override;
  // Releases of the arrow and page keys are taken and ignored; a release over a string box offers its
  // peer object to the editor's peer (0); the rest goes to the gadget.
  int32_t OnEvent(gui* g, guievent_record* event) override;
  // A press of PlusMinus expands or collapses; other inputs go to the gadget.
  object* Input(object* input) override;

  // New slots, in order.
  // Removes the detail area's children: the removal's result.
  virtual int32_t Collapse();
  // The nested editors, one per member of the member list: 0, or 1 without parts.
  virtual int32_t BuildMembers(gui* g);
  // The edit permission is set and the bound object is neither const nor volatile.
  virtual bool IsWritable();
  // Binds the object and fills the declaration row: 0, 9 for no object or no gui, 1 without parts.
  virtual int32_t Bind(object* obj, const char* display_name);

  // Not virtual.
  // The parts exist and the font is at least 4 pixels high (font and height kept).
  bool IsBuilt();
  object* GetBoundObject() { return the_object.IsAttached() ? the_object.member : nullptr; }
  bool IsExpanded() const { return expanded; }
  bool HasMembers() const { return has_members; }
  int32_t GetDetailCount() const { return detail_count; }
  void SetEditPermission(bool on) { edit_permission = on; }
  bool GetEditPermission() const { return edit_permission; }
  gadget* GetPlusMinus() const { return plus_minus; }
  gadget* GetInfo() const { return info; }
  gadget* GetMore() const { return more; }
  gadget* GetClassNameBox() const { return class_name; }
  gadget* GetObjectNameBox() const { return object_name; }
  gadget* GetArrayDepthBox() const { return array_depth; }
  gadget* GetTypeModifier() const { return type_modifier; }

 protected:
  // The parts' pointers from the members (null when a member is missing).
  void FindParts();
  // The editor's own parts run again; then the text of a part's peer (the box shows it).
  void SetBoxText(gadget* box, const char* text);
  // Counts the editors among More's children into detail_count: true when counting worked.
  bool CountDetailEditors();

  a_ref the_object{A_REF_HERE};  // "theObject"
  klist member_list;             // a_classmember items
  void** member_items = nullptr;
  int32_t member_count = 0;
  bool has_members = false;
  bool expanded = false;
  bool edit_permission = false;
  int32_t detail_count = 0;
  font* editor_font = nullptr;
  int32_t editor_font_height = 0;
  int32_t info_h = 0, info_w = 0, more_h = 0, more_w = 0;
  // The parts: members, held by the member list.
  gadget* plus_minus = nullptr;
  gadget* info = nullptr;
  gadget* more = nullptr;
  gadget* class_name = nullptr;
  gadget* object_name = nullptr;
  gadget* array_depth = nullptr;
  gadget* type_modifier = nullptr;
};

class editarray : public editobject {
 public:
  using base = editobject;
  // Aligned left and top.
  editarray();
  ~editarray() override = default;

  // AddElement appends an element (with the edit permission); the rest as editobject.
  object* Input(object* input) override;
  // The parts, then the vendor row in More.
  int32_t OnAttach(gui* g) override;
  // The captions of ElementType and AddElement, then editobject's layout.
  int32_t Layout(gui* g) override;
  // One editor per element, named by its index.
  int32_t BuildMembers(gui* g) override;
  // 9 unless an array and a gui.
  int32_t Bind(object* obj, const char* display_name) override;

  uint8_t GetArrayDepth() const { return array_depth_count; }

 private:
  uint8_t array_depth_count = 0;
};

class editclass : public editobject {
 public:
  using base = editobject;
  editclass();
  ~editclass() override = default;
  // As editarray's.
  int32_t OnAttach(gui* g) override;
  // 9 unless a class record and a gui; the static properties become the member list.
  int32_t Bind(object* obj, const char* display_name) override;
};

class editenum : public editobject {
 public:
  using base = editobject;
  editenum();
  ~editenum() override = default;
  int32_t OnAttach(gui* g) override;
  // 9 unless an enum and a gui; a choice of the enum's values showing the current one.
  int32_t Bind(object* obj, const char* display_name) override;
};

class editprimitive : public editobject {
 public:
  using base = editobject;
  // Aligned left and top, not read-only.
  editprimitive();
  ~editprimitive() override = default;
  int32_t OnAttach(gui* g) override;
  // 9 unless a primitive and a gui; a "Value" box whose peer is the object itself.
  int32_t Bind(object* obj, const char* display_name) override;
};

// The editor map: value classes (kinds of "object") to editor classes (kinds of "editobject").
kclassmap& object_editor_map();
// The editor class for an object: "editclass" for a class record, "editarray" for an array, else the
// last editor the map lists for its class; null when there is none.
const char* editor_class_for(object* obj, kstring* scratch);
// An editor child of the parent for the object (gadget::AddEditorFor): the class editor_class_for
// names, made with CreateChild and bound with the display name; an editor of that name already showing
// the object is kept as it is. Null for a missing object or name, no editor class, or a failed bind
// (the child is removed again).
gadget* add_editor_for(gui* g, gadget* parent, object* obj, const char* name, const char* display_name);
// Registers the editor class from "editobject" and maps the value class to it: the map's result, 9 for
// a missing argument, 1 when the class cannot be registered.
int32_t register_object_editor(const char* editor_class, const char* value_class, object* (*factory)());

object* editobject_factory();
object* editarray_factory();
object* editclass_factory();
object* editenum_factory();
object* editprimitive_factory();
// "editobject" from "gadget" with its seven parts and the editor map: 0 or 1.
int32_t register_editobject_class();
int32_t register_editclass_class();
// "editarray" with ElementType and AddElement: 0 or 1.
int32_t register_editarray_class();
int32_t register_editprimitive_class();
int32_t register_editenum_class();
