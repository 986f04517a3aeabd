// desktop: the user's desktop environment as the program sees it: the places where it can put
// shortcuts (the desktop, the start menu, the start-up group), the file types of shortcuts and icons,
// and one desktop entry (desktopitem). "desktop" is the platform-neutral base and supports no platform
// operation; "desktop_ms" is the flavour that does: on this system its places are the XDG folders, its
// shortcuts ".desktop" entries and its icons ".png" files. Both are application classes. The module
// also carries three built-in 64x64 PNG icons that it can write to a file.
#pragma once
#include <cstdint>

#include "kernel/kfilesys.h"
#include "kernel/knamedlist.h"
#include "kernel/kprofile.h"
#include "kernel/kstring.h"
#include "plugin/grafix/views/i_guiapp.h"
#include "plugin/grafix/widgets/i_image.h"

class a_class;
class kclassloader;

// Locations of shortcuts.
enum : int32_t {
  DESKTOP_LOC_DESKTOP = 0,
  DESKTOP_LOC_QUICKLAUNCH = 1,
  DESKTOP_LOC_STARTMENU = 2,
  DESKTOP_LOC_STARTUP = 3,
};

class desktop : public guiapp {
 public:
  using base = guiapp;
  desktop();
  ~desktop() override;

  // Read-only, then the application's build.
  kresult OnAttach(gui* g) override;
  object* Input(object* input) override;
  kresult Draw(gui* g) override;

  // Slots after guiapp's, in order.
  // True when GetLocation of one of the locations 0 to 3 succeeds with a text.
  virtual bool HasAnyLocation();
  virtual bool IsAvailable();
  // The folder of a location (ending with "/"): K_OK, else an error (K_UNSUPPORTED here).
  virtual kresult GetLocation(int32_t location, kstring* out, bool all_users);
  virtual kresult GetItemExtension(kstring* out);
  virtual kresult ReservedA(int32_t a, int32_t b);
  virtual kresult GetLocationName(int32_t location, int32_t ignored, kstring* out, int32_t ignored2);
  // A shortcut to the item's program at the location: K_OK, or an error (K_UNSUPPORTED here).
  virtual kresult CreateShortcut(int32_t location, object* item, bool all_users);
  // Files of the extension opened by the item's program: K_OK, or an error (K_UNSUPPORTED here).
  virtual kresult RegisterFileType(object* item, const char* extension, int32_t ignored,
                                   int32_t ignored2);
  virtual kresult ReservedB(int32_t a);
  virtual kresult ReservedC(int32_t a, int32_t b, int32_t c, int32_t d);
  virtual kresult ReservedD(int32_t a);
  virtual kresult GetTitle(kstring* out);
  virtual kresult GetIconExtension(kstring* out);
  // One built-in icon written to a new file: K_OK; K_OK and nothing written when the path exists (a symbolic
  // link included); K_FAIL for an empty path or when the file cannot be made or written.
  [[nodiscard]] virtual kresult WriteIconFile(const char* path);

 protected:
  kfilesys files;
};

class desktop_ms : public desktop {
 public:
  using base = desktop;
  desktop_ms() = default;
  ~desktop_ms() override = default;

  kresult OnAttach(gui* g) override;
  bool IsAvailable() override;
  // Per user: 0 the desktop folder, 2 the applications folder of the data home, 3 the autostart folder
  // of the configuration home. For all users (administrator only, else K_BADARG): 2 /usr/share/applications,
  // 3 /etc/xdg/autostart, 0 none (K_NOTFOUND). Other locations K_FAIL; an empty path K_NOTFOUND.
  kresult GetLocation(int32_t location, kstring* out, bool all_users) override;
  kresult GetItemExtension(kstring* out) override;
  // Locations 0, 2 and 3: the class text of the number, else the default name: K_OK; others K_UNSUPPORTED.
  kresult GetLocationName(int32_t location, int32_t ignored, kstring* out, int32_t ignored2) override;
  // K_BADARG for an item without Name or ProgramFile, a program that does not exist, or a Name that holds a
  // separator, ".." or a control character; K_FAIL when the folder is missing or the entry cannot be written.
  // The start menu's entries go to its subfolder "qx7", made when missing.
  kresult CreateShortcut(int32_t location, object* item, bool all_users) override;
  // The extension bound to the item's Name as file type, opened by its ProgramFile: K_OK or K_FAIL.
  kresult RegisterFileType(object* item, const char* extension, int32_t ignored, int32_t ignored2) override;
  kresult ReservedB(int32_t a) override;
  kresult GetTitle(kstring* out) override;
  kresult GetIconExtension(kstring* out) override;
};

// One desktop entry: a program with its name, title, command, working folder, icon, comment and the
// file types it opens. The script members are the entry; Sync copies them into the native fields.
class desktopitem : public image {
 public:
  using base = image;
  desktopitem();
  ~desktopitem() override;

  kresult OnAttach(gui* g) override;
  object* Input(object* input) override;

  // The script members into the native fields (texts, extensions and MIME types): K_OK.
  kresult Sync();
  const char* GetName() const { return name.GetText(); }
  const char* GetProgramFile() const { return program_file.GetText(); }
  const char* GetComment() const { return comment.GetText(); }
  knamedlist& Extensions() { return extensions; }

 private:
  kprofile entry;
  kstring name, title, program_file, working_folder, icon_file, comment;
  knamedlist extensions, mime_types;
  kfilesys files;
};

// The built-in icon chosen by the calendar time's seconds: bit 0 set the first, else bit 1 set the
// second, else the third; its size through size.
const unsigned char* desktop_icon_for_time(int64_t seconds, int32_t* size);

object* desktop_factory();
object* desktop_ms_factory();
object* desktopitem_factory();
// Once only (later calls return the first result): "desktopitem" from "image", "desktop" from
// "guiapp", "desktop_ms" from "desktop" with its location texts and the static member "desktop_ms" of
// "desktop". The "desktop" record, or null when "desktopitem" cannot be registered.
a_class* register_desktop_module();
// The module-list entry.
a_class* desktop_module_entry(kclassloader* loader);
