// editoritem and editorview: the project tree.
#include "plugin/mmeditor/project/i_editoritem.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/i_array.h"
#include "kernel/i_long.h"
#include "kernel/i_timevanda.h"
#include "kernel/kitem.h"
#include "kernel/klist.h"
#include "kernel/kmemstream.h"
#include "kernel/kseenlist.h"
#include "kernel/kstring.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/views/i_guiapp.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/pictures/editor_pictures.h"
#include "plugin/mmeditor/project/i_mediamixer.h"
#include "plugin/mmeditor/project/item_strip.h"
#include "plugin/mmeditor/project/missing_media.h"
#include "plugin/mmeditor/project/mmeditor_texts.h"
#include "plugin/mmeditor/project/project_edit.h"
#include "plugin/mmeditor/project/project_session.h"
#include "plugin/showaudio/i_document_audiopeek.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/platform/shell.h"

namespace {

// A clip shorter than this (one second) is stretched to kStretchedLength when it enters the tree,
// unless its media file itself is no longer: its whole length is all there is to show.
constexpr ticks kShortClip = 1000000;
constexpr ticks kStretchedLength = 30000000;
// An effect on a project of at most one second: a signal generator or container lasts this long.
constexpr ticks kEffectOnShortProject = 10000000;
// Deep enough to take in a whole subtree with one call.
constexpr int32_t kWholeSubtree = 999999999;

bool has_text(const char* s) { return s && *s; }

// The part after the last '/', '\' or ':'.
const char* base_name_of(const char* path) {
  const char* part = path ? path : "";
  for (const char* p = part; *p; ++p)
    if (*p == '/' || *p == '\\' || *p == ':') part = p + 1;
  return part;
}

bool is_regular_file(const char* path) {
  struct stat st {};
  return has_text(path) && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool is_editor_item_class(const char* class_name) {
  a_class* c = has_text(class_name) ? find_class(class_name) : nullptr;
  return c && c->DerivesFrom("editoritem");
}

// Whether the path lies below the folder (a folder text ending with its separator).
bool lies_below(const char* path, const char* folder) {
  const size_t n = folder ? std::strlen(folder) : 0;
  return n > 0 && path && std::strncmp(path, folder, n) == 0 && std::strstr(path + n, "..") == nullptr;
}

// The project tree's icon decoded into the bitmap (a missing bitmap is skipped).
void load_tree_icon(bitmap* target) {
  if (!target) return;
  // The stream reads a copy: it keeps a zero after its data.
  std::vector<char> copy(sizeof editor_tree_icon_png + 1);
  std::memcpy(copy.data(), editor_tree_icon_png, sizeof editor_tree_icon_png);
  kmemstream in;
  const int32_t size = static_cast<int32_t>(sizeof editor_tree_icon_png);
  if (in.SetBuffer(copy.data(), size + 1, size) != K_OK) return;
  (void)target->Load("editoricon.png", &in);  // built in: at worst the tree shows no icon
}

// Takes an element that is no time-line item out of the item's children: the tree cannot show it.
void drop_child(timevanda* item, object* element) {
  if (auto* children = item ? dynamic_cast<array*>(item->GetMember("TimeChildren")) : nullptr)
    children->Remove(element);
}

// Each child of the object gets an item under the object's item; one that cannot be shown (no time-line
// item, or one the tree refuses) leaves the object, so that the tree and the project hold the same
// items. Argument objects stay without items.
void add_child_items(gui* g, editoritem* item, timevanda* obj) {
  klist children;
  object** items = nullptr;
  int32_t count = 0;
  if (obj->ListChildren(&children, &items, &count, nullptr) != K_OK) return;
  for (int32_t i = 0; i < count; i++) {
    auto* child = dynamic_cast<timevanda*>(items[i]);
    if (child == obj) continue;
    if (!child) {
      drop_child(obj, items[i]);
      continue;
    }
    a_ref keep(A_REF_HERE);  // the child stays alive while it is taken out
    keep.Attach(child, "child");
    if (!item->AddObject(g, child) && !child->IsType("QX7EffectArgument")) obj->RemoveChild(child);
  }
}

// A tree item made by a tree item's or the view's AddTreeItem: kept, with the editor, only when it is an
// editor item; anything else is taken out again.
gadget* keep_editor_item(gadget* parent, gadget* made, project_session* e) {
  auto* item = dynamic_cast<editoritem*>(made);
  if (made && !item) {
    parent->RemoveChild(made);
    return nullptr;
  }
  if (item) item->SetEditor(e);
  return item;
}

// An item's start on the root time line: the sum of "MixPoint" over it and its time parents. A child's
// "MixPoint" counts from there, whatever the parent's content offset.
ticks root_start(timevanda* item) {
  ticks offset = 0, length = 0, start = 0;
  return item && item->GetTimeExtent(&offset, &length, &start) == K_OK ? start : 0;
}

// The strips of the time line, while the time line exists.
bool strips_in_use(project_session* e) { return e && e->GetSelectionStrip() && find_class("viewedititem"); }

// ---- a saved object's chunks: a 4-character tag, the body's length (32 bits, lowest byte first), the
// body, and a pad byte after a body of odd length; a container's body is its children.

uint32_t chunk_length(const std::string& bytes, size_t at) {
  uint32_t n = 0;
  for (int i = 3; i >= 0; i--) n = (n << 8) | static_cast<uint8_t>(bytes[at + 4 + static_cast<size_t>(i)]);
  return n;
}

void set_chunk_length(std::string* bytes, size_t at, uint32_t n) {
  for (size_t i = 0; i < 4; i++) (*bytes)[at + 4 + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
}

// The chunk at `at` within a body ending at `end`: its size with the pad byte, or 0 when it does not fit.
size_t chunk_size(const std::string& bytes, size_t at, size_t end) {
  if (at > end || end - at < 8) return 0;
  const size_t length = chunk_length(bytes, at);
  const size_t size = 8 + length + (length & 1);
  return size <= end - at ? size : 0;
}

// The first child of the tag in the container at `at` (from the child at `from` on, when given): its
// offset, or npos.
size_t find_chunk(const std::string& bytes, size_t at, const char* tag, size_t from = std::string::npos) {
  const size_t end = at + 8 + chunk_length(bytes, at);
  for (size_t p = from == std::string::npos ? at + 8 : from, size = 0; (size = chunk_size(bytes, p, end)) != 0; p += size)
    if (bytes.compare(p, 4, tag) == 0) return p;
  return std::string::npos;
}

// The body of a chunk as text.
std::string chunk_body(const std::string& bytes, size_t at) { return bytes.substr(at + 8, chunk_length(bytes, at)); }

// The "long" member of that name of the object saved in `bytes` (the member's value chunk) made to hold
// `value`, as it would have been saved holding it; the lengths of the chunks around it follow. K_OK;
// K_NOTFOUND when the object has no such member (the bytes stay), K_FAIL when the bytes are no saved
// object or the member has no value chunk.
kresult set_saved_long_member(std::string* bytes, const char* name, int64_t value) {
  std::string& b = *bytes;
  if (b.size() < 8 || b.compare(0, 4, "Kobj") != 0 || chunk_size(b, 0, b.size()) != b.size()) return K_FAIL;
  const size_t members = find_chunk(b, 0, "Kmbr");
  if (members == std::string::npos) return K_FAIL;
  for (size_t member = find_chunk(b, members, "Kobj"); member != std::string::npos;
       member = find_chunk(b, members, "Kobj", member + chunk_size(b, member, b.size()))) {
    const size_t label = find_chunk(b, member, "Knam");
    if (label == std::string::npos || chunk_body(b, label) != name) continue;
    const size_t old_value = find_chunk(b, member, "Kval");
    if (old_value == std::string::npos) return K_FAIL;
    // The text a "long" holds for the value, as its save writes it.
    i_long number(value);
    const std::string text(number.GetData(), static_cast<size_t>(number.GetLength()));
    std::string chunk = "Kval" + std::string(4, '\0') + text;
    set_chunk_length(&chunk, 0, static_cast<uint32_t>(text.size()));
    if (text.size() & 1) chunk.push_back('\0');
    const size_t old_size = chunk_size(b, old_value, b.size());
    b.replace(old_value, old_size, chunk);
    const auto grow = [&](size_t at) {
      set_chunk_length(&b, at, static_cast<uint32_t>(chunk_length(b, at) + chunk.size() - old_size));
    };
    grow(member);
    grow(members);
    grow(0);
    return K_OK;
  }
  return K_NOTFOUND;
}

// The buffer's bytes put in place of the stream's, the stream left at their end: K_OK, or K_NOMEM.
kresult put_bytes(kstring* into, const char* data, size_t n) {
  into->Clear();
  into->Rewind();
  int32_t written = 0;
  if (n == 0) return K_OK;
  return into->Write(data, static_cast<int32_t>(n), &written) == K_OK && written == static_cast<int32_t>(n) ? K_OK
                                                                                                            : K_NOMEM;
}

}  // namespace

void get_track_label(object* obj, kstring* out) {
  if (!out) return;
  out->Clear();
  if (!obj) return;
  kstring label;
  if (obj->GetMemberString("tracklabel", &label, "") == K_OK) label.Trim();
  if (!label.HasText()) {
    kstring file;
    if (obj->GetMemberString("digfilename", &file, "") == K_OK) label.SetTrimmed(base_name_of(file.GetText()));
  }
  if (!label.HasText() && obj->GetClass()) {
    if (object* t = obj->GetClass()->GetText("translation")) {
      kstring text;
      if (t->GetMemberString("Text", &text, "") == K_OK) label.SetTrimmed(text.GetText());
    }
    if (!label.HasText()) label.SetText(obj->GetClass()->GetName());
  }
  out->SetText(label.GetText());
}

// ---- editoritem ---------------------------------------------------------------------------------------

editoritem::~editoritem() { ReleasePeek(); }

void editoritem::ReleasePeek() {
  peek_document = nullptr;
  release_audio_peek(&peek_ref);
}

editorview* editoritem::GetEditorView() {
  return dynamic_cast<editorview*>(FindAncestorOfClass("editorview", true));
}

kresult editoritem::BindLabel(object* obj) {
  if (!obj || !GetEditorView() || !dynamic_cast<stringbox*>(info)) return K_FAIL;
  return object_ref.Attach(obj, "new");
}

timevanda* editoritem::GetItemObject() {
  return object_ref.IsAttached() ? dynamic_cast<timevanda*>(object_ref.member) : nullptr;
}

MediaMixer* editoritem::GetMixer() { return dynamic_cast<MediaMixer*>(GetItemObject()); }

gadget* editoritem::GetStrip() {
  auto* s = strip_ref.IsAttached() ? dynamic_cast<gadget*>(strip_ref.member) : nullptr;
  return s && s->IsType("viewedititem") ? s : nullptr;
}

kresult editoritem::AttachStrip(gadget* strip) { return strip_ref.Attach(strip, "v"); }

void editoritem::ReleaseStrip() { strip_ref.Release(); }

void editoritem::MakeStrip(gui* g, timevanda* obj) {
  if (editor && obj && !GetStrip()) editor->MakeStrip(g, this, obj);
}

object* editoritem::GetPeek() {
  object* p = peek_ref.IsAttached() ? peek_ref.member : nullptr;
  return p && p->IsType("document_audiopeek") ? p : nullptr;
}

editoritem* editoritem::GetParentItem() {
  gadget* parent = GetParentGadget();
  return parent ? dynamic_cast<editoritem*>(parent->FindAncestorOfClass("editoritem", true)) : nullptr;
}

kresult editoritem::SaveObject(kstreambase* out) {
  timevanda* obj = GetItemObject();
  if (!obj || !out) return K_FAIL;
  kseenlist saved;
  return obj->SaveToChunk(out, &saved, nullptr);
}

kresult editoritem::UpdateTiming() {
  timevanda* obj = GetItemObject();
  return obj ? obj->UpdateTiming() : K_FAIL;
}

editoritem* editoritem::AddObject(gui* g, timevanda* obj) {
  editorview* view = GetEditorView();
  timevanda* own = GetItemObject();
  if (!obj || !view || !own || !obj->IsType("timevanda")) return nullptr;
  // From its entry into the project until its media are open, the object is being changed.
  project_edit edit(editor);
  if (own->AddChild(obj) != K_OK) return nullptr;
  // An argument of an effect carries values of its effect and has no item of its own.
  if (obj->IsType("QX7EffectArgument")) {
    obj->DeclareTimeVariables();
    return nullptr;
  }
  auto* item = dynamic_cast<editoritem*>(AddTreeItem(g, "editoritem", view->NextObjectName()));
  if (!item) {
    own->RemoveChild(obj);
    return nullptr;
  }
  view->ApplyStyleToChildren();

  // The media: a moved file is looked for below the project folder first. Media are read where they
  // are, and only regular files; the peak cache is written beside a file only below the project folder
  // (or for the user's own imports, before a project file is loaded); elsewhere an existing cache is
  // used and nothing is written.
  kstring file;
  obj->GetMemberString("digfilename", &file, "");
  if (file.HasText() && editor && !is_regular_file(file.GetText())) {
    a_ref found(A_REF_HERE);
    if (found.Construct("string", "found", 0, A_REF_HERE) == K_OK &&
        editor->ResolveMediaPath(file.GetText(), found.member) == K_OK) {
      file.SetText(found.member->GetText());
      obj->SetMemberString("digfilename", file.GetText());
    }
  }
  // A file found nowhere leaves the clip empty, and the editor says so wherever the clip shows.
  item->media_missing = file.HasText() && !is_regular_file(file.GetText());
  if (is_regular_file(file.GetText())) {
    (void)obj->OpenMedia();  // a clip whose media cannot be opened shows nothing
    const char* folder = editor ? editor->GetProjectFolder() : "";
    const bool may_write = !has_text(folder) || lies_below(file.GetText(), folder);
    // The peaks are made on the document's worker: the strip shows the waveform once they are complete.
    item->peek_document = open_audio_peek_in_background(&item->peek_ref, file.GetText(), may_write);
    obj->OpenVideoReader();
    obj->OpenAudioReader();
  }
  obj->DeclareTimeVariables();
  obj->ReleaseFrameImages();
  const int64_t file_length = obj->GetMemberLong("FileDuration", 0);
  const bool short_file = file_length > 0 && file_length <= kShortClip && obj->GetMemberLong("ContentLength", 0) > 0;
  if (obj->GetMemberLong("ContentLength", 0) <= kShortClip && !short_file)
    obj->SetMemberLong("ContentLength", kStretchedLength);

  if (auto* box = dynamic_cast<stringbox*>(item->GetInfo())) {
    kstring text;
    if (file.HasText()) text.SetText(base_name_of(file.GetText()));
    if (!text.HasText() && obj->GetClass()) {
      if (object* t = obj->GetClass()->GetText("translation")) t->GetMemberString("Text", &text, "");
      if (!text.HasText()) text.SetText(obj->GetClass()->GetName());
    }
    box->SetBoxText(text.GetText());
  }
  expanded = true;
  item->MakeStrip(g, obj);
  if (item->BindLabel(obj) != K_OK) {
    own->RemoveChild(obj);
    RemoveChild(item);
    return nullptr;
  }

  add_child_items(g, item, obj);
  item->SetSelected(g, 1, 0);
  SetSelected(g, 1, 0);
  if (editor) editor->Refresh(g);
  return item;
}

editoritem* editoritem::AddEffect(gui* g, a_class* effect_class) {
  timevanda* own = GetItemObject();
  editorview* view = GetEditorView();
  ticks offset = 0, length = 0, start = 0;
  if (!g || !own || !view || own->GetTimeExtent(&offset, &length, &start) != K_OK || !effect_class ||
      !effect_class->DerivesFrom("QX7Effect") || effect_class->is_abstract)
    return nullptr;
  a_ref made(A_REF_HERE);
  if (made.Construct(effect_class->GetName(), effect_class->GetName(), 0, A_REF_HERE) != K_OK) return nullptr;
  auto* effect = dynamic_cast<timevanda*>(made.member);
  if (!effect) return nullptr;
  if (editor && editor->GetListPages() && editor->GetProjectView())
    editor->GetListPages()->SelectView(g, editor->GetProjectView());
  editoritem* item = nullptr;
  {
    project_edit edit(editor);
    item = AddObject(g, effect);
    if (!item) return nullptr;
    if (effect->IsType("QX7TimeEffect") || effect->IsType("viff_signalgen"))
      (void)effect->EnsureFrameSize();  // only fills in a missing size
    // The project of at most one second (a new one is that long) gives a generator or a container room:
    // it is the project's length that is compared, not that length and the 10 ticks.
    ticks effect_length = length + 10;
    if (length <= kShortClip && project_item && (effect->IsType("viff_signalgen") || effect->IsType("viff_container")))
      effect_length = kEffectOnShortProject;
    effect->SetMemberLong("ContentLength", effect_length);
    item->MoveToFirst();
    item->SyncChildOrder();
    if (!effect->IsType("QX7TimeEffect")) view->SetCurrentItem(item);
  }
  if (editor) editor->ProjectChanged(g, effect);
  return item;
}

editoritem* editoritem::AddMixerChild(gui* g) {
  editorview* view = GetEditorView();
  timevanda* own = GetItemObject();
  if (!view || !own) return nullptr;
  project_edit edit(editor);
  a_ref made(A_REF_HERE);
  const char* name = view->NextObjectName();
  if (made.Construct("MediaMixer", name, 0, A_REF_HERE) != K_OK) return nullptr;
  auto* mixer = dynamic_cast<timevanda*>(made.member);
  if (!mixer || mixer->SetName(name) != K_OK || own->AddChild(mixer) != K_OK) return nullptr;
  // The item is named after its mixer: a child of a name already taken is that child, and a second
  // mixer under the same item would take the first one's item over.
  auto* item = dynamic_cast<editoritem*>(AddTreeItem(g, "editoritem", name));
  if (item && item->GetItemObject()) item = nullptr;
  if (auto* box = item ? dynamic_cast<stringbox*>(item->GetInfo()) : nullptr) box->SetBoxText("nu miggzer");
  if (item) item->MakeStrip(g, mixer);
  if (!item || item->BindLabel(mixer) != K_OK) {
    if (item) RemoveChild(item);
    own->RemoveChild(mixer);
    return nullptr;
  }
  mixer->DeclareTimeVariables();
  expanded = true;
  return item;
}

void editoritem::SyncChildOrder() {
  editoritem* parent = GetParentItem();
  timevanda* parent_obj = parent ? parent->GetItemObject() : nullptr;
  auto* children = parent_obj ? dynamic_cast<array*>(parent_obj->GetMember("TimeChildren")) : nullptr;
  if (!children) return;
  std::vector<editoritem*> items;
  if (parent->GetChildItems(&items) != K_OK) return;
  klist objects;
  object** objs = nullptr;
  int32_t n = 0;
  project_edit edit(editor);
  if (parent_obj->ListChildren(&objects, &objs, &n, nullptr) != K_OK || n != static_cast<int32_t>(items.size())) return;
  // Each object in the tree's order goes to the back: the first item's object is drawn first.
  for (editoritem* item : items)
    if (timevanda* obj = item->GetItemObject()) children->MoveToBack(obj);
}

kresult editoritem::Copy(gui*) {
  editorview* view = GetEditorView();
  timevanda* obj = GetItemObject();
  if (!obj || !view) return K_FAIL;
  kstring saved;
  timevanda* parent = nullptr;
  ticks mix = 0, shift = 0;
  {
    // Read under the render lock, as the project file is: a render elsewhere sets the values it reads.
    project_edit hold(editor);
    parent = obj->GetTimeParent();
    shift = parent ? root_start(parent) : 0;
    mix = obj->GetMemberLong("MixPoint", 0);
    if (const kresult r = SaveObject(&saved); r != K_OK) return r;
  }
  std::string bytes(saved.GetData(), static_cast<size_t>(saved.GetLength()));
  // The copy holds its start on the root time line, so that a paste anywhere keeps its place in time:
  // its saved bytes are moved, the item itself never is. (An object without the member keeps its bytes.)
  const auto moved = static_cast<ticks>(static_cast<uint64_t>(mix) + static_cast<uint64_t>(shift));
  if (parent) {
    const kresult r = set_saved_long_member(&bytes, "MixPoint", moved);
    if (r != K_OK && r != K_NOTFOUND) return r;
  }
  return put_bytes(&view->Clipboard(), bytes.data(), bytes.size());
}

kresult editoritem::Cut(gui* g) {
  editorview* view = GetEditorView();
  if (!view) return K_FAIL;
  // The clipboard as it was, for a removal that fails: a cut that fails changes nothing.
  kstring& clip = view->Clipboard();
  const std::string before(clip.GetData(), static_cast<size_t>(clip.GetLength()));
  int32_t at = 0;
  if (clip.Tell(&at) != K_OK) at = 0;
  // An item whose copy failed stays: removed, it would be lost with nothing on the clipboard.
  if (const kresult r = Copy(g); r != K_OK) return r;
  const kresult r = Remove(g);
  if (r != K_OK && put_bytes(&clip, before.data(), before.size()) == K_OK) {
    // Back where it was, inside the bytes just put back: the seek cannot fail.
    (void)clip.Seek(at, 0);
  }
  return r;
}

kresult editoritem::Paste(gui* g) {
  editorview* view = GetEditorView();
  timevanda* own = GetItemObject();
  if (!own || !view || !view->Clipboard().HasText() || view->Clipboard().Rewind() != K_OK) return K_FAIL;
  // A fresh object is made from the clipboard each time; only a time-line item is taken.
  a_ref pasted(A_REF_HERE);
  if (pasted.LoadFromStream(&view->Clipboard(), "pasted") != K_OK) return K_FAIL;
  auto* obj = dynamic_cast<timevanda*>(pasted.member);
  if (!obj) return K_FAIL;
  return edit_project(editor, g, obj, [&] {
    editoritem* item = AddObject(g, obj);
    if (!item) return K_FAIL;
    obj->SetMemberLong("MixPoint", obj->GetMemberLong("MixPoint", 0) - root_start(own));
    item->MoveToFirst();
    item->SyncChildOrder();
    return K_OK;
  });
}

kresult editoritem::Remove(gui* g) {
  if (project_item) return K_FAIL;
  editoritem* parent = GetParentItem();
  timevanda* obj = GetItemObject();
  gadget* holder = GetParentGadget();
  if (!parent || !parent->GetItemObject() || !obj || !holder || holder == GetEditorView()) return K_FAIL;
  if (strips_in_use(editor) && (!GetStrip() || !parent->GetStrip())) return K_FAIL;
  if (editor && !editor->MayRemoveFromProject(obj)) return K_FAIL;
  editorview* view = GetEditorView();
  a_ref keep(A_REF_HERE);  // this item lives until the end of the call
  keep.Attach(this, "removed");
  // The object and everything below it leave the project (and go, unless held elsewhere) here.
  (void)edit_project(editor, g, parent->GetItemObject(), [&] {  // the removal cannot fail once it begins
    obj->DetachFromParent();
    parent->RemoveChild(this);
    return K_OK;
  });
  if (view) view->SetCurrentItem(parent);
  if (auto* strip = dynamic_cast<item_strip*>(parent->GetStrip())) strip->SelectInEditor(g);
  return K_OK;
}

kresult editoritem::QueryInput(object* offered) {
  return editor && offered && offered == editor->GetImportButton() ? K_OK : K_FAIL;
}

object* editoritem::Input(object* input) {
  if (editor && input && input == editor->GetImportButton() && GetItemObject()) {
    if (editorview* view = GetEditorView()) view->SetCurrentItem(this);
    editor->AddSelectionToProject(GetGui());
    return input;
  }
  object* r = base::Input(input);
  if (editor) editor->Redraw(GetGui());
  return r;
}

gadget* editoritem::CreateChild(gui* g, const char* class_name, const char* name) {
  if (HasParts() && (!has_text(name) || !is_editor_item_class(class_name))) return nullptr;
  return base::CreateChild(g, class_name, name);
}

gadget* editoritem::AddTreeItem(gui* g, const char* class_name, const char* text) {
  return keep_editor_item(this, base::AddTreeItem(g, class_name, text), editor);
}

kresult editoritem::OnAttach(gui* g) {
  const kresult r = base::OnAttach(g);
  SetFlags(FBIT_DRAGGABLE | FBIT_READONLY, false);
  // The editor's icon on the item, in both of the icon's states.
  if (icon)
    for (const char* member : {"BMForground", "BMForground1"}) load_tree_icon(dynamic_cast<bitmap*>(icon->GetMember(member)));
  if (icon) icon->SetState(icon->GetState());
  return r;
}

kresult editoritem::OnDetach(gui* g) {
  ReleasePeek();
  // Dropping an item drops its object from the project.
  if (timevanda* obj = GetItemObject()) obj->DetachFromParent();
  // The strip leaves the time line with its item.
  if (gadget* strip = GetStrip()) {
    a_ref keep(A_REF_HERE);  // the strip lives until its references are gone
    keep.Attach(strip, "leaving");
    if (auto* s = dynamic_cast<item_strip*>(strip)) s->ReleaseItem();
    strip_ref.Release();
    if (gadget* line = strip->GetParentGadget()) line->RemoveChild(strip);
  }
  strip_ref.Release();
  object_ref.Release();
  return base::OnDetach(g);
}

kresult editoritem::Layout(gui* g) {
  auto* box = dynamic_cast<stringbox*>(info);
  if (timevanda* obj = GetItemObject(); box && obj) {
    kstring label, shown;
    get_track_label(obj, &label);
    if (box->GetText(&shown) != K_OK || std::strcmp(shown.GetText(), label.GetText()) != 0)
      box->SetBoxText(label.GetText());
  }
  return base::Layout(g);
}

kresult editoritem::Draw(gui* g) {
  if (IsNotDrawable(g)) return K_OK;
  const kresult r = base::Draw(g);
  // The toggles show the item's relation to the current item in the time line's colours.
  auto* strip = dynamic_cast<item_strip*>(GetStrip());
  if (!strip || !GetPixelRect(nullptr)) return r;
  editorview* view = GetEditorView();
  const argb toggles = strip->RelationColor(view && view->GetCurrentItem() == this);
  if (!toggles) return r;
  for (gadget* part : {static_cast<gadget*>(plus_minus), static_cast<gadget*>(icon)})
    if (part) {
      part->SetBackgroundColor(toggles);
      part->SetBackgroundHighlightColor(toggles);
      part->Draw(g);
    }
  return r;
}

kresult editoritem::OnEvent(gui* g, guievent_record* event) {
  if (!event) return base::OnEvent(g, event);
  gui* screen = g ? g : GetGui();
  const bool over_info = screen && info && screen->GetGadgetUnderMouse() == info;
  if (event->IsDelete(screen) && over_info && Remove(screen) == K_OK) return K_OK;
  if (event->IsUp(screen) || event->IsDown(screen)) {
    const bool shift = screen && screen->IsShiftDown();
    kresult moved = K_FAIL;
    if (event->IsUp(screen)) moved = shift ? MoveToFirst() : MoveUp();
    else moved = shift ? MoveToLast() : MoveDown();
    if (moved == K_OK) {
      SyncChildOrder();
      if (editor) editor->Refresh(screen);
    }
    return K_OK;
  }
  if (event->IsF1(screen) && GetItemObject()) {
    timevanda* obj = GetItemObject();
    kstring name, address(kQx7SearchUrl);
    url_encode_query(obj->GetClass() ? obj->GetClass()->GetName() : "qx7help", &name);
    address.Append(name.GetText());
    open_web_page(address.GetText());
    return K_OK;
  }
  editorview* view = GetEditorView();
  if (event->type == GE_MOUSE_UP && over_info && GetItemObject() && view && view->GetMember("Peer") &&
      view->GetProjectItem()) {
    if (screen->IsShiftDown()) {
      if (editoritem* top = view->GetProjectItem()) top->SetSelected(screen, 2, kWholeSubtree);
      SetSelected(screen, 1, 0);
    } else if (screen->IsCtrlDown() || screen->IsAltDown()) {
      SetSelected(screen, selected ? 2 : 1, 0);
    } else {
      view->SetCurrentItem(this);
      // When the time line placed no strip, the selection becomes this item alone.
      if (!editor || editor->StripCount() < 1) {
        if (editoritem* top = view->GetProjectItem()) top->SetSelected(screen, 2, kWholeSubtree);
        SetSelected(screen, 1, 0);
      }
    }
    if (editor) editor->Redraw(screen);
    return K_OK;
  }
  return base::OnEvent(g, event);
}

kresult editoritem::Collapse(gui*) { return K_OK; }

kresult editoritem::Expand(gui*) { return K_OK; }

// ---- editorview ---------------------------------------------------------------------------------------

editorview::editorview() { SetAlign(GALIGN_LEFT | GALIGN_TOP); }

const char* editorview::NextObjectName() {
  object_name.SetText("");
  object_name.AppendInt(object_counter++);
  return object_name.GetText();
}

editoritem* editorview::GetProjectItem() {
  gadget* content = GetContent();
  if (!content) return nullptr;
  std::vector<editoritem*> items;
  if (content->ChildrenOfClass(&items, "editoritem") != K_OK || items.size() != 1) return nullptr;
  return items[0];
}

MediaMixer* editorview::GetProjectObject() {
  editoritem* top = GetProjectItem();
  return top ? top->GetMixer() : nullptr;
}

kresult editorview::SaveProject(kstreambase* out) {
  editoritem* top = GetProjectItem();
  if (!top) return K_EMPTY;
  timevanda* obj = top->GetItemObject();
  return obj && obj->IsType("timevanda") ? top->SaveObject(out) : K_FAIL;
}

kresult editorview::UpdateAllTiming() {
  gadget* content = GetContent();
  std::vector<editoritem*> items;
  if (content && content->ChildrenOfClass(&items, "editoritem") == K_OK)
    for (editoritem* item : items) item->UpdateTiming();
  return K_FAIL;
}

kresult editorview::NewProject(gui* g, timevanda* root) {
  // The old project's objects go with their items.
  project_edit edit(editor);
  RemoveAllChildren();
  object_counter = 0;
  auto* top = dynamic_cast<editoritem*>(AddTreeItem(g, "editoritem", mmeditor_text("project")));
  if (!top) return K_FAIL;
  top->SetProjectItem(true);
  a_ref made(A_REF_HERE);
  if (!root) {
    const char* name = NextObjectName();
    if (made.Construct("MediaMixer", name, 0, A_REF_HERE) != K_OK) return K_FAIL;
    root = dynamic_cast<timevanda*>(made.member);
    if (!root || root->SetName(name) != K_OK) return K_FAIL;
  }
  root->DeclareTimeVariables();
  top->MakeStrip(g, root);
  if (top->BindLabel(root) != K_OK) {
    SetCurrentItem(nullptr);
    if (editor) editor->Refresh(g);
    return K_FAIL;
  }
  if (made.member) {
    top->SetSelected(g, 1, 0);
    SetCurrentItem(top);
    ApplyStyleToChildren();
    return K_OK;
  }
  // A loaded root: each child gets its item; one the tree cannot show leaves the root.
  add_child_items(g, top, root);
  top->MarkExpanded();
  ApplyStyleToChildren();
  if (editor) editor->Refresh(g);
  return K_OK;
}

kresult editorview::QueryInput(object* offered) {
  return editor && offered && offered == editor->GetImportButton() && editor->CurrentItemIsLeaf() ? K_OK : K_FAIL;
}

object* editorview::Input(object* input) {
  // A drop (the import button's) waits for the job's end, as the time line does.
  if (editor && editor->IsJobRunning()) return input;
  if (editor && input && input == editor->GetImportButton() && editor->CurrentItemIsLeaf()) {
    editor->AddSelectionToProject(GetGui());
    return input;
  }
  return gadget::Input(input);
}

gadget* editorview::CreateChild(gui* g, const char* class_name, const char* name) {
  if (GetContent() && (!has_text(name) || !is_editor_item_class(class_name))) return nullptr;
  return base::CreateChild(g, class_name, name);
}

gadget* editorview::AddTreeItem(gui* g, const char* class_name, const char* text) {
  return keep_editor_item(this, base::AddTreeItem(g, class_name, text), editor);
}

kresult editorview::OnAttach(gui* g) {
  const kresult r = base::OnAttach(g);
  SetSizeFlags(FBIT_NEEDWIDESTCHILD | FBIT_NEEDCHILDHEIGHTSADDED);
  SetBackgroundStyle(FBIT_BG_SUNKEN);
  return r;
}

kresult editorview::OnEvent(gui* g, guievent_record* event) {
  if (event && event->type == GE_ASCII_CHAR && (event->value == 'a' || event->value == 'A') && editor) {
    editor->SelectAllItems(true);
    editor->Redraw(g);
    return K_OK;
  }
  return base::OnEvent(g, event);
}

// ---- registration -------------------------------------------------------------------------------------

object* editoritem_factory() { return new (std::nothrow) editoritem(); }
object* editorview_factory() { return new (std::nothrow) editorview(); }

kresult register_editoritem_class() {
  a_class* c = register_class("editoritem", "treeitem", editoritem_factory);
  if (!c) return K_FAIL;
  // The strip member exists once the time line's strip class does. It is made when first asked for:
  // the item's strip on the time line is another (StripRef), and a member strip for every clip would
  // cost a whole strip's gadgets each.
  if (find_class("viewedititem") && !c->FindDeclaration("viewedititem", true) &&
      c->AddProperty("viewedititem", "viewedititem", 0, nullptr, false, false, false))
    (void)c->MakeMemberWhenAsked("viewedititem");
  return K_OK;
}

kresult register_editorview_class() {
  a_class* c = register_class("editorview", "treeview", editorview_factory);
  if (!c) return K_FAIL;
  c->SetText("translation", "Project");
  return enter_missing_media_texts(c) == K_OK ? K_OK : K_FAIL;
}
