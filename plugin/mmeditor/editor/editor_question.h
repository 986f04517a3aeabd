// A question the editor puts to its user before it does something that cannot be undone (a project
// with unsaved changes closed or replaced, another file saved over). It is answered later: the window
// goes on meanwhile, and what was asked for goes on, or not, once the answer comes. The application
// shows it over the editor (qx7); the editor says only what to ask and what each answer does.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class gui;

struct editor_question {
  struct line {
    std::string name;  // the string box's name
    std::string text;
  };
  struct answer {
    std::string name;     // the button's name
    std::string caption;  // its text; its first letter, typed, gives the answer
  };
  std::string name;          // the prompt's name
  std::vector<line> lines;   // top first
  std::vector<answer> answers;  // left to right
  size_t on_return = 0;         // the answer Return gives
  size_t on_escape = 0;         // the answer Escape gives
  // Called on the GUI thread with the answer's index, once the question has been taken down.
  std::function<void(gui*, size_t)> answered;
};

// Puts the question up: true, or false when it cannot be put (one is up already, or it cannot be made).
using question_asker = std::function<bool(gui*, editor_question)>;

// The question before the project, which has changes that are not saved, is closed or replaced: "The
// project has changes that are not saved." and "Save them before <before>?", answered by Save, Discard
// or Cancel (Return saves, Escape cancels).
enum class unsaved_answer { save, discard, cancel };
editor_question unsaved_changes_question(const std::string& before, std::function<void(gui*, unsaved_answer)> then);

// The question before the project is saved over another file of the name (its base name): "A file
// named "<name>" already exists." and "Replace it with this project?", answered by Replace or Cancel
// (Return and Escape cancel). then gets whether to replace it.
editor_question replace_file_question(const std::string& name, std::function<void(gui*, bool)> then);
