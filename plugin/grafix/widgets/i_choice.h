// choice: selects one text out of a list, shown as a "Previous" button, the current text in a "Choice"
// string box and a "Next" button in one row. The list is the string array in the member "Strings": the
// array of the peer's class choices, an array given by the caller, or the names of a class and its
// subclasses. A display map can show another text for a value, which stays the key.
// choice_enum: the choice of an enum peer's values, which the choice class map offers for enums.
#pragma once
#include <cstdint>
#include <vector>

#include "kernel/a_ref.h"
#include "kernel/knamedlist.h"
#include "kernel/kstring.h"
#include "plugin/grafix/gadget/i_gadget.h"

class kclassmap;
class kobjlist;

class choice : public gadget {
 public:
  using base = gadget;
  // Read-only, a row.
  choice();
  ~choice() override;

  // The parts' presses: the arrows select, any other object with a text selects the element equal to
  // it ignoring case; see the class comment.
  object* Input(object* input) override;
  // K_BADARG for null; the gadget's SetPeer; K_FAIL without a "Strings" member; a peer whose class offers a
  // string array of choices binds "Strings" to it: K_OK.
  kresult SetPeer(object* peer) override;
  // The parts too.
  kresult SetEnabled(bool on) override;
  bool GetNeededHeight(gui* g, int32_t* out) override;
  // The widest element (or its display text) and two arrows of twice the font height each.
  bool GetNeededWidth(gui* g, int32_t* out) override;
  // Builds the parts: K_OK, or K_FAIL when "Strings" is no string array or a part cannot be added.
  kresult OnAttach(gui* g) override;
  kresult OnDetach(gui* g) override;
  kresult Draw(gui* g) override;
  // Arrows of twice the font height at the ends (none for a single element), the text between.
  kresult Layout(gui* g) override;
  // The buttons' shortcuts, then page down / up, home and end select; the rest goes to the gadget.
  kresult OnEvent(gui* g, guievent_record* event) override;
  // The own style name and the parts' ("curchoice_", "prev_", "next_" and the name): K_OK.
  kresult SetStyleName(const char* name) override;

  // Selection: the next element (wrapping to the first), the previous one (wrapping to the last), the
  // last, the first; the peer is told and the choice drawn (the draw's result), or K_FAIL when the
  // elements cannot be read.
  virtual kresult SelectNext(gui* g);
  virtual kresult SelectPrevious(gui* g);
  virtual kresult SelectLast(gui* g);
  virtual kresult SelectFirst(gui* g);
  // The class and its subclasses, sorted by name, become the elements; the class is shown: K_OK, K_BADARG for
  // an empty name, K_NOTFOUND for an unknown class, K_EMPTY when there is none.
  virtual kresult SetStrings(const char* class_name);
  // A new element: K_OK, K_BADARG for an empty text, K_FAIL when "Strings" is missing, unset, const or no
  // string array.
  virtual kresult AddString(const char* text);
  // Reads the elements into the cache: K_OK or GetStrings' failure.
  virtual kresult RefreshStrings();
  // Binds "Strings" to the caller's string array: the attach result, K_BADARG for no string array, K_FAIL
  // when the present "Strings" is unset, const or no string array.
  virtual kresult SetStringsArray(object* strings);
  // Empties the display map and the elements: K_OK, or K_FAIL when "Strings" holds no array or a const one.
  virtual kresult ClearStrings();
  // True when an array was bound at attach and the elements can be read.
  virtual bool IsSelectable();

  kresult GetChoice(kstring* out);
  // The value becomes the current text; the "Choice" part shows its display text (the value when the
  // map has none).
  kresult SetChoice(const char* text);
  // The elements of "Strings" into strings (emptied first): K_OK, K_FAIL for a missing argument, nothing bound at
  // attach, or a "Strings" that is unset or no string array, or the listing's failure. index: the element
  // equal to the current text (case-sensitive), else -1.
  kresult GetStrings(std::vector<object*>* strings, bool* read_only, int32_t* index);

  knamedlist& DisplayMap() { return display_map; }
  const char* GetCurrentText() const { return current.GetText(); }
  int32_t GetIndex() const { return index; }
  int32_t GetCachedCount() const { return static_cast<int32_t>(cache.size()); }
  bool IsReadOnlyList() const { return read_only; }
  gadget* GetPreviousPart() const { return previous_part; }
  gadget* GetChoicePart() const { return choice_part; }
  gadget* GetNextPart() const { return next_part; }

 protected:
  // Selects the element at i of the refreshed cache, tells the peer and draws.
  kresult SelectAt(gui* g, int32_t i);
  // The widest element or display text in the choice's font; 0 without a font.
  int32_t WidestText();
  const char* CachedText(int32_t i);

  a_ref strings_ref{A_REF_HERE};  // the array bound to "Strings" at attach
  gadget* previous_part = nullptr;  // the parts are members, held by the member list
  gadget* choice_part = nullptr;
  gadget* next_part = nullptr;
  kstring current;
  std::vector<object*> cache;
  bool read_only = false;
  int32_t index = -1;
  knamedlist display_map;
};

class choice_enum : public choice {
 public:
  using base = choice;
  choice_enum() = default;
  ~choice_enum() override = default;

  // Parts other than the arrows go to the enum peer first.
  object* Input(object* input) override;
  // K_BADARG unless an enum; the choice's SetPeer; the enum's value names become the elements and its value
  // the current text.
  kresult SetPeer(object* peer) override;
  // The choice's attach, then the "Choice" part read-only.
  kresult OnAttach(gui* g) override;
  // Each selection also sets the enum peer to the selected value.
  kresult SelectNext(gui* g) override;
  kresult SelectPrevious(gui* g) override;
  kresult SelectLast(gui* g) override;
  kresult SelectFirst(gui* g) override;
  // True when the peer is an enum whose class lists at least one value (read into the value list).
  bool IsSelectable() override;

 private:
  object* EnumPeer();
  // The peer's value names into the own "Strings" and its value as the current text.
  void LoadEnumNames();
  // The selected value to the peer; the selection's result passed through.
  kresult Follow(kresult result);

  klist enum_ids;
  void** enum_items = nullptr;
  int32_t enum_count = 0;
};

// The choice class map: value classes (kinds of "primitive") to choice classes (kinds of "choice").
kclassmap& choice_class_map();
// Registers the class from "choice" and maps the value class to it: the map's result, K_BADARG for an empty
// name or no factory, K_FAIL when the class cannot be registered.
kresult register_choice_subclass(const char* class_name, const char* value_class, object* (*factory)());
// The choice classes mapped for every class the value class derives from, as kstrings into list (walk
// it with kitems<kstring>).
kresult find_choice_class(kobjlist* list, const char* value_class);
// A choice child of the parent for the object (gadget::AddChoiceFor): the first choice class mapped for
// the object's class, which must be a "choice", made with CreateChild, given the object as Peer and
// built again; on any failure the child is removed again and null returned.
gadget* add_choice_for(gui* g, gadget* parent, object* obj, const char* name);

object* choice_factory();
object* choice_enum_factory();
// "choice" from "gadget" with its members, then the choice class map ("primitive" to "choice"): K_OK or
// K_FAIL.
kresult register_choice_class();
// "choice_enum" for "enum": register_choice_subclass's result.
kresult register_choice_enum_class();
