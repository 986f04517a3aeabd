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
  int32_t OnAttach(gui* g) override;
  // Heading and Pane, else the gadget's drawing.
  int32_t Draw(gui* g) override;
  // Heading a strip of its needed height on top, Pane the rest; the gadget's layout when either is
  // missing or a height cannot be had.
  int32_t Layout(gui* g) override;
  // A release over a row opens its entry (0); anything else 1.
  int32_t OnEvent(gui* g, guievent_record* event) override;
  // The entries dropped, the heading made again, the Pane added and the folder listed: 9 without a gui,
  // 1 when the Pane cannot be added, else ListFolder's result.
  int32_t BuildView(gui* g) override;

  // New slots, in order.
  // Fills the Pane with the rows of the document's folder: 0; 1 without a Pane or when the document is
  // no existing folder; 2 out of memory.
  virtual int32_t ListFolder(gui* g);
  // One read-only row for the entry: 0 when it was made, else 1.
  virtual int32_t AddEntry(gui* g, gadget* pane, folder_entry* entry);

  gadget* GetListPane();
  const kobjlist& Entries() const { return entries; }

 private:
  // Opens the path as a document and hands it to the nearest object browser: true when one took it.
  bool OpenEntry(const char* path);

  kobjlist entries;  // folder_entry, owned
};

object* showfolder_factory();
// "showfolder" from "showdocument", its description, the member Pane and the view of document_folder:
// 0, or 1 when the class cannot be registered.
[[nodiscard]] int32_t register_showfolder_class();
