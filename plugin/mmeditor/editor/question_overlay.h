// question_overlay: a question put to the user over a gadget (the editor): its lines and a row of answers
// in a toolkit prompt, framed on a ground of its own in the gadget's middle, over the gadget darkened.
// While it is up the owner lets only the question's parts and itself be under the pointer, so nothing
// else takes a click; Return and Escape give the answers the question names for them, and the first
// letter of an answer's caption gives that answer.
//
// A question takes only the keys pressed while it is up. Return and Escape answer when they are let go,
// and only when they went down after the question came (the gui numbers the presses it sees): the
// release of the Return that confirmed a file chooser (its press went to the chooser's window) or of a
// key held since before reaches the window after the question came up, and answers nothing. The keys
// the window system has down when the question comes are held from before (gui::NoteKeysHeldNow):
// however long one is held, its repeats are no new press, so only a press after its release answers.
// A letter comes as the character typed, at the press that the window saw (guiwin), or at the release
// of a press that the window saw (guifltk; the keys typed into a chooser are not among them).
//
// GUI thread only. The owner calls Layout, Draw, CollectAtPoint, Which and Key from its own overrides
// while the question is up.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "plugin/grafix/core/gfxrect.h"
#include "sos/ktext/kresult.h"

class gadget;
class gui;
class guievent_record;
class klist;
class kobjlist;
class object;
class prompt;

class question_overlay {
 public:
  // An answer: the button's name (its style is "pmt_but_" + name) and caption.
  struct answer {
    std::string name;
    std::string caption;
  };

  // The prompt made as the owner's child named name, holding the lines and the answers (which have the
  // owner as their peer), Return giving the answer on_return and Escape on_escape: K_OK; K_EXISTS while
  // a question is up; K_FAIL when a part cannot be made (nothing is left of it).
  // The string boxes of the lines are named by line_names where it names them, else "line<index>".
  kresult Put(gui* g, gadget* owner, const char* name, std::span<const std::string> lines,
              std::span<const answer> answers, size_t on_return, size_t on_escape,
              std::span<const std::string> line_names = {});
  // The question taken down (the owner is drawn again).
  void Drop(gui* g);
  bool IsUp() const { return question != nullptr; }
  prompt* GetPrompt() const { return question; }
  // The answer button of the name, or null.
  gadget* GetAnswer(const char* name) const;

  // The index of the answer button the part is; -1 for anything else.
  int32_t Which(object* part) const;
  // The index of the answer the event gives (see the class comment); -1 for any other event.
  int32_t Key(gui* g, guievent_record* event) const;

  // The question placed in the middle of the owner's rectangle r (owner coordinates, origin at 0, 0):
  // at most kWidth wide, as high as its lines and answers.
  void Layout(gui* g, const gfxrect& r);
  // After the owner has drawn itself: the owner darkened, the question's ground and frame, the question.
  void Draw(gui* g, gadget* owner);
  // For the owner's CollectAtPoint while the question is up (the point as it is given it): only the
  // question's parts at the point and the owner itself, when the point is in the owner.
  void CollectAtPoint(gfxpoint point, klist* list, kobjlist* references);

  static constexpr int32_t kWidth = 520;

 private:
  prompt* question = nullptr;  // held by the owner's gadget tree while up
  gadget* owner_ = nullptr;
  std::vector<gadget*> buttons;
  std::vector<answer> answers_;
  size_t return_answer = 0, escape_answer = 0;
  uint64_t presses_before = 0;  // the gui's press count when the question came up
  gfxrect box;  // the question's ground and frame, around it
};
