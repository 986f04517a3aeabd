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
#include "plugin/mmeditor/effects/shared_rows.h"
#include "plugin/mmeditor/effects/viffect_classes.h"
#include "sos/vekpix/mutex.h"

namespace {

// Values beyond the 32-bit range stop at its nearest end instead of wrapping, so a total of
// 3,000,000,000 pixels becomes 2,147,483,647 and not a negative size.
int32_t to_int32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// A position along the scroll, trunc(from + (to − from) × p), in 64 bits (the block of a long file at
// a wide spacing is longer than 32 bits can count).
int64_t scroll_position(int64_t from, int64_t to, double p) {
  double v = static_cast<double>(from) + static_cast<double>(to - from) * p;
  // Not-a-number passes through std::clamp unchanged, and converting it to an integer is
  // undefined, so it becomes 0 first.
  if (v != v) v = 0;
  constexpr double kLimit = 9.0e18;
  // The limit lies a little inside the range of int64_t, whose top is about 9.22e18, so the
  // conversion is defined even for a huge or infinite position.
  return static_cast<int64_t>(std::clamp(v, -kLimit, kLimit));
}

using fx::scroll_params;

// The module's own variable classes, under mmtextvar.
constexpr fx::param<scroll_params> kPosition =
    fx::unlisted(fx::number<scroll_params>("mmt_position", 0, 1, 0.5, &scroll_params::position));
// The gap between neighbouring lines as a share of the font's height, in the ticker too: at the
// default 0.1 a font 20 pixels high gives a gap of 2.
constexpr fx::param<scroll_params> kSpace =
    fx::unlisted(fx::number<scroll_params>("mmt_space", 0, 10, 0.1, &scroll_params::space));
constexpr fx::param<scroll_params> kScroll[] = {fx::font_face_row<scroll_params>(), fx::font_size_row<scroll_params>(),
                                                fx::text<scroll_params>("qx7TextFile", &scroll_params::file), kPosition,
                                                kSpace};
// Repeats the scroll table and adds the alignment, which ticker::process does not read.
constexpr fx::param<scroll_params> kCredits[] = {
    fx::font_face_row<scroll_params>(), fx::font_size_row<scroll_params>(),
    fx::text<scroll_params>("qx7TextFile", &scroll_params::file), kPosition, kSpace,
    fx::unlisted(fx::shared<scroll_params>("qx7_text_align", &scroll_params::align))};

}  // namespace

namespace fx {

// ---- the lines -----------------------------------------------------------------------------------

table<scroll_params> scroll_group::Table() const { return kScroll; }
table<scroll_params> credits::Table() const { return kCredits; }
table<scroll_params> ticker::Table() const { return kScroll; }

// The pictures stay in their slots and only the slots become free, so later lines can be drawn
// into them. The entries point into loaded, so both are emptied together.
void text_lines::ForgetLines() {
  entries.clear();
  split.clear();
  loaded.clear();
  total_height = total_width = 0;
  measured_size = -1;
  built = false;
  measured_face.Clear();
  for (line_picture& p : pictures) {
    p.line = -1;
    p.shown = false;
  }
  free_pictures.clear();
  // Filled from the highest slot down, since PasteLine takes from the back: slot 0 is handed out
  // first.
  for (size_t i = pictures.size(); i > 0; i--) free_pictures.push_back(static_cast<int32_t>(i - 1));
  picture_of_line.clear();
}

kresult text_lines::Prepare(std::string_view file_name, std::string_view face, double size, text_scratch& s) {
  bool changed = false;
  if (file.Refresh(file_name, &changed) != K_OK || !s.font || s.font->Select(face, size) != K_OK) {
    // Clearing built here makes the next call that succeeds split and measure again, even if the
    // file reported its change during the failed one.
    ForgetLines();
    return K_FAIL;
  }
  font* f = s.font->Selected();
  const bool same_font = f->size == measured_size && std::strcmp(f->GetName(), measured_face.GetText()) == 0;
  if (changed || !same_font || !built) {
    ForgetLines();
    // Splitting and measuring are serialised with every other text split of the program.
    scopedlock hold(&library_mutex);
    // The split works on a copy, and the entries below point into that copy, so it must stay
    // untouched until the next ForgetLines.
    loaded.assign(file.Text());
    split_text_lines(&loaded, &split);
    const int32_t h = f->GetHeight();
    int64_t th = 0, tw = 0;
    entries.reserve(split.size());
    for (const text_line& l : split) {
      const char* text = loaded.data() + l.offset;
      // An empty line has no width but the full font height, so it still opens a vertical space in
      // the credits.
      const int32_t w = l.length ? f->TextWidth(text) : 0;
      entries.push_back({text, w, h});
      th += h;
      tw += w;
    }
    total_height = to_int32(th);
    total_width = to_int32(tw);
    measured_face.SetText(f->GetName());
    measured_size = f->size;
    picture_of_line.assign(entries.size(), -1);
    built = true;
  }
  // A text of empty lines alone has height but no width and fails here; built stays true, so the
  // following frames do not split it again.
  return total_height != 0 && total_width != 0 ? K_OK : K_FAIL;
}

bool text_lines::DrawLine(size_t i, pixelimage* image, text_scratch& s) {
  const line_entry& l = entries[i];
  // Padded to 8 × 8: the bitmap the text is drawn through refuses anything smaller, and a narrow or low
  // line (one character, a small size) would vanish.
  if (image->Allocate(std::max(l.width, 8), std::max(l.height, 8)) != VX_OK) return false;
  const argb clear = black_alpha(0);
  image->Fill(&clear);
  // Drawn from the top left corner, because PasteLine cuts the padding off at the right and bottom
  // only.
  s.DrawWhiteText(image, l.text, 0, 0, TEXT_LEFT | TEXT_TOP);
  // Each pixel's mask depends on that pixel alone, and the line is copied into the cleared frame (whose
  // pixels are their own mask), so the mask is made once here rather than over the frame each time.
  alpha_from_brightness(image);
  lines_drawn++;
  return true;
}

// Draws the line's picture only if it holds no slot yet; otherwise the picture from an earlier
// frame is pasted again. Prepare must have succeeded before, and EndFrame must follow the last
// paste of a frame.
void text_lines::PasteLine(size_t i, int32_t x, int32_t y, pixelimage* frame, text_scratch& s) {
  const line_entry& l = entries[i];
  if (i >= picture_of_line.size() || l.width <= 0 || l.height <= 0 || !l.text[0]) return;
  int32_t slot = picture_of_line[i];
  if (slot < 0) {
    if (free_pictures.empty()) {
      pictures.emplace_back();
      free_pictures.push_back(static_cast<int32_t>(pictures.size() - 1));
    }
    slot = free_pictures.back();
    // The slot leaves the free list only after the drawing succeeded, so a failed attempt loses no
    // slot and the line can be tried again in the next frame.
    if (!DrawLine(i, &pictures[slot].image, s)) return;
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
  view.PasteInto(frame, &at);
}

// A picture not pasted since the previous call gives its slot back. Without this call slots would
// stay taken as lines scroll out, and the pictures would pile up.
void text_lines::EndFrame() {
  for (size_t s = 0; s < pictures.size(); s++) {
    line_picture& p = pictures[s];
    if (p.line >= 0 && !p.shown) {
      // Both directions of the link are cut, or the line would later paste a slot that by then
      // holds another line.
      picture_of_line[p.line] = -1;
      p.line = -1;
      free_pictures.push_back(static_cast<int32_t>(s));
    }
    p.shown = false;
  }
}

// ---- credits and ticker --------------------------------------------------------------------------

kresult credits::process(const params& p, pixelimage& frame, scratch& s) const {
  text_lines& lines = s.lines;
  if (lines.Prepare(trimmed(p.file.c_str()), trimmed(p.face.c_str()), p.size, s) != K_OK) return K_FAIL;
  // The frame path cleared the work image just before.
  const double pos = p.position, sp = p.space, a = p.align;
  const int64_t h = s.font->Selected()->GetHeight();
  const int64_t gap = clamp_to_int(static_cast<double>(h) * sp);
  const auto n = static_cast<int64_t>(lines.Lines().size());
  const int64_t H = frame.height, W = frame.width;
  // The end position is minus the height of the whole block, with one gap fewer than lines. Three
  // lines of 20 pixels with gaps of 2 give −64; in a frame 100 high the scroll runs from 100 to
  // −64 and stands at 18 for position 0.5.
  const int64_t F = -(gap * (n - 1) + lines.TotalHeight());
  int64_t y = scroll_position(H, F, pos);
  for (size_t i = 0; i < lines.Lines().size(); i++) {
    const text_lines::line_entry& l = lines.Lines()[i];
    // Lines partly in the frame count as visible. The test also keeps y small enough for the
    // 32-bit conversion below.
    if (y < H && y + h > 0 && l.text[0]) {
      const int32_t x = clamp_to_int(static_cast<double>(W - l.width) * (a + 1) / 2);
      lines.PasteLine(i, x, static_cast<int32_t>(y), &frame, s);
    }
    // Advances for skipped and empty lines too, so that a line's place does not depend on which
    // others are visible.
    y += h + gap;
  }
  lines.EndFrame();
  return K_OK;
}

kresult ticker::process(const params& p, pixelimage& frame, scratch& s) const {
  text_lines& lines = s.lines;
  if (lines.Prepare(trimmed(p.file.c_str()), trimmed(p.face.c_str()), p.size, s) != K_OK) return K_FAIL;
  const double pos = p.position, sp = p.space;
  const int64_t h = s.font->Selected()->GetHeight();
  const int64_t gap = clamp_to_int(static_cast<double>(h) * sp);
  const auto n = static_cast<int64_t>(lines.Lines().size());
  const int64_t H = frame.height, W = frame.width;
  const int64_t F = -(gap * (n - 1) + lines.TotalWidth());
  int64_t x = scroll_position(W, F, pos);
  for (size_t i = 0; i < lines.Lines().size(); i++) {
    const text_lines::line_entry& l = lines.Lines()[i];
    if (x < W && x + l.width > 0 && l.text[0])
      lines.PasteLine(i, static_cast<int32_t>(x), to_int32(H / 2 - l.height / 2), &frame, s);
    // An empty line adds no width but one more gap, so it widens the space between its neighbours.
    x += l.width + gap;
  }
  lines.EndFrame();
  return K_OK;
}

}  // namespace fx

// ---- the module ----------------------------------------------------------------------------------

namespace {

a_class* register_once() {
  if (!module_prerequisite("mmeditor")) return nullptr;
  a_class* root = register_effect_group("mmtext", "viff_sg_text", effect_factory<mmtext>);
  if (!root) return nullptr;  // the editor's text generators are missing
  // The group comes before the two variables that name it as their base.
  register_ranged_float_class("mmtextvar", 0, 0, 0, "VEGenericVars");
  // Name, range and default come from the same rows that the tables use, so the two cannot drift
  // apart.
  for (const fx::row& r : {kPosition, kSpace})
    register_ranged_float_class(r.name, r.minimum, r.maximum, r.dflt, "mmtextvar");
  register_effect_leaf("viff_mmt_credits", "mmtext", effect_factory<viff_mmt_credits>);
  register_effect_leaf("viff_mmt_ticker", "mmtext", effect_factory<viff_mmt_ticker>);
  return root;
}

}  // namespace

a_class* register_mmtext_module() {
  // The static makes the registration run once even when several threads arrive together; a null
  // result is kept too, so a failed first call is not retried.
  static a_class* const record = register_once();
  return record;
}

a_class* mmtext_module_entry(kclassloader*) { return register_mmtext_module(); }
