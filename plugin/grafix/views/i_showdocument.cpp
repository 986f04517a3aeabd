// showdocument: the document view base with its file heading, and the map of document views.
#include "plugin/grafix/views/i_showdocument.h"

#include <ctime>
#include <new>

#include "kernel/a_class.h"
#include "kernel/i_document.h"
#include "kernel/kclassmap.h"
#include "kernel/kobjlist.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/heapbuffer.h"
#include "sos/vekpix/pixelimage.h"

namespace {

// The default font size and the file name's, one and a half times as large.
constexpr int32_t kFileNameFontSize = 21;

// A read-only row of the heading without a background: the box, or null.
gadget* heading_row(gui* g, gadget* heading, const char* name) {
  gadget* box = heading->CreateChild(g, "stringbox", name);
  if (!box) return nullptr;
  box->SetBackgroundStyle(0);
  box->SetFlags(FBIT_READONLY, true);
  return box;
}

// The box shows a new object of the class holding text (not the parent it was made with).
void show_text(gadget* box, const char* class_name, const char* text) {
  if (!box) return;
  if (object* peer = box->GetPeerObject(class_name)) peer->SetText(text);
}

void add_text_row(gui* g, gadget* heading, const char* name, const char* text) {
  show_text(heading_row(g, heading, name), "string", text);
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool document_file_name(const char* path, kstring* out) {
  if (!path || !out) return false;
  // The last non-empty component.
  const char* end = path;
  while (*end) end++;
  while (end > path && is_separator(end[-1])) end--;
  if (end == path) return false;
  const char* begin = end;
  while (begin > path && !is_separator(begin[-1])) begin--;
  // Cut after a drive's ':' ("C:" names the drive, not a file).
  for (const char* p = begin; p < end; p++)
    if (*p == ':') begin = p + 1;
  kstring name;
  for (const char* p = begin; p < end; p++) name.PutCharValue(*p);
  out->SetText(name.GetText());
  return true;
}

bool calendar_text(int64_t seconds, kstring* out) {
  if (!out) return false;
  const time_t t = static_cast<time_t>(seconds);
  struct tm parts {};
  if (!localtime_r(&t, &parts)) return false;
  char text[128];
  size_t n = strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &parts);
  if (n == 0) return false;
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\n')) n--;
  text[n] = 0;
  out->SetText(text);
  return true;
}

showdocument::showdocument() {
  SetSizeFlags(FBIT_COLUMN);
  SetBackgroundStyle(0);
  SetFlags(FBIT_DRAGGABLE, false);
}

showdocument::~showdocument() {
  remembered = nullptr;
  heading = nullptr;
}

object* showdocument::Input(object* input) { return object::Input(input); }

gadget* showdocument::CreateChild(gui* g, const char* class_name, const char* name) {
  gadget* child = base::CreateChild(g, class_name, name);
  if (!child) return nullptr;
  child->SetBackgroundStyle(FBIT_BG_NONE);
  child->SetFlags(FBIT_READONLY, true);
  return child;
}

kresult showdocument::OnAttach(gui* g) {
  base::OnAttach(g);  // a document view attaches with whatever parts it has; the browser shows it all the same
  return K_OK;
}

kresult showdocument::OnEvent(gui*, guievent_record*) { return K_FAIL; }

object* showdocument::SetDocument(object* doc) {
  a_ref* r = FindMember("Document");
  if (!r || !doc || !doc->IsType("document")) return nullptr;
  if (r->Attach(doc, "Document") != K_OK) return nullptr;
  remembered = doc;
  BuildView(GetGui());
  return doc;
}

object* showdocument::GetDocument(kstring* path) {
  a_ref* r = FindMember("Document");
  if (!r || !r->IsAttached() || !r->member || !r->member->IsType("document") || !path) return nullptr;
  remembered = r->member;
  path->SetText(remembered->GetText());
  return remembered;
}

kresult showdocument::BuildView(gui* g) {
  if (!g) g = GetGui();
  if (!g) return K_BADARG;
  RemoveAllChildren();
  heading = nullptr;
  auto* h = dynamic_cast<gadget*>(GetMember("Heading"));
  if (!GetFont() || !remembered || !h) return K_OK;
  if (AddChild(g, h, "Heading") != K_OK) return K_OK;
  heading = h;
  h->SetBackgroundStyle(0);
  h->SetSizeFlags(FBIT_COLUMN);

  const kstring path(remembered->GetText());
  auto* doc = dynamic_cast<document*>(remembered);
  const bool folder = doc && doc->IsFolder();

  if (gadget* name_row = heading_row(g, h, "filename")) {
    name_row->SetFontSize(kFileNameFontSize);
    kstring name;
    document_file_name(path.GetText(), &name);  // no component: an empty name
    show_text(name_row, "localfile", name.GetText());
  }
  if (folder) add_text_row(g, h, "isdir", "Type: Directory");

  kfileinfo info;
  if (path.HasText() && files.GetFileInfo(path.GetText(), &info) == K_OK) {
    if (!folder) {
      // The whole 64-bit size: a file of several gigabytes is not shown as a negative number.
      kstring size("Size: ");
      size.AppendInt64(info.size);
      size.Append(" Bytes");
      add_text_row(g, h, "size", size.GetText());
    }
    kstring when;
    if (calendar_text(info.created, &when)) {
      kstring text("Created: ");
      text.Append(when.GetText());
      add_text_row(g, h, "created", text.GetText());
    }
    if (info.changed != info.created && calendar_text(info.changed, &when)) {
      kstring text("Changed: ");
      text.Append(when.GetText());
      add_text_row(g, h, "changed", text.GetText());
    }
  }
  if (doc && !folder) {
    object type;
    if (doc->GetMimeType(&type) == K_OK && type.GetText() && *type.GetText()) {
      kstring text("Mimetype: ");
      text.Append(type.GetText());
      add_text_row(g, h, "mimetype", text.GetText());
    }
  }
  return K_OK;
}

kclassmap& document_view_map() {
  static kclassmap* map = new kclassmap();  // lives until exit
  return *map;
}

kresult add_document_view(const char* document_class, const char* view_class) {
  return document_view_map().Add(document_class, view_class);
}

kresult find_document_views(const char* document_class, kobjlist* out) {
  void** items = nullptr;
  int32_t count = 0;
  return document_view_map().FindHandlers(out, document_class, &items, &count);
}

pixelimage& shared_view_scratch() {
  static pixelimage* image = new pixelimage();  // lives until exit
  return *image;
}

heapbuffer& shared_view_weights() {
  static heapbuffer* weights = new heapbuffer();  // lives until exit
  return *weights;
}

object* showdocument_factory() { return new (std::nothrow) showdocument(); }

kresult register_showdocument_class() {
  a_class* c = register_class("showdocument", "gadget", showdocument_factory);
  if (!c) return K_FAIL;
  c->SetText("translation", "show document information");
  // The base pair once: a repeated registration does not map the view twice.
  if (!document_view_map().GetValueBase()) document_view_map().Init("document", "showdocument", true);
  c->AddProperty("document", "Document", 0, nullptr, false, false, false);
  c->AddProperty("gadget", "Heading", 0, nullptr, false, false, false);
  return K_OK;
}
