// VEES: building the parts, the layout (the view, the span of the placed strips, the carved parts and
// the strips), the cursor sprites and the drawing.
#include <algorithm>
#include <cstring>

#include "kernel/a_class.h"
#include "kernel/i_primitive.h"
#include "kernel/i_timevanda.h"
#include "kernel/kitem.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_slider.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/project/i_editoritem.h"
#include "plugin/mmeditor/project/project_session.h"
#include "plugin/mmeditor/timeline/gadget_sizes.h"
#include "plugin/mmeditor/timeline/i_vees.h"
#include "plugin/mmeditor/timeline/i_viewedititem.h"
#include "plugin/mmeditor/timeline/separator_button.h"
#include "plugin/mmeditor/timeline/timeline_style.h"
#include "sos/ktext/kresult.h"

namespace {

// The row numbers of the command row and the time bar (their names are "r" and the number).
constexpr int32_t kCommandRowNumber = 499;
constexpr int32_t kTimeBarNumber = 488;
// The position sprite: a band of this width, its line in the middle.
constexpr int32_t kPositionSpriteWidth = 16;
constexpr uint32_t kPositionBandAlpha = 100;

// The command buttons: key and style name, in the row's order.
constexpr struct {
  const char* key;
  const char* style;
} kCommands[] = {
    {"a", "td_showall"}, {"d", "td_deselect"}, {"s", "td_selstart"}, {"e", "td_selend"}, {"i", "td_zoomin"},
    {"o", "td_zoomout"}, {"z", "td_zoomsel"},  {"m", "td_mark"},     {"t", "td_time"},   {"p", "td_position"},
    {"k", "td_cuttime"}, {"c", "td_cutpoint"}, {"n", "td_cuttimend"},
};

argb with_alpha(argb c, uint32_t a) { return (c & 0x00FFFFFFu) | (a << 24); }

void place(gadget* part, const gfxrect& r, gui* g) {
  if (!part) return;
  part->SetRect(&r);
  part->Layout(g);
}

}  // namespace

// ---- building -----------------------------------------------------------------------------------------

kresult VEES::BuildCommandRow(gui* g) {
  command_row = AddRow(g, kCommandRowNumber);
  if (!command_row) return K_FAIL;
  command_row->SetStyleName("td_toolbar");
  static_assert(sizeof kCommands / sizeof kCommands[0] == kCommandButtons, "one style per command button");
  for (int32_t i = 0; i < kCommandButtons; i++) {
    gadget* b = command_row->AddButtonFor(g, vees_class_record(), kCommands[i].key);
    if (!b) return K_FAIL;
    b->SetStyleName(kCommands[i].style);
    b->SetPeer(this);
    commands[i] = keyed_button{kCommands[i].key, b};
  }
  // The four loop commands have slots here but no buttons: the track editor offers them.
  if (!add_separator_button(g, command_row)) return K_FAIL;
  seconds_box = dynamic_cast<stringbox*>(command_row->AddStringBox(g, "string", "mmts_string", "1", false));
  if (!seconds_box) return K_FAIL;
  seconds_box->SetStyleName("mmts_string");
  a_class* editor_class = find_class("mmeditor");
  struct seconds_button {
    const char* name;
    int32_t pattern;
    gadget** field;
  };
  const seconds_button buttons[] = {{"mmts_back", pattern_left, &back_button},
                                    {"mmts_set", pattern_stop, &set_button},
                                    {"mmts_fore", pattern_right, &fore_button}};
  for (const seconds_button& s : buttons) {
    gadget* b = command_row->AddButtonFor(g, editor_class, s.name);
    if (!b) return K_FAIL;
    if (auto* plain = dynamic_cast<button*>(b)) plain->SetPattern(s.pattern);
    b->SetStyleName(s.name);
    b->SetPeer(this);
    *s.field = b;
  }
  return K_OK;
}

kresult VEES::BuildTimeBar(gui* g) {
  time_bar = AddRow(g, kTimeBarNumber);
  if (!time_bar) return K_FAIL;
  time_bar->SetStyleName("tedit_timebar");
  time_bar->SetPeer(this);
  auto plain = [&](const char* name, int32_t pattern) -> gadget* {
    gadget* b = time_bar->AddButton(g, name, name);
    if (!b) return nullptr;
    if (auto* pb = dynamic_cast<button*>(b)) pb->SetPattern(pattern);
    b->SetStyleName(name);
    b->SetPeer(this);
    return b;
  };
  to_start_button = plain("tedit_to_start", pattern_left_bar);
  prev_button = plain("tedit_prev_frame", pattern_left);
  timeline_slider = dynamic_cast<slider*>(GetChildGadget("Timeline"));
  if (!to_start_button || !prev_button || !timeline_slider || time_bar->AddChild(g, timeline_slider, "Timeline") != K_OK)
    return K_FAIL;
  slider_knob = timeline_slider->GetKnob();
  timeline_slider->SetStyleName("vees_timeline");
  timeline_slider->SetHorizontal(true);
  timeline_slider->SetVertical(false);
  timeline_slider->SetHorizontalRange(kTimelineSliderTotal, kTimelineSliderPage, 0);
  timeline_slider->SetPeer(this);
  next_button = plain("tedit_next_frame", pattern_right);
  to_end_button = plain("tedit_to_end", pattern_right_bar);
  return next_button && to_end_button && slider_knob ? K_OK : K_FAIL;
}

kresult VEES::BuildInfoRow(gui* g) {
  info_row = CreateChild(g, "gadget", "vee_info");
  if (!info_row) return K_FAIL;
  info_row->SetSizeFlags(FBIT_ROW);
  struct time_box {
    const char* name;
    const char* suffix;
    tickstring** field;
  };
  const time_box boxes[] = {{"veestart", "vee_start", &start_time_box}, {"veelet", "vee_left", &view_start_box},
                            {"veepos", "vee_pos", &current_time_box},   {"veeret", "vee_rite", &view_end_box},
                            {"veeend", "vee_end", &end_time_box}};
  for (const time_box& b : boxes) {
    *b.field = dynamic_cast<tickstring*>(info_row->CreateChild(g, "tickstring", b.name));
    if (!*b.field) return K_FAIL;
    NameChild(*b.field, b.suffix);
  }
  return K_OK;
}

kresult VEES::OnAttach(gui* g) {
  const kresult r = base::OnAttach(g);
  command_row = selection_bar = time_bar = info_row = musical_time = nullptr;
  timeline_slider = nullptr;
  slider_knob = nullptr;
  seconds_box = nullptr;
  start_time_box = current_time_box = end_time_box = view_start_box = view_end_box = nullptr;
  to_start_button = prev_button = next_button = to_end_button = back_button = set_button = fore_button = nullptr;
  for (keyed_button& k : commands) k = keyed_button{};
  parts.Clear();
  placed.Clear();
  strip_count = 0;
  sprite_height = 0;
  if (!g) return K_FAIL;

  for (const char* name : {"EnvelopeClipBoard", "StrilopeClipBoard"}) {
    auto* clip = dynamic_cast<primitive*>(GetMember(name));
    if (!clip || clip->MakeAnimated() != K_OK) return K_FAIL;
  }
  selection_start = selection_end = -1;
  sprite* pos = GetPositionSprite();
  sprite* sel = GetSelectionSprite();
  if (!pos || !sel || g->CollectSprites(pos) != K_OK || g->CollectSprites(sel) != K_OK) return K_FAIL;

  selection_bar = CreateChild(g, "gadget", "selstrip");
  if (!selection_bar) return K_FAIL;
  selection_bar->SetStyleName("selstrop");
  selection_bar->UseDragTool("dragtool_rect");

  if (BuildCommandRow(g) != K_OK) return K_FAIL;
  // The musical time bar comes with the track editor's time bars; until its class exists the strip
  // goes without it.
  if (find_class("i_musetime")) {
    musical_time = CreateChild(g, "i_musetime", "i_musetime");
    if (!musical_time) return K_FAIL;
    musical_time->SetStyleName("tedit_musetime");
    musical_time->SetPeer(this);
  }
  if (BuildTimeBar(g) != K_OK || BuildInfoRow(g) != K_OK) return K_FAIL;
  EnterParts();
  return r;
}

gadget* VEES::GetButton(const char* key) const {
  if (!key) return nullptr;
  for (const keyed_button& k : commands)
    if (k.key && std::strcmp(k.key, key) == 0) return k.part;
  const struct {
    const char* name;
    gadget* part;
  } named[] = {{"mmts_back", back_button},        {"mmts_set", set_button},           {"mmts_fore", fore_button},
               {"tedit_to_start", to_start_button}, {"tedit_prev_frame", prev_button}, {"tedit_next_frame", next_button},
               {"tedit_to_end", to_end_button}};
  for (const auto& n : named)
    if (std::strcmp(n.name, key) == 0) return n.part;
  return nullptr;
}

// ---- layout -------------------------------------------------------------------------------------------

void VEES::PlaceStrips(gui* g) {
  scratch.Clear();
  editorview* view = editor ? editor->GetProjectView() : nullptr;
  if (!view || view->FindAllOfClass(&scratch, "gadget") < 1) return;
  for (gadget* each : kitems<gadget>(scratch)) {
    auto* tree_item = dynamic_cast<editoritem*>(each);
    if (!tree_item || !tree_item->IsSelected()) continue;
    auto* strip = dynamic_cast<viewedititem*>(tree_item->GetStrip());
    if (!strip || !strip->GetItem() || placed.AddLast(strip) != K_OK) continue;
    strip->RefreshCache();
    if (strip->CachedStart() < project_start) project_start = strip->CachedStart();
    const ticks end = timeline::sat_add(strip->CachedStart(), strip->CachedLength());
    if (end > project_end) project_end = end;
    strip_count++;
  }
  (void)g;
}

void VEES::CarveParts(gui* g, gfxrect* rest) {
  gfxrect part;
  if (selection_bar) {
    carve_rect(&part, rest, kSelectionBarHeight, GFX_SIDE_TOP);
    place(selection_bar, part, g);
  }
  if (command_row) {
    carve_rect(&part, rest, needed_height_or(command_row, g, kTimelineRowHeight), GFX_SIDE_BOTTOM);
    place(command_row, part, g);
  }
  if (musical_time && editor && editor->IsMusicalTime()) {
    carve_rect(&part, rest, needed_height_or(musical_time, g, kTimelineRowHeight), GFX_SIDE_BOTTOM);
    place(musical_time, part, g);
  } else if (musical_time) {
    const gfxrect none;
    musical_time->SetRect(&none);
  }
  if (info_row) {
    int32_t h = 0, w = 0;
    if (!info_row->GetNeededHeight(g, &h) || h < 1 || !start_time_box || !start_time_box->GetNeededWidth(g, &w) ||
        w < 1) {
      h = kTimelineRowHeight;
      w = kTimeBoxWidth;
    }
    // A time of more hours than the usual width holds widens every box (their times lie in one span).
    for (tickstring* b : {view_start_box, current_time_box, view_end_box, end_time_box}) {
      int32_t need = 0;
      if (b && b->GetNeededWidth(g, &need)) w = std::max(w, need);
    }
    carve_rect(&part, rest, h, GFX_SIDE_BOTTOM);
    info_row->SetRect(&part);
    // The boxes are placed here, not by the row: the ends and the view's ends at the sides, the
    // current time in the middle, and the room left over shared out between them, so that two times
    // never run into one another. Each box is as wide as the longest time it can show; where five of
    // those do not fit, as wide as the longest of the times shown now (and a little room). Where five
    // of those do not fit either, the view's ends step aside for the ends and the current time; in a
    // time line too narrow even for three, the current time keeps its width and the ends share the
    // rest, rather than overlapping it.
    const int32_t width = part.Width();
    tickstring* const boxes[] = {start_time_box, view_start_box, current_time_box, view_end_box, end_time_box};
    if (5 * w > width) {
      int32_t shown = 0;
      for (tickstring* b : boxes) {
        kstring text;
        font* f = b ? b->GetFont() : nullptr;
        if (f && b->FormatShown(&text) == K_OK) shown = std::max(shown, f->TextWidth(text.GetText()) + kTimeBoxRoom);
      }
      if (shown > kTimeBoxRoom) w = std::min(w, shown);
    }
    const bool five = 5 * w <= width;
    if (!five && 3 * w > width) w = std::max(0, (width - w) / 2);
    const int32_t gap = five ? std::max(0, (width - 5 * w) / 4) : 0;
    gfxrect row(0, 0, width, part.Height()), box;
    const gfxrect none;
    carve_rect(&box, &row, w, GFX_SIDE_LEFT);
    place(start_time_box, box, g);
    carve_rect(&box, &row, w, GFX_SIDE_RIGHT);
    place(end_time_box, box, g);
    if (five) {
      carve_rect(&box, &row, gap, GFX_SIDE_LEFT);
      carve_rect(&box, &row, w, GFX_SIDE_LEFT);
      place(view_start_box, box, g);
      carve_rect(&box, &row, gap, GFX_SIDE_RIGHT);
      carve_rect(&box, &row, w, GFX_SIDE_RIGHT);
      place(view_end_box, box, g);
    } else {
      for (tickstring* b : {view_start_box, view_end_box})
        if (b) b->SetRect(&none);
    }
    place(current_time_box, row, g);
  }
  if (time_bar) {
    carve_rect(&part, rest, needed_height_or(time_bar, g, kTimelineRowHeight), GFX_SIDE_BOTTOM);
    time_bar->SetRect(&part);
    const int32_t side = part.Height();
    gfxrect row(0, 0, part.Width(), part.Height()), square;
    carve_rect(&square, &row, side, GFX_SIDE_LEFT);
    place(to_start_button, square, g);
    carve_rect(&square, &row, side, GFX_SIDE_LEFT);
    place(prev_button, square, g);
    carve_rect(&square, &row, side, GFX_SIDE_RIGHT);
    place(to_end_button, square, g);
    carve_rect(&square, &row, side, GFX_SIDE_RIGHT);
    place(next_button, square, g);
    place(timeline_slider, row, g);
  }
  if (timeline_slider) {
    const timeline::span s = GetSpan();
    timeline_slider->SetMarkedRange(timeline::sat_sub(s.end, s.start), timeline::sat_sub(selection_start, s.start),
                                          timeline::sat_sub(selection_end, s.start));
  }
}

void VEES::MakeCursorSprites(int32_t height) {
  sprite* pos = GetPositionSprite();
  sprite* sel = GetSelectionSprite();
  if (!pos || !sel) return;
  pos->active = sel->active = false;
  if (height < 1) return;
  argb c = 0;
  GetColor(&c);
  // Made again only when their height or colour changes.
  if (height == sprite_height && c == sprite_colour && pos->HasPixels() && sel->HasPixels()) return;
  if (pos->AllocatePixels(kPositionSpriteWidth, height) != K_OK || sel->AllocatePixels(1, height) != K_OK) {
    sprite_height = 0;
    return;
  }
  const argb band = with_alpha(c, kPositionBandAlpha), line = with_alpha(c, 255);
  pixelimage* p = pos->GetImage();
  p->Fill(&band);
  for (int32_t y = 0; y < p->height; y++) p->Row(y)[kPositionSpriteWidth / 2] = line;
  pos->SetHotSpot(kPositionSpriteWidth / 2, 0);
  sel->GetImage()->Fill(&line);
  sel->SetHotSpot(0, 0);
  sprite_height = height;
  sprite_colour = c;
}

kresult VEES::Layout(gui* g) {
  HideCursorSprites();
  ComputeView();
  // The project tree is a job's while one runs. The test and the tree's timing below are made under
  // the render lock, which a job takes as it begins: a job never starts half-way through them.
  scopedlock tree(editor ? &editor->RenderLock() : nullptr);
  if (JobRunning()) return K_OK;
  placed.Clear();
  strip_count = 0;
  editorview* view = editor ? editor->GetProjectView() : nullptr;
  // The project's length follows its items.
  if (view) view->UpdateAllTiming();
  project_start = timeline::kResetStart;
  project_end = timeline::kResetEnd;
  view_rect = gfxrect();
  UpdateStripRelations(g);
  PlaceStrips(g);
  ComputeView();

  const timeline::span s = GetSpan();
  // The current time stays within the strips placed; with none the time line is empty and the time
  // is left where it was. The boxes show their times before the parts are carved, which measure them.
  if (strip_count > 0) {
    if (current_time < s.start) current_time = s.start;
    if (current_time > s.end) current_time = s.end;
  }
  if (start_time_box) start_time_box->SetTime(s.start);
  if (end_time_box) end_time_box->SetTime(s.end);
  if (current_time_box) current_time_box->SetTime(current_time);

  gfxrect r;
  GetRect(&r);
  gfxrect rest(0, 0, r.Width(), r.Height());
  CarveParts(g, &rest);
  view_rect = rest;
  view_rect.Offset(get_gui_position(this));
  MakeCursorSprites(view_rect.Height());

  SetSliderFromTime(current_time);
  if (timeline_slider) timeline_slider->Layout(g);
  selection_highlight = gfxrect(TimeToX(selection_start), rest.top, TimeToX(selection_end), rest.bottom);

  if (strip_count < 1) return K_EMPTY;
  const int32_t n = strip_count;
  int32_t j = 0;
  for (viewedititem* strip : kitems<viewedititem>(placed)) {
    const int32_t top = rest.top + static_cast<int32_t>(static_cast<int64_t>(j) * rest.Height() / n);
    const int32_t bottom = rest.top + static_cast<int32_t>(static_cast<int64_t>(j + 1) * rest.Height() / n);
    const gfxrect at(TimeToX(strip->CachedStart()), top,
                     TimeToX(timeline::sat_add(strip->CachedStart(), strip->CachedLength())), bottom);
    strip->SetRect(&at);
    strip->Layout(g);
    j++;
  }
  return K_OK;
}

// ---- drawing ------------------------------------------------------------------------------------------

kresult VEES::DrawSelectionBar(gui* g) {
  if (!selection_bar) return K_FAIL;
  selection_bar->Draw(g);
  object* value = editor ? editor->GetCurrentValue() : nullptr;
  pixelimage pixels;
  if (!value || selection_bar->CopyPixels(&pixels) != K_OK) return K_FAIL;
  object* envelope = value->IsType("floatmmd")  ? GetMember("EnvelopeClipBoard")
                     : value->IsType("string") ? GetMember("StrilopeClipBoard")
                                                : nullptr;
  if (envelope && pixels.width >= 8 && pixels.height >= 8 && view_end > view_start) {
    argb fg = 0;
    selection_bar->GetColor(&fg);
    // The keys as yellow lines, the curve over them.
    if (auto* p = dynamic_cast<primitive*>(envelope))
      p->primitive::DrawTimePreview(&pixels, view_start, view_end, 0, 0xffffff00u);
    envelope->DrawTimePreview(&pixels, view_start, view_end, 0, fg);
  }
  return K_OK;
}

kresult VEES::Draw(gui* g) {
  if (JobRunning() || IsNotDrawable(g)) return K_OK;
  gui* screen = g ? g : GetGui();
  // The cursor over the strips, while the current time is in view.
  const int32_t x = TimeToX(current_time);
  if (view_rect.IsValid() && x >= 0 && x <= view_rect.Width()) {
    for (sprite* s : {GetPositionSprite(), GetSelectionSprite()})
      if (s && s->HasPixels()) {
        s->draw_point = gfxpoint(x + view_rect.left, view_rect.top);
        s->active = true;
      }
  }
  pixelimage pixels;
  if (CopyPixels(&pixels) == K_OK) {
    argb bg = 0;
    GetBackgroundColor(&bg);
    bg |= 0xFF000000u;
    pixels.Fill(&bg);
  }
  if (musical_time && editor && editor->IsMusicalTime()) musical_time->Draw(screen);
  for (gadget* part : {command_row, info_row, time_bar})
    if (part) part->Draw(screen);
  DrawSelectionBar(screen);
  for (viewedititem* strip : kitems<viewedititem>(placed)) strip->Draw(screen);
  if (selection_highlight.IsValid()) {
    pixelimage area;
    if (CopyPixelsRect(&area, &selection_highlight) == K_OK) {
      argb hl = 0;
      GetHighlightColor(&hl);
      int32_t alpha = static_cast<int32_t>(hl >> 24);
      if (alpha > 128) alpha = 128;
      area.BlendColour(&hl, alpha);
    }
  }
  return K_OK;
}

kresult VEES::OnSelect(gui* g, bool selected) {
  if (!selected) HideCursorSprites();
  return base::OnSelect(g, selected);
}

// ---- style --------------------------------------------------------------------------------------------

kresult VEES::AppendStyleHelp(kstring* out) {
  if (!out) return K_BADARG;
  const timeline::colour_key keys[] = {
      {"color-current", &color_current}, {"color-parent", &color_parent}, {"color-child", &color_child}};
  timeline::append_colour_help(out, keys, 3);
  return base::AppendStyleHelp(out);
}

kresult VEES::ApplyStyle(const char* folder, knamedlist* source, knamedlist* keys) {
  const timeline::colour_key colour_keys[] = {
      {"color-current", &color_current}, {"color-parent", &color_parent}, {"color-child", &color_child}};
  timeline::read_style_colours(source, colour_keys, 3);
  return base::ApplyStyle(folder, source, keys);
}
