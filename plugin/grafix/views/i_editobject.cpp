// The object editors: parts, binding, nested editors, expanding and collapsing, sizes, layout, drawing
// and events; the editor map and the registrations.
#include "plugin/grafix/views/i_editobject.h"

#include <cstring>
#include <new>

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "kernel/i_array.h"
#include "kernel/i_num.h"
#include "kernel/kclassmap.h"
#include "kernel/kitem.h"
#include "kernel/ktextutil.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_choice.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "sos/ktext/kresult.h"

namespace {

// Shows live kernel objects as editors that open into nested editors. editor_class_for picks the
// editor class, add_editor_for creates and binds it, and Bind makes sure the parts hang, lists the
// members and fills the declaration row. A press of PlusMinus reaches Input, where BuildMembers
// leads back to add_editor_for, so nesting grows one level per press. Needed sizes are measured
// into fields that Layout then uses. Parts and font have to be there before measuring, which
// IsBuilt checks, and the object has to be attached before IsWritable can say yes.
constexpr int32_t kMinFontHeight = 4;

bool has_text(const char* s) { return s && *s; }

// The integer an enum or enum constant holds (0 for an object that is no number).
int32_t int_value(object* o) {
  auto* n = dynamic_cast<num*>(o);
  return n ? n->GetInt() : 0;
}

// The seven parts of every editor: member, class, help text.
struct part_row {
  const char* name;
  const char* type;
  const char* help;
};
const part_row part_rows[] = {
    {"PlusMinus", "button", "Hide/Show Members"},
    {"Info", "gadget", "Object Information"},
    {"More", "gadget", "More Detail Information"},
    {"ClassName", "stringbox", "Object Class Name"},
    {"ObjectName", "stringbox", "Object/Member Name"},
    {"ArrayDepth", "stringbox", "Array Depth"},
    {"TypeModifier", "gadget", "Type Modifier"},
};

void set_pattern(gadget* g, int32_t pattern) {
  if (auto* b = dynamic_cast<button*>(g)) b->SetPattern(pattern);
}

// The part added as a child of parent under its member name, named after the editor: false on failure.
bool add_part(gui* g, gadget* editor, gadget* parent, gadget* part, const char* name) {
  if (!part || parent->AddChild(g, part, name) != K_OK) return false;
  editor->NameChild(part, name);
  return true;
}

}  // namespace

// ---- the editor map -------------------------------------------------------------------------------------

kclassmap& object_editor_map() {
  static kclassmap* map = new kclassmap();  // lives until exit
  return *map;
}

// Class records and arrays are settled before the map is asked, so their editors need no entry
// there. Other objects take the last handler listed for their class name.
const char* editor_class_for(object* obj, kstring* scratch) {
  if (!obj || !scratch || !obj->GetClass()) return nullptr;
  if (obj->IsClassRecord()) return "editclass";
  if (obj->IsType("array")) return "editarray";
  kobjlist handlers;
  void** items = nullptr;
  int32_t count = 0;
  if (object_editor_map().FindHandlers(&handlers, obj->GetClass()->GetName(), &items, &count) != K_OK || count < 1)
    return nullptr;
  // The handler list dies with this call, so the name is copied into the caller's scratch; the
  // returned pointer holds only as long as that string is left unchanged.
  scratch->SetText(kitem<kstring>(items[count - 1])->GetText());
  return scratch->GetText();
}

gadget* add_editor_for(gui* g, gadget* parent, object* obj, const char* name, const char* display_name) {
  if (!parent || !obj || !has_text(name)) return nullptr;
  kstring scratch;
  const char* editor = editor_class_for(obj, &scratch);
  if (!editor || !find_class(editor)) return nullptr;
  // An editor of that name already showing the object is kept as it is (expanded or not).
  if (auto* existing = dynamic_cast<editobject*>(parent->FindChild(name)); existing && existing->GetBoundObject() == obj)
    return existing;
  gadget* made = parent->CreateChild(g, editor, name);
  auto* ed = dynamic_cast<editobject*>(made);
  if (!made) return nullptr;
  // A gadget that is no editor, or whose Bind fails, is taken out again so that the parent does
  // not keep a half-bound child.
  if (!ed || ed->Bind(obj, display_name) != K_OK) {
    parent->RemoveChild(made);
    return nullptr;
  }
  return made;
}

kresult register_object_editor(const char* editor_class, const char* value_class, object* (*factory)()) {
  if (!has_text(editor_class) || !has_text(value_class) || !factory) return K_BADARG;
  if (!register_class(editor_class, "editobject", factory)) return K_FAIL;
  return object_editor_map().Add(value_class, editor_class);
}

// ---- editobject ---------------------------------------------------------------------------------------

editobject::editobject() {
  align = GALIGN_LEFT;
  flag_word &= ~FBIT_READONLY;
}

editobject::~editobject() {
  forget_reference(&the_object);
  member_list.Clear();
}

// While more is null, as it is during OnAttach, children belong to the editor itself; afterwards
// the container is the detail area, which is what Collapse empties.
gadget* editobject::GetChildContainer() { return more ? more : this; }

void editobject::FindParts() {
  plus_minus = GetChildGadget("PlusMinus");
  info = GetChildGadget("Info");
  class_name = GetChildGadget("ClassName");
  object_name = GetChildGadget("ObjectName");
  array_depth = GetChildGadget("ArrayDepth");
  type_modifier = GetChildGadget("TypeModifier");
}

void editobject::SetBoxText(gadget* box, const char* text) {
  object* peer = box ? box->GetMember("Peer") : nullptr;
  // A box whose peer is itself a gadget is left alone; the text is meant for the value object that
  // OnAttach gave the box.
  if (!peer || peer->IsType("gadget")) return;
  peer->SetText(text ? text : "");
}

// Runs again at every editobject::Bind, so it starts from nothing: children removed, parts looked
// up, then hung in the order in which they are to stand.
kresult editobject::OnAttach(gui* g) {
  more = nullptr;
  RemoveAllChildren();
  if (kresult r = base::OnAttach(g); r != K_OK) return r;
  gadget* pane = GetPane();
  SetRedrawRoot(pane ? pane : GetGuiApp());
  SetBackgroundStyle(FBIT_BG_SUNKEN);
  SetSizeFlags(FBIT_COLUMN);
  FindParts();
  gadget* more_part = GetChildGadget("More");
  if (!plus_minus || !info || !class_name || !object_name || !array_depth || !type_modifier || !more_part) return K_FAIL;
  // The parts outlive an attach: what a former binding put into them goes first.
  for (gadget* p : {info, type_modifier, more_part}) p->RemoveAllChildren();

  if (!add_part(g, this, this, plus_minus, "PlusMinus")) return K_FAIL;
  // With the editor as its peer the button reports its press to Input, which knows it by comparing
  // pointers.
  plus_minus->SetPeer(this);
  plus_minus->SetFlags(0xFFFFFFFFu, false);
  set_pattern(plus_minus, pattern_plus);

  if (!add_part(g, this, this, info, "Info")) return K_FAIL;
  info->SetBackgroundStyle(FBIT_BG_NONE);
  info->SetSizeFlags(FBIT_ROW);
  info->SetFlags(FBIT_READONLY, false);
  info->SetAlign(GALIGN_LEFT);

  // TypeModifier goes into Info ahead of the three boxes so that words such as const stand before
  // the class name.
  if (!add_part(g, this, info, type_modifier, "TypeModifier")) return K_FAIL;
  type_modifier->SetFlags(FBIT_READONLY, true);
  type_modifier->SetSizeFlags(FBIT_ROW);
  type_modifier->SetBackgroundStyle(FBIT_BG_NONE);
  type_modifier->SetAlign(GALIGN_LEFT);
  // The declaration row: class, name, brackets; each box shows a value object of its own.
  struct box_row {
    gadget* box;
    const char* name;
    const char* value_class;
  };
  for (const box_row& b : {box_row{class_name, "ClassName", "classname"}, box_row{object_name, "ObjectName", "string"},
                           box_row{array_depth, "ArrayDepth", "scriptspecialchar"}}) {
    if (!add_part(g, this, info, b.box, b.name)) return K_FAIL;
    b.box->GetPeerObject(b.value_class);
    b.box->SetFlags(FBIT_READONLY, true);
    b.box->SetBackgroundStyle(FBIT_BG_NONE);
  }

  if (!add_part(g, this, this, more_part, "More")) return K_FAIL;
  more_part->SetBackgroundStyle(FBIT_BG_NONE);
  more_part->SetSizeFlags(FBIT_COLUMN);
  more_part->SetFlags(FBIT_READONLY, false);
  more_part->SetAlign(GALIGN_LEFT | GALIGN_TOP);
  // Set only when all parts hang: until here GetChildContainer answers the editor, and after a
  // failure IsBuilt stays false.
  more = more_part;
  return K_OK;
}

kresult editobject::OnDetach(gui* g) {
  more = nullptr;
  return base::OnDetach(g);
}

// More than a test: once the parts are there it fetches the font anew and keeps it with its
// height. A font 3 pixels high fails, one of 4 passes.
bool editobject::IsBuilt() {
  if (!plus_minus || !info || !more || !class_name || !object_name || !array_depth || !type_modifier) return false;
  editor_font = GetFont();
  editor_font_height = editor_font ? editor_font->GetHeight() : 0;
  return editor_font && editor_font_height >= kMinFontHeight;
}

// Asks the attached object, so a Bind has to attach first; before that the answer is no even with
// the permission set.
bool editobject::IsWritable() {
  object* o = GetBoundObject();
  return edit_permission && o && !o->TestFlag(OBJ_CONST) && !o->TestFlag(OBJ_VOLATILE);
}

kresult editobject::Bind(object* obj, const char* display_name) {
  gui* g = GetGui();
  if (!obj || !g) return K_BADARG;
  // OnAttach is virtual: an editprimitive coming here through base::Bind runs its own, and the
  // rebuild clears what the last object left in the row.
  if (OnAttach(g) != K_OK) return K_FAIL;
  expanded = false;
  detail_count = 0;
  member_count = 0;
  member_items = nullptr;
  if (a_class* c = obj->GetClass()) c->ListProperties(&member_list, &member_items, &member_count);
  has_members = member_count > 0;
  the_object.ReleaseAndUntype();
  if (kresult r = the_object.Attach(obj, "theObject"); r != K_OK) return r;
  SetBoxText(class_name, obj->GetClass() ? obj->GetClass()->GetName() : "");
  kstring name;
  if (has_text(display_name)) {
    name.SetText(display_name);
  } else if (obj->IsType("keyvalue")) {
    // Without a display name a keyvalue is shown under the text of its own member Name; a failed
    // read leaves the name clear.
    if (obj->GetMemberString("Name", &name, "") != K_OK) name.Clear();
  }
  SetBoxText(object_name, name.GetText());
  SetBoxText(array_depth, "");
  SetFlags(FBIT_READONLY, false);
  return K_OK;
}

kresult editobject::Collapse() { return RemoveAllChildren(); }

// Walks the member list that Bind made and gives each member object an editor under the member's
// name. Read-only comes from the live object's flags or from the class member, the modifier words
// from the class member alone. Members without an object or an editor are skipped, and the result
// is still K_OK.
kresult editobject::BuildMembers(gui* g) {
  object* o = GetBoundObject();
  if (!IsBuilt() || !o) return K_FAIL;
  for (int32_t i = 0; i < member_count; i++) {
    auto* m = kitem<a_classmember>(member_items[i]);
    const char* name = m->GetName();
    object* member = o->GetMember(name);
    if (!member) continue;
    gadget* nested = AddEditorFor(g, member, name, name);
    if (!nested) continue;
    if (member->TestFlag(OBJ_CONST) || member->TestFlag(OBJ_VOLATILE)) nested->SetFlags(FBIT_READONLY, true);
    auto* ed = dynamic_cast<editobject*>(nested);
    gadget* modifier = ed ? ed->GetTypeModifier() : nullptr;
    auto label = [&](const char* word) {
      if (modifier) modifier->AddStringBox(g, "scriptkeyword", word, word, true);
    };
    if (m->is_const) {
      nested->SetFlags(FBIT_READONLY, true);
      label("const");
    } else {
      // A const member is also static and volatile: it reads as const alone.
      if (m->is_static) label("static");
      if (m->is_volatile) label("volatile");
    }
  }
  return K_OK;
}

bool editobject::CountDetailEditors() {
  detail_count = 0;
  if (!more) return false;
  std::vector<editobject*> found;
  const kresult r = more->ChildrenOfClass(&found, "editobject");
  // K_EMPTY is a good answer here and counts as 0 editors; other failures return false, which
  // Input takes as not expanded.
  if (r != K_OK && r != K_EMPTY) return false;
  detail_count = r == K_OK ? static_cast<int32_t>(found.size()) : 0;
  return true;
}

object* editobject::Input(object* input) {
  gui* g = GetGui();
  if (!g || !input || input != plus_minus) return base::Input(input);
  if (expanded) {
    Collapse();
    expanded = false;
  } else if (has_members) {
    BuildMembers(g);
    // An object with three listed members that are all unset builds no editor, so detail_count is
    // 0 and the line stays closed.
    expanded = CountDetailEditors() && detail_count >= 1;
  }
  Invalidate(g);
  return input;
}

// Info's width is measured here too, since Layout uses both fields. Info 16 high and More 40 high
// give 4 + 16 + 40 = 60 when expanded and 20 when collapsed.
bool editobject::GetNeededHeight(gui* g, int32_t* out) {
  if (!out || !IsBuilt()) return false;
  if (!info->GetNeededHeight(g, &info_h) || !info->GetNeededWidth(g, &info_w)) return false;
  int32_t h = 4 + info_h;
  if (has_members && expanded) {
    if (!more->GetNeededHeight(g, &more_h) || !more->GetNeededWidth(g, &more_w)) return false;
    h += more_h;
  }
  *out = h;
  return true;
}

// Info's height stands in for the column of the button. With Info 16 high and 100 wide the result
// is 16 + 4 + 100 = 120; an expanded More of 110 exceeds 104 and raises it to 16 + 4 + 110 = 130.
bool editobject::GetNeededWidth(gui* g, int32_t* out) {
  if (!out || !IsBuilt()) return false;
  if (!info->GetNeededHeight(g, &info_h) || !info->GetNeededWidth(g, &info_w)) return false;
  int32_t w = info_h + 4 + info_w;
  if (has_members && expanded) {
    if (!more->GetNeededHeight(g, &more_h) || !more->GetNeededWidth(g, &more_w)) return false;
    if (more_w > info_w + 4) w = info_h + 4 + more_w;
  }
  *out = w;
  return true;
}

kresult editobject::Layout(gui* g) {
  int32_t need_w = 0, need_h = 0;
  // The two measuring calls also fill info_w and info_h, and more_w and more_h when expanded, on
  // which the placing below rests.
  if (!IsBuilt() || !GetNeededWidth(g, &need_w) || !GetNeededHeight(g, &need_h)) return K_FAIL;
  gfxrect r;
  GetRect(&r);
  // Room beyond the needed width goes to Info and to an expanded More: 200 given and 120 needed
  // leave 80, so an Info of 100 becomes 180 wide. Too narrow a rectangle gives 0, and nothing
  // shrinks below its measured size.
  const int32_t spare = r.Width() - need_w > 0 ? r.Width() - need_w : 0;
  int32_t side = info_h;
  int32_t text_h = 0;
  // The button is a square of the text height, but no larger than Info's height: text of 12 beside
  // an Info of 16 gives 12, text of 20 keeps 16.
  if (GetTextHeight(g, &text_h) && text_h <= info_h) side = text_h;
  plus_minus->SetSize(side, side);
  plus_minus->MoveTo(2, 2);
  info->SetSize(spare + info_w, info_h);
  info->MoveTo(info_h + 2, 2);
  info->Layout(g);
  if (expanded) {
    more->SetSize(spare + more_w, more_h);
    more->MoveTo(info_h + 2, info_h + 2);
    more->Layout(g);
    set_pattern(plus_minus, pattern_minus);
  } else {
    set_pattern(plus_minus, has_members ? pattern_plus : pattern_none);
    more->SetSize(0, 0);
    // The collapsed More stays a child and only loses its size and moves far out of the editor, so
    // expanding needs no new part.
    more->MoveTo(32000, 32000);
  }
  return K_OK;
}

kresult editobject::Draw(gui* g) {
  if (IsNotDrawable(g)) return K_OK;
  DrawChildren(g);
  argb c = 0;
  GetBackgroundColor(&c);
  surface_color_saver colour(this, c);
  gfxrect r;
  GetRect(&r);
  PaintPattern(pattern_sunken, &r);
  return K_OK;
}

kresult editobject::OnEvent(gui* g, guievent_record* event) {
  if (!event) return K_FAIL;
  if (event->type == GE_KEYBOARD && event->value >= GE_KB_UP && event->value <= GE_KB_PAGEDOWN) return K_OK;
  if (event->type == GE_MOUSE_UP && g) {
    gadget* under = g->GetGadgetUnderMouse();
    object* value = under && under->IsType("stringbox") ? under->GetMember("Peer") : nullptr;
    object* peer = GetMember("Peer");
    // Both ends are needed: the value shown in the box under the mouse and a peer of the editor to
    // receive it; lacking either, the release is handled as any other event.
    if (value && peer) {
      peer->Input(value);
      return K_OK;
    }
  }
  return base::OnEvent(g, event);
}

// ---- editarray and editclass ----------------------------------------------------------------------------

namespace {
// The vendor row both add to More after the parts: one read-only box "vek".
kresult add_vendor_row(editobject* e, gui* g) {
  e->SetSizeFlags(FBIT_COLUMN);
  if (gadget* row = e->AddRow(g, 0)) row->AddStringBox(g, "vendorname", "vendorname", "vek", true);
  return K_OK;
}
}  // namespace

editarray::editarray() { align = GALIGN_LEFT | GALIGN_TOP; }

kresult editarray::OnAttach(gui* g) {
  if (kresult r = base::OnAttach(g); r != K_OK) return r;
  return add_vendor_row(this, g);
}

// Unlike editobject's Bind it keeps parts that are already built and clears the detail area and
// the member list. The array has to be attached before the writable tests further down, because
// IsWritable looks at the bound object.
kresult editarray::Bind(object* obj, const char* display_name) {
  gui* g = GetGui();
  auto* a = obj && obj->IsType("array") ? dynamic_cast<array*>(obj) : nullptr;
  if (!a || !g) return K_BADARG;
  if (!IsBuilt() && OnAttach(g) != K_OK) return K_FAIL;
  RemoveAllChildren();
  member_list.Clear();
  member_items = nullptr;
  member_count = 0;
  // Set for any array, even one without elements: the plus then shows, but a press that builds no
  // editor leaves the line closed.
  has_members = true;
  expanded = false;
  the_object.ReleaseAndUntype();
  if (kresult r = the_object.Attach(obj, "theObject"); r != K_OK) return r;
  SetBoxText(class_name, a->GetElementClass() ? a->GetElementClass()->GetName() : "");
  array_depth_count = a->GetDimensions();
  if (array_depth_count == 1 && IsWritable()) {
    auto* type = dynamic_cast<choice*>(GetChildGadget("ElementType"));
    if (type && info->AddChild(g, type, "ElementType") == K_OK) {
      type->ClearStrings();
      type->AddString(a->GetElementType());
      type->SetChoice(a->GetElementType());
    }
  }
  // The editor becomes the button's peer so that a press arrives in editarray::Input; without
  // write access this Bind does not put the button into Info.
  if (gadget* add = GetChildGadget("AddElement"); add && IsWritable() && info->AddChild(g, add, "AddElement") == K_OK)
    add->SetPeer(this);
  SetBoxText(object_name, has_text(display_name) ? display_name : "");
  kstring brackets;
  for (int32_t i = 0; i < array_depth_count; i++) brackets.Append("[]");
  SetBoxText(array_depth, brackets.GetText());
  SetFlags(FBIT_READONLY, !IsWritable());
  SetEnabledRecursive(true);
  return K_OK;
}

kresult editarray::BuildMembers(gui* g) {
  auto* a = dynamic_cast<array*>(GetBoundObject());
  if (!IsBuilt() || !a) return K_FAIL;
  klist elements;
  void** items = nullptr;
  int32_t count = 0;
  if (a->ListObjects(&elements, &items, &count, nullptr) != K_OK) return K_OK;
  for (int32_t i = 0; i < count; i++) {
    kstring name;
    name.AppendInt(i);
    AddEditorFor(g, kitem<object>(items[i]), name.GetText(), "");
  }
  return K_OK;
}

object* editarray::Input(object* input) {
  gui* g = GetGui();
  gadget* add = GetChildGadget("AddElement");
  if (!g || !input || !add || input != add) return base::Input(input);
  object* o = GetBoundObject();
  auto* a = o && o->IsType("array") && !o->IsClassRecord() ? dynamic_cast<array*>(o) : nullptr;
  if (array_depth_count == 0 || !edit_permission || !a) return input;
  kstring cls;
  uint8_t dims = 0;
  // The element type is split into class name and dimensions for the new element; if it cannot be
  // parsed nothing is added, yet the editors are still brought up to date.
  if (a->ParseElementType(&cls, &dims) == K_OK) a->CreateElement(cls.GetText(), dims);
  BuildMembers(g);
  expanded = CountDetailEditors() && detail_count >= 1;
  Invalidate(g);
  return input;
}

kresult editarray::Layout(gui* g) {
  SetChildTexts("ElementType", "ElementType");
  SetChildTexts("AddElement", "AddElement");
  return base::Layout(g);
}

editclass::editclass() { align = GALIGN_LEFT | GALIGN_TOP; }

kresult editclass::OnAttach(gui* g) {
  if (kresult r = base::OnAttach(g); r != K_OK) return r;
  return add_vendor_row(this, g);
}

// The display name is ignored: the row reads class and then the record's own name, as in class
// document_image.
kresult editclass::Bind(object* obj, const char* /*display_name*/) {
  gui* g = GetGui();
  auto* c = obj && obj->IsClassRecord() ? dynamic_cast<a_class*>(obj) : nullptr;
  if (!c || !g) return K_BADARG;
  if (!IsBuilt() && OnAttach(g) != K_OK) return K_FAIL;
  RemoveAllChildren();
  expanded = false;
  member_items = nullptr;
  member_count = 0;
  c->ListStaticProperties(&member_list, &member_items, &member_count);
  has_members = member_count > 0;
  the_object.ReleaseAndUntype();
  if (kresult r = the_object.Attach(obj, "theObject"); r != K_OK) return r;
  SetBoxText(class_name, "class");
  SetBoxText(object_name, c->GetName());
  SetBoxText(array_depth, "");
  SetFlags(FBIT_READONLY, false);
  return K_OK;
}

// ---- editenum and editprimitive -------------------------------------------------------------------------

editenum::editenum() { align = GALIGN_LEFT | GALIGN_TOP; }

kresult editenum::OnAttach(gui* g) { return base::OnAttach(g) == K_OK ? K_OK : K_FAIL; }

kresult editenum::Bind(object* obj, const char* display_name) {
  gui* g = GetGui();
  if (!obj || !obj->IsType("enum") || !g) return K_BADARG;
  if (!IsBuilt() && OnAttach(g) != K_OK) return K_FAIL;
  // Read before the choice is tied to the object, so the search at the end compares with the value
  // the object came with.
  const int32_t value = int_value(obj);
  auto* pick = info ? dynamic_cast<choice*>(info->AddChoiceFor(g, obj, "choice_enum")) : nullptr;
  if (!pick) return K_FAIL;
  pick->SetChoice("");
  member_items = nullptr;
  member_count = 0;
  if (a_class* c = obj->GetClass()) c->ListProperties(&member_list, &member_items, &member_count);
  has_members = member_count > 0;
  the_object.ReleaseAndUntype();
  if (kresult r = the_object.Attach(obj, "theObject"); r != K_OK) return r;
  SetBoxText(class_name, obj->GetClass() ? obj->GetClass()->GetName() : "");
  SetBoxText(object_name, has_text(display_name) ? display_name : "");
  SetBoxText(array_depth, " = ");
  pick->SetPeer(obj);
  // Changing the choice changes the object: only with the edit permission.
  pick->SetFlags(FBIT_READONLY, !IsWritable());
  SetFlags(FBIT_READONLY, false);
  if (a_class* c = obj->GetClass()) {
    for (a_ref* r : kitems<a_ref>(c->Members())) {
      object* id = r->IsAttached() ? r->member : nullptr;
      // The first enumid of equal value wins when several share it: with value 2 and constants A =
      // 1 and B = 2 the choice shows B. Without a match no name is picked.
      if (!id || !id->IsType("enumid") || int_value(id) != value) continue;
      pick->SetChoice(r->GetName());
      break;
    }
  }
  return K_OK;
}

editprimitive::editprimitive() {
  align = GALIGN_LEFT | GALIGN_TOP;
  flag_word &= ~FBIT_READONLY;
}

kresult editprimitive::OnAttach(gui* g) { return base::OnAttach(g) == K_OK ? K_OK : K_FAIL; }

kresult editprimitive::Bind(object* obj, const char* display_name) {
  gui* g = GetGui();
  if (!obj || !obj->IsType("primitive") || !g) return K_BADARG;
  // The base Bind rebuilds the parts, which empties Info, so the Value box is made afresh and does
  // not double.
  if (base::Bind(obj, display_name) != K_OK) return K_FAIL;
  gadget* value = info ? info->AddStringBox(g, "string", "Value", "Value", true) : nullptr;
  if (!value) return K_FAIL;
  // Has to come before SetPeer below: SetBoxText writes into the box's peer, which from then on is
  // the bound object, and its value would be overwritten.
  SetBoxText(value, "");
  NameChild(value, "Value");
  SetBoxText(array_depth, " = ");
  value->SetPeer(obj);
  if (IsWritable()) {
    value->SetFlags(FBIT_READONLY, false);
    SetFlags(FBIT_READONLY, false);
    gadget* pane = value->GetPane();
    value->SetRedrawRoot(pane ? pane : value->GetGuiApp());
  } else {
    value->SetFlags(FBIT_READONLY, true);
    SetFlags(FBIT_READONLY, true);
  }
  return K_OK;
}

// ---- registration -----------------------------------------------------------------------------------------

object* editobject_factory() { return new (std::nothrow) editobject(); }
object* editarray_factory() { return new (std::nothrow) editarray(); }
object* editclass_factory() { return new (std::nothrow) editclass(); }
object* editenum_factory() { return new (std::nothrow) editenum(); }
object* editprimitive_factory() { return new (std::nothrow) editprimitive(); }

kresult register_editobject_class() {
  a_class* c = register_class("editobject", "gadget", editobject_factory);
  if (!c) return K_FAIL;
  // Lets gadget::AddEditorFor, which BuildMembers uses, reach add_editor_for.
  gadget_builders().editor_for = add_editor_for;
  for (const part_row& p : part_rows)
    if (c->AddProperty(p.type, p.name, 0, nullptr, false, false, false)) c->SetText(p.name, p.help);
  // The root entry makes editobject the answer for objects with no closer entry;
  // register_object_editor adds to this same map, so this registration comes first.
  object_editor_map().Init("object", "editobject", true);
  return K_OK;
}

kresult register_editclass_class() {
  return register_class("editclass", "editobject", editclass_factory) ? K_OK : K_FAIL;
}

kresult register_editarray_class() {
  a_class* c = register_class("editarray", "editobject", editarray_factory);
  if (!c) return K_FAIL;
  if (c->AddProperty("choice", "ElementType", 0, nullptr, false, false, false))
    c->SetText("ElementType", "type of array element");
  if (c->AddProperty("button", "AddElement", 0, nullptr, false, false, false))
    c->SetText("AddElement", "add array element");
  return K_OK;
}

kresult register_editprimitive_class() {
  return register_object_editor("editprimitive", "primitive", editprimitive_factory);
}

kresult register_editenum_class() { return register_object_editor("editenum", "enum", editenum_factory); }
