// The object browser: objectview shows one kernel object or document at a time through every view that
// can display it, one view at a time behind a row of view toggles (a viewselect). viewobject is the
// general view of any object (Heading with a title, Body with the object's editor and file name,
// Footing) and the base of the specialised views; viewgadget shows a gadget with a "Parent" button that
// walks up the gadget tree. The browser displays: it gives its editors no edit permission.
#pragma once
#include <cstdint>

#include "kernel/a_ref.h"
#include "plugin/grafix/core/gfxrect.h"
#include "plugin/grafix/gadget/i_gadget.h"

class kclassmap;
class kobjlist;

class objectview : public gadget {
 public:
  using base = gadget;
  objectview();
  ~objectview() override;

  // Navigation: a document is opened and shown, any other object shown; null answers the browser.
  object* Input(object* input) override;
  // 0 for any object with a class, else 1.
  kresult QueryInput(object* input) override;
  // Set-up, History bound to the browser, then the browser shows itself: 0, or 1 without a history.
  int32_t OnAttach(gui* g) override;
  // Lets the shown object go (a view of the browser itself would otherwise hold it for ever).
  int32_t OnDetach(gui* g) override;

  // New slots.
  // Shows the object with the views mapped for its class: the object, or null.
  virtual object* ShowObject(object* obj);
  // Opens the document of the path and shows it with its document views: the document, or null.
  virtual object* ShowDocument(const char* path);

  object* GetShownObject() const { return shown; }

 private:
  // A viewselect child with one view per class name, each given the object: the viewselect or null.
  gadget* BuildViews(gui* g, kobjlist* names, object* obj);

  object* shown = nullptr;
};

class viewselect : public gadget {
 public:
  using base = gadget;
  // No background, not draggable.
  viewselect();
  ~viewselect() override;

  // Views once it exists.
  gadget* GetChildContainer() override;
  // A view with a view toggle.
  gadget* CreateChild(gui* g, const char* class_name, const char* name) override;
  // Presses of the view toggles.
  object* Input(object* input) override;
  int32_t OnSelect(gui* g, bool selected) override;
  gadget* InterceptFromChild(object* value, gadget* child, gadget* view) override;
  bool GetNeededHeight(gui* g, int32_t* out) override;
  bool GetNeededWidth(gui* g, int32_t* out) override;
  // Tabs above (or below) the views, the shown view over the rest: its layout, 7 without view or parts.
  int32_t Layout(gui* g) override;
  // Tabs, the views' area cleared, the shown view: 0, 7 without view or parts.
  int32_t Draw(gui* g) override;
  // Builds Tabs and Views (kept when they are built already): 0, or 1 when a part is missing.
  int32_t OnAttach(gui* g) override;
  int32_t OnDetach(gui* g) override;

  // New slots.
  virtual gadget* AddView(gui* g, const char* class_name, const char* name, bool with_toggle);
  virtual gadget* SelectView(gui* g, gadget* view);
  virtual gadget* SelectViewByName(gui* g, const char* name);
  // The shown view; when none, one is selected ("defaultview", else the first).
  virtual gadget* GetShownView(gui* g);
  virtual gadget* GetCurrentView();
  virtual int32_t SetTabsName(const char* name);

  gadget* GetTabs() const { return tabs_part; }
  gadget* GetViews() const { return views_part; }
  const gfxrect& GetViewRect() const { return view_rect; }

 private:
  gadget* tabs_part = nullptr;   // members, held by the member list
  gadget* views_part = nullptr;
  a_ref shown_view{A_REF_HERE};  // "viewselect"
  gfxrect view_rect;
  object* guard = nullptr;       // the input being passed to the shown view
};

class viewobject : public gadget {
 public:
  using base = gadget;
  // A column without background, not draggable; it builds itself when given an object.
  viewobject();
  ~viewobject() override;

  // The gadget's, then the child has no background and is read-only.
  gadget* CreateChild(gui* g, const char* class_name, const char* name) override;
  // Set-up; a plain "viewobject" gets a pane as Body.
  int32_t OnAttach(gui* g) override;
  // Lets the shown object go.
  int32_t OnDetach(gui* g) override;
  // Its own view toggle is returned untouched; anything else rebuilds the view (auto-build on).
  object* Input(object* input) override;
  // A plain "viewobject": Heading on top, Footing at the bottom, Body between: 0.
  int32_t Layout(gui* g) override;
  // A release over a string box holding a string: Input of that string, layout and draw (0); else 1.
  int32_t OnEvent(gui* g, guievent_record* event) override;

  // New slots, in order.
  virtual object* SetObject(object* obj);
  virtual int32_t Rebuild(gui* g);
  virtual int32_t BuildHeading(gui* g);
  virtual int32_t BuildBody(gui* g);
  virtual int32_t BuildFooting(gui* g);
  // The shown object's type name and, when shorter than 32 characters, its value (a password masked).
  virtual int32_t GetTitleText(kstring* out);

  // Not virtual.
  object* GetObject();
  int32_t CreateBodyPane();
  object* GetShownObject() const { return shown; }
  gadget* GetTitleRow() const { return title_row; }
  void SetAutoBuild(bool on) { auto_build = on; }
  bool GetAutoBuild() const { return auto_build; }

 protected:
  // A release over a string box holding a string: taken (true) after the view was given it.
  bool TakeStringRelease(gui* g, guievent_record* event);

  object* shown = nullptr;
  gadget* title_row = nullptr;
  gadget* heading = nullptr;
  gadget* footing = nullptr;
  bool auto_build = true;
};

class viewgadget : public viewobject {
 public:
  using base = viewobject;
  viewgadget() = default;
  ~viewgadget() override = default;

  // Parent walks up; another gadget becomes the shown gadget.
  object* Input(object* input) override;
  // Forgets the shown gadget and the button, then as viewobject.
  int32_t OnDetach(gui* g) override;
  int32_t OnEvent(gui* g, guievent_record* event) override;
  // A "Parent" button; the shown gadget gets no editor.
  int32_t BuildBody(gui* g) override;

  gadget* GetShownGadget() const { return shown_gadget; }
  gadget* GetParentButton() const { return parent_button; }

 private:
  gadget* shown_gadget = nullptr;  // held by the Object member
  gadget* parent_button = nullptr;
};

// The view map: value classes (kinds of "object") to view classes (kinds of "gadget").
kclassmap& object_view_map();
// Adds a pair to the map: the map's result.
int32_t add_object_view(const char* object_class, const char* view_class);
// The view class names for a class, in map order (kstrings into out): the count.
int32_t find_object_views(const char* class_name, kobjlist* out);

object* objectview_factory();
object* viewselect_factory();
object* viewobject_factory();
object* viewgadget_factory();
int32_t register_objectview_class();
int32_t register_viewselect_class();
// "viewobject" with its members, its caption and the base pair of the view map: 0 or 1.
int32_t register_viewobject_class();
int32_t register_viewgadget_class();
