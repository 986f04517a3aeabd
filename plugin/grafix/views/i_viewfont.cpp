// viewfont and showfont: the font test view with its shared pixel height, and the font document view.
#include "plugin/grafix/views/i_viewfont.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_num.h"
#include "kernel/i_stringtext.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/views/i_fontview.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "sos/ktext/kresult.h"

namespace {

constexpr double kMinHeight = 4;
constexpr double kMaxHeight = 512;
constexpr double kDefaultHeight = 14;

// The reference belongs to the class and not to a view, which is what makes the height common to
// all viewfonts. Its number is made on first use; null comes back when the class is not
// registered, has no such member or the number cannot be made.
num* pixel_height_member() {
  a_class* c = find_class("viewfont");
  a_ref* r = c ? c->FindMember("PixelHeight") : nullptr;
  if (!r) return nullptr;
  if (!r->IsAttached() && r->Construct("fontsize", "PixelHeight", 0, A_REF_HERE) != K_OK) return nullptr;
  return dynamic_cast<num*>(r->member);
}

double clamp_height(double h) {
  // NaN would pass both comparisons below and come out unchanged, so it is caught first. Infinity
  // takes this way too and gives 4, not 512.
  if (!std::isfinite(h)) return kMinHeight;
  return h < kMinHeight ? kMinHeight : h > kMaxHeight ? kMaxHeight : h;
}

// The shortest text that reads back as the same double.
std::string number_text(double v) {
  char text[64];
  for (int digits = 1; digits <= 17; digits++) {
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    if (std::strtod(text, nullptr) == v) break;
  }
  return text;
}

// The text a class holds under the key (its translation text for "translation"), else the fallback.
std::string class_text(const char* class_name, const char* key, const char* fallback) {
  a_class* c = find_class(class_name);
  auto* t = c ? dynamic_cast<stringtext*>(c->GetText(key)) : nullptr;
  kstring text;
  if (t) t->Get(nullptr, &text, nullptr);
  // The result is copied into a std::string before the local kstring goes away. An empty text
  // counts as missing and gives the fallback.
  return text.HasText() ? text.GetText() : fallback;
}

// "<face> <integer part of the height>".
std::string font_spec(const char* face) {
  // The cast cuts the fraction off: a height of 14.9 asks for "<face> 14".
  return std::string(face ? face : "") + " " + std::to_string(static_cast<int64_t>(viewfont_pixel_height()));
}

}  // namespace

double viewfont_pixel_height() {
  num* n = pixel_height_member();
  // Callers get a usable height even before the class is registered, although
  // set_viewfont_pixel_height then fails.
  return n ? n->GetDouble() : kDefaultHeight;
}

kresult set_viewfont_pixel_height(double height) {
  num* n = pixel_height_member();
  if (!n) return K_FAIL;
  return n->SetDouble(clamp_height(height)) == K_OK ? K_OK : K_FAIL;
}

viewfont::viewfont() {
  SetSizeFlags(FBIT_NEEDWIDESTCHILD | FBIT_NEEDCHILDHEIGHTSADDED);
  SetBackgroundStyle(FBIT_BG_NONE);
}

object* viewfont::Input(object* input) {
  gui* g = GetGui();
  if (!g || !input) return base::Input(input);
  if (input->IsType("font")) {
    auto* f = dynamic_cast<font*>(input);
    if (!f) return base::Input(input);
    // Face and class name are stored before the rebuild at the end, because BuildBody reads them
    // from the fields. A font also brings its own height into the shared value; a fontitem leaves
    // the height as it is.
    face.SetText(f->GetName());
    class_name.SetText(input->GetClass()->GetName());
    set_viewfont_pixel_height(f->GetHeight());
  } else if (input->IsType("fontitem")) {
    auto* item = dynamic_cast<fontitem*>(input);
    if (!item) return base::Input(input);
    face.SetText(item->GetFace());
    class_name.SetText(item->GetClassText());
  } else if (input->IsType("button")) {
    // Every button writes the height back (clamped) and shows it; the height buttons change it first.
    if (!height_buttons.Run(g, input, nullptr)) set_viewfont_pixel_height(viewfont_pixel_height());
    // The box must follow the new height, because Layout reads the box back into the shared value:
    // with 14 still in the box, the next layout would undo a step to 15.
    if (auto* size = dynamic_cast<stringbox*>(GetChildGadget("SizeBox")))
      size->SetBoxText(number_text(viewfont_pixel_height()).c_str());
    Invalidate(g);
    // A button needs no rebuild: the next Layout puts the new height on the test lines.
    return input;
  } else {
    return base::Input(input);
  }
  // Only a new font or fontitem gets here. The old rows are removed first so that Rebuild does not
  // add to them.
  RemoveAllChildren();
  Rebuild(g);
  Invalidate(g);
  return input;
}

kresult viewfont::OnEvent(gui* g, guievent_record* event) {
  // The base sees only the keys that no button took.
  if (ForwardKeyToButtons(g, event) == K_OK) return K_OK;
  return base::OnEvent(g, event);
}

kresult viewfont::OnAttach(gui* g) {
  const kresult r = base::OnAttach(g);
  for (const char* name : {"FaceBox", "TestLabel"})
    if (gadget* box = GetChildGadget(name)) box->SetFlags(FBIT_READONLY, true);
  for (const char* name : {"SizeBox", "TestString"})
    if (gadget* box = GetChildGadget(name)) box->SetFlags(FBIT_READONLY, false);
  return r;
}

kresult viewfont::BuildBody(gui* g) {
  gadget* body = GetChildGadget("Body");
  // The rows go into Body only when it is really a child of this view; otherwise the view holds
  // them itself.
  gadget* host = body && body->GetParentGadget() == this ? body : this;
  const std::string height = std::to_string(static_cast<int64_t>(viewfont_pixel_height()));
  // One counter runs through the rows, so the numbered boxes differ across them: with all rows
  // made, the class row takes 1 and 2, the face label 3 and the height label 4.
  int32_t number = 0;
  // 1. The font class.
  if (gadget* row = host->AddRow(g, 1)) {
    row->AddNumberedStringBox(g, ++number, "string", (class_text("fontclass", "translation", "fontclass") + ":").c_str(), true);
    row->AddNumberedStringBox(g, ++number, "classname", class_name.GetText(), true);
  }
  // 2. The face.
  if (gadget* row = host->AddRow(g, 2)) {
    row->AddNumberedStringBox(g, ++number, "string", (class_text("fontitem", "translation", "fontitem") + ":").c_str(), true);
    if (auto* box = dynamic_cast<stringbox*>(GetChildGadget("FaceBox")); box && row->AddChild(g, box, "FaceBox") == K_OK) {
      box->SetBoxText(face.GetText());
      box->SetFlags(FBIT_READONLY, true);
    }
  }
  // 3. The height and its buttons.
  if (gadget* row = host->AddRow(g, 3)) {
    row->AddNumberedStringBox(g, ++number, "string", (class_text("viewfont", "PixelHeight", "test") + ":").c_str(), true);
    if (auto* box = dynamic_cast<stringbox*>(GetChildGadget("SizeBox")); box && row->AddChild(g, box, "SizeBox") == K_OK) {
      box->SetBoxText(height.c_str());
      box->SetFlags(FBIT_READONLY, false);
      box->SetRedrawRoot(this);
    }
    // Each function turns the present height into the wanted one without checking limits;
    // set_viewfont_pixel_height clamps, so Bigger at 512 stays at 512.
    const struct {
      const char* name;
      int32_t pattern;
      double (*height)(double now);
    } buttons[] = {{"Bigger", pattern_plus, [](double now) { return now + 1; }},
                   {"Smaller", pattern_minus, [](double now) { return now - 1; }},
                   {"Reset", pattern_loop_left, [](double) { return kDefaultHeight; }}};
    // BuildBody runs on every rebuild, and without this the commands of the earlier build would
    // remain beside the new ones.
    height_buttons.Clear();
    for (const auto& b : buttons) {
      auto* button_gadget = dynamic_cast<button*>(GetChildGadget(b.name));
      if (!button_gadget || row->AddChild(g, button_gadget, b.name) != K_OK) continue;
      button_gadget->SetPattern(b.pattern);
      // With the view as peer, a pressed button arrives in Input, whose button branch runs the
      // command registered below.
      button_gadget->SetPeer(this);
      // The function pointer is copied into the lambda, because the table is local and gone by the
      // time a button is pressed.
      height_buttons.Add(button_gadget, [height = b.height](gui*, object*) {
        set_viewfont_pixel_height(height(viewfont_pixel_height()));
        return true;
      });
    }
  }
  // 4. and 5. The two test lines, in the face at the height.
  const std::string spec = font_spec(face.GetText());
  if (gadget* label = AddMemberChild(g, "TestLabel")) {
    label->SetFontSpec(spec.c_str());
    if (auto* box = dynamic_cast<stringbox*>(label))
      box->SetBoxText((class_text("viewfont", "TestLabel", "test font here") + ":").c_str());
    label->SetFlags(FBIT_READONLY, true);
  }
  // This line stays writable so that the user can try other text; a rebuild puts the sample text
  // back.
  if (gadget* test = AddMemberChild(g, "TestString")) {
    test->SetFontSpec(spec.c_str());
    if (auto* box = dynamic_cast<stringbox*>(test)) box->SetBoxText("AaBbCc XxYyZz");
    test->SetFlags(FBIT_READONLY, false);
  }
  return K_OK;
}

kresult viewfont::Layout(gui* g) {
  for (const char* name : {"Bigger", "Smaller", "Reset"}) SetChildTexts(name, name);
  if (auto* size = dynamic_cast<stringbox*>(GetChildGadget("SizeBox"))) {
    kstring text;
    // This has to come before font_spec below, which reads the shared height. strtod takes a
    // leading number, so "20px" gives 20, while "abc" leaves end at the start and gives 0, which
    // is clamped.
    if (size->GetText(&text) == K_OK) {
      char* end = nullptr;
      const double v = std::strtod(text.GetText(), &end);
      set_viewfont_pixel_height(end == text.GetText() ? 0 : v);  // no number: 0, clamped to 4
    }
  }
  // The spec is made anew at each layout, which is how a change made in another viewfont reaches
  // these test lines.
  const std::string spec = font_spec(face.GetText());
  if (gadget* label = GetChildGadget("TestLabel")) {
    SetChildTexts("TestLabel", "TestLabel");
    label->SetFontSpec(spec.c_str());
  }
  if (gadget* test = GetChildGadget("TestString")) test->SetFontSpec(spec.c_str());
  // The base lays out last, once texts and fonts are set.
  return base::Layout(g);
}

object* viewfont_factory() { return new (std::nothrow) viewfont(); }
object* showfont_factory() { return new (std::nothrow) showfont(); }

kresult register_viewfont_class() {
  a_class* c = register_class("viewfont", "viewobject", viewfont_factory);
  if (!c) return K_FAIL;
  c->SetText("translation", "display/test type face");
  // pixel_height_member looks this property up by name and constructs the same "fontsize" type.
  c->AddProperty("fontsize", "PixelHeight", 0, nullptr, true, false, true);
  const struct {
    const char* type;
    const char* name;
    const char* text;
  } members[] = {
      {"stringbox", "FaceBox", "name of the type face"},   {"stringbox", "SizeBox", "pixel height of font"},
      {"button", "Bigger", "make font bigger"},             {"button", "Smaller", "decrease font size"},
      {"button", "Reset", "default font size"},             {"stringbox", "TestLabel", "test the font below"},
      {"stringbox", "TestString", "AaBbCc...XxYyZz"},
  };
  // BuildBody shows this text, with a colon added, as the label of the height row.
  c->SetText("PixelHeight", "height of font in pixels");
  for (const auto& m : members) {
    // BuildBody and Layout find these gadgets by name, so a name changed here must change there as
    // well.
    c->AddProperty(m.type, m.name, 0, nullptr, false, false, false);
    c->SetText(m.name, m.text);
  }
  // Both classes share one view; Input tells them apart by type.
  add_object_view("font", "viewfont");
  add_object_view("fontitem", "viewfont");
  return K_OK;
}

kresult register_showfont_class() {
  // showfont adds nothing to showdocument but its own class, to which the caption and the document
  // type are tied.
  a_class* c = register_class("showfont", "showdocument", showfont_factory);
  if (!c) return K_FAIL;
  c->SetText("translation", "display samples of this typeface");
  add_document_view("document_font", "showfont");
  return K_OK;
}
