// The signal generators: the frame path of a generator, the text generators with their font and text
// mask, the time code, the text line and the gradient line.
#include "plugin/mmeditor/effects/signalgen/i_viff_signalgen.h"

#include <cstring>
#include <string_view>

#include "kernel/a_class.h"
#include "kernel/i_floatmmd.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/draw/i_surface.h"
#include "plugin/mmeditor/effects/bmfilter/i_viff_bmf_misc.h"
#include "plugin/mmeditor/effects/effect_math.h"
#include "plugin/mmeditor/effects/effect_rows.h"
#include "plugin/mmeditor/effects/is_a.h"
#include "plugin/mmeditor/effects/shared_rows.h"
#include "plugin/mmeditor/effects/viffect_classes.h"
#include "sos/vekpix/calendartime.h"
#include "sos/vekpix/imagesize.h"
#include "sos/vekpix/renderbands.h"

namespace {

using fx::is_a;

// out holds the text (its block is kept from frame to frame); K_NOMEM when it could not take it whole.
kresult set_text(kstring* out, std::string_view text) {
  out->Clear();
  if (text.empty()) return K_OK;
  return out->Write(text.data(), static_cast<int32_t>(text.size()), nullptr) == K_OK ? K_OK : K_NOMEM;
}

using fx::font_params;
using Text = fx::text_string::params;
using Line = fx::gradient_line::params;

// register_viff_sg_text_classes takes the size row by its index 1, so the order of these two rows
// matters.
constexpr fx::param<font_params> kFont[] = {fx::font_face_row<font_params>(), fx::font_size_row<font_params>()};
constexpr fx::param<Text> kText[] = {fx::font_face_row<Text>(), fx::font_size_row<Text>(),
                                     fx::text<Text>("qx7TextString", &Text::text)};
constexpr fx::param<Line> kLine[] = {fx::shared<Line>("VEPoint0X", &Line::x0), fx::shared<Line>("VEPoint0Y", &Line::y0),
                                     fx::shared<Line>("VEPoint1X", &Line::x1), fx::shared<Line>("VEPoint1Y", &Line::y1),
                                     fx::colour<Line>("from", &Line::from),      fx::colour<Line>("to", &Line::to)};

}  // namespace

// The result is a view into text, so text must outlive it. After a cut at the end no 0 byte
// follows directly, so a caller that needs a C string has to copy it first. A null text gives an
// empty view.
std::string_view fx::trimmed(const char* text) {
  std::string_view v(text ? text : "");
  // Just these six characters count as blank; bytes above 127 do not match, so a multi-byte UTF-8
  // character at either end stays whole.
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!v.empty() && blank(v.front())) v.remove_prefix(1);
  while (!v.empty() && blank(v.back())) v.remove_suffix(1);
  return v;
}

// ---- the generator --------------------------------------------------------------------------------

bool viff_signalgen::HasAudio() {
  // The answer is yes as soon as one child reports audio, and no without children. The audio
  // methods below likewise hand their work to the children.
  void** refs = nullptr;
  int32_t n = 0;
  ChildRefs(&refs, &n);
  for (int32_t i = 0; i < n; i++)
    if (timevanda* child = ChildOf(refs[i]); child && child->HasAudio()) return true;
  return false;
}

kresult viff_signalgen::PrepareAudio(render_request* request, int32_t channels) {
  return PrepareChildAudio(request, channels);
}

int32_t* viff_signalgen::GetAudioFrame(render_request* request, ticks t) { return MixChildAudio(request, t); }

kresult viff_signalgen::GetAudioBlock(render_request* request, const ticks* times, int32_t frames, int32_t* out, uint8_t* sounded) {
  return MixChildAudioBlock(request, times, frames, out, sounded);
}

kresult viff_signalgen::DeclareTimeVariables() {
  (void)EnsureFrameSize();  // only fills in a missing size
  return timevanda::DeclareTimeVariables();
}

bool viff_signalgen::IsEffect() { return false; }

// Returns the generator's own frame, which the next call overwrites, or null when the size is
// refused or the allocation fails. rendered goes to 0 first and to 1 only at the end, so a failed
// call leaves it at 0.
pixelimage* viff_signalgen::RenderVideoFrame(render_request* request, ticks t, pixelimage* scratch,
                                             heapbuffer* weights) {
  rendered = 0;
  // A size from a project passes the image size cap first: nothing is drawn above it.
  const int64_t w = GetMemberInt("Width", 0), h = GetMemberInt("Height", 0);
  // The size is checked in 64 bits before it is narrowed to int; the other order could turn a huge
  // width into a small valid one.
  if (check_image_size(w, h) != VX_OK || frame.Allocate(static_cast<int>(w), static_cast<int>(h)) != VX_OK)
    return nullptr;
  // frame is a member and may still hold the last picture, so it is wiped first. The result of
  // Generate is ignored below: one that fails before drawing leaves a transparent picture rather
  // than old pixels.
  const argb clear = black_alpha(0);
  frame.Fill(&clear);
  Generate(request, t, scratch, weights);
  if (RenderChildren(request, t, scratch, weights)) ApplyOpacity(request, t, &frame, "qx7_SourceOpacity");
  rendered = 1;
  return &frame;
}

// The default picture is an opaque white ellipse as large as the frame, for a generator that
// supplies nothing of its own.
kresult viff_signalgen::Generate(render_request*, ticks, pixelimage*, heapbuffer*) {
  frame.FillEllipse(0, 0, frame.width, frame.height, white_alpha(255), 0);
  return K_OK;
}

// ---- the text generators --------------------------------------------------------------------------

kresult viff_sg_text::AcceptDrop(ticks, object* dropped) { return is_a(dropped, "fontitem") ? K_OK : K_FAIL; }

// Null when the member is absent, has no class or is not a font; text_font::Select then fails and
// no text is drawn.
font* viff_sg_text::Handle() {
  object* member = GetMember("Font");
  return member && member->GetClass() && member->IsType("font") ? dynamic_cast<font*>(member) : nullptr;
}

// Must run before a process method reads s.font. The scratch only borrows a pointer to this
// generator's font_, so it must not use it after the generator is gone. The handle is looked up
// anew each time, as the member can have changed.
void viff_sg_text::LendTo(fx::text_scratch& s) {
  font_.SetHandle(Handle());
  s.font = &font_;
}

// Takes the face and size as they are at time t, then the same route as the text effects: the
// trimmed name goes to text_font::Select.
kresult viff_sg_text::SelectTextFont(ticks t) {
  font_.SetHandle(Handle());
  const font_params p = fx::params_at(this, fx::font_table(), t);
  return font_.Select(fx::trimmed(p.face.c_str()), p.size);
}

namespace fx {

table<font_params> font_table() { return kFont; }

// Tries the wanted face, then the two fallbacks, and remembers the name that was asked for, not
// the one that was found. A missing face therefore costs its attempts once; the same request
// returns early while the handle still holds the font chosen then.
kresult text_font::Select(std::string_view name, double size_value) {
  if (!handle) return K_FAIL;
  const int32_t size = clamp_to_int(size_value);
  // The same request as last time: the handle still holds what it selected then.
  if (selected && handle->GetCurrentFont() == selected && size == selected_size && name == selected_name) return K_OK;
  // Forgotten before the attempts, so that a failure is not mistaken next time for the last
  // successful request.
  selected_size = -1;
  selected_name.assign(name);
  // The first pointer refers to the text of selected_name, which must not change while the loop
  // runs.
  const char* faces[] = {selected_name.c_str(), "pelquin_default", "internal"};
  for (const char* face : faces) {
    if (set_text(&spec, face) != K_OK) continue;  // a name cut short could select another face
    // The specification is the face, a space and the size: "internal" at 24 becomes "internal 24".
    spec.Append(" ");
    spec.AppendInt(size);
    // Success needs both a parsed specification and a current font; otherwise the next face is
    // tried.
    if (handle->ParseSpec(spec.GetText()) == K_OK && handle->GetCurrentFont()) {
      selected = handle->GetCurrentFont();
      selected_size = size;
      return K_OK;
    }
  }
  return K_FAIL;
}

// Does not clear the target: the callers hand in a transparent black image, which the mask made
// afterwards relies on.
kresult text_scratch::DrawWhiteText(pixelimage* target, const char* text, int32_t x, int32_t y, int32_t flags) {
  if (!font || !font->Selected() || !target) return K_FAIL;
  if (canvas.SetImage(target) != K_OK) return K_FAIL;  // below 8 × 8
  canvas.SetFont(font->Selected());
  // White on black makes a pixel's brightness follow the glyph's coverage, which
  // alpha_from_brightness then turns into the alpha.
  canvas.SetColor(white_alpha(255));
  canvas.SetDrawMode(DRAWMODE_TINT);
  canvas.MovePen(x, y);
  // Blended by the glyphs' coverage: the grey levels of the edges stay, so the mask is smooth.
  const kresult r = static_cast<kresult>(canvas.DrawText(text, flags, false));
  canvas.SetImage(nullptr);  // the bitmap lets go of the target's pixels
  return r;
}

table<font_params> digitime::Table() const { return kFont; }

kresult digitime::process(const params& p, pixelimage& frame, scratch& s) const {
  if (!s.font || s.font->Select(trimmed(p.face.c_str()), p.size) != K_OK) return K_FAIL;  // the frame stays transparent
  char text[64];
  // s.time must hold the time to show before process is called.
  format_time_code(s.time, text, sizeof text);
  s.DrawWhiteText(&frame, text, frame.width / 2, frame.height / 2, 0);
  // Runs after the drawing and over the whole frame; pixels the text did not touch are black and
  // get alpha 0.
  alpha_from_brightness(&frame);
  return K_OK;
}

table<text_string::params> text_string::Table() const { return kText; }

kresult text_string::process(const params& p, pixelimage& frame, scratch& s) const {
  if (!s.font || s.font->Select(trimmed(p.face.c_str()), p.size) != K_OK) return K_FAIL;
  // The copy gives the trimmed view its closing 0 byte, and the string lives in the scratch so
  // that its memory can serve the next frame too.
  s.shown.assign(trimmed(p.text.c_str()));
  // An empty text is a success with a transparent frame, while a font that cannot be selected is a
  // failure.
  if (s.shown.empty()) return K_OK;
  s.DrawWhiteText(&frame, s.shown.c_str(), frame.width / 2, frame.height / 2, 0);
  alpha_from_brightness(&frame);
  return K_OK;
}

// ---- the gradient line ----------------------------------------------------------------------------

table<gradient_line::params> gradient_line::Table() const { return kLine; }

kresult gradient_line::process(const params& p, pixelimage& frame, scratch&) const {
  const alpha_gradient line(p.x0, p.y0, p.x1, p.y1);
  const argb a = p.from, b = p.to;
  const double h = line.Length();
  const int w = frame.width;
  // Each call writes only the rows from y0 up to but not including y1 and just reads the captured
  // values, so the bands do not depend on one another.
  renderbands::ForPixelRows(frame.height, w, [&](int y0, int y1) {
    for (int y = y0; y < y1; y++) {
      argb* row = frame.Row(y);
      for (int x = 0; x < w; x++) {
        double d0 = 0, d1 = 0;
        line.Distances(x, y, &d0, &d1);
        // The test of h comes first and keeps the division below from running when the two points
        // coincide or nearly do.
        if (h > 0.001 && d0 + d1 < h) {
          argb px = 0;
          // Alpha and the three colours are mixed alike, one byte at a time. d1 weights the start
          // colour and d0 the end colour, so the nearer point has the greater share. The limit to
          // 0..255 keeps a byte from spilling into its neighbour.
          for (int shift = 0; shift < 32; shift += 8) {
            const double ca = a >> shift & 0xFF, cb = b >> shift & 0xFF;
            px |= static_cast<argb>(clamp_to_int((ca * d1 + cb * d0) / h, 0, 255)) << shift;
          }
          row[x] = px;
        } else {
          // Here the nearer point gives its plain colour, and at equal distances the start colour
          // wins.
          row[x] = d0 <= d1 ? a : b;
        }
      }
    }
  });
  return K_OK;
}

}  // namespace fx

void alpha_from_brightness(pixelimage* img) {
  effect_rows::for_each_row(img, [](argb* row, size_t n) {
    for (size_t i = 0; i < n; i++) {
      const argb p = row[i];
      const uint32_t g = p >> 8 & 0xFF;
      // Green counts twice, so a grey of 128 gives (128 + 256 + 128) / 4 = 128. The largest sum is
      // 1020, which becomes 255, so no limit is needed. The old alpha plays no part.
      const uint32_t a = ((p >> 16 & 0xFF) + 2 * g + (p & 0xFF)) >> 2;
      row[i] = a << 24 | g << 8;
    }
  });
}

// ---- registration ---------------------------------------------------------------------------------

kresult register_text_value_classes() {
  // Each result is stored before they are combined, so one failure does not keep the other classes
  // from being registered.
  const bool font_name = register_class("qx7FontName", "string", nullptr) != nullptr;
  const bool text = register_class("qx7TextString", "string", nullptr) != nullptr;
  const bool file = register_class("qx7TextFile", "localfile", nullptr) != nullptr;
  return font_name && text && file ? K_OK : K_FAIL;
}

kresult register_viff_sg_text_classes() {
  // The group is the family's, registered without a factory: this finds it taken.
  a_class* group = register_class("viff_sg_text", "viff_signalgen", nullptr);
  if (!group) return K_FAIL;
  // Registered only if no class of that name exists yet, with the range and default of the row
  // that the generators' font table uses.
  if (const fx::row& size = kFont[1]; !find_class(size.name))
    register_ranged_float_class(size.name, size.minimum, size.maximum, size.dflt, "VEGenericVars");
  // The font handle of each generator; never saved.
  if (!group->FindDeclaration("Font", true)) group->AddProperty("font", "Font", 0, nullptr, false, false, true);
  // The leaves name the group as their parent, so they follow it. If this one fails, the string
  // generator is not attempted.
  if (!register_effect_leaf("viff_sgtx_digitime", "viff_sg_text", effect_factory<viff_sgtx_digitime>)) return K_FAIL;
  if (!register_effect_leaf("viff_sgtx_string", "viff_sg_text", effect_factory<viff_sgtx_string>)) return K_FAIL;
  return K_OK;
}

kresult register_viff_sggr_line_class() {
  a_class* c = register_effect_leaf("viff_sggr_line", "viff_signalgen", effect_factory<viff_sggr_line>);
  if (!c) return K_FAIL;
  c->SetText("line", "draw line from one color to other");
  c->SetText("from_color", "choose the start point color");
  c->SetText("to_color", "choose the end point color");
  return K_OK;
}
