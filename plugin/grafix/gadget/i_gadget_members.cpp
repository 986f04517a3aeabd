// gadget: typed children (buttons, toggles, string boxes, editors, choices), texts from class texts,
// the mouse-pointer, drag-tool and user-data members, and the background colours' transparency.
#include "kernel/a_class.h"
#include "kernel/i_array.h"
#include "kernel/kitem.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "sos/ktext/kresult.h"

namespace {

bool has_text(const char* s) { return s && *s; }

// The label and help text a class declares for a member key (either may come back empty).
void member_texts(a_class* c, const char* key, kstring* label, kstring* help) {
  label->Clear();
  help->Clear();
  object* t = c && has_text(key) ? c->GetText(key) : nullptr;
  if (!t) return;
  t->GetMemberString("String", label, "");
  t->GetMemberString("Text", help, "");
}

// A child of the class named after the member, with the member's label as caption and its help (or
// the label) as help text.
gadget* typed_member_child(gadget* self, gui* g, const char* class_name, a_class* c, const char* member) {
  if (!g || !c || !has_text(member)) return nullptr;
  gadget* child = self->CreateChild(g, class_name, member);
  if (!child) return nullptr;
  kstring label, help;
  member_texts(c, member, &label, &help);
  if (label.HasText()) child->SetCaption(label.GetText());
  child->SetHelpText(help.HasText() ? help.GetText() : label.GetText());
  return child;
}

argb with_alpha(argb c, uint32_t a) { return (c & 0x00FFFFFFu) | (a << 24); }

}  // namespace

// ---- typed children -----------------------------------------------------------------------------------

gadget* gadget::AddButton(gui* g, const char* name, const char* label) {
  if (!has_text(name)) return nullptr;
  gadget* b = CreateChild(g, "button", name);
  if (!b) return nullptr;
  b->SetCaption(has_text(label) ? label : name);
  return b;
}

gadget* gadget::AddButtonFor(gui* g, a_class* c, const char* member) {
  return typed_member_child(this, g, "button", c, member);
}

gadget* gadget::AddToggleFor(gui* g, a_class* c, const char* member) {
  return typed_member_child(this, g, "toggle", c, member);
}

gadget* gadget::AddStringBoxFor(gui* g, a_class* c, const char* member) {
  if (!c || !has_text(member)) return nullptr;
  kstring label, help;
  member_texts(c, member, &label, &help);
  if (label.HasText()) {
    auto build = gadget_builders().string_box;
    return build ? build(g, this, "string", member, label.GetText(), false) : nullptr;
  }
  // No label to show: an empty box of the member's name.
  gadget* box = CreateChild(g, "stringbox", member);
  if (box) box->SetFlags(FBIT_READONLY, false);
  return box;
}

gadget* gadget::AddStringBox(gui* g, const char* value_class, const char* name, const char* text, bool read_only) {
  auto build = gadget_builders().string_box;
  return build ? build(g, this, value_class, name, text, read_only) : nullptr;
}

gadget* gadget::AddNumberedStringBox(gui* g, int32_t number, const char* value_class, const char* text,
                                     bool read_only) {
  auto build = gadget_builders().numbered_string_box;
  return build ? build(g, this, value_class, number, text, read_only) : nullptr;
}

gadget* gadget::AddEditorFor(gui* g, object* obj, const char* name, const char* display_name) {
  auto build = gadget_builders().editor_for;
  return build ? build(g, this, obj, name, display_name) : nullptr;
}

gadget* gadget::AddChoiceFor(gui* g, object* obj, const char* name) {
  auto build = gadget_builders().choice_for;
  return build ? build(g, this, obj, name) : nullptr;
}

gadget_child_builders& gadget_builders() {
  static gadget_child_builders builders;
  return builders;
}

// ---- texts --------------------------------------------------------------------------------------------

kresult gadget::SetPartTexts(a_class* c, const char* key) {
  if (!c || !has_text(key)) return K_BADARG;
  kstring label, help;
  member_texts(c, key, &label, &help);
  SetCaption(label.HasText() ? label.GetText() : key);
  return SetHelpText(help.HasText() ? help.GetText() : GetCaption());
}

kresult gadget::SetChildTexts(const char* member, const char* child_name) {
  if (!has_text(member) || !GetClass()) return K_BADARG;
  gadget* child = GetChildGadget(child_name);
  if (!child) return K_NOTFOUND;
  return child->SetPartTexts(GetClass(), member);
}

// ---- mouse pointers -----------------------------------------------------------------------------------

sprite* gadget::GetSpriteMember(const char* name) {
  if (!has_text(name)) return nullptr;
  object* m = GetMemberIfMade(name);  // a pointer not made yet has no picture
  auto* s = m && m->IsType("sprite") ? dynamic_cast<sprite*>(m) : nullptr;
  return s && s->HasPixels() ? s : nullptr;
}

sprite* gadget::GetMousePointer() { return GetSpriteMember("MousePointer"); }

kresult gadget::SetMousePointer(sprite* pointer) {
  a_ref* r = FindMember("MousePointer");
  if (!pointer || !pointer->IsType("sprite") || !r) return K_FAIL;
  return r->Attach(pointer, "MousePointer") == K_OK ? K_OK : K_FAIL;
}

kresult set_pointer_by_name(gui* g, const char* name) {
  a_class* c = gadget_class_record();
  if (!g || !has_text(name) || !c) return K_BADARG;
  object* m = c->GetMember(name);
  auto* s = m && m->IsType("sprite") ? dynamic_cast<sprite*>(m) : nullptr;
  if (!s) return K_BADARG;
  return g->SetMousePointer(s);
}

// ---- drag tools ---------------------------------------------------------------------------------------

kresult gadget::UseDragTool(const char* class_name) {
  auto* tools = dynamic_cast<array*>(GetMember("DragTools"));
  if (!tools || !tools->IsType("array") || !has_text(class_name)) return K_BADARG;
  for (a_ref* r : kitems<a_ref>(tools->Elements())) {
    object* t = r->IsAttached() ? r->member : nullptr;
    if (t && t->IsType("dragtool") && t->IsType(class_name)) return SetActiveDragTool(t);
  }
  return K_NOTFOUND;
}

kresult gadget::SetActiveDragTool(object* tool) {
  if (!tool || !tool->IsType("dragtool") || !dynamic_cast<dragtool*>(tool)) {
    if (a_ref* r = active_tool.IfMade()) r->Release();
    return K_BADARG;
  }
  a_ref& active = active_tool.Get();
  if (active.IsAttached() && active.member == tool) return K_OK;
  // Tools of any kind take turns: the reference takes each new tool's type (typed by the first, it
  // would refuse a line after a rectangle).
  a_ref keep(A_REF_HERE);  // the tool may live only through the reference it replaces
  keep.Attach(tool, "keep");
  active.ReleaseAndUntype();
  return active.Attach(tool, "dragtool");
}

dragtool* gadget::GetActiveDragTool() {
  a_ref* r = active_tool.IfMade();
  if (!r || !r->IsAttached() || !r->member || !r->member->IsType("dragtool")) return nullptr;
  return dynamic_cast<dragtool*>(r->member);
}

// ---- user data ----------------------------------------------------------------------------------------

kresult gadget::SetUserData(object* data) {
  if (!data) return K_BADARG;
  a_ref& held = user_data.Get();
  if (held.IsAttached() && held.member == data) return K_OK;
  // Any object may be user data: the reference takes each new object's type.
  a_ref keep(A_REF_HERE);  // data may live only through the object it replaces
  keep.Attach(data, "keep");
  held.ReleaseAndUntype();
  return held.Attach(data, "UserData");
}

object* gadget::GetUserDataObject() {
  a_ref* r = user_data.IfMade();
  return r && r->IsAttached() ? r->member : nullptr;
}

object* gadget::GetUserData(const char* class_name) {
  a_ref& held = user_data.Get();
  held.ReleaseAndUntype();
  if (held.Construct(has_text(class_name) ? class_name : "object", "UserData", 0, A_REF_HERE) != K_OK)
    return nullptr;
  return held.member;
}

// ---- colours and bitmaps ------------------------------------------------------------------------------

kresult gadget::MakeBackgroundsOpaque() {
  bg_colour = with_alpha(bg_colour, 255);
  bg_hl_colour = with_alpha(bg_hl_colour, 255);
  return K_OK;
}

kresult gadget::MakeBackgroundsTranslucent() {
  if ((bg_colour >> 24) > 128) bg_colour = with_alpha(bg_colour, 128);
  if ((bg_hl_colour >> 24) > 128) bg_hl_colour = with_alpha(bg_hl_colour, 128);
  return K_OK;
}

bitmap* gadget::GetForegroundBitmap() { return dynamic_cast<bitmap*>(GetMember("BMForground")); }

bitmap* gadget::GetBackgroundBitmap() {
  a_ref* r = CachedMember(&background_ref_, "BMBackground");
  return r && r->IsAttached() ? dynamic_cast<bitmap*>(r->member) : nullptr;
}

bitmap* gadget::BackgroundBitmapIfMade() {
  // Drawing only looks: a background picture not made yet has no pixels, and is not made for it.
  const bool stopping = kernel_stopping();
  a_ref* r = background_ref_ && !stopping ? background_ref_ : FindMemberIfMade("BMBackground");
  if (r && !stopping) background_ref_ = r;
  return r && r->IsAttached() ? dynamic_cast<bitmap*>(r->member) : nullptr;
}
