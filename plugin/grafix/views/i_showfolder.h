// showfolder: the document view of a folder. Under the file heading it lists the folder's entries as
// read-only text rows in a pane (a folder's row is its name followed by " (folder)"), in the order the
// file system gives; releasing a row opens that file or folder as a document in the nearest object
// browser. The list is made again on every build.
#pragma once
#include <cstdint>

#include "kernel/i_object.h"
#include "kernel/kfilesys.h"
#include "kernel/kobjlist.h"
#include "kernel/kstring.h"
#include "plugin/grafix/views/i_showdocument.h"

// One listed entry: the folder path (ending with a separator), the name, the whole path and the facts.
class folder_entry : public kcounted {
 public:
  kstring folder;
  kstring name;
  kstring path;
  kfileinfo info;
};

class showfolder : public showdocument {
 public:
  using base = showdocument;
  showfolder() = default;
  ~showfolder() override;

  // A gadget whose UserData is a localfile, or a localfile with a path, is opened in the browser (the
  // argument comes back); anything else is the kernel object's input.
  object* Input(object* input) override;
  kresult OnAttach(gui* g) override;
  // Heading and Pane, else the gadget's drawing.
  kresult Draw(gui* g) override;
  // Heading a strip of its needed height on top, Pane the rest; the gadget's layout when either is
  // missing or a height cannot be had.
  kresult Layout(gui* g) override;
  // A release over a row opens its entry (K_OK); anything else K_FAIL.
  kresult OnEvent(gui* g, guievent_record* event) override;
  // The entries dropped, the heading made again, the Pane added and the folder listed: K_BADARG without a
  // gui, K_FAIL when the Pane cannot be added, else ListFolder's result.
  kresult BuildView(gui* g) override;

  // New slots, in order.
  // Fills the Pane with the rows of the document's folder: K_OK; K_FAIL without a Pane or when the document
  // is no existing folder; K_NOMEM out of memory.
  virtual kresult ListFolder(gui* g);
  // One read-only row for the entry: K_OK when it was made, else K_FAIL.
  virtual kresult AddEntry(gui* g, gadget* pane, folder_entry* entry);

  gadget* GetListPane();
  const kobjlist& Entries() const { return entries; }

 private:
  // Opens the path as a document and hands it to the nearest object browser: true when one took it.
  bool OpenEntry(const char* path);

  kobjlist entries;  // folder_entry, owned
};

object* showfolder_factory();
// "showfolder" from "showdocument", its description, the member Pane and the view of document_folder:
// K_OK, or K_FAIL when the class cannot be registered.
kresult register_showfolder_class();
