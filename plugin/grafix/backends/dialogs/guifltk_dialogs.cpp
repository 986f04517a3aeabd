// guifltk_dialogs: chooser pattern, file and colour choosers, serving a descriptor during dialogs.
#include "plugin/grafix/backends/dialogs/guifltk_dialogs.h"

#include <FL/Fl.H>
#include <FL/Fl_Color_Chooser.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_ask.H>
#include <FL/filename.H>
#include <FL/x.H>

#include <cctype>
#include <utility>

#include "plugin/grafix/backends/dialogs/guifltk_display.h"
#include "sos/vekpix/platform/specialfolders.h"

namespace {

std::string extension_pattern(const std::string& ext) {
  std::string p;
  for (char c : ext) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      p += '[';
      p += static_cast<char>(std::tolower(u));
      p += static_cast<char>(std::toupper(u));
      p += ']';
    } else {
      p += c;
    }
  }
  return p;
}

// What a dialog leaves behind it once answered, set right.
// - Its window is hidden by a request that FLTK only buffers and sends on its loop's next turn. Under
//   another loop (guiwin's) no such turn comes: the request is sent here, or the answered dialog would
//   stay on the screen, dead, until the program ends.
// - FLTK's keyboard focus stays with the dialog's hidden widgets, so a window of ours that had it
//   would hear no key, and Escape would go on as the shortcut that closes that window (guifltk's
//   closes the program): whatever had the focus before has it again.
// - Once the display has gone nobody can answer: the dialog is taken down as if cancelled, instead of
//   its loop turning for ever on a connection that is always readable.
class dialog_scope {
 public:
  dialog_scope() : focus_before_(Fl::focus()) { Fl::add_check(CancelOnLostDisplay); }
  ~dialog_scope() {
    Fl::remove_check(CancelOnLostDisplay);
    if (Fl_Widget* w = focus_before_.widget(); w && Fl::focus() != w) Fl::focus(w);
    Fl::flush();
    if (fl_display) XSync(fl_display, False);
  }
  dialog_scope(const dialog_scope&) = delete;
  dialog_scope& operator=(const dialog_scope&) = delete;

 private:
  // Run by FLTK's wait at each turn: the dialog's windows (the modal ones) hidden once the connection
  // broke, which ends the dialog's loop.
  static void CancelOnLostDisplay(void*) {
    if (!guifltk_connection_lost()) return;
    for (int i = 0; i < 16 && Fl::modal(); i++) Fl::modal()->hide();
  }

  Fl_Widget_Tracker focus_before_;
};

// The path a name typed into the chooser names: a name starting with "/" as it is typed, "~" alone or
// "~/..." in the home folder, any other name in the folder the chooser shows (never the program's working
// folder). Empty for an empty name.
std::string typed_path(const char* folder, const char* name) {
  if (!name || !*name) return {};
  if (*name == '/') return name;
  std::string home;
  if (name[0] == '~' && (name[1] == '\0' || name[1] == '/') && home_folder(&home)) {
    // home ends with "/".
    return name[1] ? home + (name + 2) : home.substr(0, home.size() > 1 ? home.size() - 1 : 1);
  }
  std::string path = folder && *folder ? folder : ".";
  if (path.back() != '/') path += '/';
  return path + name;
}

// FLTK's chooser works on a name typed into its name field at every key: it makes the name absolute
// against the program's working folder (not the folder it shows), changes its folder at each "/" and
// completes the name from the list, putting the cursor back. Typed over the selected name, a relative
// name became "<working folder>/w", the next key landing before it, and an absolute one came out joined
// onto the working folder or with a folder twice. Here the field edits as any text box: its keys only
// change the text (OK can be pressed while it holds one); Return takes the path it names (typed_path),
// as OK does: a folder is shown, anything else is chosen as it is.
class typed_name {
 public:
  explicit typed_name(Fl_File_Chooser& chooser) : chooser_(chooser) {
    Find(chooser.newButton ? chooser.newButton->window() : nullptr);
    if (field_) field_->callback(Typed, this);
  }
  typed_name(const typed_name&) = delete;
  typed_name& operator=(const typed_name&) = delete;

 private:
  // The chooser's name field and its OK button (the window's only return button).
  void Find(Fl_Group* group) {
    for (int i = 0; group && i < group->children(); i++) {
      Fl_Widget* w = group->child(i);
      if (auto* input = dynamic_cast<Fl_File_Input*>(w)) {
        if (!field_) field_ = input;
      } else if (auto* ok = dynamic_cast<Fl_Return_Button*>(w)) {
        if (!ok_) ok_ = ok;
      } else if (Fl_Group* inner = w->as_group()) {
        Find(inner);
      }
    }
  }

  static void Typed(Fl_Widget*, void* data) {
    auto* self = static_cast<typed_name*>(data);
    const char* name = self->field_->value();
    const bool key = Fl::event() == FL_KEYBOARD;
    const bool enter = key && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter);
    if (!enter) {
      if (self->ok_) {
        if (name && *name) self->ok_->activate();
        else self->ok_->deactivate();
      }
      // A click on a folder of the path the field shows above its text: the chooser shows that folder.
      if (!key && name && *name == '/' && fl_filename_isdir(name)) self->chooser_.directory(name);
      return;
    }
    const std::string path = typed_path(self->chooser_.directory(), name);
    if (path.empty()) return;
    if (fl_filename_isdir(path.c_str())) {
      // A folder: the chooser shows it, its name field empty for a name in it.
      self->chooser_.directory(path.c_str());
      self->field_->value("");
      if (self->ok_) self->ok_->deactivate();
      return;
    }
    self->field_->value(path.c_str());
    self->chooser_.hide();
  }

  Fl_File_Chooser& chooser_;
  Fl_File_Input* field_ = nullptr;
  Fl_Return_Button* ok_ = nullptr;
};

}  // namespace

std::string guifltk_chooser_pattern(const std::vector<std::string>& types) {
  if (types.size() < 2) return std::string();
  std::vector<const std::string*> used;
  for (const std::string& t : types) {
    if (t.size() > 1 && t[0] == '.') used.push_back(&t);
  }
  if (used.empty()) return std::string();
  std::string p = "Application Files ([!.]*.{";
  for (size_t i = 0; i < used.size(); ++i) {
    if (i) p += ',';
    p += extension_pattern(used[i]->substr(1));
  }
  p += "})";
  for (const std::string* t : used) {
    p += '\t';
    p += t->substr(1);
    p += " Files ([!.]*.";
    p += extension_pattern(t->substr(1));
    p += ')';
  }
  return p;
}

kresult guifltk_choose_file(const char* message, const std::string& default_path,
                            const std::vector<std::string>& types, std::string* out) {
  if (!out) return K_FAIL;
  std::string error;
  if (guifltk_open_display(&error) != K_OK) return K_FAIL;
  // The start file is held in a string of its own length; no fixed buffer limits it.
  std::string start = default_path;
  if (start.empty() && !documents_folder(&start)) start.clear();
  if (start.empty()) start = ".";
  std::string pattern = guifltk_chooser_pattern(types);
  std::string chosen;
  {
    dialog_scope scope;
    Fl_File_Chooser chooser(start.c_str(), pattern.c_str(), Fl_File_Chooser::CREATE, message ? message : "");
    typed_name field(chooser);
    chooser.ok_label(fl_ok);
    chooser.show();
    while (chooser.shown()) Fl::wait();
    // A chooser taken down by a lost display was answered by nobody, whatever its name field holds.
    const char* name = guifltk_connection_lost() ? nullptr : chooser.value();
    if (name && *name) chosen = typed_path(chooser.directory(), name);
  }
  if (chosen.empty()) return K_FAIL;
  *out = std::move(chosen);
  return K_OK;
}

kresult guifltk_choose_colour(const char* title, uint32_t colour, uint8_t out[4]) {
  if (!out) return K_FAIL;
  std::string error;
  if (guifltk_open_display(&error) != K_OK) return K_FAIL;
  uchar r = static_cast<uchar>((colour >> 16) & 0xFF);
  uchar g = static_cast<uchar>((colour >> 8) & 0xFF);
  uchar b = static_cast<uchar>(colour & 0xFF);
  int chosen = 0;
  {
    dialog_scope scope;
    chosen = fl_color_chooser(title ? title : "", r, g, b);
  }
  if (!chosen || guifltk_connection_lost()) return K_FAIL;  // nobody answers on a lost display
  out[0] = b;
  out[1] = g;
  out[2] = r;
  out[3] = static_cast<uint8_t>(colour >> 24);
  return K_OK;
}

guifltk_fd_server::guifltk_fd_server(int fd, std::function<void()> serve) : fd_(fd), serve_(std::move(serve)) {
  if (fd_ >= 0) Fl::add_fd(fd_, FL_READ, Ready, this);
  if (serve_) serve_();  // what was buffered before the dialog started
}

guifltk_fd_server::~guifltk_fd_server() {
  if (fd_ >= 0) Fl::remove_fd(fd_, FL_READ);
}

void guifltk_fd_server::Ready(int, void* data) {
  auto* self = static_cast<guifltk_fd_server*>(data);
  if (self->serve_) self->serve_();
}
