// The scrolling text effects: the lines of the file, the credits, the ticker and the module.
#include "plugin/mmeditor/effects/signalgen/i_mmtext.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "kernel/a_modules.h"
#include "kernel/i_floatmmd.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/draw/i_surface.h"
#include "plugin/mmeditor/effects/effect_math.h"
#include "plugin/mmeditor/effects/viffect_classes.h"
#include "sos/vekpix/mutex.h"

namespace {

std::string_view trimmed(const char* text) {
  std::string_view v(text ? text : "");
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!v.empty() && blank(v.front())) v.remove_prefix(1);
  while (!v.empty() && blank(v.back())) v.remove_suffix(1);
  return v;
}

int32_t to_int32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// A position along the scroll, trunc(from + (to − from) × p), in 64 bits (the block of a long file at
// a wide spacing is longer than 32 bits can count).
int64_t scroll_position(int64_t from, int64_t to, double p) {
  double v = static_cast<double>(from) + static_cast<double>(to - from) * p;
  if (v != v) v = 0;
  constexpr double kLimit = 9.0e18;
  return static_cast<int64_t>(std::clamp(v, -kLimit, kLimit));
}

}  // namespace

// ---- the lines -----------------------------------------------------------------------------------

kresult mmtext::DeclareTimeVariables() {
  (void)viff_sg_text::DeclareTimeVariables();
  for (const char* name : {"qx7TextFile", "mmt_position", "mmt_space"}) (void)GetOrCreateTimedProperty(name);
  return K_OK;
}

void mmtext::ForgetLines() {
  table.clear();
  split.clear();
  loaded.clear();
  total_height = total_width = 0;
  measured_size = -1;
  built = false;
  (void)measured_face.Clear();
  for (line_picture& p : pictures) {
    p.line = -1;
    p.shown = false;
  }
  free_pictures.clear();
  for (size_t i = pictures.size(); i > 0; i--) free_pictures.push_back(static_cast<int32_t>(i - 1));
  picture_of_line.clear();
}

kresult mmtext::PrepareLines(ticks t) {
  (void)GetTextAt(ToContentTime(t), "qx7TextFile", &text_value);
  bool changed = false;
  if (file.Refresh(trimmed(text_value.GetText()), &changed) != K_OK || SelectTextFont(t) != K_OK) {
    ForgetLines();
    return K_FAIL;
  }
  font* f = SelectedFont();
  const bool same_font = f->size == measured_size && std::strcmp(f->GetName(), measured_face.GetText()) == 0;
  if (changed || !same_font || !built) {
    ForgetLines();
    // Splitting and measuring are serialised with every other text split of the program.
    scopedlock hold(&library_mutex);
    loaded.assign(file.Text());
    split_text_lines(&loaded, &split);
    const int32_t h = f->GetHeight();
    int64_t th = 0, tw = 0;
    table.reserve(split.size());
    for (const text_line& l : split) {
      const char* text = loaded.data() + l.offset;
      const int32_t w = l.length ? f->TextWidth(text) : 0;
      table.push_back({text, w, h});
      th += h;
      tw += w;
    }
    total_height = to_int32(th);
    total_width = to_int32(tw);
    (void)measured_face.SetText(f->GetName());
    measured_size = f->size;
    picture_of_line.assign(table.size(), -1);
    built = true;
  }
  return total_height != 0 && total_width != 0 ? K_OK : K_FAIL;
}

bool mmtext::DrawLine(size_t i, pixelimage* image) {
  const line_entry& l = table[i];
  // Padded to 8 × 8: the bitmap the text is drawn through refuses anything smaller, and a narrow or low
  // line (one character, a small size) would vanish.
  if (image->Allocate(std::max(l.width, 8), std::max(l.height, 8)) != VX_OK) return false;
  const argb clear = black_alpha(0);
  image->Fill(&clear);
  (void)DrawWhiteText(image, l.text, 0, 0, TEXT_LEFT | TEXT_TOP);
  // Each pixel's mask depends on that pixel alone, and the line is copied into the cleared frame (whose
  // pixels are their own mask), so the mask is made once here rather than over the frame each time.
  alpha_from_brightness(image);
  lines_drawn++;
  return true;
}

void mmtext::PasteLine(size_t i, int32_t x, int32_t y) {
  const line_entry& l = table[i];
  if (i >= picture_of_line.size() || l.width <= 0 || l.height <= 0 || !l.text[0]) return;
  int32_t slot = picture_of_line[i];
  if (slot < 0) {
    if (free_pictures.empty()) {
      pictures.emplace_back();
      free_pictures.push_back(static_cast<int32_t>(pictures.size() - 1));
    }
    slot = free_pictures.back();
    if (!DrawLine(i, &pictures[slot].image)) return;
    free_pictures.pop_back();
    pictures[slot].line = static_cast<int32_t>(i);
    picture_of_line[i] = slot;
  }
  line_picture& p = pictures[slot];
  p.shown = true;
  pixelimage view;
  view.ViewOf(&p.image);
  const intrect cut(0, 0, l.width, l.height);
  if (view.Crop(&cut) != VX_OK) return;
  const intpoint at(x, y);
  (void)view.PasteInto(&frame, &at);
}

void mmtext::EndFrame() {
  for (size_t s = 0; s < pictures.size(); s++) {
    line_picture& p = pictures[s];
    if (p.line >= 0 && !p.shown) {
      picture_of_line[p.line] = -1;
      p.line = -1;
      free_pictures.push_back(static_cast<int32_t>(s));
    }
    p.shown = false;
  }
}

// ---- credits and ticker --------------------------------------------------------------------------

kresult viff_mmt_credits::DeclareTimeVariables() {
  (void)mmtext::DeclareTimeVariables();
  (void)GetOrCreateTimedProperty("qx7_text_align");
  return K_OK;
}

kresult viff_mmt_credits::Generate(render_request*, ticks t, pixelimage*, heapbuffer*) {
  if (PrepareLines(t) != K_OK) return K_FAIL;
  // The frame path cleared the work image just before.
  const ticks c = ToContentTime(t);
  const double p = GetValueAt(c, "mmt_position"), s = GetValueAt(c, "mmt_space"), a = GetValueAt(c, "qx7_text_align");
  const int64_t h = SelectedFont()->GetHeight();
  const int64_t gap = clamp_to_int(static_cast<double>(h) * s);
  const auto n = static_cast<int64_t>(Lines().size());
  const int64_t H = frame.height, W = frame.width;
  const int64_t F = -(gap * (n - 1) + TotalHeight());
  int64_t y = scroll_position(H, F, p);
  for (size_t i = 0; i < Lines().size(); i++) {
    const line_entry& l = Lines()[i];
    if (y < H && y + h > 0 && l.text[0]) {
      const int32_t x = clamp_to_int(static_cast<double>(W - l.width) * (a + 1) / 2);
      PasteLine(i, x, static_cast<int32_t>(y));
    }
    y += h + gap;
  }
  EndFrame();
  return K_OK;
}

kresult viff_mmt_ticker::Generate(render_request*, ticks t, pixelimage*, heapbuffer*) {
  if (PrepareLines(t) != K_OK) return K_FAIL;
  const ticks c = ToContentTime(t);
  const double p = GetValueAt(c, "mmt_position"), s = GetValueAt(c, "mmt_space");
  const int64_t h = SelectedFont()->GetHeight();
  const int64_t gap = clamp_to_int(static_cast<double>(h) * s);
  const auto n = static_cast<int64_t>(Lines().size());
  const int64_t H = frame.height, W = frame.width;
  const int64_t F = -(gap * (n - 1) + TotalWidth());
  int64_t x = scroll_position(W, F, p);
  for (size_t i = 0; i < Lines().size(); i++) {
    const line_entry& l = Lines()[i];
    if (x < W && x + l.width > 0 && l.text[0]) PasteLine(i, static_cast<int32_t>(x), to_int32(H / 2 - l.height / 2));
    x += l.width + gap;
  }
  EndFrame();
  return K_OK;
}

// ---- the module ----------------------------------------------------------------------------------

namespace {

a_class* register_once() {
  if (!module_prerequisite("mmeditor")) return nullptr;
  a_class* root = register_effect_group("mmtext", "viff_sg_text", effect_factory<mmtext>);
  if (!root) return nullptr;  // the editor's text generators are missing
  (void)register_ranged_float_class("mmtextvar", 0, 0, 0, "VEGenericVars");
  (void)register_ranged_float_class("mmt_position", 0, 1, 0.5, "mmtextvar");
  (void)register_ranged_float_class("mmt_space", 0, 10, 0.1, "mmtextvar");
  (void)register_effect_leaf("viff_mmt_credits", "mmtext", effect_factory<viff_mmt_credits>);
  (void)register_effect_leaf("viff_mmt_ticker", "mmtext", effect_factory<viff_mmt_ticker>);
  return root;
}

}  // namespace

a_class* register_mmtext_module() {
  static a_class* const record = register_once();
  return record;
}

a_class* mmtext_module_entry(kclassloader*) { return register_mmtext_module(); }
