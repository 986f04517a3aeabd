// viewedititem: making a strip, its parts, its layout, its drawing, its style and its registration. The
// strip's operations (input, keys, pages, the current time and the variable) are in
// i_viewedititem_ops.cpp.
#include "plugin/mmeditor/timeline/i_viewedititem.h"

#include <cstring>
#include <new>

#include "kernel/a_class.h"
#include "kernel/i_primitive.h"
#include "kernel/i_timevanda.h"
#include "kernel/knamedlist.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/views/i_showdocument.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/project/i_editoritem.h"
#include "plugin/mmeditor/project/missing_media.h"
#include "plugin/mmeditor/project/project_session.h"
#include "plugin/mmeditor/timeline/gadget_sizes.h"
#include "plugin/mmeditor/timeline/i_veei.h"
#include "plugin/mmeditor/timeline/i_vees.h"
#include "plugin/mmeditor/timeline/timeline_style.h"
#include "plugin/showaudio/i_document_audiopeek.h"
#include "sos/ktext/kresult.h"

namespace {

constexpr int32_t kGripWidth = 8;
// A frame this small or smaller has no rectangles worth a page.
constexpr int32_t kSmallestFrame = 7;
// The page buttons' row and the position row, by the numbers of their row names.
constexpr int32_t kShowRowNumber = 99;
constexpr int32_t kPositionRowNumber = 1;

// The strip's members, in their declared order.
struct member_decl {
  const char* class_name;
  const char* name;
};
constexpr member_decl kMembers[] = {
    {"VEEI_LEFT", "left"},    {"VEEI_MOVE", "move"},       {"VEEI_RITE", "rite"},      {"tickstring", "mixpos"},
    {"tickstring", "endpos"}, {"stringbox", "trackname"},  {"button", "sho_props"},    {"button", "sho_rect"},
    {"button", "sho_view"},   {"button", "sho_expo"},      {"button", "sho_preview"}, {"button", "sho_vars"},
};

// The text of a class's "translation" entry, trimmed, or empty.
void translation_of(a_class* cls, kstring* out) {
  out->Clear();
  if (!cls) return;
  if (object* t = cls->GetText("translation")) t->GetMemberString("Text", out, "");
  out->Trim();
}

argb with_alpha(argb c, uint32_t a) { return (c & 0x00FFFFFFu) | (a << 24); }

// The texts' band and the side grips' tone.
constexpr argb kTextBand = 0xA0000000u;
constexpr uint32_t kGripAlpha = 0x60;

// The part's pixels within the strip's visible ones (at `at` in the window) blended with the colour at
// its own alpha.
void shade(const pixelimage* visible, const gfxrect& at, gadget* part, argb colour) {
  gfxrect r;
  if (part->GetScreenRect(&r) != K_OK) return;
  const intrect within(r.left - at.left, r.top - at.top, r.right - at.left, r.bottom - at.top);
  pixelimage area;
  area.ViewOf(visible);
  if (area.Crop(&within) == VX_OK) area.BlendColour(&colour, static_cast<int>(colour >> 24));
}

// A row of the image blended with the colour at its own alpha.
void blend_row(pixelimage* image, int32_t y, argb colour) {
  if (y < 0 || y >= image->height || !(colour >> 24)) return;
  pixelimage row;
  row.ViewOf(image);
  const intrect r(0, y, image->width, y + 1);
  if (row.Crop(&r) == VX_OK) row.BlendColour(&colour, static_cast<int>(colour >> 24));
}

}  // namespace

// ---- construction and references ----------------------------------------------------------------------

viewedititem::viewedititem() {
  GetDefaultColor(&wave_fg);
  GetDefaultBackgroundColor(&wave_bg);
  GetDefaultHighlightColor(&wave_fg_selected);
  GetDefaultBackgroundHighlightColor(&wave_bg_selected);
  GetDefaultBackgroundColor(&frame_colour);
}

viewedititem::~viewedititem() {
  variable_ref.Release();
  item_ref.Release();
  editor_item_ref.Release();
}

timevanda* viewedititem::GetItem() {
  object* o = item_ref.IsAttached() ? item_ref.member : nullptr;
  return o && o->IsType("timevanda") ? dynamic_cast<timevanda*>(o) : nullptr;
}

editoritem* viewedititem::GetEditorItem() {
  object* o = editor_item_ref.IsAttached() ? editor_item_ref.member : nullptr;
  return o && o->IsType("editoritem") ? dynamic_cast<editoritem*>(o) : nullptr;
}

object* viewedititem::GetVariable() { return variable_ref.IsAttached() ? variable_ref.member : nullptr; }

kresult viewedititem::AttachItem(timevanda* item) { return item_ref.Attach(item, "ts"); }

kresult viewedititem::AttachEditorItem(editoritem* item) { return editor_item_ref.Attach(item, "ei"); }

void viewedititem::ReleaseItem() {
  variable_ref.Release();
  item_ref.Release();
  editor_item_ref.Release();
  visible = false;
}

void viewedititem::RefreshCache() {
  timevanda* item = GetItem();
  ticks offset = 0, length = 0, start = 0;
  if (item && item->GetTimeExtent(&offset, &length, &start) == K_OK) {
    cached_offset = offset;
    cached_length = length;
    cached_start = start;
  }
}

void viewedititem::UpdateTrackName() {
  kstring label;
  if (timevanda* item = GetItem()) get_track_label(item, &label);
  track_name.SetText(label.HasText() ? label.GetText() : "track");
}

bool viewedititem::JobRunning() const { return editor && editor->IsJobRunning(); }

gadget* viewedititem::GetShowButton(const char* member) { return GetChildGadget(member); }

// ---- making a strip -----------------------------------------------------------------------------------

viewedititem* create_strip(gui* g, project_session* editor, VEES* timeline, editoritem* tree_item, timevanda* item) {
  editorview* view = tree_item ? tree_item->GetEditorView() : nullptr;
  if (!g || !editor || !timeline || !item || !view) return nullptr;
  // The strip class of the item's exact class; an entry covers no subclass.
  const char* class_name = "viewedititem";
  kstring entry;
  if (item->GetClass() && strip_class_table().Get(item->GetClass()->GetName(), &entry) == K_OK && entry.HasText()) {
    a_class* c = find_class(entry.GetText());
    if (c && c->DerivesFrom("viewedititem")) class_name = c->GetName();
  }
  // Named as its tree item; a name the time line holds already (a loaded project's root has none of
  // its own) gets a number of its own, since a child of an existing name is that child.
  kstring name(view->LastObjectName());
  for (int32_t n = 1; !name.HasText() || timeline->FindChild(name.GetText()); n++) {
    name.SetText(view->LastObjectName());
    name.Append("_");
    name.AppendInt(n);
  }
  auto* strip = dynamic_cast<viewedititem*>(timeline->CreateChild(g, class_name, name.GetText()));
  if (!strip || strip->GetItem()) return nullptr;
  const bool effect = item->IsType("QX7VideoEffect") || item->IsType("QX7AudioEffect") || item->IsType("QX7TimeEffect");
  timeline->NameChild(strip, effect ? "viffect" : item->GetClass() ? item->GetClass()->GetName() : "");
  timeline->ApplyStyleTo(strip);

  strip->SetEditor(editor);
  strip->SetTimeline(timeline);
  for (VEEI* grip : {strip->GetLeftGrip(), strip->GetMoveGrip(), strip->GetRightGrip()})
    if (grip) grip->SetEditor(editor);
  // Redrawing the strip or its times redraws the whole time line (the grips redraw the editor).
  strip->SetRedrawRoot(timeline);
  for (gadget* part : {static_cast<gadget*>(strip->GetLeftGrip()), static_cast<gadget*>(strip->GetRightGrip()),
                       static_cast<gadget*>(strip->GetStartBox()), static_cast<gadget*>(strip->GetEndBox())})
    if (part) part->SetRedrawRoot(timeline);

  if (tree_item->AttachStrip(strip) != K_OK || strip->AttachItem(item) != K_OK ||
      strip->AttachEditorItem(tree_item) != K_OK) {
    tree_item->ReleaseStrip();
    strip->ReleaseItem();
    timeline->DeleteChild(strip);
    return nullptr;
  }
  strip->RefreshCache();
  strip->UpdateTrackName();
  editor->Invalidate(g);
  return strip;
}

// ---- parts --------------------------------------------------------------------------------------------

kresult viewedititem::OnAttach(gui* g) {
  const kresult r = base::OnAttach(g);
  SetPeer(this);
  // The waveform takes the colours the strip was given by the time line (a style may change them
  // still): the plain surface defaults, black on transparent white, would not show on the time line.
  GetColor(&wave_fg);
  GetBackgroundColor(&wave_bg);
  GetHighlightColor(&wave_fg_selected);
  GetBackgroundHighlightColor(&wave_bg_selected);
  GetBackgroundColor(&frame_colour);
  left_grip = move_grip = right_grip = nullptr;
  position_row = show_row = nullptr;
  start_box = end_box = nullptr;
  name_box = nullptr;
  parts.Clear();

  struct grip_part {
    const char* member;
    const char* style;
    VEEI** field;
    bool side;
  };
  const grip_part grips[] = {{"left", "track_left_sizegrip", &left_grip, true},
                             {"move", "track_move_grip", &move_grip, false},
                             {"rite", "track_right_sizegrip", &right_grip, true}};
  for (const grip_part& p : grips) {
    auto* grip = dynamic_cast<VEEI*>(AddMemberChild(g, p.member));
    if (!grip) continue;
    *p.field = grip;
    grip->SetStyleName(p.style);
    grip->SetCaption(" ");  // a grip shows no text (its name would be drawn in its place)
    grip->SetStrip(this);
    grip->SetEditor(editor);
    if (p.side) {
      grip->SetRedrawRoot(this);
      grip->SetFlags(FBIT_F1HELP, true);
    }
  }
  if (!move_grip) return K_FAIL;

  show_row = move_grip->AddRow(g, kShowRowNumber);
  if (!show_row) return K_FAIL;
  show_row->SetStyleName("vee_sho_row");
  for (const char* member : {"sho_props", "sho_rect", "sho_view", "sho_expo", "sho_preview", "sho_vars"}) {
    gadget* b = GetChildGadget(member);
    if (!b || show_row->AddChild(g, b, member) != K_OK) continue;
    b->SetStyleName(member);
    b->SetPeer(this);
    b->SetFlags(FBIT_F1HELP, true);
    if (std::strcmp(member, "sho_vars") == 0) b->SetAlign(0);
  }

  position_row = move_grip->AddRow(g, kPositionRowNumber);
  if (!position_row) return K_FAIL;
  position_row->SetStyleName("vee_pos_row");
  start_box = dynamic_cast<tickstring*>(GetChildGadget("mixpos"));
  name_box = dynamic_cast<stringbox*>(GetChildGadget("trackname"));
  end_box = dynamic_cast<tickstring*>(GetChildGadget("endpos"));
  struct box_part {
    gadget* box;
    const char* member;
    const char* style;
    bool time;
  };
  const box_part boxes[] = {{start_box, "mixpos", "track_start_pos", true},
                            {name_box, "trackname", "vee_track_name", false},
                            {end_box, "endpos", "track_end_pos", true}};
  for (const box_part& p : boxes) {
    if (!p.box || position_row->AddChild(g, p.box, p.member) != K_OK) continue;
    p.box->SetStyleName(p.style);
    p.box->SetFlags(FBIT_READONLY | FBIT_F1HELP, true);
    if (p.time) {
      p.box->SetDraggable(true);
      p.box->SetRedrawRoot(this);
    }
  }
  // The name box shows a text of its own.
  if (name_box && (name_value.IsAttached() || name_value.Construct("string", "trackname", 0, A_REF_HERE) == K_OK))
    name_box->SetPeer(name_value.member);
  EnterParts();
  return r;
}

// ---- layout -------------------------------------------------------------------------------------------

void viewedititem::CaptionFromPage(gadget* b, gadget* page, const char* fallback) {
  if (!b) return;
  kstring text;
  translation_of(page ? page->GetClass() : nullptr, &text);
  b->SetCaption(text.HasText() ? text.GetText() : fallback);
  b->SetHelpText(text.GetText());
}

object* viewedititem::ChooseVariable() {
  timevanda* item = GetItem();
  object* chosen = nullptr;
  if (item) {
    if (variable_name.HasText()) chosen = item->FindTimedProperty(variable_name.GetText());
    if (!chosen) chosen = item->FindTimedProperty("qx7_OutputOpacity");
    if (!chosen) chosen = item->FindTimedProperty("qx7_SourceVolume");
    if (!chosen) chosen = item->GetPreviousTimedProperty("");
  }
  if (chosen != GetVariable()) BindVariable(chosen);
  object* variable = GetVariable();
  if (variable && variable->GetClass()) variable_name.SetText(variable->GetClass()->GetName());
  return variable;
}

void viewedititem::LayoutButtons(gui* g) {
  timevanda* item = GetItem();
  if (!item) return;
  gadget* view_button = GetChildGadget("sho_view");
  gadget* rect_button = GetChildGadget("sho_rect");
  if (view_button) view_button->Show();
  if (rect_button) {
    pixelimage* frame = item->GetRenderedFrame();
    if (frame && frame->width > kSmallestFrame && frame->height > kSmallestFrame) rect_button->Show();
    else rect_button->Hide();
  }
  if (name_box) {
    kstring help;
    int32_t w = 0, h = 0;
    if (item->GetMediaWidth(&w) == K_OK && item->GetMediaHeight(&h) == K_OK) {
      help.AppendInt(w);
      help.Append("x");
      help.AppendInt(h);
    }
    kstring file;
    if (item->GetMemberString("digfilename", &file, "") == K_OK && file.HasText()) {
      if (help.HasText()) help.Append(" ");
      help.Append(file.GetText());
    }
    name_box->SetHelpText(help.GetText());
    // A clip whose file was not found says so before its name.
    kstring marked;
    if (editoritem* tree_item = GetEditorItem(); tree_item && tree_item->IsMediaMissing()) {
      marked.SetText(missing_file_text());
      marked.Append(" ");
      marked.Append(track_name.GetText());
    }
    const char* wanted = marked.HasText() ? marked.GetText() : track_name.GetText();
    kstring shown;
    if (name_box->GetText(&shown) != K_OK || std::strcmp(shown.GetText(), wanted) != 0) name_box->SetBoxText(wanted);
  }
  // The pages are the editor's for its life: their captions are read once (a class's text is looked
  // up in its text files). Pages not made yet (their parts of the editor come later) keep plain
  // captions.
  if (captions_done) return;
  captions_done = true;
  CaptionFromPage(GetChildGadget("sho_props"), editor ? editor->GetTrackProps() : nullptr, "properties");
  CaptionFromPage(rect_button, editor ? editor->GetSrcEffDest() : nullptr, "rectangles");
  CaptionFromPage(view_button, editor ? editor->GetTrackEdit() : nullptr, "view");
  CaptionFromPage(GetChildGadget("sho_expo"), editor ? editor->GetTrackExport() : nullptr, "export");
  if (gadget* preview = GetChildGadget("sho_preview")) {
    preview->SetCaption("Preview");
    preview->SetHelpText("generate and play a low-res preview");
  }
  (void)g;
}

void viewedititem::ShowTimes() {
  timevanda* item = GetItem();
  ticks offset = 0, length = 0, start = 0;
  const bool extent = item && item->GetTimeExtent(&offset, &length, &start) == K_OK;
  if (start_box) start_box->SetTime(cached_start);
  if (end_box) end_box->SetTime(extent ? timeline::sat_add(start, item->GetMemberLong("ContentLength", 0))
                                             : timeline ? timeline->GetProjectEnd() : 0);
}

kresult viewedititem::Layout(gui* g) {
  if (JobRunning()) return K_OK;
  UpdateTrackName();
  gfxrect r;
  GetRect(&r);
  gfxrect side;
  if (right_grip) {
    carve_rect(&side, &r, kGripWidth, GFX_SIDE_RIGHT);
    right_grip->SetRect(&side);
    right_grip->Layout(g);
  }
  if (left_grip) {
    carve_rect(&side, &r, kGripWidth, GFX_SIDE_LEFT);
    left_grip->SetRect(&side);
    left_grip->Layout(g);
  }
  if (!move_grip) return K_OK;
  move_grip->SetRect(&r);
  move_grip->Layout(g);

  // Only the part of the strip in the window is worth laying out: the rows stay in view however far
  // the strip reaches past the time line's edges.
  gfxrect pixels;
  visible = move_grip->GetPixelRect(&pixels) != nullptr && pixels.IsValid();
  if (!visible) return K_OK;
  const gfxpoint at = get_gui_position(move_grip);
  gfxrect area(pixels);
  area.OffsetXY(-at.x, -at.y);

  LayoutButtons(g);
  ShowTimes();  // the position row is as wide as its times

  // The rows keep their own height: the position row (the times and the name) at the top, then the
  // variable's buttons at the bottom. A row that finds no room in a low strip is left out (empty, not
  // drawn) until the strip grows: squeezed, its text would print over the other row's.
  const gfxrect none;
  if (position_row) {
    const int32_t need = needed_height_or(position_row, g, kTimelineRowHeight);
    if (need <= area.Height()) {
      gfxrect row;
      carve_rect(&row, &area, need, GFX_SIDE_TOP);
      const int32_t w = needed_width_or(position_row, g, row.Width());
      if (w < row.Width()) {
        row.left += (row.Width() - w) / 2;
        row.right = row.left + w;
      }
      position_row->SetRect(&row);
      position_row->Layout(g);
    } else {
      position_row->SetRect(&none);
    }
  }

  object* variable = ChooseVariable();
  gadget* vars_button = GetChildGadget("sho_vars");
  if (!variable || !variable->GetClass()) {
    for (gadget* part : {show_row, vars_button, GetChildGadget("sho_props")})
      if (part) part->SetRect(&none);
  } else {
    variable_name.SetText(variable->GetClass()->GetName());
    if (vars_button && variable->GetClass() != captioned_variable) {
      captioned_variable = variable->GetClass();
      kstring text;
      translation_of(variable->GetClass(), &text);
      vars_button->SetCaption(text.HasText() ? text.GetText() : variable_name.GetText());
      vars_button->SetHelpText(text.GetText());
    }
    if (show_row) {
      const int32_t need = needed_height_or(show_row, g, kTimelineRowHeight);
      if (need <= area.Height()) {
        gfxrect row;
        carve_rect(&row, &area, need, GFX_SIDE_BOTTOM);
        show_row->SetRect(&row);
        show_row->Layout(g);
      } else {
        show_row->SetRect(&none);
      }
    }
  }
  return K_OK;
}

// ---- the visible range --------------------------------------------------------------------------------

kresult viewedititem::MapVisibleRange(gui* g, pixelimage* out, ticks* from, ticks* to) {
  gfxrect shape;
  GetRect(&shape);
  const int32_t width = shape.Width();
  gfxrect pixels;
  bitmap* target = GetPixelRect(&pixels);
  // A strip of no width shows no time at all.
  if (!target || !out || !target->GetPixels() || width < 1) return K_FAIL;
  gfxrect bounds;
  target->GetRect(&bounds);
  if (!pixels.Intersect(bounds)) return K_FAIL;
  out->ViewOf(target->GetImage());
  const intrect crop = to_intrect(pixels);
  if (out->Crop(&crop) != VX_OK) return K_FAIL;
  if (gui* screen = g ? g : GetGui()) screen->QueueUpdateRect(&pixels);
  mapped_rect = pixels;
  const gfxpoint at = get_gui_position(this);
  auto content_at = [&](int32_t x) {
    const __int128 t = static_cast<__int128>(cached_offset) + static_cast<__int128>(x - at.x) * cached_length / width;
    return t > INT64_MAX ? INT64_MAX : t < INT64_MIN ? INT64_MIN : static_cast<ticks>(t);
  };
  if (from) *from = content_at(pixels.left);
  if (to) *to = content_at(pixels.right);
  return out->width > 0 && out->height > 0 ? K_OK : K_FAIL;
}

// ---- drawing ------------------------------------------------------------------------------------------

object* viewedititem::WaveformSource() {
  timevanda* item = GetItem();
  editoritem* tree_item = GetEditorItem();
  if (!item || !tree_item || item->IsAudioMuted()) return nullptr;
  auto* peek = dynamic_cast<document_audiopeek*>(tree_item->GetPeek());
  return peek && peek->GetSource() ? peek : nullptr;
}

void viewedititem::DrawThumbnail(pixelimage* visible_pixels, const gfxrect& strip_in_gui, const gfxrect& visible_in_gui,
                                 ticks t) {
  timevanda* item = GetItem();
  pixelimage* frame = item && !item->IsVideoMuted() ? item->GetRenderedFrame() : nullptr;
  if (!frame || frame->width < 1 || frame->height < 1) return;
  // Larger frames shrink to the strip with their shape kept; smaller ones keep their size. Centred.
  intrect fitted(0, 0, frame->width, frame->height);
  const intrect bounds(0, 0, strip_in_gui.Width(), strip_in_gui.Height());
  if (!fitted.FitInto(bounds)) return;
  const int32_t w = fitted.x2 - fitted.x1, h = fitted.y2 - fitted.y1;
  const int32_t left = strip_in_gui.left + (strip_in_gui.Width() - w) / 2;
  const int32_t top = strip_in_gui.top + (strip_in_gui.Height() - h) / 2;
  gfxrect place(left, top, left + w, top + h);
  if (!place.Intersect(visible_in_gui)) return;
  if (thumbnail.width != w || thumbnail.height != h || !thumbnail.pixels) {
    if (thumbnail.Allocate(w, h) != VX_OK) return;
  }
  frame->ScaleTo(&thumbnail, &shared_view_scratch(), &shared_view_weights());
  item->DrawCropOutline(t, &thumbnail, source_rect_colour, nullptr, nullptr);
  // Only the part in the window is copied.
  for (int32_t y = place.top; y < place.bottom; y++) {
    const argb* src = thumbnail.Row(y - top) + (place.left - left);
    argb* dst = visible_pixels->Row(y - visible_in_gui.top) + (place.left - visible_in_gui.left);
    std::memcpy(dst, src, static_cast<size_t>(place.Width()) * sizeof(argb));
  }
}

kresult viewedititem::Draw(gui* g) {
  if (JobRunning() || !visible) return K_OK;
  gui* screen = g ? g : GetGui();
  argb fg = wave_fg, bg = wave_bg, fill = 0;
  GetBackgroundColor(&fill);
  if (timeline) {
    if (relation == STRIP_PARENT) bg = fill = timeline->ColorParent();
    else if (relation == STRIP_CHILD) bg = fill = timeline->ColorChild();
    else if (relation == STRIP_CURRENT) {
      bg = fill = timeline->ColorCurrent();
      fg = wave_fg_selected;
    }
  }
  timevanda* item = GetItem();
  ticks offset = 0, length = 0, start = 0;
  const bool extent = item && item->GetTimeExtent(&offset, &length, &start) == K_OK;
  const ticks now = timeline ? timeline->GetCurrentTime() : 0;
  const ticks t = extent ? timeline::sat_sub(timeline::sat_add(now, offset), start) : 0;

  pixelimage pixels;
  ticks from = 0, to = 0;
  const bool mapped = MapVisibleRange(screen, &pixels, &from, &to) == K_OK;
  auto* peek = dynamic_cast<document_audiopeek*>(WaveformSource());
  bool waveform = false;
  if (peek && mapped) {
    const editoritem* tree_item = GetEditorItem();
    const argb mark = tree_item && editor && editor->GetCurrentItem() == tree_item ? wave_bg : wave_bg_selected;
    peek->wave_fg = peek->wave_fg_selected = fg;
    peek->wave_bg = peek->wave_bg_selected = bg;
    peek->frame_colour = frame_colour;
    peek->wave_position_wide = with_alpha(mark, 255);
    peek->wave_position_narrow = with_alpha(mark, 64);
    waveform = peek->DrawWaveform(peek->GetSource(), &pixels, from, to, item->GetMemberLong("SnapPoint", 0), 0, 0,
                                  nullptr, nullptr) == K_OK;
  }
  gfxrect whole;
  GetRect(&whole);
  whole.Offset(get_gui_position(this));
  if (mapped && !waveform) {
    // A transparent fill changes nothing: it is not walked over.
    if (fill >> 24) pixels.BlendColour(&fill, static_cast<int>(fill >> 24));
    argb edge = 0;
    GetColor(&edge);
    // The strip's own top and bottom rows, where they show.
    blend_row(&pixels, whole.top - mapped_rect.top, edge);
    blend_row(&pixels, whole.bottom - 1 - mapped_rect.top, edge);
  }
  if (mapped && item) DrawThumbnail(&pixels, whole, mapped_rect, t);

  // A dark band behind the texts, so that they read on any strip colour, and a light tone on the side
  // grips, so that the strip's ends show where it can be taken.
  argb line = 0;
  GetColor(&line);
  if (mapped) {
    if (position_row) shade(&pixels, mapped_rect, position_row, kTextBand);
    if (show_row && GetVariable()) shade(&pixels, mapped_rect, show_row, kTextBand);
    for (gadget* grip : {static_cast<gadget*>(left_grip), static_cast<gadget*>(right_grip)})
      if (grip) shade(&pixels, mapped_rect, grip, with_alpha(line, kGripAlpha));
  }

  ShowTimes();
  if (position_row) position_row->Draw(screen);
  if (left_grip) left_grip->Draw(screen);
  if (right_grip) right_grip->Draw(screen);

  if (object* variable = GetVariable()) {
    if (show_row) show_row->Draw(screen);
    if (mapped && pixels.width >= 8 && pixels.height >= 8) {
      // The keys as lines, the curve over them.
      if (auto* p = dynamic_cast<primitive*>(variable))
        p->primitive::DrawTimePreview(&pixels, from, to, 0, key_variable_colour);
      variable->DrawTimePreview(&pixels, from, to, 0, variable_plot_colour);
    }
  }
  return K_OK;
}

// ---- style --------------------------------------------------------------------------------------------

void viewedititem::ColourKeys(timeline::colour_key out[kStripColourKeys]) {
  const timeline::colour_key keys[kStripColourKeys] = {
      {"wave-fg", &wave_fg},
      {"wave-bg", &wave_bg},
      {"wave-fg-selected", &wave_fg_selected},
      {"wave-bg-selected", &wave_bg_selected},
      {"color-frame", &frame_colour},
      {"variable-plot-color", &variable_plot_colour},
      {"key-variable-color", &key_variable_colour},
      {"source-rect-color", &source_rect_colour},
  };
  for (int32_t i = 0; i < kStripColourKeys; i++) out[i] = keys[i];
}

kresult viewedititem::AppendStyleHelp(kstring* out) {
  if (!out) return K_BADARG;
  timeline::colour_key keys[kStripColourKeys];
  ColourKeys(keys);
  timeline::append_colour_help(out, keys, kStripColourKeys);
  return base::AppendStyleHelp(out);
}

kresult viewedititem::ApplyStyle(const char* folder, knamedlist* source, knamedlist* keys) {
  timeline::colour_key colour_keys[kStripColourKeys];
  ColourKeys(colour_keys);
  timeline::read_style_colours(source, colour_keys, kStripColourKeys);
  return base::ApplyStyle(folder, source, keys);
}

// ---- registration -------------------------------------------------------------------------------------

object* viewedititem_factory() { return new (std::nothrow) viewedititem(); }

kresult register_viewedititem_class() {
  a_class* c = register_class("viewedititem", "gadget", viewedititem_factory);
  if (!c) return K_FAIL;
  if (!c->FindDeclaration("left", true))
    for (const member_decl& m : kMembers) c->AddProperty(m.class_name, m.name, 0, nullptr, false, false, false);
  c->SetText("translation", "track strip");
  return K_OK;
}
