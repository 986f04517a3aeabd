// guifltk_dialogs: chooser pattern, file and colour choosers, serving a descriptor during dialogs.
#include "plugin/grafix/backends/dialogs/guifltk_dialogs.h"

#include <FL/Fl.H>
#include <FL/Fl_Color_Chooser.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/x.H>

#include <cctype>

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
class dialog_scope {
 public:
  dialog_scope() : focus_before_(Fl::focus()) {}
  ~dialog_scope() {
    if (Fl_Widget* w = focus_before_.widget(); w && Fl::focus() != w) Fl::focus(w);
    Fl::flush();
    if (fl_display) XSync(fl_display, False);
  }
  dialog_scope(const dialog_scope&) = delete;
  dialog_scope& operator=(const dialog_scope&) = delete;

 private:
  Fl_Widget_Tracker focus_before_;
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
  std::string pattern = guifltk_chooser_pattern(types);
  const char* chosen = nullptr;
  {
    dialog_scope scope;
    chosen = fl_file_chooser(message ? message : "", pattern.c_str(), start.c_str(), 0);
  }
  if (!chosen || !*chosen) return K_FAIL;
  out->assign(chosen);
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
  if (!chosen) return K_FAIL;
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
