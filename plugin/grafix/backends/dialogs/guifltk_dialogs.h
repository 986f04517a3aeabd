// guifltk_dialogs: the file chooser pattern of a type list, FLTK's file and colour choosers, and the
// serving of another X connection (guiwin's) while such a dialog runs its own loop.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The chooser pattern (fl_filename_match syntax) for a list of file types such as ".avi": empty unless
// more than one type is given. Types that are "." followed by an extension contribute: each letter of
// the extension becomes "[" lower upper "]", other characters stay. The pattern is
// "Application Files ([!.]*.{" the extensions joined by "," "})", then for each type a tab, the type
// without its point, " Files ([!.]*." its extension pattern and ")". Empty when no type contributes.
std::string guifltk_chooser_pattern(const std::vector<std::string>& types);

// FLTK's file chooser. The start is the default path when it is not empty, else the documents folder.
// 0 when a file was chosen (*out holds its path), 1 when cancelled, or without a display.
[[nodiscard]] int32_t guifltk_choose_file(const char* message, const std::string& default_path,
                                          const std::vector<std::string>& types, std::string* out);

// fl_color_chooser over the colour 0xAARRGGBB. Chosen: out[0..3] become blue, green, red of the
// choice and the alpha of the colour given; 0. Cancelled, or without a display: 1.
[[nodiscard]] int32_t guifltk_choose_colour(const char* title, uint32_t colour, uint8_t out[4]);

// While it lives, FLTK's loop (a dialog's included) calls serve() whenever the descriptor has data,
// so another connection, such as guiwin's, keeps being served while a dialog runs. serve() must
// read everything pending: what Xlib has already buffered does not make the descriptor readable.
class guifltk_fd_server {
 public:
  guifltk_fd_server(int fd, std::function<void()> serve);
  ~guifltk_fd_server();
  guifltk_fd_server(const guifltk_fd_server&) = delete;
  guifltk_fd_server& operator=(const guifltk_fd_server&) = delete;

 private:
  static void Ready(int fd, void* data);
  int fd_;
  std::function<void()> serve_;
};
