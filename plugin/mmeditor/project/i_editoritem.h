// editoritem and editorview: the project tree. The view shows one project: its top item stands for the
// root MediaMixer, and every item below stands for one time-line object (clip, mixer or effect) in the
// order of its parent's "TimeChildren". The tree is not a mere picture of the project: adding,
// removing, moving, cutting, copying and pasting items change the objects in the same step, so the
// tree and the project always hold the same items in the same order. Each item holds its object by a
// counted reference, and the peak document of its media.
#pragma once
#include <cstdint>

#include "kernel/a_ref.h"
#include "kernel/kstring.h"
#include "plugin/grafix/widgets/i_treeitem.h"
#include "sos/ktext/kresult.h"

class a_class;
class editorview;
class kstreambase;
class MediaMixer;
class project_session;
class timevanda;

class editoritem : public treeitem {
 public:
  using base = treeitem;
  editoritem() = default;
  // Lets the peak document's analysis know it is no longer wanted.
  ~editoritem() override;

  // Only the editor's import button is taken as a drop (K_OK); anything else is refused (K_FAIL).
  kresult QueryInput(object* offered) override;
  // The import button dropped on a bound item adds the import selection under it; anything else as a
  // tree item, then the editor redraws.
  object* Input(object* input) override;
  // Once the parts exist: only named editor items.
  gadget* CreateChild(gui* g, const char* class_name, const char* name) override;
  // The tree item's; the new item has this item's editor; anything but an editor item is removed again.
  gadget* AddTreeItem(gui* g, const char* class_name, const char* text) override;
  // The tree item's parts; not draggable, not read-only.
  kresult OnAttach(gui* g) override;
  // The object leaves its parent object, the references go; then the gadget's detach.
  kresult OnDetach(gui* g) override;
  // The shown text follows the object's label; then the tree item's layout.
  kresult Layout(gui* g) override;
  // The toggles on transparent silver; then as any tree item.
  kresult Draw(gui* g) override;
  // Delete removes the item (never the project item); Up and Down move it among its siblings (with
  // Shift to the ends); a release over the text makes it current or marks it; F1 opens the online
  // search for its object's class. The rest as any tree item.
  kresult OnEvent(gui* g, guievent_record* event) override;
  // Items are made by AddObject, not by expanding: both do nothing.
  kresult Collapse(gui* g) override;
  kresult Expand(gui* g) override;

  // New slots, in this order.
  virtual editorview* GetEditorView();
  // Binds the item to its object: K_OK, or K_FAIL outside a view, without a text part or without an object.
  virtual kresult BindLabel(object* obj);
  virtual timevanda* GetItemObject();
  // A new effect of the class under this item: its item, or null. Placed under the render lock; the
  // editor hears ProjectChanged once it is.
  virtual editoritem* AddEffect(gui* g, a_class* effect_class);
  // The one way objects enter the tree: the object becomes the last child of this item's object and
  // gets an item of its own (and so do its children); null for an argument object or on failure.
  virtual editoritem* AddObject(gui* g, timevanda* obj);

  // Not virtual.
  MediaMixer* GetMixer();
  // The time-line strip, while the time line gives the item one.
  gadget* GetStrip();
  // The reference to the item's strip (create_strip), and letting go of it: the attach's result.
  kresult AttachStrip(gadget* strip);
  void ReleaseStrip();
  // The item's strip made in the editor's time line, when the editor has one.
  void MakeStrip(gui* g, timevanda* obj);
  object* GetPeek();
  // The object writes itself in the kernel chunk format: its result, or K_FAIL when the item is not bound.
  kresult SaveObject(kstreambase* out);
  kresult UpdateTiming();
  // A new mixer with an item "nu miggzer" under this item: the item, or null.
  editoritem* AddMixerChild(gui* g);
  // The objects of the parent item's object take the order of their items.
  void SyncChildOrder();
  // The item's object, saved with its start moved to the root time line (the object itself is not
  // changed), becomes the clipboard: K_OK, else the save's error with the clipboard as it was.
  kresult Copy(gui* g);
  // Copy, then Remove once the copy is on the clipboard: K_OK when the item went; else the error of the
  // step that failed, with the item and the clipboard as they were.
  kresult Cut(gui* g);
  // A new object from the clipboard under this item's object, in front, at the root time it was copied
  // at: an edit under the render lock, noticed once made. K_OK, else K_FAIL with nothing changed.
  kresult Paste(gui* g);
  // The item and its object leave the tree and the project (an edit, noticed once made), its parent
  // becoming current: K_OK; K_FAIL for the project item, an item a job renders or one the tree cannot
  // remove.
  kresult Remove(gui* g);

  project_session* GetEditor() const { return editor; }
  void SetEditor(project_session* e) { editor = e; }
  bool IsProjectItem() const { return project_item; }
  void SetProjectItem(bool on) { project_item = on; }
  void MarkExpanded() { expanded = true; }
  // The editor item above this one in the tree (null for the project item).
  editoritem* GetParentItem();
  // The object names a media file that was found neither there nor below the project folder when it
  // entered the tree: it shows and sounds nothing (project/missing_media.h).
  bool IsMediaMissing() const { return media_missing; }

 private:
  // Lets the peak document go: its analysis is cancelled when no other holder waits for it.
  void ReleasePeek();

  project_session* editor = nullptr;  // the editor owns the tree
  a_ref object_ref{A_REF_HERE};
  a_ref strip_ref{A_REF_HERE};
  // The peak document of the item's media, made on the document's own worker.
  a_ref peek_ref{A_REF_HERE};
  object* peek_document = nullptr;
  bool project_item = false;
  bool media_missing = false;
};

class editorview : public treeview {
 public:
  using base = treeview;
  editorview();
  ~editorview() override = default;

  // The import button when the current item has no items below it (K_OK); else K_FAIL.
  kresult QueryInput(object* offered) override;
  // Ignored while a job runs; the import button adds the import selection; else the gadget's.
  object* Input(object* input) override;
  // Once the tree part exists: only named editor items.
  gadget* CreateChild(gui* g, const char* class_name, const char* name) override;
  gadget* AddTreeItem(gui* g, const char* class_name, const char* text) override;
  // The tree view's; then as wide as its widest item, as high as its items, sunken.
  kresult OnAttach(gui* g) override;
  // "a" or "A" marks every item; the rest as the pane's.
  kresult OnEvent(gui* g, guievent_record* event) override;

  // The project tree of a new project (no root: a new MediaMixer) or of the root given: K_OK, or K_FAIL.
  kresult NewProject(gui* g, timevanda* root);
  editoritem* GetProjectItem();
  MediaMixer* GetProjectObject();
  // The project item's object in the kernel chunk format: K_EMPTY unless there is exactly one top item.
  kresult SaveProject(kstreambase* out);
  kresult UpdateAllTiming();
  // The next object name: the counter as a decimal number, then the counter advances.
  const char* NextObjectName();
  // The number last handed out (a strip is named after its item's), without advancing.
  const char* LastObjectName() const { return object_name.GetText(); }

  project_session* GetEditor() const { return editor; }
  void SetEditor(project_session* e) { editor = e; }
  kstring& Clipboard() { return clipboard; }

 private:
  project_session* editor = nullptr;  // the editor owns the view
  kstring object_name;
  int32_t object_counter = 0;
  kstring clipboard;
};

object* editoritem_factory();
object* editorview_factory();
// "editoritem" from "treeitem" with its member "viewedititem": K_OK, or K_FAIL.
kresult register_editoritem_class();
// "editorview" from "treeview": K_OK, or K_FAIL.
kresult register_editorview_class();

// The label an item shows for its object: "tracklabel", else the base name of "digfilename", else its
// class's display text, else its class name.
void get_track_label(object* obj, kstring* out);
