// guiapp: the application gadget: the plain desktop, the skin, the window questions and the "Run"
// method that runs a screen with this application.
#include "plugin/grafix/views/i_guiapp.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <new>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "kernel/k_options.h"
#include "kernel/k_process.h"
#include "kernel/kernel.h"
#include "kernel/kfilesys.h"
#include "kernel/kitem.h"
#include "kernel/knamedvalue.h"
#include "kernel/kprofile.h"
#include "plugin/grafix/core/i_styleclass.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/widgets/i_panes.h"
#include "sos/ktext/kpath.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/platform/shell.h"
#include "sos/vekpix/tempfile.h"

namespace {

// The plug-in's spacing; the task strip and the start button get twice it around their text.
constexpr int32_t kSpacing = 4;

// A skin is some dozens of sections of a few keys each, and every gadget looks its sections up: a
// file beyond these would only keep the start busy, and is refused like one that cannot be read.
constexpr int64_t kMaxSkinBytes = int64_t{1} << 20;
constexpr int32_t kMaxSkinSections = 4096;

[[nodiscard]] kresult load_skin_file(kprofile* skin, const char* path) {
  kfileinfo info;
  if (!path || get_file_info(path, &info) != K_OK || info.size > kMaxSkinBytes) return K_FAIL;
  const kresult r = skin->LoadFile(path);
  if (r != K_OK) return r;
  return skin->GetCount() > kMaxSkinSections ? K_FAIL : K_OK;
}

knamedlist& sidebar_views() {
  static knamedlist& list = *new knamedlist();  // lives until exit
  return list;
}

kstring& help_search_url() {
  static kstring& text = *new kstring();
  return text;
}

kstring& help_url() {
  static kstring& text = *new kstring();
  return text;
}

void append_separated(kstring* path, const char* part) {
  const char* text = path->GetText();
  const size_t n = std::strlen(text);
  if (n > 0 && text[n - 1] != '/' && text[n - 1] != '\\') path->Append("/");
  path->Append(part);
}

// Makes the file at path through a temporary file beside it, so that nothing is ever written through a
// symbolic link planted there: a copy of the shipped sheet at `house` when there is one, else empty.
// K_OK or K_FAIL.
kresult create_default_file(const char* path, const char* house) {
  dynstring temp;
  if (make_temp_file_beside(path, &temp) != VX_OK) return K_FAIL;
  if (house && is_file(house)) {
    std::ifstream in(house, std::ios::binary);
    std::ofstream out(temp.c_str(), std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    if (!out) {
      std::remove(temp.c_str());
      return K_FAIL;
    }
  }
  return replace_file_with(temp.c_str(), path) == VX_OK ? K_OK : K_FAIL;
}

[[nodiscard]] kresult open_help_for(gadget* app, const char* topic) { return open_help_search(app ? app->GetGui() : nullptr, topic); }

}  // namespace

guiapp::guiapp() {
  SetText("guiapp");
  flag_word &= ~(FBIT_DRAGGABLE | FBIT_BG_RAISED | FBIT_BG_SUNKEN);
  version_text.SetText(kGuiAppVersionText);
}

guiapp::~guiapp() {
  skin.Clear();
  version_text.Clear();
}

// ---- window questions and images ----------------------------------------------------------------------

int32_t guiapp::GetDefaultMetric(int32_t kind) {
  switch (kind) {
    case 5:
    case 6:
      return 0;
    case 9:
      return 320;
    case 10:
      return 240;
    default:
      return 1;
  }
}

kresult guiapp::SetGadgetImageFromMemory(gadget* g, const void* data, int32_t size, int32_t which) {
  return LoadBitmapMemberFromMemory(g, which == 1 ? "BMForground1" : "BMForground", data, size);
}

kresult guiapp::LoadBitmapMemberFromMemory(gadget* g, const char* member, const void* data, int32_t size) {
  if (!g || !g->IsType("gadget") || !data || size <= 0 || !member || !*member) return K_FAIL;
  auto* target = dynamic_cast<bitmap*>(g->GetMember(member));
  if (!target || !target->IsType("bitmap")) return K_FAIL;
  // The stream keeps a zero after its data, so it reads a copy one byte longer than the image.
  std::vector<char> copy(static_cast<size_t>(size) + 1);
  std::memcpy(copy.data(), data, static_cast<size_t>(size));
  kmemstream in;
  if (in.SetBuffer(copy.data(), size + 1, size) != K_OK) return K_FAIL;
  // The name only picks the image filter: the PNG one.
  return target->Load("mem.png", &in) == K_OK ? K_OK : K_FAIL;
}

const char* guiapp::GetVersionText() {
  if (!version_text.HasText()) version_text.SetText(kGuiAppVersionText);
  return version_text.GetText();
}

// ---- the plain desktop --------------------------------------------------------------------------------

bool guiapp::IsPlainGuiApp() {
  gui* g = GetGui();
  return g && g->IsType("gui") && GetClass() && std::strcmp(GetClass()->GetName(), "guiapp") == 0;
}

bool guiapp::FindStandardParts() {
  if (!IsPlainGuiApp()) return false;
  for (const char* part : {"Panes", "Browser", "SideBar", "Start", "Systime"})
    if (!GetChildGadget(part)) return false;
  app_font = GetFont();
  font_height = app_font ? app_font->GetHeight() : 0;
  return app_font && font_height != 0;
}

namespace {
// A pane frame of the panes: its member of that name, else its child of that name.
gadget* pane_frame(gadget* panes, const char* name) {
  if (gadget* f = panes->GetChildGadget(name)) return f;
  return panes->FindChild(name);
}
}  // namespace

kresult guiapp::OnAttach(gui* g) {
  const kresult r = base::OnAttach(g);
  if (r != K_OK) return r;
  if (!IsPlainGuiApp()) return K_OK;
  if (gadget* task = GetChildGadget("TaskBar"); task && AddChild(g, task, "TaskBar") == K_OK) {
    task->SetDraggable(false);
    task->SetHighlightable(false);
  }
  for (const char* part : {"Start", "Systime"})
    if (gadget* p = GetChildGadget(part); p && AddChild(g, p, part) == K_OK) p->SetDraggable(false);
  gadget* panes = GetChildGadget("Panes");
  if (!panes || AddChild(g, panes, "Panes") != K_OK) return K_OK;
  panes->SetDraggable(false);
  // The plain desktop lays its panes out side by side.
  if (auto* divider = dynamic_cast<::panes*>(panes)) divider->MakeHorizontal();
  gadget* browser = GetChildGadget("Browser");
  if (gadget* right = browser ? pane_frame(panes, "Pane1") : nullptr; right && right->AddChild(g, browser, "Browser") == K_OK) {
    right->SetSizeFlags(FBIT_NEEDWIDESTCHILD | FBIT_NEEDCHILDHEIGHTSADDED);
    g->SetControlGadget(browser);
  } else {
    browser = nullptr;
  }
  gadget* side = GetChildGadget("SideBar");
  gadget* left = side ? pane_frame(panes, "Pane0") : nullptr;
  if (!left || left->AddChild(g, side, "SideBar") != K_OK) return K_OK;
  kobjlist views;
  list_sidebar_views(&views);
  for (kstring* name : kitems<kstring>(views))
    if (gadget* view = side->CreateChild(g, name->GetText(), name->GetText()); view && browser) view->SetPeer(browser);
  return K_OK;
}

kresult guiapp::Layout(gui* g) {
  gfxrect r;
  if (!GetRect(&r) || !IsPlainGuiApp() || !FindStandardParts()) return K_FAIL;
  gadget* start = GetChildGadget("Start");
  gadget* clock = GetChildGadget("Systime");
  gadget* panes = GetChildGadget("Panes");
  gfxrect strip, start_strip, clock_strip;
  carve_rect(&strip, &r, font_height + 2 * kSpacing, GFX_SIDE_BOTTOM);
  int32_t caption_width = 0;
  GetTextWidth(g, &caption_width, start->GetCaption());
  carve_rect(&start_strip, &strip, caption_width + 2 * kSpacing, GFX_SIDE_LEFT);
  int32_t clock_width = 0;
  clock->GetNeededWidth(g, &clock_width);
  carve_rect(&clock_strip, &strip, clock_width, GFX_SIDE_RIGHT);
  if (gadget* task = GetChildGadget("TaskBar")) task->SetRect(&strip);
  start->SetRect(&start_strip);
  clock->SetRect(&clock_strip);
  panes->SetSize(r.Width(), r.Height());
  panes->Layout(g);
  return K_OK;
}

bool guiapp::GetNeededHeight(gui* g, int32_t* out) { return GetChildrenBottom(g, out); }
bool guiapp::GetNeededWidth(gui* g, int32_t* out) { return GetChildrenRight(g, out); }

// ---- skin ---------------------------------------------------------------------------------------------

kresult guiapp::GetDefaultSkinPath(kstring* out) {
  if (!out) return K_BADARG;
  out->Clear();
  kernel* k = get_kernel();
  if (k) k->GetWorkFolder(out);
  for (const char* part : {"skin", GetClass() ? GetClass()->GetName() : "guiapp", "default"}) {
    append_separated(out, part);
    out->Append("/");
  }
  const kresult made = ensure_directory_path(out->GetText());
  out->Append("default.ini");
  return made == K_OK ? K_OK : K_FAIL;
}

kresult guiapp::LoadSkin(const char* path) {
  forget_missing_class_texts();  // a new look may come with translations added meanwhile
  kstring default_file;
  const bool folder_made = GetDefaultSkinPath(&default_file) == K_OK;
  // Made when missing, so that a second start finds it: our house sheet shipped beside the program
  // (skin/<class>/house/default.ini), or empty where the class has none. An existing skin (also one a
  // link leads to) is left as it is; a link that leads nowhere is replaced, not followed. An empty one
  // holds no choice of anyone's (a start before the class had a house sheet wrote it): it is made anew.
  struct stat seen {};
  const bool empty = stat(default_file.GetText(), &seen) == 0 && S_ISREG(seen.st_mode) && seen.st_size == 0;
  if (folder_made && (!is_file(default_file.GetText()) || empty)) {
    std::string house = default_file.GetText();
    const std::string tail = "/default/default.ini";
    if (house.size() > tail.size()) house.replace(house.size() - tail.size(), tail.size(), "/house/default.ini");
    create_default_file(default_file.GetText(), house.c_str());
  }
  kstring chosen;
  if (path && *path && is_file(path)) {
    chosen.SetText(path);
  } else {
    kstring option;
    if (kernel_option("-skin", &option) == K_OK && option.HasText() && is_file(option.GetText()))
      default_file.SetText(option.GetText());
    chosen.SetText(default_file.GetText());
  }
  skin.Clear();
  skin.GetPath()->Clear();
  if (load_skin_file(&skin, chosen.GetText()) != K_OK) {
    skin.Clear();
    if (load_skin_file(&skin, default_file.GetText()) != K_OK) {
      skin.Clear();
      skin.GetPath()->SetText(default_file.GetText());
    }
  }
  // From here on the profile's name is the skin's folder, where its images are looked up.
  const char* full = skin.GetPath()->GetText();
  const size_t folder_length = static_cast<size_t>(base_name(full) - full);
  const std::string folder(full, folder_length);
  skin.GetPath()->SetText(folder.c_str());
  StyleKeys().Clear();
  knamedlist scratch;
  ApplyStyleSheet(folder.c_str(), &skin, &scratch);
  return K_OK;
}

// ---- events and methods -------------------------------------------------------------------------------

kresult guiapp::OnEvent(gui* g, guievent_record* event) {
  if (event && g && event->type == GE_KEYBOARD && event->value == GE_KB_F5 && g->IsCtrlDown()) {
    (void)LoadSkin(nullptr);  // a skin that cannot be read leaves the built-in look
    // The new colours and sizes show at once, not only where something redraws by chance.
    Invalidate(g);
  }
  return base::OnEvent(g, event);
}

object* guiapp::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  if (!method || !equal_nocase(method->GetName(), "Run")) return base::CallMethod(process, method, input, output);
  auto* screen = input && input->IsType("gui") ? dynamic_cast<gui*>(input) : nullptr;
  a_ref* slot = screen ? screen->FindMember("GUIApp") : nullptr;
  if (!process || !slot || !slot->IsAttached() || !slot->member || !slot->member->IsType("guiapp"))
    return SetResultOutput(output, K_FAIL);
  if (slot->Attach(this, "GUIApp") != K_OK) return SetResultOutput(output, K_FAIL);
  a_ref io(A_REF_HERE);
  if (io.Construct("object", "io", 0, A_REF_HERE) != K_OK) return SetResultOutput(output, K_FAIL);
  const kresult r = process->Spawn(nullptr, screen, io.member, io.member, nullptr, nullptr, nullptr, nullptr);
  return SetResultOutput(output, r);
}

// ---- process-wide lists -------------------------------------------------------------------------------

kresult add_sidebar_view(const char* class_name) {
  if (!class_name || !*class_name) return K_BADARG;
  a_class* c = find_class(class_name);
  if (!c || !c->DerivesFrom("gadget")) return K_BADARG;
  return sidebar_views().Set(class_name, class_name);
}

int32_t list_sidebar_views(kobjlist* out) {
  if (!out) return 0;
  out->Clear();
  knamedlist& views = sidebar_views();
  for (int32_t i = 0; i < views.GetCount(); i++) {
    auto* name = new (std::nothrow) kstring(views.At(i)->GetValue()->GetText());
    if (name && out->Adopt(name) != K_OK) delete name;
  }
  return out->GetCount();
}

kresult set_help_search_url(const char* text) {
  if (!text || !*text) return K_FAIL;
  return help_search_url().SetTrimmed(text);
}

const char* get_help_search_url() { return help_search_url().HasText() ? help_search_url().GetText() : nullptr; }

const char* get_help_url() { return help_url().GetText(); }

void url_encode_query(const char* text, kstring* out) {
  if (!out) return;
  out->Clear();
  static const char kHex[] = "0123456789ABCDEF";
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; p++) {
    const unsigned char c = *p;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      const char one[2] = {static_cast<char>(c), 0};
      out->Append(one);
    } else if (c == ' ') {
      out->Append("+");
    } else {
      const char three[4] = {'%', kHex[c >> 4], kHex[c & 15], 0};
      out->Append(three);
    }
  }
}

kresult open_help_search(gui*, const char* query) {
  if (!help_search_url().HasText()) return K_FAIL;
  kstring& url = help_url();
  url.SetText(help_search_url().GetText());
  if (query && *query) {
    kstring encoded;
    url_encode_query(query, &encoded);
    url.Append(encoded.GetText());
  }
  open_web_page(url.GetText());
  return K_OK;
}

// ---- registration -------------------------------------------------------------------------------------

object* create_guiapp() { return new (std::nothrow) guiapp(); }

kresult register_guiapp_class() {
  a_class* c = register_class("guiapp", "gadget", create_guiapp);
  if (!c) return K_FAIL;
  struct part {
    const char* type;
    const char* name;
    const char* text;
  };
  // Only the parts whose classes exist are declared: the desktop fills in as they are registered.
  const part parts[] = {
      {"gadget", "TaskBar", "task bar, main control section"},
      {"button", "Start", "click here 2 begin"},
      {"systime", "Systime", "current hour:minute:seconds"},
      {"panes", "Panes", "pane divider, adjust for comfort"},
      {"objectview", "Browser", "browser window, here's what u wanna see."},
      {"viewselect", "SideBar", "browser window, here's what u wanna see."},
  };
  for (const part& p : parts) {
    if (!find_class(p.type)) continue;
    if (c->AddProperty(p.type, p.name, 0, nullptr, false, false, false)) c->SetText(p.name, p.text);
  }
  if (styleclass* normal = add_style_class(c, GAD_STATE_NORMAL)) {
    normal->SetMemberString("ClassName", "gadget");
    normal->SetColorKey("fg", 0xFF000000u);
    normal->SetColorKey("bg", 0x00FFFFFFu);
    normal->SetStringKey("fontface", "internal");
    normal->SetSizeKey("fontsize", 14);
    for (const char* key : {"bold", "italic", "underline"}) normal->SetBoolKey(key, false);
  }
  if (styleclass* hover = add_style_class(c, GAD_STATE_HOVER)) {
    hover->SetMemberString("ClassName", "gadget");
    hover->SetColorKey("fg", 0xFF000000u);
    hover->SetColorKey("bg", 0x00FFFF00u);
  }
  set_gadget_help_opener(open_help_for);
  return K_OK;
}
