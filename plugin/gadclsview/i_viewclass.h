// The two views of one class: viewclass prints the class's declaration as source text, one row of
// tokens per line (a class-name token shows that class when clicked); viewtrans edits the class's
// texts in the user's language and writes every change into the class's text file at the next event
// the view receives. viewclassinfo is their shared base: the shown class and the Body pane the rows
// live in.
#pragma once
#include <cstdint>

#include "kernel/kobjlist.h"
#include "plugin/grafix/views/i_objectview.h"
#include "sos/ktext/kresult.h"

class a_class;
class pane;

class viewclassinfo : public viewobject {
 public:
  using base = viewobject;
  viewclassinfo();
  ~viewclassinfo() override = default;

  // A class record is shown (rebuilt); a class item or a class name binds the named class; the view's
  // own toggle, a toggle or the view itself come back untouched; the rest as viewobject.
  object* Input(object* input) override;
  // The Body's container once it exists: rows made on the view land in the Body.
  gadget* GetChildContainer() override;
  // The view object's build, then the Body pane "pane".
  int32_t OnAttach(gui* g) override;
  int32_t OnDetach(gui* g) override;
  int32_t Draw(gui* g) override;
  // The Body over the whole view: its layout, 1 without a Body.
  int32_t Layout(gui* g) override;
  // Clears the Body: 0; 8 without a class to show.
  int32_t Rebuild(gui* g) override;

  a_class* GetShownClass() const { return shown_class; }
  gadget* GetBody() const { return body; }

 protected:
  // One token of a printout: string box "sb<k>" in the row with a Peer of the value class holding the
  // text exactly (blanks included); k counts on. Null when it cannot be made.
  gadget* AddToken(gui* g, gadget* row, int32_t* k, const char* value_class, const char* text, bool read_only = true);
  // Clears the Body; the class to show (the bound object's when it is a class record), or null.
  a_class* StartRebuild();

  a_class* shown_class = nullptr;  // class records live until the kernel ends
  gadget* body = nullptr;          // held by the view's children
};

class viewclass : public viewclassinfo {
 public:
  using base = viewclassinfo;
  viewclass() = default;
  ~viewclass() override = default;

  // The declaration printout: 0; 8 without a class.
  int32_t Rebuild(gui* g) override;
};

class viewtrans : public viewclassinfo {
 public:
  using base = viewclassinfo;
  viewtrans() = default;
  ~viewtrans() override = default;

  // The translation editor: heading, spacer and three rows per text key: 0; 8 without a class.
  int32_t Rebuild(gui* g) override;
  // Changed texts written into their class's text file first, then the view object's handling.
  int32_t OnEvent(gui* g, guievent_record* event) override;
  int32_t OnDetach(gui* g) override;

  // Writes every changed text: the number written.
  int32_t SaveChangedTexts();
  // The text objects of the shown class, one per key ("translation" first).
  kobjlist& Texts() { return texts; }

 private:
  kobjlist texts;  // a_ref to stringtext objects
};

object* viewclass_factory();
object* viewtrans_factory();
// "viewclassinfo" from "viewobject", abstract: K_OK or K_FAIL.
kresult register_viewclassinfo_class();
// "viewclass" from "viewclassinfo" with its text: K_OK or K_FAIL.
kresult register_viewclass_class();
// "viewtrans" from "viewclassinfo" with its text and the member "language": K_OK or K_FAIL.
kresult register_viewtrans_class();
