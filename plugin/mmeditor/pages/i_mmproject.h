// MMProject: the project bar: the project file's name with the save buttons, and the reload and new
// buttons, each beside a line saying what it does. The editor's command dispatcher answers the buttons.
#pragma once
#include <cstdint>

#include "plugin/grafix/widgets/i_statusbar.h"
#include "sos/ktext/kresult.h"

class project_session;
class stringbox;

class MMProject : public statusbar {
 public:
  using base = statusbar;
  MMProject() = default;
  ~MMProject() override = default;
  // Three rows, vertical: the file name with browse (only on a gui that offers a save-file dialog),
  // save and "sp"; reload; new. K_OK, or K_FAIL when a part cannot be made.
  kresult OnAttach(gui* g) override;
  // The status bar's drawing, then a frame around the file name field.
  kresult Draw(gui* g) override;

  // The editor becomes the peer of every button: the last result.
  kresult SetEditor(project_session* e);
  project_session* GetEditor() const { return editor; }

  // The file name box's text, trimmed: K_OK, or K_FAIL without the box.
  kresult GetFileName(kstring* out);
  // The file name box shows the path: K_OK, or K_FAIL without the box.
  kresult SetFileName(const char* path);

  stringbox* GetFileNameBox() const { return file_name; }
  gadget* GetSaveButton() const { return save_button; }
  gadget* GetSaveProjectButton() const { return save_project_button; }
  gadget* GetNewButton() const { return new_button; }
  gadget* GetReloadButton() const { return reload_button; }
  gadget* GetBrowseButton() const { return browse_button; }

 private:
  project_session* editor = nullptr;  // the editor owns this page; the parts are held by the gadget tree
  stringbox* file_name = nullptr;
  gadget* save_button = nullptr;
  gadget* save_project_button = nullptr;
  gadget* new_button = nullptr;
  gadget* reload_button = nullptr;
  gadget* browse_button = nullptr;
};

object* mmproject_factory();
// "MMProject" from "statusbar": K_OK, or K_FAIL when it cannot be registered.
kresult register_mmproject_class();
