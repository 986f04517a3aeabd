// desktop, desktop_ms and desktopitem: shortcut places, shortcuts, file types and the built-in icons.
#include "plugin/grafix/backends/xlib/i_desktop.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "kernel/a_class.h"
#include "kernel/i_array.h"
#include "kernel/kitem.h"
#include "plugin/grafix/backends/xlib/desktop_icons.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/platform/shell.h"
#include "sos/vekpix/platform/specialfolders.h"

namespace {

// Finds the folders for shortcuts, writes shortcut entries and icons, and binds file types to
// programs. The base class answers most calls with K_UNSUPPORTED, and desktop_ms overrides those
// it can serve from the XDG folders. CreateShortcut checks the item's texts, asks GetLocation for
// the folder and builds the file path from it. RegisterFileType works on the native fields of a
// desktopitem, which Sync must fill first. The registration at the end declares the script members
// that Sync reads and the location texts that GetLocationName looks up.
bool has_text(const char* t) { return t && *t; }

std::string env_text(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : std::string();
}

// $<variable>, else the home folder followed by the fallback; empty without either.
std::string xdg_home(const char* variable, const char* fallback) {
  std::string path = env_text(variable);
  if (!path.empty()) return path;
  std::string home;
  if (!home_folder(&home)) return std::string();
  while (!home.empty() && home.back() == '/') home.pop_back();  // the folder text ends with one
  // The fallback brings its own leading slash: "/home/u/" is cut to "/home/u" and gives
  // "/home/u/.local/share".
  return home + fallback;
}

// A shortcut's name becomes a file name: no separators, no "..", no control characters.
bool is_safe_entry_name(const char* name) {
  // Two dots are refused anywhere in the name, so "a..b" fails as well.
  if (!has_text(name) || std::strstr(name, "..")) return false;
  // Read as unsigned, bytes from 0x80 up, as in UTF-8 names, are not taken for control characters
  // below 0x20.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
    if (*p == '/' || *p == '\\' || *p < 0x20 || *p == 0x7f) return false;
  return true;
}

// The member's text: 0, or 7 when the object has no such member.
kresult member_text(object* item, const char* member, kstring* out) {
  out->Clear();
  // GetMemberString is given a default text, so the member is looked up first to tell a missing
  // one from an empty one.
  if (!item->GetMember(member)) return K_NOTFOUND;
  return item->GetMemberString(member, out, "") == K_OK ? K_OK : K_NOTFOUND;
}

// Indexed by location number. The null entry belongs to DESKTOP_LOC_QUICKLAUNCH, which
// GetLocationName refuses before it gets to the table.
const char* const kLocationNames[] = {"Desktop Icon", nullptr, "Start Menu Icon", "Autostart Icon"};

}  // namespace

// Seconds 5 has bit 0 set and gives the film icon, 6 has only bit 1 of the two and gives the
// clapper, and 8 has neither and gives the wave. The sizeof expressions need the array bounds
// declared in desktop_icons.h.
const unsigned char* desktop_icon_for_time(int64_t seconds, int32_t* size) {
  const unsigned char* icon = desktop_icon_wave;
  int32_t n = sizeof desktop_icon_wave;
  if (seconds & 1) {
    icon = desktop_icon_film;
    n = sizeof desktop_icon_film;
  } else if (seconds & 2) {
    icon = desktop_icon_clapper;
    n = sizeof desktop_icon_clapper;
  }
  if (size) *size = n;
  return icon;
}

// ---- desktop ------------------------------------------------------------------------------------------

desktop::desktop() = default;
desktop::~desktop() = default;

kresult desktop::OnAttach(gui* g) {
  SetFlags(FBIT_READONLY, true);
  return base::OnAttach(g);
}

object* desktop::Input(object* input) { return gadget::Input(input); }
kresult desktop::Draw(gui* g) { return gadget::Draw(g); }

bool desktop::HasAnyLocation() {
  // The call is virtual, so the answer follows the derived class; with the base GetLocation it is
  // false. A location that fails, such as 1 in desktop_ms, is just passed over.
  for (int32_t location = DESKTOP_LOC_DESKTOP; location <= DESKTOP_LOC_STARTUP; location++) {
    kstring path;
    if (GetLocation(location, &path, false) == K_OK && path.HasText()) return true;
  }
  return false;
}

bool desktop::IsAvailable() { return false; }
kresult desktop::GetLocation(int32_t, kstring*, bool) { return K_UNSUPPORTED; }
kresult desktop::GetItemExtension(kstring* out) { return out ? out->SetText(".desktop") : K_BADARG; }
kresult desktop::ReservedA(int32_t, int32_t) { return K_UNSUPPORTED; }
kresult desktop::GetLocationName(int32_t, int32_t, kstring*, int32_t) { return K_UNSUPPORTED; }
kresult desktop::CreateShortcut(int32_t, object*, bool) { return K_UNSUPPORTED; }
kresult desktop::RegisterFileType(object*, const char*, int32_t, int32_t) { return K_UNSUPPORTED; }
kresult desktop::ReservedB(int32_t) { return K_UNSUPPORTED; }
kresult desktop::ReservedC(int32_t, int32_t, int32_t, int32_t) { return K_UNSUPPORTED; }
kresult desktop::ReservedD(int32_t) { return K_UNSUPPORTED; }
kresult desktop::GetTitle(kstring* out) { return out ? out->SetText("Your Desktop") : K_BADARG; }
kresult desktop::GetIconExtension(kstring* out) { return out ? out->SetText(".png") : K_BADARG; }

kresult desktop::WriteIconFile(const char* path) {
  if (!has_text(path)) return K_FAIL;
  // Made exclusively: an existing file, or a symbolic link planted at the path, is left as it is.
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  // An existing path counts as success, so a second call keeps the icon that the first one wrote.
  if (fd < 0) return errno == EEXIST ? K_OK : K_FAIL;
  int32_t size = 0;
  const unsigned char* icon = desktop_icon_for_time(static_cast<int64_t>(std::time(nullptr)), &size);
  size_t done = 0;
  bool ok = true;
  // write may take only part of the data: if 400 of 642 bytes go out, the next round starts at
  // byte 400 with 242 left. An interrupted call is repeated, and a result of 0 counts as failure
  // so the loop cannot spin.
  while (ok && done < size_t(size)) {
    const ssize_t n = write(fd, icon + done, size_t(size) - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += size_t(n);
  }
  // close can report a write error that came late, so its result counts too.
  if (close(fd) != 0) ok = false;
  if (!ok) unlink(path);  // the file made here, half written
  return ok ? K_OK : K_FAIL;
}

// ---- desktop_ms ---------------------------------------------------------------------------------------

kresult desktop_ms::OnAttach(gui* g) {
  SetFlags(FBIT_READONLY, true);
  return base::OnAttach(g);
}

bool desktop_ms::IsAvailable() { return true; }

kresult desktop_ms::GetLocation(int32_t location, kstring* out, bool all_users) {
  if (!out) return K_BADARG;
  std::string path;
  if (all_users) {
    if (geteuid() != 0) return K_BADARG;
    switch (location) {
      case DESKTOP_LOC_DESKTOP: return K_NOTFOUND;  // no desktop shared by all users
      case DESKTOP_LOC_STARTMENU: path = "/usr/share/applications"; break;
      case DESKTOP_LOC_STARTUP: path = "/etc/xdg/autostart"; break;
      default: return K_FAIL;
    }
  } else {
    switch (location) {
      case DESKTOP_LOC_DESKTOP:
        // Clearing the path leads a failed lookup to the K_NOTFOUND below.
        if (!desktop_folder(&path)) path.clear();
        break;
      case DESKTOP_LOC_STARTMENU:
        path = xdg_home("XDG_DATA_HOME", "/.local/share");
        // The suffix is added only to a known base; otherwise "/applications" would pass as a
        // folder at the root.
        if (!path.empty()) path += "/applications";
        break;
      case DESKTOP_LOC_STARTUP:
        path = xdg_home("XDG_CONFIG_HOME", "/.config");
        if (!path.empty()) path += "/autostart";
        break;
      default: return K_FAIL;
    }
  }
  if (path.empty()) return K_NOTFOUND;
  out->SetText(path.c_str());
  // CreateShortcut appends names directly to this text and needs the closing slash. With
  // XDG_DATA_HOME set to /data, location 2 gives "/data/applications/".
  return out->AppendCharUnlessLast('/');
}

kresult desktop_ms::GetItemExtension(kstring* out) { return out ? out->SetText(".desktop") : K_BADARG; }

kresult desktop_ms::GetLocationName(int32_t location, int32_t, kstring* out, int32_t) {
  if (location != DESKTOP_LOC_DESKTOP && location != DESKTOP_LOC_STARTMENU && location != DESKTOP_LOC_STARTUP)
    return K_UNSUPPORTED;
  if (!out) return K_BADARG;
  // The class texts are those set in register_desktop_module; the built-in name is used when the
  // class, the number or its text is missing.
  a_class* c = find_class("desktop_ms");
  kstring text;
  object* t = c ? c->GetTextForNumber(location) : nullptr;
  if (t) t->GetMemberString("Text", &text, "");
  return out->SetText(text.HasText() ? text.GetText() : kLocationNames[location]);
}

kresult desktop_ms::CreateShortcut(int32_t location, object* item, bool all_users) {
  if (!item) return K_BADARG;
  if (auto* entry = dynamic_cast<desktopitem*>(item)) entry->Sync();
  kstring name, program, extension;
  // The members are read from the object itself, so an item of another class works too if it has a
  // Name and a ProgramFile.
  if (member_text(item, "Name", &name) != K_OK || member_text(item, "ProgramFile", &program) != K_OK ||
      !name.HasText() || !program.HasText())
    return K_BADARG;
  // The name becomes part of the path below, so it is checked before any folder is looked up or
  // made.
  if (!is_safe_entry_name(name.GetText())) return K_BADARG;
  if (!files.IsFile(program.GetText()) && !files.IsDirectory(program.GetText())) return K_BADARG;
  GetItemExtension(&extension);
  kstring description;
  // The name stands in only when Comment cannot be read; a Comment that is present but empty stays
  // empty.
  if (member_text(item, "Comment", &description) != K_OK) description.SetText(name.GetText());
  kstring folder;
  if (GetLocation(location, &folder, all_users) != K_OK || !files.IsDirectory(folder.GetText())) return K_FAIL;
  if (location == DESKTOP_LOC_STARTMENU) {
    // Only this subfolder is made on demand; the location's own folder must already exist. An item
    // "Viewer" ends up as ".../applications/qx7/Viewer.desktop".
    folder.Append("qx7/");
    if (!files.IsDirectory(folder.GetText()) && files.MakeDirectory(folder.GetText()) != K_OK) return K_FAIL;
  }
  folder.Append(name.GetText());
  folder.Append(extension.GetText());
  // create_shortcut reports success as 0, whereas register_file_type below returns a true value.
  return create_shortcut(program.GetText(), folder.GetText(), description.GetText()) == 0 ? K_OK : K_FAIL;
}

kresult desktop_ms::RegisterFileType(object* item, const char* extension, int32_t, int32_t) {
  if (!item || !has_text(extension)) return K_FAIL;
  auto* entry = dynamic_cast<desktopitem*>(item);
  // Unlike CreateShortcut, this takes only a desktopitem, and Sync has to run before the getters,
  // which return the native copies.
  if (!entry || entry->Sync() != K_OK) return K_FAIL;
  if (!has_text(entry->GetName()) || !has_text(entry->GetProgramFile())) return K_FAIL;
  return register_file_type(entry->GetName(), entry->GetProgramFile(), extension) ? K_OK : K_FAIL;
}

kresult desktop_ms::ReservedB(int32_t) { return K_OK; }
kresult desktop_ms::GetTitle(kstring* out) { return out ? out->SetText("Desktop, Shell and Explorer") : K_BADARG; }
kresult desktop_ms::GetIconExtension(kstring* out) { return out ? out->SetText(".png") : K_BADARG; }

// ---- desktopitem --------------------------------------------------------------------------------------

desktopitem::desktopitem() = default;
desktopitem::~desktopitem() = default;

kresult desktopitem::OnAttach(gui* g) {
  SetFlags(FBIT_READONLY, true);
  return gadget::OnAttach(g);
}

object* desktopitem::Input(object* input) { return gadget::Input(input); }

kresult desktopitem::Sync() {
  struct field {
    const char* member;
    kstring* text;
  };
  // The names here must match the properties added in register_desktop_module; a name that cannot
  // be read leaves its field empty.
  const field fields[] = {{"Name", &name},         {"Title", &title},        {"ProgramFile", &program_file},
                          {"WorkingDirectory", &working_folder}, {"IconFile", &icon_file}, {"Comment", &comment}};
  for (const field& f : fields)
    if (GetMemberString(f.member, f.text, "") != K_OK) f.text->Clear();
  for (auto [member, list] : {std::pair<const char*, knamedlist*>{"Extensions", &extensions},
                              std::pair<const char*, knamedlist*>{"Mimetypes", &mime_types}}) {
    // Cleared before the member is looked up, so a missing or unreadable array leaves an empty
    // list and not the previous one.
    list->Clear();
    auto* values = dynamic_cast<array*>(GetMember(member));
    klist objects;
    void** items = nullptr;
    int32_t count = 0;
    if (!values || values->ListObjects(&objects, &items, &count, nullptr) != K_OK) continue;
    for (object* o : kitems<object>(objects))
      if (has_text(o->GetText())) list->Set(o->GetText(), "");
  }
  return K_OK;
}

// ---- registration -------------------------------------------------------------------------------------

object* desktop_factory() { return new (std::nothrow) desktop(); }
object* desktop_ms_factory() { return new (std::nothrow) desktop_ms(); }
object* desktopitem_factory() { return new (std::nothrow) desktopitem(); }

a_class* register_desktop_module() {
  // The flag is set before the work, so a failed registration is not tried again and later calls
  // return the same null.
  static bool ran = false;
  static a_class* record = nullptr;
  if (ran) return record;
  ran = true;
  a_class* item = register_class("desktopitem", "image", desktopitem_factory);
  if (!item) return nullptr;
  const struct {
    const char* type;
    const char* name;
    uint8_t dims;
  } members[] = {{"gfxstring", "Name", 0},        {"gfxstring", "Title", 0},   {"localfile", "ProgramFile", 0},
                 {"localfile", "WorkingDirectory", 0}, {"localfile", "IconFile", 0}, {"gfxstring", "Comment", 0},
                 {"gfxbool", "Console", 0},       {"gfxstring", "Extensions", 1}, {"gfxstring", "Mimetypes", 1}};
  // The two members with dims 1 are the ones Sync reads as arrays; the others hold single values.
  for (const auto& m : members) item->AddProperty(m.type, m.name, m.dims, nullptr, false, false, false);
  record = register_class("desktop", "guiapp", desktop_factory);
  // A parent class is registered before its child, so desktop_ms is tried only once "desktop" has
  // a record. If desktop_ms fails, the "desktop" record is still returned, without the texts and
  // the static member.
  a_class* ms = record ? register_class("desktop_ms", "desktop", desktop_ms_factory) : nullptr;
  if (ms) {
    ms->SetTextForNumber(DESKTOP_LOC_DESKTOP, "Weendoze Desktop Shortcut/Icon");
    ms->SetTextForNumber(DESKTOP_LOC_QUICKLAUNCH, "Weendoze Kwick-Launch :) Shortcut/Icon");
    ms->SetTextForNumber(DESKTOP_LOC_STARTMENU, "Weendoze Start Menu Shortcut/Icon");
    ms->SetTextForNumber(DESKTOP_LOC_STARTUP, "Weendoze Startup Group Shortcut/Icon");
    record->AddProperty("desktop_ms", "desktop_ms", 0, nullptr, true, true, true);
  }
  return record;
}

a_class* desktop_module_entry(kclassloader*) { return register_desktop_module(); }
