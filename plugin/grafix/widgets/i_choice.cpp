// choice and choice_enum: the string list and its cache, selection with wrap-around, input by text,
// the display map, keys, layout, and the choice class map.
#include "plugin/grafix/widgets/i_choice.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kernel/a_class.h"
#include "kernel/i_array.h"
#include "kernel/kclassmap.h"
#include "kernel/kitem.h"
#include "kernel/kobjlist.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"

namespace {

bool has_text(const char* s) { return s && *s; }

// Null gives false, so the result of held() can be passed in unchecked. Only a string array of one
// dimension passes.
bool is_string_array(object* o) { return o && o->IsType("array") && o->IsTypeWithDims("string", 1); }

// The object held by a reference, or null.
object* held(a_ref* r) { return r && r->IsAttached() ? r->member : nullptr; }

// An empty rectangle: the part takes no room, is not drawn and is never under the pointer.
void hide(gadget* g) {
  if (g) g->SetSize(0, 0);
}

}  // namespace

choice::choice() { flag_word |= FBIT_READONLY | FBIT_ROW; }

choice::~choice() { forget_reference(&strings_ref); }

// ---- the string list ----------------------------------------------------------------------------------

kresult choice::GetStrings(std::vector<object*>* out, bool* ro, int32_t* found) {
  // strings_ref only serves as the gate here: nothing can be read until OnAttach has bound it. The
  // elements come from whatever "Strings" holds now, which SetPeer or SetStringsArray may have
  // exchanged since the attach.
  if (!out || !ro || !found || !held(&strings_ref)) return K_FAIL;
  object* strings = held(FindMember("Strings"));
  if (!is_string_array(strings)) return K_FAIL;
  *ro = strings->TestFlag(OBJ_CONST);
  // From here on the caller's vector is changed. It receives plain pointers to the elements and
  // owns none of them, so a list that has changed must be read again before the pointers are used.
  out->clear();
  klist list;
  void** items = nullptr;
  int32_t count = 0;
  const kresult r = static_cast<array*>(strings)->ListObjects(&list, &items, &count, nullptr);
  if (r != K_OK) return r;
  for (object* s : kitems<object>(list)) out->push_back(s);
  *found = -1;
  // The comparison is case-sensitive and the first match wins: with "a", "b", "b" and the current
  // text "b" the index is 1. Without a match it stays -1, which the selection methods count on.
  for (size_t i = 0; i < out->size(); i++) {
    if (std::strcmp((*out)[i]->GetText(), current.GetText()) == 0) {
      *found = static_cast<int32_t>(i);
      break;
    }
  }
  return K_OK;
}

// The old cache and index are dropped before reading, so a failure leaves an empty cache and index
// -1 rather than elements of an earlier list.
kresult choice::RefreshStrings() {
  cache.clear();
  index = -1;
  read_only = false;
  const kresult r = GetStrings(&cache, &read_only, &index);
  if (r != K_OK) cache.clear();
  return r;
}

// An index outside the cache gives an empty text, never null, so Layout can ask for element 0
// without checking the count.
const char* choice::CachedText(int32_t i) {
  return i >= 0 && i < GetCachedCount() ? cache[static_cast<size_t>(i)]->GetText() : "";
}

// Only the array grows. The cache and the index do not know the new element until the next
// RefreshStrings.
kresult choice::AddString(const char* text) {
  if (!has_text(text)) return K_BADARG;
  object* strings = held(FindMember("Strings"));
  if (!is_string_array(strings) || strings->TestFlag(OBJ_CONST)) return K_FAIL;
  object* e = static_cast<array*>(strings)->CreateElement("string", 0);
  if (!e) return K_FAIL;
  return e->SetText(text);
}

kresult choice::SetStrings(const char* class_name) {
  if (!has_text(class_name)) return K_BADARG;
  klist classes;
  void** items = nullptr;
  int32_t count = 0;
  if (kresult r = list_subclasses(&classes, class_name, &items, &count, true); r != K_OK) return r;
  for (a_class* c : kitems<a_class>(classes)) AddString(c->GetName());
  SetChoice(class_name);
  return K_OK;
}

// Both arrays are checked: the new one must be a string array, and the present one must be a
// string array that is not const, so a class's own list cannot be exchanged here.
kresult choice::SetStringsArray(object* strings) {
  if (!is_string_array(strings)) return K_BADARG;
  a_ref* r = FindMember("Strings");
  object* present = held(r);
  if (!is_string_array(present) || present->TestFlag(OBJ_CONST)) return K_FAIL;
  return r->Attach(strings, "Strings");
}

kresult choice::ClearStrings() {
  // The display map goes first and without condition, so it is empty even when the call then
  // returns K_FAIL for a const or missing array.
  display_map.Clear();
  object* strings = held(FindMember("Strings"));
  // A const array is a class's own list of choices: emptying it would take them from every user.
  if (!strings || !strings->IsType("array") || strings->TestFlag(OBJ_CONST)) return K_FAIL;
  static_cast<array*>(strings)->Clear();
  return K_OK;
}

// This is more than a question: it rereads the cache and the index on the way. It is virtual, and
// choice_enum answers it without touching the cache.
bool choice::IsSelectable() { return held(&strings_ref) && RefreshStrings() == K_OK; }

// ---- the current text ---------------------------------------------------------------------------------

kresult choice::GetChoice(kstring* out) {
  if (!out) return K_BADARG;
  return out->SetText(current.GetText());
}

// The box gets the display text while current keeps the value: with "0" mapped to "Off" the box
// shows "Off" and GetChoice still gives "0". Before the attach choice_part is null, the cast gives
// null and only current changes. The peer is not told here; SelectAt does that.
kresult choice::SetChoice(const char* text) {
  const char* value = text ? text : "";
  if (auto* box = dynamic_cast<stringbox*>(choice_part)) {
    kstring shown;
    if (display_map.Get(value, &shown) != K_OK || !shown.HasText()) shown.SetText(value);
    box->SetBoxText(shown.GetText());
  }
  return current.SetText(value);
}

// ---- selection ----------------------------------------------------------------------------------------

kresult choice::SelectAt(gui* g, int32_t i) {
  // The text is set before the peer is told, so a peer that reacts by reading the choice finds the
  // new value.
  SetChoice(CachedText(i));
  (void)SendInputToPeer();  // fails only without a peer: no one to tell
  return Invalidate(g);
}

// Each selection works on a fresh cache; an empty list has nothing to select.
kresult choice::SelectNext(gui* g) {
  if (RefreshStrings() != K_OK || GetCachedCount() < 1) return K_FAIL;
  // With three elements, index 2 gives 3, which is out of range and wraps to 0. A current text
  // that is not in the list has index -1, so the first element is selected.
  const int32_t i = index + 1;
  return SelectAt(g, i >= 0 && i < GetCachedCount() ? i : 0);
}

kresult choice::SelectPrevious(gui* g) {
  if (RefreshStrings() != K_OK || GetCachedCount() < 1) return K_FAIL;
  // With three elements, index 0 gives -1 and wraps to 2. An unknown current text starts at -1,
  // gives -2 and also ends at the last element.
  const int32_t i = index - 1;
  return SelectAt(g, i >= 0 && i < GetCachedCount() ? i : GetCachedCount() - 1);
}

kresult choice::SelectLast(gui* g) {
  if (RefreshStrings() != K_OK || GetCachedCount() < 1) return K_FAIL;
  return SelectAt(g, GetCachedCount() - 1);
}

kresult choice::SelectFirst(gui* g) {
  if (RefreshStrings() != K_OK || GetCachedCount() < 1) return K_FAIL;
  return SelectAt(g, 0);
}

// ---- peer and input -----------------------------------------------------------------------------------

kresult choice::SetPeer(object* peer) {
  if (!peer) return K_BADARG;
  if (kresult r = base::SetPeer(peer); r != K_OK) return r;
  a_ref* strings = FindMember("Strings");
  if (!strings) return K_FAIL;
  a_class* c = peer->GetClass();
  klist choices;
  void** items = nullptr;
  int32_t count = 0;
  // GetChoices is only asked whether the class has choices; its list is not used. The array itself
  // is the peer's member "choice". A peer without one leaves "Strings" as it was and the result is
  // still K_OK.
  if (c && c->GetChoices(&choices, &items, &count) == K_OK) {
    object* offered = peer->GetMember("choice");
    if (is_string_array(offered)) strings->Attach(offered, "Strings");
  }
  return K_OK;
}

object* choice::Input(object* input) {
  gui* g = GetGui();
  if (!g || !input || !IsSelectable()) return input;
  // The arrows are recognised by pointer, not by name. Before the attach both pointers are null
  // and cannot match, since a null input has already returned.
  if (input == previous_part) {
    SelectPrevious(g);
    return input;
  }
  if (input == next_part) {
    SelectNext(g);
    return input;
  }
  kstring wanted;
  wanted.SetTrimmed(input->GetText());
  // The refresh is needed although IsSelectable was called above, because choice_enum's version
  // reads only the enum's values and leaves the cache alone.
  if (wanted.HasText() && RefreshStrings() == K_OK) {
    for (int32_t i = 0; i < GetCachedCount(); i++) {
      if (compare_text_nocase(CachedText(i), wanted.GetText()) != 0) continue;
      // The element's own spelling is stored, not the input's: "red" selects "Red" and current
      // becomes "Red". GetStrings compares case-sensitively and would not find the typed form
      // again.
      SetChoice(CachedText(i));
      Invalidate(g);
      break;
    }
    // A text that matches no element ends here too, with the choice unchanged; only input without
    // text goes on to the gadget.
    return input;
  }
  return base::Input(input);
}

kresult choice::SetEnabled(bool on) { return SetEnabledRecursive(on); }

// ---- attaching ----------------------------------------------------------------------------------------

kresult choice::OnAttach(gui* g) {
  // This can run more than once on the same choice, as add_choice_for does, so everything is
  // rebuilt from nothing. The part pointers own nothing and are cleared before the children they
  // point to are removed.
  previous_part = choice_part = next_part = nullptr;
  RemoveAllChildren();
  flag_word |= FBIT_READONLY;
  SetSizeFlags(FBIT_ROW);
  strings_ref.ReleaseAndUntype();
  object* strings = held(FindMember("Strings"));
  // Returning here leaves strings_ref empty after the release above, so GetStrings and the base
  // IsSelectable fail until an attach succeeds.
  if (!is_string_array(strings)) return K_FAIL;
  strings_ref.Attach(strings, "Strings");
  gadget* box = GetChildGadget("Choice");
  if (!box || AddChild(g, box, "Choice") != K_OK) return K_FAIL;
  box->SetAlign(0);
  NameChild(box, "Choice");
  choice_part = box;
  struct arrow {
    const char* name;
    int32_t pattern;
    gadget** part;
  };
  // Each entry carries the address of the member to fill. It is filled only when its button is
  // complete, so a failed arrow stays null and Layout falls back to the gadget's own.
  for (const arrow& a : {arrow{"Previous", pattern_left, &previous_part}, arrow{"Next", pattern_right, &next_part}}) {
    gadget* b = GetChildGadget(a.name);
    if (!b || AddChild(g, b, a.name) != K_OK) return K_FAIL;
    // The choice is the peer of its arrows, so their presses arrive in Input with the button as
    // the input.
    b->SetPeer(this);
    if (auto* pressable = dynamic_cast<button*>(b)) pressable->SetPattern(a.pattern);
    b->SetFlags(FBIT_DRAGGABLE, false);
    NameChild(b, a.name);
    *a.part = b;
  }
  SetChoice(current.GetText());  // the part shows the choice it was made with
  return K_OK;
}

kresult choice::OnDetach(gui* g) {
  // The pointers own nothing, so they are cleared before the gadget's detach; SetChoice, Layout
  // and GetNeededWidth all cope with null parts.
  previous_part = choice_part = next_part = nullptr;
  return base::OnDetach(g);
}

// For "dark" the parts get "curchoice_dark", "prev_dark" and "next_dark"; a null name leaves the
// bare prefixes. Without a "Choice" part only the choice's own name is set.
kresult choice::SetStyleName(const char* name) {
  base::SetStyleName(name);
  if (!choice_part) return K_OK;
  const char* own = name ? name : "";
  struct part {
    gadget* g;
    const char* prefix;
  };
  for (const part& p : {part{choice_part, "curchoice_"}, part{previous_part, "prev_"}, part{next_part, "next_"}}) {
    if (!p.g) continue;
    kstring made(p.prefix);
    made.Append(own);
    p.g->SetStyleName(made.GetText());
  }
  return K_OK;
}

// ---- drawing, sizes and layout ------------------------------------------------------------------------

kresult choice::Draw(gui* g) { return base::Draw(g); }

bool choice::GetNeededHeight(gui* g, int32_t* out) { return GetTextHeight(g, out); }

// Measures the cache as it stands, so callers refresh it first. Value and display text both count,
// because the box shows the value whenever the map has no text for it.
int32_t choice::WidestText() {
  font* f = GetFont();
  if (!f) return 0;
  int32_t w = 0;
  for (int32_t i = 0; i < GetCachedCount(); i++) {
    const char* value = CachedText(i);
    w = std::max(w, f->TextWidth(value));
    kstring shown, trimmed;
    if (display_map.Get(value, &shown) == K_OK && shown.HasText()) {
      trimmed.SetTrimmed(shown.GetText());
      if (trimmed.HasText()) w = std::max(w, f->TextWidth(trimmed.GetText()));
    }
  }
  return w;
}

bool choice::GetNeededWidth(gui*, int32_t* out) {
  if (!out) return false;
  *out = 0;
  if (RefreshStrings() != K_OK || GetCachedCount() < 1 || !previous_part || !choice_part || !next_part) return false;
  font* f = GetFont();
  const int32_t w = WidestText();
  // Each arrow is twice the font height wide, as in Layout, so two take four: a widest text of 50
  // and a font height of 12 ask for 50 + 48 = 98. The two formulas must change together.
  if (w < 1 || !f) return false;
  *out = w == 1 ? 1 : w + 4 * f->GetHeight();
  return true;
}

kresult choice::Layout(gui* g) {
  if (RefreshStrings() != K_OK || GetCachedCount() < 1 || !previous_part || !choice_part || !next_part)
    return base::Layout(g);
  gfxrect inner;
  GetRect(&inner);
  ShrinkByMargins(&inner);
  // All parts are hidden first, so the early returns below leave no arrow or box at its place from
  // an earlier layout.
  hide(previous_part);
  hide(choice_part);
  hide(next_part);
  // A choice without a text takes the first element. The peer is not told, as this is no selection
  // by the user.
  if (!current.HasText() && has_text(CachedText(0))) SetChoice(CachedText(0));
  const int32_t w = WidestText();
  font* f = GetFont();
  if (w <= 0 || !f) return base::Layout(g);
  // With one element there is nothing to step to: the arrows stay hidden and the text gets the
  // whole inner area.
  if (GetCachedCount() == 1) {
    choice_part->SetRect(&inner);
    return K_OK;
  }
  gfxrect strip;
  const int32_t arrow = 2 * f->GetHeight();
  // Each carve takes its strip off inner, so the text must come last. With an inner width of 100
  // and a font height of 10 the arrows get 20 each and 60 remain for the text.
  carve_rect(&strip, &inner, arrow, GFX_SIDE_LEFT);
  previous_part->SetRect(&strip);
  carve_rect(&strip, &inner, arrow, GFX_SIDE_RIGHT);
  next_part->SetRect(&strip);
  choice_part->SetRect(&inner);
  // The names here are the ones under which register_choice_class sets the class's texts, and must
  // stay equal to them.
  previous_part->SetPartTexts(GetClass(), "Previous");
  choice_part->SetPartTexts(GetClass(), "Choice");
  next_part->SetPartTexts(GetClass(), "Next");
  return K_OK;
}

// ---- keys ---------------------------------------------------------------------------------------------

kresult choice::OnEvent(gui* g, guievent_record* event) {
  if (!event) return base::OnEvent(g, event);
  // The buttons' shortcuts come first and win over the paging keys. The selections below are
  // virtual, so in a choice_enum the keys set the enum peer as well.
  if (ForwardKeyToButtons(g, event) == K_OK) return K_OK;
  if (event->IsPageDown(g)) return SelectNext(g);
  if (event->IsPageUp(g)) return SelectPrevious(g);
  if (event->IsHome(g)) return SelectFirst(g);
  if (event->IsEnd(g)) return SelectLast(g);
  return base::OnEvent(g, event);
}

// ---- choice_enum --------------------------------------------------------------------------------------

object* choice_enum::EnumPeer() {
  // A choice that is its own peer counts as having none; otherwise Follow would write the selected
  // text back into the choice itself.
  object* peer = GetMember("Peer");
  return peer && peer != this && peer->IsType("enum") ? peer : nullptr;
}

void choice_enum::LoadEnumNames() {
  object* peer = EnumPeer();
  a_class* c = peer ? peer->GetClass() : nullptr;
  if (!c) return;
  klist ids;
  void** items = nullptr;
  int32_t count = 0;
  // The listing only tests that the class has enum values; the names are gathered from the class's
  // members below.
  if (c->ListEnumIds(&ids, &items, &count) != K_OK) return;
  object* strings = held(FindMember("Strings"));
  if (!is_string_array(strings) || strings->TestFlag(OBJ_CONST)) return;
  static_cast<array*>(strings)->Clear();
  const char* shown = nullptr;
  // The reference's name becomes the element, while the held object's text is compared with the
  // peer's: a member named RED with the text "2" and a peer with the text "2" make RED the current
  // text. The first match wins, and without one the current text stays.
  for (a_ref* r : kitems<a_ref>(c->Members())) {
    object* m = held(r);
    if (!m || !m->TestFlag(OBJ_CONST) || !m->IsType("enumid")) continue;
    AddString(r->GetName());
    if (!shown && std::strcmp(m->GetText(), peer->GetText()) == 0) shown = r->GetName();
  }
  if (shown) SetChoice(shown);
}

kresult choice_enum::SetPeer(object* peer) {
  if (!peer || !peer->IsType("enum")) return K_BADARG;
  if (kresult r = base::SetPeer(peer); r != K_OK) return r;
  // This comes after the base call because EnumPeer reads the member "Peer". If the base bound
  // "Strings" to a const array, the loading leaves that list as it is.
  LoadEnumNames();
  return K_OK;
}

kresult choice_enum::OnAttach(gui* g) {
  const kresult r = base::OnAttach(g);
  // A failed attach can leave no box, hence the check.
  if (choice_part) choice_part->SetFlags(FBIT_READONLY, true);
  return r;
}

object* choice_enum::Input(object* input) {
  object* peer = GetMember("Peer");
  // The arrows are kept from the peer because they stand for a step, not a value; their selection
  // reaches it through Follow.
  if (input && input != previous_part && input != next_part && peer && peer != this) peer->Input(input);
  return base::Input(input);
}

bool choice_enum::IsSelectable() {
  object* peer = EnumPeer();
  a_class* c = peer ? peer->GetClass() : nullptr;
  // The value list is emptied before each reading, so a missing peer or a failed listing leaves no
  // values of an earlier enum.
  enum_ids.Clear();
  enum_items = nullptr;
  enum_count = 0;
  return c && c->ListEnumIds(&enum_ids, &enum_items, &enum_count) == K_OK && enum_count > 0;
}

// The selection runs while the argument is evaluated, so current already holds the new value when
// the peer is set. An empty text is not passed on.
kresult choice_enum::Follow(kresult result) {
  if (object* peer = EnumPeer(); peer && current.HasText()) peer->SetText(current.GetText());
  return result;
}

kresult choice_enum::SelectNext(gui* g) { return Follow(base::SelectNext(g)); }
kresult choice_enum::SelectPrevious(gui* g) { return Follow(base::SelectPrevious(g)); }
kresult choice_enum::SelectLast(gui* g) { return Follow(base::SelectLast(g)); }
kresult choice_enum::SelectFirst(gui* g) { return Follow(base::SelectFirst(g)); }

// ---- the choice class map and registration ------------------------------------------------------------

kclassmap& choice_class_map() {
  static kclassmap* map = new kclassmap();  // lives until exit
  return *map;
}

// register_choice_class must have run before: it registers the parent class "choice" and sets up
// the map. When only the mapping fails, the class stays registered.
kresult register_choice_subclass(const char* class_name, const char* value_class, object* (*factory)()) {
  if (!has_text(class_name) || !has_text(value_class) || !factory) return K_BADARG;
  if (!register_class(class_name, "choice", factory)) return K_FAIL;
  return choice_class_map().Add(value_class, class_name);
}

kresult find_choice_class(kobjlist* list, const char* value_class) {
  void** items = nullptr;
  int32_t count = 0;
  return choice_class_map().FindHandlers(list, value_class, &items, &count);
}

gadget* add_choice_for(gui* g, gadget* parent, object* obj, const char* name) {
  if (!parent || !obj || !has_text(name) || !obj->GetClass()) return nullptr;
  kobjlist handlers;
  if (find_choice_class(&handlers, obj->GetClass()->GetName()) != K_OK || handlers.GetCount() < 1) return nullptr;
  // The text belongs to a string in handlers, which must therefore live until CreateChild has used
  // the name.
  const char* class_name = (*kitems<kstring>(handlers).begin())->GetText();
  a_class* c = find_class(class_name);
  // The map holds only names, so the class found is checked to be a choice before a child is made
  // of it.
  if (!c || !c->DerivesFrom("choice")) return nullptr;
  gadget* made = parent->CreateChild(g, class_name, name);
  if (!made) return nullptr;
  // Built again once it has its peer: the peer decides the strings it offers.
  if (made->SetPeer(obj) != K_OK || made->OnAttach(g) != K_OK) {
    parent->RemoveChild(made);
    return nullptr;
  }
  return made;
}

object* choice_factory() { return new (std::nothrow) choice(); }
object* choice_enum_factory() { return new (std::nothrow) choice_enum(); }

kresult register_choice_class() {
  a_class* c = register_class("choice", "gadget", choice_factory);
  if (!c) return K_FAIL;
  // The gadget code reaches add_choice_for through this pointer and so needs no knowledge of this
  // class.
  gadget_builders().choice_for = add_choice_for;
  // These member names are the ones OnAttach and the list methods look up, so a renamed member has
  // to be changed there too.
  c->AddProperty("string", "Strings", 1, nullptr, false, false, false);
  c->AddProperty("button", "Previous", 0, nullptr, false, false, false);
  c->AddProperty("stringbox", "Choice", 0, nullptr, false, false, false);
  c->AddProperty("button", "Next", 0, nullptr, false, false, false);
  c->SetText("Previous", "Select Previous Choice");
  c->SetText("Choice", "Current Selection/Choice");
  c->SetText("Next", "Select Next Choice");
  // The map is set up here, before register_choice_subclass adds the first entry.
  choice_class_map().Init("primitive", "choice", false);
  return K_OK;
}

kresult register_choice_enum_class() { return register_choice_subclass("choice_enum", "enum", choice_enum_factory); }
