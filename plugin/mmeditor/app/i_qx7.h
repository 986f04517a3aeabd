// qx7: the video editor's application object. It fills the whole window with one editor gadget, gives
// the program its mouse pointer and colours, publishes the product on the editor's about page and opens
// the file named on the command line. It puts the editor's questions in a prompt over the dimmed
// editor, which takes nothing while a question is up: the editor's own (before its project is replaced
// or a file saved over) and, when the window is asked to close while the project has changes that are
// not saved, the question before closing (save, discard, cancel).
#pragma once
#include <cstdint>
#include <functional>

#include "plugin/grafix/core/gfxrect.h"
#include "plugin/grafix/views/i_guiapp.h"
#include "plugin/mmeditor/editor/editor_question.h"
#include "plugin/mmeditor/editor/question_overlay.h"
#include "sos/ktext/kresult.h"

class mmeditor;
class prompt;

// The program colours: text, background, highlight and background highlight.
constexpr uint32_t kQx7Color = 0xffbebebeu;
constexpr uint32_t kQx7BackgroundColor = 0x00000000u;
constexpr uint32_t kQx7HighlightColor = 0xffffffffu;
constexpr uint32_t kQx7BackgroundHighlightColor = 0x00a0c154u;

class qx7 : public guiapp {
 public:
  using base = guiapp;
  // The version text "vek QX7 2010 Video Editor v0.960-win32-686".
  qx7();
  ~qx7() override = default;
  // Builds the editor (see the class comment): K_OK, or K_FAIL when the editor, its about page or its "Open"
  // member cannot be had.
  kresult OnAttach(gui* g) override;
  // Exactly the screen's size, so the editor always fills the window.
  bool GetNeededHeight(gui* g, int32_t* out) override;
  bool GetNeededWidth(gui* g, int32_t* out) override;
  // The editor's drawing and layout over the application's whole rectangle; K_FAIL without the editor.
  kresult Draw(gui* g) override;
  kresult Layout(gui* g) override;
  // While the question is up, only it and the application are under the pointer.
  kresult CollectAtPoint(gfxpoint point, klist* list, kobjlist* references) override;
  // The question's answers; the rest as the application's.
  object* Input(object* sender) override;
  // While a question is up: Return and Escape give the answers the question names for them, and the
  // first letter of an answer gives it.
  kresult OnEvent(gui* g, guievent_record* event) override;
  // The window is asked to close: held while a question is up, or when the project has unsaved
  // changes and the question can be put.
  bool HoldClose(gui* g) override;
  // The display went away: the project's changes that are not saved are kept in a new file (a question
  // that was up is left unanswered; nobody can answer it any more).
  void OnDisplayLost(gui* g) override;

  mmeditor* GetEditor() const;
  // The question put over the editor: K_OK, or K_EXISTS while one is up, K_FAIL when it cannot be made.
  kresult Ask(gui* g, editor_question asked);
  // The question while it is up (else null), and its answer of the name (else null).
  prompt* GetQuestion() const { return question.GetPrompt(); }
  gadget* GetAnswer(const char* name) const { return question.GetAnswer(name); }

 private:
  void Answer(gui* g, size_t index);

  gadget* content = nullptr;  // the editor, held by the gadget tree
  question_overlay question;  // the question while it is up
  std::function<void(gui*, size_t)> answered;  // what its answer does
};

object* create_qx7();
// "qx7" from "guiapp": K_OK, or K_FAIL when it cannot be registered.
kresult register_qx7_class();
// The program's icon, handed to the window back-ends for every window they open: K_OK, or the decoder's
// failure.
kresult load_application_icon();
