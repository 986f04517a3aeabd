// The signal generators: the frame path of a generator, the text generators with their font and text
// mask, the time code, the text line and the gradient line.
#include "plugin/mmeditor/effects/signalgen/i_viff_signalgen.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "kernel/a_class.h"
#include "kernel/i_floatmmd.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/draw/i_surface.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/views/i_fontview.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/effects/base/effect_panels.h"
#include "plugin/mmeditor/effects/bmfilter/i_viff_bmf_misc.h"
#include "plugin/mmeditor/effects/effect_math.h"
#include "plugin/mmeditor/effects/effect_rows.h"
#include "plugin/mmeditor/effects/effect_tools.h"
#include "plugin/mmeditor/effects/viffect_classes.h"
#include "sos/vekpix/imagesize.h"
#include "sos/vekpix/renderbands.h"

namespace {

bool is_a(object* o, const char* type) { return o && o->GetClass() && o->IsType(type); }

// The text without its leading and trailing ASCII white space (a view into it: nothing is copied).
std::string_view trimmed(const char* text) {
  std::string_view v(text ? text : "");
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!v.empty() && blank(v.front())) v.remove_prefix(1);
  while (!v.empty() && blank(v.back())) v.remove_suffix(1);
  return v;
}

// out holds the text (its block is kept from frame to frame).
void set_text(kstring* out, std::string_view text) {
  (void)out->Clear();
  if (!text.empty()) (void)out->Write(text.data(), static_cast<int32_t>(text.size()), nullptr);
}

}  // namespace

// ---- the generator --------------------------------------------------------------------------------

bool viff_signalgen::HasAudio() {
  void** refs = nullptr;
  int32_t n = 0;
  (void)ChildRefs(&refs, &n);
  for (int32_t i = 0; i < n; i++)
    if (timevanda* child = ChildOf(refs[i]); child && child->HasAudio()) return true;
  return false;
}

kresult viff_signalgen::PrepareAudio(render_request* request, int32_t channels) {
  return PrepareChildAudio(request, channels);
}

int32_t* viff_signalgen::GetAudioFrame(render_request* request, ticks t) { return MixChildAudio(request, t); }

kresult viff_signalgen::DeclareTimeVariables() {
  (void)EnsureFrameSize();
  return timevanda::DeclareTimeVariables();
}

bool viff_signalgen::IsEffect() { return false; }

pixelimage* viff_signalgen::RenderVideoFrame(render_request* request, ticks t, pixelimage* scratch,
                                             heapbuffer* weights) {
  rendered = 0;
  // A size from a project passes the image size cap first: nothing is drawn above it.
  const int64_t w = GetMemberInt("Width", 0), h = GetMemberInt("Height", 0);
  if (check_image_size(w, h) != VX_OK || frame.Allocate(static_cast<int>(w), static_cast<int>(h)) != VX_OK)
    return nullptr;
  const argb clear = black_alpha(0);
  frame.Fill(&clear);
  (void)Generate(request, t, scratch, weights);
  if (RenderChildren(request, t, scratch, weights)) ApplyOpacity(request, t, &frame, "qx7_SourceOpacity");
  rendered = 1;
  return &frame;
}

kresult viff_signalgen::HandleTool(ticks, object* tool) {
  if (!is_tool_panel(tool)) return K_FAIL;
  AttachToolPanel(tool);
  return ShowVariables(dynamic_cast<effect_variable_page*>(tool));
}

kresult viff_signalgen::Generate(render_request*, ticks, pixelimage*, heapbuffer*) {
  frame.FillEllipse(0, 0, frame.width, frame.height, white_alpha(255), 0);
  return K_OK;
}

// ---- the text generators --------------------------------------------------------------------------

kresult viff_sg_text::AcceptDrop(ticks, object* dropped) { return is_a(dropped, "fontitem") ? K_OK : K_FAIL; }

kresult viff_sg_text::HandleTool(ticks t, object* tool) {
  if (is_a(tool, "fontitem")) {
    auto* item = dynamic_cast<fontitem*>(tool);
    (void)SetTextKeyframe(ToContentTime(t), "qx7FontName", item && item->GetFace() ? item->GetFace() : "");
    return K_OK;
  }
  return viff_signalgen::HandleTool(t, tool);
}

kresult viff_sg_text::DeclareTimeVariables() {
  (void)viff_signalgen::DeclareTimeVariables();
  (void)GetOrCreateTimedProperty("qx7FontName");
  (void)GetOrCreateTimedProperty("sgtx_fontsize");
  return K_OK;
}

kresult viff_sg_text::SelectTextFont(ticks t) {
  object* member = GetMember("Font");
  auto* handle = member && member->GetClass() && member->IsType("font") ? dynamic_cast<font*>(member) : nullptr;
  if (!handle) return K_FAIL;
  const ticks c = ToContentTime(t);
  const int32_t size = clamp_to_int(GetValueAt(c, "sgtx_fontsize"));
  (void)GetTextAt(c, "qx7FontName", &text_value);
  const std::string_view name = trimmed(text_value.GetText());
  // The same request as last time: the handle still holds what it selected then.
  if (selected && handle->GetCurrentFont() == selected && size == selected_size &&
      name == std::string_view(selected_name.GetText()))
    return K_OK;
  selected_size = -1;
  set_text(&selected_name, name);
  const char* faces[] = {selected_name.GetText(), "pelquin_default", "internal"};
  for (const char* face : faces) {
    set_text(&spec, face);
    (void)spec.Append(" ");
    (void)spec.AppendInt(size);
    if (handle->ParseSpec(spec.GetText()) == K_OK && handle->GetCurrentFont()) {
      selected = handle->GetCurrentFont();
      selected_size = size;
      return K_OK;
    }
  }
  return K_FAIL;
}

kresult viff_sg_text::AlphaFromBrightness() {
  alpha_from_brightness(&frame);
  return K_OK;
}

void alpha_from_brightness(pixelimage* img) {
  effect_rows::for_each_row(img, [](argb* row, size_t n) {
    for (size_t i = 0; i < n; i++) {
      const argb p = row[i];
      const uint32_t g = p >> 8 & 0xFF;
      const uint32_t a = ((p >> 16 & 0xFF) + 2 * g + (p & 0xFF)) >> 2;
      row[i] = a << 24 | g << 8;
    }
  });
}

kresult viff_sg_text::DrawWhiteText(pixelimage* target, const char* text, int32_t x, int32_t y, int32_t flags) {
  if (!selected || !target) return K_FAIL;
  if (canvas.SetImage(target) != K_OK) return K_FAIL;  // below 8 × 8
  (void)canvas.SetFont(selected);
  (void)canvas.SetColor(white_alpha(255));
  (void)canvas.SetDrawMode(DRAWMODE_TINT);
  (void)canvas.MovePen(x, y);
  // Blended by the glyphs' coverage: the grey levels of the edges stay, so the mask is smooth.
  const kresult r = static_cast<kresult>(canvas.DrawText(text, flags, false));
  (void)canvas.SetImage(nullptr);  // the bitmap lets go of the target's pixels
  return r;
}

size_t format_time_code(ticks t, char* out, size_t size) {
  int64_t ms = 0, s = 0, m = 0, h = 0;
  split_time_microseconds(t, nullptr, &ms, &s, &m, &h, nullptr, nullptr);
  const int n = std::snprintf(out, size, "%01" PRId64 ":%02" PRId64 ":%02" PRId64 ":%03" PRId64, h, m, s, ms);
  return n < 0 ? 0 : static_cast<size_t>(n);
}

kresult viff_sgtx_digitime::Generate(render_request*, ticks t, pixelimage*, heapbuffer*) {
  if (SelectTextFont(t) != K_OK) return K_FAIL;  // the frame stays transparent
  char text[64];
  (void)format_time_code(ToContentTime(t), text, sizeof text);
  (void)DrawWhiteText(&frame, text, frame.width / 2, frame.height / 2, 0);
  return AlphaFromBrightness();
}

kresult viff_sgtx_string::DeclareTimeVariables() {
  (void)viff_sg_text::DeclareTimeVariables();
  (void)GetOrCreateTimedProperty("qx7TextString");
  return K_OK;
}

kresult viff_sgtx_string::Generate(render_request*, ticks t, pixelimage*, heapbuffer*) {
  if (SelectTextFont(t) != K_OK) return K_FAIL;
  (void)GetTextAt(ToContentTime(t), "qx7TextString", &text_value);
  set_text(&shown_text, trimmed(text_value.GetText()));
  if (!shown_text.HasText()) return K_OK;
  (void)DrawWhiteText(&frame, shown_text.GetText(), frame.width / 2, frame.height / 2, 0);
  return AlphaFromBrightness();
}

// ---- the gradient line ----------------------------------------------------------------------------

kresult viff_sggr_line::DeclareTimeVariables() {
  (void)viff_signalgen::DeclareTimeVariables();
  for (const char* name : {"VEPoint0X", "VEPoint0Y", "VEPoint1X", "VEPoint1Y"}) {
    (void)GetOrCreateTimedProperty(name);
    (void)AddVariableName(name);
  }
  (void)DeclareColourVariables("from");
  (void)DeclareColourVariables("to");
  return K_OK;
}

kresult viff_sggr_line::Generate(render_request*, ticks t, pixelimage*, heapbuffer*) {
  const ticks c = ToContentTime(t);
  const alpha_gradient line(GetValueAt(c, "VEPoint0X"), GetValueAt(c, "VEPoint0Y"), GetValueAt(c, "VEPoint1X"),
                            GetValueAt(c, "VEPoint1Y"));
  argb a = 0, b = 0;
  GetColourAt(&a, "from", t);
  GetColourAt(&b, "to", t);
  const double h = line.Length();
  const int w = frame.width;
  renderbands::ForPixelRows(frame.height, w, [&](int y0, int y1) {
    for (int y = y0; y < y1; y++) {
      argb* row = frame.Row(y);
      for (int x = 0; x < w; x++) {
        double d0 = 0, d1 = 0;
        line.Distances(x, y, &d0, &d1);
        if (h > 0.001 && d0 + d1 < h) {
          argb p = 0;
          for (int shift = 0; shift < 32; shift += 8) {
            const double ca = a >> shift & 0xFF, cb = b >> shift & 0xFF;
            p |= static_cast<argb>(clamp_to_int((ca * d1 + cb * d0) / h, 0, 255)) << shift;
          }
          row[x] = p;
        } else {
          row[x] = d0 <= d1 ? a : b;
        }
      }
    }
  });
  return K_OK;
}

kresult viff_sggr_line::HandleTool(ticks t, object* tool) {
  if (!tool) return K_FAIL;
  if (is_tool_panel(tool)) {
    (void)viff_signalgen::HandleTool(t, tool);
    line_tool = own_effect_tool(this, tool, "dragtool_line", "line");
    auto* g = dynamic_cast<gadget*>(tool);
    tool_gui = g ? g->GetGui() : nullptr;
    if (chooser_gui(tool)) {
      from_tool = own_effect_tool(this, tool, "dragtool", "from_color");
      to_tool = own_effect_tool(this, tool, "dragtool", "to_color");
    }
    return K_OK;
  }
  if (line_tool && tool == static_cast<object*>(line_tool)) {
    intpoint p0, p1;
    if (map_effect_line(this, t, line_tool, &p0, &p1) != K_OK) return K_FAIL;
    const ticks c = ToContentTime(t);
    (void)SetKeyframe(c, "VEPoint0X", p0.x);
    (void)SetKeyframe(c, "VEPoint0Y", p0.y);
    (void)SetKeyframe(c, "VEPoint1X", p1.x);
    (void)SetKeyframe(c, "VEPoint1Y", p1.y);
    return K_OK;
  }
  // The gui of the panel as it is now: the one kept at the hand-over may have gone since.
  gui* screen = chooser_gui(GetToolPanel());
  dragtool* pressed = button_tool(tool);
  if (!pressed || !screen || (pressed != from_tool && pressed != to_tool)) return viff_signalgen::HandleTool(t, tool);
  const bool start = pressed == from_tool;
  const char* name = start ? "from" : "to";
  kstring title;
  if (!tool_title(this, start ? "from_color" : "to_color", &title)) return K_OK;
  argb current = 0;
  GetColourAt(&current, name, t);
  uint8_t out[4] = {0, 0, 0, 0};
  if (screen->ChooseColour(title.GetText(), current, out) == K_OK) {
    (void)SetColourKeys(name, t, chosen_colour(out, 255));  // always keyed opaque
    RefreshToolPanel();
  }
  return K_OK;
}

// ---- registration ---------------------------------------------------------------------------------

kresult register_text_value_classes() {
  const bool font_name = register_class("qx7FontName", "string", nullptr) != nullptr;
  const bool text = register_class("qx7TextString", "string", nullptr) != nullptr;
  const bool file = register_class("qx7TextFile", "localfile", nullptr) != nullptr;
  return font_name && text && file ? K_OK : K_FAIL;
}

kresult register_viff_sg_text_classes() {
  // The group is the family's, registered without a factory: this finds it taken.
  a_class* group = register_class("viff_sg_text", "viff_signalgen", nullptr);
  if (!group) return K_FAIL;
  if (!find_class("sgtx_fontsize")) (void)register_ranged_float_class("sgtx_fontsize", 6, 256, 24, "VEGenericVars");
  // The font handle of each generator; never saved.
  if (!group->FindDeclaration("Font", true)) (void)group->AddProperty("font", "Font", 0, nullptr, false, false, true);
  if (!register_effect_leaf("viff_sgtx_digitime", "viff_sg_text", effect_factory<viff_sgtx_digitime>)) return K_FAIL;
  if (!register_effect_leaf("viff_sgtx_string", "viff_sg_text", effect_factory<viff_sgtx_string>)) return K_FAIL;
  return K_OK;
}

kresult register_viff_sggr_line_class() {
  a_class* c = register_effect_leaf("viff_sggr_line", "viff_signalgen", effect_factory<viff_sggr_line>);
  if (!c) return K_FAIL;
  (void)c->SetText("line", "draw line from one color to other");
  (void)c->SetText("from_color", "choose the start point color");
  (void)c->SetText("to_color", "choose the end point color");
  return K_OK;
}
