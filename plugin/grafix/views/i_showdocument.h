// showdocument: the base of every document view. It shows one kernel document: a heading column with
// the facts of its file (name, folder mark, size, creation and change time, MIME type); the subclasses
// add the content. The views of a document class are kept in document_view_map, filled by the views'
// registrations through add_document_view; the shared scratch image and weight buffer serve every view
// that draws through an image viewport.
#pragma once
#include <cstdint>

#include "kernel/kfilesys.h"
#include "kernel/kstring.h"
#include "plugin/grafix/gadget/i_gadget.h"

class heapbuffer;
class kclassmap;
class pixelimage;

class showdocument : public gadget {
 public:
  using base = gadget;
  // A column without a background, not draggable.
  showdocument();
  ~showdocument() override;

  // The kernel object's plain input: the argument comes back and goes nowhere.
  object* Input(object* input) override;
  // Every child made here gets the background FBIT_BG_NONE alone and FBIT_READONLY.
  gadget* CreateChild(gui* g, const char* class_name, const char* name) override;
  // The gadget's attach; 0.
  [[nodiscard]] int32_t OnAttach(gui* g) override;
  // Handles nothing: 1.
  [[nodiscard]] int32_t OnEvent(gui* g, guievent_record* event) override;

  // New slots.
  // Attaches doc (a "document") to the member Document, remembers it and builds the view: doc, or null
  // (nothing changed) for a missing member, a null or non-document doc, or a failed attach.
  virtual object* SetDocument(object* doc);
  // Rebuilds the view of the remembered document: children removed, then the heading. 9 when neither
  // g nor the gadget has a gui; else 0, also when nothing could be built.
  [[nodiscard]] virtual int32_t BuildView(gui* g);

  // Not virtual. The attached document (remembered) with its path into path; null for a missing or
  // unattached member, an object that is no document, or no path string.
  object* GetDocument(kstring* path);
  // The remembered document (not counted; the member keeps it), or null.
  object* RememberedDocument() const { return remembered; }
  // The heading column while attached, or null.
  gadget* GetHeading() const { return heading; }

 protected:
  object* remembered = nullptr;
  kfilesys files;
  gadget* heading = nullptr;
};

// The last component of a path ('/' and '\' both separate; empty components are skipped), cut after
// its last ':' (so "C:\" gives ""); false when the path has no component.
bool document_file_name(const char* path, kstring* out);
// The local-time calendar text of a time in seconds ("Mon Dec 14 23:59:14 2026", the day padded with
// a blank), trailing blanks trimmed; false when the time cannot be converted.
bool calendar_text(int64_t seconds, kstring* out);

// The map from document classes (base "document") to their view classes (base "showdocument"); made
// by the "showdocument" registration with the pair document -> showdocument.
kclassmap& document_view_map();
// Enters a view class for a document class: the map's result (1 before "showdocument" is registered,
// 9 when either class is not of the map's bases).
[[nodiscard]] int32_t add_document_view(const char* document_class, const char* view_class);
// The view class names for a document class, in the map's visiting order, into out (kstring items): the
// map's result.
[[nodiscard]] int32_t find_document_views(const char* document_class, kobjlist* out);

// The scratch image and weight buffer shared by the views that draw through an image viewport; used on
// the GUI thread only.
pixelimage& shared_view_scratch();
heapbuffer& shared_view_weights();

object* showdocument_factory();
// "showdocument" from "gadget": its description, the view map (document -> showdocument) and the members
// Document and Heading. 0, or 1 when the class cannot be registered.
[[nodiscard]] int32_t register_showdocument_class();
