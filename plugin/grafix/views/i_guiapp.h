// guiapp: the application gadget, the root of the tree a gui screen shows. A plain "guiapp" builds its
// own desktop (task bar with start button and clock, a pane divider with side bar and browser) from the
// members whose classes exist; subclasses build their own. It answers the window questions of the
// back-ends, carries the version text that titles the window, and owns the skin: an INI style sheet
// under the work folder that is applied to the whole tree when the screen runs it and on Ctrl+F5.
#pragma once
#include <cstdint>

#include "kernel/kprofile.h"
#include "kernel/kstring.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/gadget/i_gui.h"

class font;

// The version text a guiapp starts with.
constexpr const char* kGuiAppVersionText = "vek gui v0.960";

class guiapp : public gadget, public gui_application {
 public:
  using base = gadget;
  guiapp();
  ~guiapp() override;

  object* CallMethod(k_process* process, a_classmember* method, object* input, object* output) override;
  kresult OnAttach(gui* g) override;
  kresult Layout(gui* g) override;
  kresult OnEvent(gui* g, guievent_record* event) override;
  bool GetNeededHeight(gui* g, int32_t* out) override;
  bool GetNeededWidth(gui* g, int32_t* out) override;

  // Slots after gadget's, in order.
  // The back-ends' window questions: kinds 5 and 6 (start maximized, minimized) 0, 9 → 320, 10 → 240,
  // every other kind 1.
  virtual int32_t GetDefaultMetric(int32_t kind);
  // LoadBitmapMemberFromMemory into "BMForground1" when which is 1, else "BMForground".
  virtual kresult SetGadgetImageFromMemory(gadget* g, const void* data, int32_t size, int32_t which);
  // Decodes a PNG held in memory into the gadget's bitmap member of that name: the load's result, or K_FAIL
  // for a non-gadget, no data, no name or a member that is not a "bitmap".
  [[nodiscard]] virtual kresult LoadBitmapMemberFromMemory(gadget* g, const char* member, const void* data, int32_t size);
  // The version text (set again first when it is empty).
  const char* GetVersionText() override;

  // Not virtual.
  // Attached to a screen and of the class "guiapp" itself.
  bool IsPlainGuiApp();
  // Panes, Browser, SideBar, Start and Systime present on a plain application with a usable font.
  bool FindStandardParts();
  // Loads the skin (path, else "-skin", else the default file made under the work folder) and applies
  // it to the tree: K_OK. (What the screen asks of its application, gui_application.)
  [[nodiscard]] kresult LoadSkin(const char* path) override;
  // The default skin file of this application's class (its folder made when missing), into out.
  kresult GetDefaultSkinPath(kstring* out);
  kprofile& Skin() { return skin; }
  kresult SetVersionText(const char* text) { return version_text.SetText(text ? text : ""); }

 protected:
  kstring version_text;
  kprofile skin;
  font* app_font = nullptr;
  int32_t font_height = 0;
};

// The side-bar view list: gadget classes the plain desktop's side bar shows, in order. K_BADARG for an empty
// name or a class that is not a gadget; an entry of that name is replaced.
kresult add_sidebar_view(const char* class_name);
// The listed class names, in order (cleared first): their count.
int32_t list_sidebar_views(kobjlist* out);
// The help search address: K_FAIL for an empty text, else the trimmed text is kept.
kresult set_help_search_url(const char* text);
// The address, or null while none is set.
const char* get_help_search_url();
// Opens the address followed by the URL-encoded query in the web browser: K_OK, or K_FAIL without an address.
[[nodiscard]] kresult open_help_search(gui* g, const char* query);
// The help address last opened (address and encoded query), for callers that show it.
const char* get_help_url();
// Percent-encodes a query text: unreserved characters stay, a space becomes "+", any other byte "%XX".
void url_encode_query(const char* text, kstring* out);

object* create_guiapp();
// "guiapp" from "gadget", with the members whose classes are registered and the two default style
// rules of "gadget"; K_OK, or K_FAIL when it cannot be registered.
kresult register_guiapp_class();
