// buddyview: the rows of the buddy list and their buttons.
#include "plugin/grafix/views/i_buddyview.h"

#include <new>

#include "kernel/a_class.h"
#include "kernel/i_buddy.h"
#include "kernel/kheldlist.h"
#include "kernel/kitem.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/views/i_guiapp.h"
#include "plugin/grafix/widgets/i_button.h"
#include "sos/ktext/kresult.h"

// Rows are thrown away and built anew on attach, on each layout and after the add button is
// pressed, so the button pointers hold only until the next build. The fixed buttons and the buddy
// buttons have the view as their peer and are answered in Input, which passes a buddy on to the
// view's own peer. OnEvent offers that same peer the value of a string box when the mouse is
// released over it.
buddyview::buddyview() { align = GALIGN_LEFT | GALIGN_TOP; }

kresult buddyview::OnAttach(gui* g) {
  if (kresult r = base::OnAttach(g); r != K_OK) return r;
  SetSizeFlags(FBIT_COLUMN);
  return BuildList(g);
}

kresult buddyview::Layout(gui* g) {
  // Rebuilding comes first so that the base layout places the new rows, not the removed ones.
  BuildList(g);
  return base::Layout(g);
}

kresult buddyview::BuildList(gui* g) {
  RemoveAllChildren();
  // These pointers refer to children just removed. Clearing them also leaves null when a row or
  // button can't be made below.
  buddy_buttons.Clear();
  own_button = nullptr;
  add_button = nullptr;
  if (gadget* row = AddRow(g, 0); row && (own_button = row->AddButton(g, "vek", "vek"))) own_button->SetPeer(this);
  if (gadget* row = AddRow(g, 1); row && (add_button = row->AddButton(g, "AddBuddy", "AddBuddy")))
    add_button->SetPeer(this);
  kheldlist<object> buddies;
  object** items = nullptr;
  int32_t count = 0;
  // Without a snapshot the view still succeeds, showing just the two fixed rows.
  if (snapshot_buddies(buddies.References(), buddies.Objects(), &items, &count) != K_OK) return K_OK;
  int32_t row_number = 2;
  for (int32_t i = 0; i < count; i++) {
    object* name = items[i]->GetMember("ItsName");
    // A buddy without a name gets no row and uses up no row number: with the second of three
    // unnamed, the others take rows 2 and 3, while their boxes are numbered 0 and 2.
    if (!name || !name->IsType("string") || !name->HasText()) continue;
    gadget* row = AddRow(g, row_number++);
    if (!row) continue;
    if (gadget* box = row->AddNumberedStringBox(g, i, "string", name->GetText(), false)) {
      box->SetBorderStyle(0);
      box->SetDraggable(false);
      box->SetAlign(GALIGN_LEFT | GALIGN_TOP);
      box->SetPeer(name);
    }
    if (gadget* b = row->AddButton(g, name->GetText(), name->GetText())) {
      b->SetUserData(items[i]);
      b->SetBorderStyle(0);
      b->SetPeer(this);
      if (auto* pressable = dynamic_cast<button*>(b)) pressable->SetPattern(pattern_right);
      buddy_buttons.AddLast(b);
    }
  }
  return K_OK;
}

object* buddyview::Input(object* input) {
  if (!input || !input->IsType("button")) return base::Input(input);
  object* peer = GetMember("Peer");
  // A view that is its own peer counts as having none, or Input would call itself.
  if (peer == this) peer = nullptr;
  if (input == own_button) return peer ? peer->Input(get_own_buddy()) : input;
  gui* g = GetGui();
  if (input == add_button) {
    // With no peer no buddy is created, though the rows are still rebuilt.
    if (peer) {
      a_ref made(A_REF_HERE);
      if (object* b = create_buddy(&made)) peer->Input(b);
    }
    if (g) {
      BuildList(g);
      Invalidate(g);
    }
    return input;
  }
  if (!peer) return input;
  // The buddy by the name the button stands for: the name its buddy has now (edited in the row's box
  // since the rows were built), else the button's own.
  kstring name(input->GetText());
  if (auto* b = dynamic_cast<gadget*>(input)) {
    object* data = b->GetUserDataObject();
    kstring now;
    if (data && data->IsType("buddy") && data->GetMemberString("ItsName", &now, "") == K_OK && now.HasText())
      name.SetText(now.GetText());
  }
  a_ref found(A_REF_HERE);
  // A name no longer found reaches no peer; the button itself is returned.
  if (object* b = find_buddy(name.GetText(), &found)) return peer->Input(b);
  return input;
}

kresult buddyview::OnEvent(gui* g, guievent_record* event) {
  if (!event) return K_FAIL;
  if (event->type == GE_KEYBOARD && event->value >= GE_KB_UP && event->value <= GE_KB_PAGEDOWN) return K_OK;
  if (event->type == GE_MOUSE_UP && g) {
    gadget* under = g->GetGadgetUnderMouse();
    object* value = under && under->IsType("stringbox") ? under->GetMember("Peer") : nullptr;
    object* peer = GetMember("Peer");
    // The release ends here, so the pane doesn't see it.
    if (value && peer && peer != this) {
      peer->Input(value);
      return K_OK;
    }
  }
  return base::OnEvent(g, event);
}

object* buddyview_factory() { return new (std::nothrow) buddyview(); }

kresult register_buddyview_class() {
  a_class* c = register_class("buddyview", "pane", buddyview_factory);
  if (!c) return K_FAIL;
  c->SetText("translation", "Buddies");
  add_sidebar_view("buddyview");
  return K_OK;
}
