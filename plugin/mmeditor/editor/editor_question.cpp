// The editor's questions.
#include "plugin/mmeditor/editor/editor_question.h"

#include <utility>

// Builds each question as plain data plus a closure that turns the chosen answer's index into the
// caller's terms, so the order of the answers, the Return and Escape indexes and the closure's
// tests must change together.
editor_question unsaved_changes_question(const std::string& before, std::function<void(gui*, unsaved_answer)> then) {
  editor_question q;
  q.name = "closequestion";
  q.lines = {{"unsaved", "The project has changes that are not saved."}, {"ask", "Save them before " + before + "?"}};
  q.answers = {{"save", "Save"}, {"discard", "Discard"}, {"cancel", "Cancel"}};
  q.on_return = 0;
  q.on_escape = 2;
  q.answered = [then = std::move(then)](gui* g, size_t i) {
    // Index 2, like anything else past 1, counts as cancel, so changes are discarded only on
    // exactly 1.
    if (then) then(g, i == 0 ? unsaved_answer::save : i == 1 ? unsaved_answer::discard : unsaved_answer::cancel);
  };
  return q;
}

editor_question replace_file_question(const std::string& name, std::function<void(gui*, bool)> then) {
  editor_question q;
  q.name = "replacequestion";
  q.lines = {{"exists", "A file named \"" + name + "\" already exists."}, {"ask", "Replace it with this project?"}};
  q.answers = {{"replace", "Replace"}, {"cancel", "Cancel"}};
  // Nothing is replaced unless Replace itself is chosen.
  q.on_return = 1;
  q.on_escape = 1;
  q.answered = [then = std::move(then)](gui* g, size_t i) {
    // Cancel, index 1, still calls then, with false, so the caller hears of a refusal too.
    if (then) then(g, i == 0);
  };
  return q;
}
