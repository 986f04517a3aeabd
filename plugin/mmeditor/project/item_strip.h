// item_strip: a tree item's strip on the time line as the project tree and the job engine see it. The
// time line's strip implements it; the tree item holds its strip through a reference and reaches it
// through this interface.
#pragma once
#include "sos/ktext/kresult.h"
#include "sos/vekpix/argb.h"

class editoritem;
class gui;
class timevanda;

class item_strip {
 public:
  virtual ~item_strip() = default;

  // The item when the strip holds a "timevanda"; else null.
  virtual timevanda* GetItem() = 0;
  // The tree item the strip stands for; null while it holds none.
  virtual editoritem* GetEditorItem() = 0;
  // Lets go of the item (the tree item's detach): the strip shows nothing from then on.
  virtual void ReleaseItem() = 0;
  // The strip's tree item becomes the current item of the project tree: K_OK.
  virtual kresult SelectInEditor(gui* g) = 0;
  // The time line's colour of the strip's relation to the current item (parent, child, or the current
  // item itself when is_current), 0 for none or without a time line.
  virtual argb RelationColor(bool is_current) = 0;
};
