// veecur: the current-clip panel, its drawing tools and its calculator.
#include "plugin/mmeditor/panels/i_veecur.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_float.h"
#include "kernel/i_timevanda.h"
#include "kernel/kitem.h"
#include "kernel/kstring.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/views/i_showdocument.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/grafix/widgets/i_tabs.h"
#include "plugin/mmeditor/effects/i_viffect.h"
#include "plugin/mmeditor/effects/is_a.h"
#include "plugin/mmeditor/panels/effect_tools.h"
#include "plugin/mmeditor/project/i_editoritem.h"
#include "plugin/mmeditor/project/project_session.h"
#include "plugin/mmeditor/timeline/gadget_sizes.h"
#include "plugin/mmeditor/timeline/i_vees.h"
#include "plugin/mmeditor/timeline/i_viewedititem.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"
#include "sos/vekpix/mutex.h"

namespace {

// These names tie three places together: registration declares a button under each, OnAttach
// fetches this panel's child by it, and the button's handler looks for a child of the same name on
// the strip. A name changed here must change on the strip as well.
constexpr const char* kPageButtons[] = {"sho_props", "sho_rect", "sho_view", "sho_expo", "sho_preview", "sho_vars"};
// A bar whose needed height cannot be told gets this much.
constexpr int32_t kBarHeight = 14;
// Frames this small or smaller get no rectangles page.
constexpr int32_t kSmallestFrame = 7;
// Negative because a drag's y grows downwards while the keyed angle counts the other way: a
// vector_angle of pi/2 becomes -90 degrees.
constexpr double kDegreesPerRadian = -180 / 3.141592653589793;

using fx::is_a;

// The result is emptied first, so a null class or one without a translation leaves an empty
// string. Callers test HasText and put their own fallback in its place.
void translation_of(a_class* cls, kstring* out) {
  out->Clear();
  if (!cls) return;
  if (object* t = cls->GetText("translation")) t->GetMemberString("Text", out, "");
  out->Trim();
}

// A page that is missing or has no translation gives the fallback as caption, but the help text
// has no fallback and is then set empty.
void caption_from_page(gadget* b, gadget* page, const char* fallback) {
  if (!b) return;
  kstring text;
  translation_of(page ? page->GetClass() : nullptr, &text);
  b->SetCaption(text.HasText() ? text.GetText() : fallback);
  b->SetHelpText(text.GetText());
}

// The bar's height, carved off rect at the side.
void carve_bar(gadget* part, gui* g, gfxrect* rect, int32_t side) {
  // A missing part takes nothing from rect, so the next bar carved at that side moves into its
  // place.
  if (!part) return;
  gfxrect strip;
  // rect comes back smaller by the bar, so the order of the calls in Layout decides which bar lies
  // outermost.
  carve_rect(&strip, rect, needed_height_or(part, g, kBarHeight), side);
  part->SetRect(&strip);
  part->Layout(g);
}

void show(gadget* part, bool on) {
  if (!part) return;
  if (on) part->Show();
  else part->Hide();
}

// The value a floatmmd variable has at t, "( value )" as the value box shows it.
void value_text(object* variable, ticks t, kstring* out) {
  // A variable that is no i_float shows as zero. With five decimals 1.5 reads "( 1.50000  )", and
  // snprintf cuts a longer text to the buffer instead of running past it.
  auto* f = dynamic_cast<i_float*>(variable);
  char text[64];
  std::snprintf(text, sizeof text, "( %5.5f  )", f ? f->GetValueAt(t) : 0.0);
  out->SetText(text);
}

}  // namespace

// Joins the three names with underscores: "veecur", "dragtool" and "dt_none" give
// "veecur_dragtool_dt_none". A null part counts as empty but keeps its underscore. The key serves
// as the button's child name, text and style name, so a tool keeps the same key from one layout to
// the next.
void drag_tool_key(const char* owner_class, const char* tool_class, const char* tool_name, kstring* out) {
  out->SetText(owner_class ? owner_class : "");
  out->Append("_");
  out->Append(tool_class ? tool_class : "");
  out->Append("_");
  out->Append(tool_name ? tool_name : "");
}

// ---- the drawing tools --------------------------------------------------------------------------------

gadget* veecur::FindToolButton(const char* key) {
  // Matches the text AddDragTool gave the button, ignoring case. Hidden buttons are searched too,
  // which is what lets a later layout find the button again.
  for (gadget* b : kitems<gadget>(tool_buttons))
    if (equal_nocase(b->GetText(), key)) return b;
  return nullptr;
}

// Gives one tool for each key: the first call builds the tool and its button, later calls show the
// same button again and return the same tool. Null means that no tool is offered, and callers
// store that null as it is.
dragtool* veecur::AddDragTool(a_class* owner, const char* tool_class, const char* tool_name) {
  if (!tool_tabs || !owner || !tool_class || !*tool_class || !tool_name || !*tool_name) return nullptr;
  // Tools come from the panel's own class or from a class derived from timevanda, such as an item
  // that adds its own tools from HandleTool; another owner is refused.
  if (owner != GetClass() && !owner->DerivesFrom("timevanda")) return nullptr;
  a_class* cls = find_class(tool_class);
  if (!cls || !cls->DerivesFrom("dragtool")) return nullptr;
  kstring key;
  drag_tool_key(owner->GetName(), tool_class, tool_name, &key);
  // Layout hides the buttons before it asks for tools again, so a button that is found has to be
  // shown here.
  if (gadget* found = FindToolButton(key.GetText())) {
    object* tool = found->GetMember("dragtool");
    if (!is_a(tool, "dragtool")) return nullptr;
    found->Show();
    return dynamic_cast<dragtool*>(tool);
  }
  gui* g = GetGui();
  a_ref made(A_REF_HERE);
  // The tool is built before the button, so a tool class that cannot be constructed leaves no
  // empty button among the tabs.
  if (made.Construct(tool_class, key.GetText(), 0, "plugin/grafix/sysdlg/mmeditor/i_veecur", 306) != K_OK) return nullptr;
  auto* tool = is_a(made.member, "dragtool") ? dynamic_cast<dragtool*>(made.member) : nullptr;
  if (!tool) return nullptr;
  gadget* b = tool_tabs->CreateChild(g, "mmdrawtool", key.GetText());
  if (!b || !is_a(b, "mmdrawtool")) return nullptr;
  // The "dragtool" member is the link from button to tool: the reuse path above, SelectDragTool
  // and Input read the tool back through it.
  if (b->SetMember("dragtool", tool) != K_OK || tool_buttons.AddLast(b) != K_OK) return nullptr;  // the button's own
  // FindToolButton compares this text, so without it the next layout would not find the button and
  // would build a second one.
  b->SetText(key.GetText());
  b->SetStyleName(key.GetText());
  b->Show();
  b->SetCaption("dt");
  b->SetHelpText(tool_name);
  b->SetPeer(this);
  // The tool's name stands as help until the owner's class has a text under that name. Its "Help"
  // is preferred, and "Text" is used when "Help" is missing or empty. For the panel's own tools
  // these texts are set in register_veecur_class.
  if (object* text = owner->GetText(tool_name)) {
    kstring help;
    if (text->GetMemberString("Help", &help, "") != K_OK || !help.HasText())
      text->GetMemberString("Text", &help, "");
    if (help.HasText()) b->SetHelpText(help.GetText());
  }
  tool_tabs->ApplyStoredStyleTo(b);
  return tool;
}

// Looks for the button that carries the tool and makes the tool active as if that button had been
// pressed, but without telling the item. K_FAIL when no button carries it or the display refuses
// it.
kresult veecur::SelectDragTool(dragtool* tool) {
  gui* g = GetGui();
  if (!g) return K_FAIL;
  for (gadget* b : kitems<gadget>(tool_buttons)) {
    if (b->GetMember("dragtool") != tool) continue;
    // The display is asked first, so a refused tool does not leave its tab marked as selected.
    if (!display || display->SetActiveDragTool(tool) != K_OK) return K_FAIL;
    if (tool_tabs) tool_tabs->SelectTab(g, dynamic_cast<toggle*>(b));
    return Invalidate(g) == K_OK ? K_OK : K_FAIL;
  }
  return K_FAIL;
}

// Buttons are hidden, not removed: their tools live on, and AddDragTool shows those the new item
// offers.
void veecur::HideToolButtons() {
  for (gadget* b : kitems<gadget>(tool_buttons)) b->Hide();
}

// The condition for the panel's own tools and the crop outline: a track that is no effect, has
// video and has a time parent. The destination and depth tools need that parent, as they work
// against its rendered frame.
timevanda* veecur::GetDrawableTrack() {
  timevanda* item = GetTrackItem();
  if (!item || item->IsEffect() || !item->HasVideo() || !item->GetTimeParent()) return nullptr;
  return item;
}

kresult veecur::AddPanelTools(gui*) {
  // Cleared first so that a tool this item does not offer stays null. Input and ApplyPanelTool
  // compare a dragged tool with these pointers, and one left from another item would match
  // wrongly.
  tool_none = tool_centre = tool_crop = tool_crop_move = tool_destination = tool_angle = tool_depth = nullptr;
  timevanda* item = GetDrawableTrack();
  if (!item) return K_FAIL;
  a_class* own = GetClass();
  tool_none = AddDragTool(own, "dragtool", "dt_none");
  // Here and below, a tool is offered when the item has the timed property that stands for its
  // group, so ApplyPanelTool has something to key.
  if (item->FindTimedProperty("qx7_SourceCenterX")) tool_centre = AddDragTool(own, "dragtool", "dt_ctrset");
  if (item->FindTimedProperty("qx7_SourceCropLeft")) {
    tool_crop = AddDragTool(own, "dragtool_rect", "dt_srcrop");
    tool_crop_move = AddDragTool(own, "dragtool_line", "dt_srcctr");
  }
  // The X position stands for the whole output group: this tool also keys the Y position and both
  // output sizes.
  if (item->FindTimedProperty("qx7_OutputPositionX")) tool_destination = AddDragTool(own, "dragtool_rect", "dt_dstini");
  if (item->FindTimedProperty("qx7_RotationAngle")) tool_angle = AddDragTool(own, "dragtool_line", "dt_dstang");
  if (item->FindTimedProperty("qx7_OutputPositionZ")) tool_depth = AddDragTool(own, "dragtool_line", "point_depth");
  return K_OK;
}

// Turns a finished drag into keyframes on the current track. Each K_FAIL return comes before the
// first key of its branch, so a refused drag leaves the item as it was. Input calls this inside
// edit_project and refreshes the pages on K_OK.
kresult veecur::ApplyPanelTool(dragtool* tool) {
  timevanda* item = GetDrawableTrack();
  VEES* line = GetSelectionStrip();
  if (!item || !line || !tool) return K_FAIL;
  // The rendered frame is the preview's: hold the render lock while its size is read.
  scopedlock hold(GetRenderLock());
  pixelimage* frame = item->GetRenderedFrame();
  if (!frame || frame->width < 1 || frame->height < 1) return K_FAIL;
  const int32_t w = frame->width, h = frame->height;
  const ticks now = line->GetCurrentTime();
  // Two times are in use: now, the line's time, maps the drag onto the image, while ct, the item's
  // content time, is where values are read and keyed.
  const ticks ct = item->ToContentTime(now);
  auto key = [&](const char* name, double v) { item->SetKeyframe(ct, name, v); };
  intpoint a, b;
  if (tool == tool_centre) {
    if (drag_line_to_image_points(item, now, tool, &a, &b) != K_OK) return K_FAIL;
    // The centre is the drag's midpoint, kept as an offset from the middle of the frame. In a
    // 640x480 frame a line from (100,100) to (200,140) has its midpoint at (150,120) and keys -170
    // and -120. A plain click works too, as both ends are then the same point.
    key("qx7_SourceCenterX", (static_cast<double>(a.x) + b.x) / 2 - w / 2.0);
    key("qx7_SourceCenterY", (static_cast<double>(a.y) + b.y) / 2 - h / 2.0);
    return K_OK;
  }
  if (tool == tool_crop || tool == tool_destination) {
    pixelimage cut;
    intrect r;
    // No pixel of the frame covered (a click, or a rectangle beside the frame): nothing to set.
    if (drag_rect_to_image_rect(item, now, tool, &cut, &r) != K_OK || r.GetWidth() < 1 || r.GetHeight() < 1)
      return K_FAIL;
    if (tool == tool_crop) {
      // Crops are distances inwards from each edge, not coordinates: a rectangle from x 100 to x
      // 500 in a 640 wide frame keys left 100 and right 140.
      key("qx7_SourceCropLeft", r.x1);
      key("qx7_SourceCropTop", r.y1);
      key("qx7_SourceCropRight", static_cast<double>(w) - r.x2);
      key("qx7_SourceCropBottom", static_cast<double>(h) - r.y2);
      return K_OK;
    }
    // The drawn rectangle is to fill the parent's picture, so the parent's frame gives the scale;
    // without one there is nothing to measure against.
    timevanda* parent = item->GetTimeParent();
    pixelimage* pf = parent ? parent->GetRenderedFrame() : nullptr;
    if (!pf || pf->width < 1 || pf->height < 1) return K_FAIL;
    const int32_t cx = (r.x1 + r.x2) / 2, cy = (r.y1 + r.y2) / 2;
    const double kx = static_cast<double>(pf->width) / r.GetWidth(), ky = static_cast<double>(pf->height) / r.GetHeight();
    // The larger factor wins, so the rectangle covers the parent both ways and keeps its
    // proportions. A 480x360 rectangle in a 1920x1080 parent gives 4 and 3, so both sizes are
    // keyed 4.
    const double k = kx > ky ? kx : ky;
    key("qx7_OutputSizeX", k);
    key("qx7_OutputSizeY", k);
    // The position is the way from the rectangle's centre to the frame's centre, in scaled pixels:
    // with a 640 wide frame, a rectangle centre at x 240 and a factor of 4 it is 4 * (320 - 240) =
    // 320.
    key("qx7_OutputPositionX", k * (w / 2 - cx));
    key("qx7_OutputPositionY", k * (h / 2 - cy));
    return K_OK;
  }
  if (tool != tool_crop_move && tool != tool_angle && tool != tool_depth) return K_FAIL;
  if (drag_line_to_image_points(item, now, tool, &a, &b) != K_OK) return K_FAIL;
  // The drag's direction from its first point to its second in image pixels; a positive dy0 points
  // down.
  const double dx0 = static_cast<double>(b.x) - a.x, dy0 = static_cast<double>(b.y) - a.y;
  if (tool == tool_crop_move) {
    if (dx0 == 0 && dy0 == 0) return K_FAIL;
    // The crop in force at this content time is the starting point, so repeated drags add up.
    const double left = item->GetValueAt(ct, "qx7_SourceCropLeft"), top = item->GetValueAt(ct, "qx7_SourceCropTop");
    const double right = item->GetValueAt(ct, "qx7_SourceCropRight");
    const double bottom = item->GetValueAt(ct, "qx7_SourceCropBottom");
    // The window moves and keeps its size; it stops at the frame's edges.
    double dx = dx0 < right ? dx0 : right;
    // The drag is limited to the free space on each side. With left 20 and right 50, a drag of 80
    // becomes 50 and ends at left 70, right 0; a drag of -30 becomes -20 and ends at left 0, right
    // 70.
    if (dx < -left) dx = -left;
    double dy = dy0 < bottom ? dy0 : bottom;
    if (dy < -top) dy = -top;
    // What one edge gains the opposite edge loses, so left plus right, and top plus bottom, stay
    // the same and with them the window's size.
    key("qx7_SourceCropLeft", left + dx);
    key("qx7_SourceCropTop", top + dy);
    key("qx7_SourceCropRight", right - dx);
    key("qx7_SourceCropBottom", bottom - dy);
    return K_OK;
  }
  if (tool == tool_angle) {
    if (dx0 == 0 && dy0 == 0) return K_FAIL;  // a line without direction gives no angle
    double degrees = vector_angle(dx0, dy0) * kDegreesPerRadian;
    // An angle of 0 times the negative factor is -0.0, which compares equal to 0; assigning plain
    // 0 drops the sign.
    if (degrees == 0) degrees = 0;  // no negative zero keyed
    key("qx7_RotationAngle", degrees);
    return K_OK;
  }
  // The depth line: the parent must have a frame for the distance to mean anything.
  timevanda* parent = item->GetTimeParent();
  if (!parent || !parent->GetRenderedFrame() || (dx0 == 0 && dy0 == 0)) return K_FAIL;
  const double d = get_depth_view_distance(ct);
  // Drawing upwards gives a positive value, downwards a negative one, and a level line keys 0. The
  // square of the view distance scales it: with d = 2, a line from y 300 up to y 200 keys 4 * 100
  // = 400.
  key("qx7_OutputPositionZ", d * d * (static_cast<double>(a.y) - b.y));
  return K_OK;
}

mutex* veecur::GetRenderLock() { return editor ? &editor->RenderLock() : nullptr; }

// Brings the pages that show keyed values up to date: the key variables page is selected when
// there is one, and the strip redraws its rectangles page. Input calls it once the edit has
// returned, when ApplyPanelTool has let go of the render lock.
void veecur::RefreshViews(gui* g) {
  if (!editor || !g) return;
  if (viewselect* pages = editor->GetListPages()) {
    if (editor->GetKeyVars()) pages->SelectView(g, editor->GetKeyVars());
    pages->Invalidate(g);
  }
  if (viewedititem* strip = GetItem()) strip->ShowRectanglesPage(g);
}

void veecur::Refresh() {
  // A tool keyed a value on its own (the colour its chooser gave): the editor hears of the edit, and
  // the pages show the value.
  gui* g = GetGui();
  if (editor && g) editor->ProjectChanged(g, GetTrackItem());
  RefreshViews(g);
}

gadget* veecur::GetOperatorButton(char op) const {
  switch (op) {
    case '+': return plus_button;
    case '-': return minus_button;
    case '*': return mul_button;
    case '/': return div_button;
    case '=': return equal_button;
    default: return nullptr;
  }
}

// ---- building -----------------------------------------------------------------------------------------

kresult veecur::OnAttach(gui* g) {
  if (base::OnAttach(g) != K_OK) return K_FAIL;
  // Building starts from empty lists, so no button or handler of an earlier attachment stays
  // behind. From here on a part that cannot be made ends the attachment with K_FAIL.
  tool_buttons.Clear();
  parts.Clear();
  a_class* editor_class = find_class("mmeditor");
  gadget* title = AddTrackTitle(g, this);
  if (!title) return K_FAIL;
  title->SetAlign(0);
  AddTrackTime(g);

  tool_bar = AddRow(g, NextItemNumber());
  if (!tool_bar) return K_FAIL;
  tool_bar->SetStyleName("veecur_toolbar");
  if (AddKeyNavButtons(g, tool_bar) != K_OK) return K_FAIL;
  // The handlers use GetItem() without testing it, because Input checks for a bound strip, an item
  // and a running job before it runs them.
  parts.Add(GetKeyNextButton(), [this](gui* gg, object*) {
    GetItem()->GoToNextKey(gg);
    return true;
  });
  parts.Add(GetKeyPrevButton(), [this](gui* gg, object*) {
    GetItem()->GoToPreviousKey(gg);
    return true;
  });
  checker_toggle = dynamic_cast<toggle*>(tool_bar->AddToggleFor(g, editor_class, "checker"));
  if (!checker_toggle) return K_FAIL;
  checker_toggle->SetStyleName("checker");
  checker_toggle->SetPeer(this);
  parts.Add(checker_toggle, [this](gui* gg, object*) {
    // The handler flips the toggle itself; the redraw then shows it, as Draw reads this state to
    // choose between blending over squares and plain scaling.
    checker_toggle->SetState(!checker_toggle->GetState());
    Invalidate(gg);
    return true;
  });
  if (AddUseToggles(g, tool_bar) != K_OK) return K_FAIL;
  // The buttons of the clip's pages have two rows of their own: beside the tools, or in one row, they
  // ran off the panel beside the time line. The variable's button, whose caption is the variable's
  // name, stays with the tools.
  for (gadget*& row : page_rows) {
    row = AddRow(g, NextItemNumber());
    if (!row) return K_FAIL;
    row->SetStyleName("veecur_pagebar");
  }
  for (const char* member : kPageButtons) {
    // These buttons are not made here: they are the panel's children by name, declared in
    // register_veecur_class, and are put into their rows. A missing one fails the attachment.
    gadget* b = GetChildGadget(member);
    // Properties and rectangles go to the first row, view, export and preview to the second, and
    // the variable's button to the tool bar.
    const bool first_row = std::strcmp(member, "sho_props") == 0 || std::strcmp(member, "sho_rect") == 0;
    gadget* row = std::strcmp(member, "sho_vars") == 0 ? tool_bar : page_rows[first_row ? 0 : 1];
    if (!b || row->AddChild(g, b, member) != K_OK) return K_FAIL;
    b->SetStyleName(std::strcmp(member, "sho_vars") == 0 ? "sho_varpanel" : member);
    b->SetPeer(this);
    if (std::strcmp(member, "sho_vars") == 0) b->SetAlign(0);
    // Each opens the strip's page of the same name.
    parts.Add(b, [this, member](gui*, object*) {
      // The press is handed on to the strip as if its own button had been pressed. A strip without
      // that child does nothing, yet the press counts as taken.
      viewedititem* strip = GetItem();
      if (gadget* own = strip->GetChildGadget(member)) strip->Input(own);
      return true;
    });
  }
  // The calculator has a row of its own under the tool bar: one row of both is wider than the panel
  // beside the time line.
  calc_bar = AddRow(g, NextItemNumber());
  if (!calc_bar) return K_FAIL;
  calc_bar->SetStyleName("veecur_calcbar");
  change_box = dynamic_cast<stringbox*>(calc_bar->AddStringBox(g, "string", "var_change", "x", false));
  if (!change_box) return K_FAIL;
  change_box->SetBoxText("");
  change_box->SetStyleName("ttf_var_change");
  change_box->SetRedrawRoot(calc_bar);
  browse_button = calc_bar->AddButtonFor(g, editor_class, "browse");
  if (!browse_button) return K_FAIL;
  browse_button->SetStyleName("browse");
  browse_button->SetPeer(this);
  // The calculator's buttons act only on a variable they fit; others go on as any other part.
  const part_commands::handler calculate = [this](gui* gg, object* part) { return Calculate(gg, part); };
  parts.Add(browse_button, calculate);
  struct op_button {
    const char* name;
    const char* caption;
    gadget** field;
  };
  // Each entry holds the address of the member that will keep its button, so one loop fills all
  // five. Calculate tells the operations apart by comparing the sender with those members.
  for (const op_button& o : {op_button{"plus", "+", &plus_button}, op_button{"minus", "-", &minus_button},
                             op_button{"mul", "*", &mul_button}, op_button{"div", "/", &div_button},
                             op_button{"equal", "=", &equal_button}}) {
    gadget* b = calc_bar->AddButton(g, o.name, o.caption);
    if (!b) return K_FAIL;
    // The joined name is a temporary that lasts until the end of this call.
    b->SetStyleName((std::string("ttf_") + o.name).c_str());
    b->SetCaption(o.caption);
    b->SetPeer(this);
    *o.field = b;
    parts.Add(b, calculate);
  }
  // The two boxes have separate roles: Calculate reads what is typed in change_box, while
  // value_box is written by LayoutVariable and Draw.
  value_box = dynamic_cast<stringbox*>(calc_bar->AddStringBox(g, "string", "var_value", "0.000", true));
  if (!value_box) return K_FAIL;
  value_box->SetStyleName("ttf_var_value");

  tool_tabs = dynamic_cast<tabs*>(CreateChild(g, "tabs", "tabs"));
  if (!tool_tabs) return K_FAIL;
  tool_tabs->SetStyleName("ctdrawtools");
  // The display is where Draw paints the frame and where the active drawing tool is kept.
  display = CreateChild(g, "gadget", "display");
  if (!display) return K_FAIL;
  display->SetStyleName("veecur_display");
  return K_OK;
}

// ---- binding and layout -------------------------------------------------------------------------------

kresult veecur::BindItem(viewedititem* strip) {
  // The strip passed in is not used: the panel follows the editor's current strip, which is why
  // Layout can pass null and still be bound. While a job runs, or without an editor, it is bound
  // to nothing.
  if (JobRunning() || !editor) return base::BindItem(nullptr);
  (void)strip;
  return base::BindItem(editor->GetCurrentStrip());
}

// Shows the calculator parts that fit the strip's variable. A null strip, as Layout passes when
// there is no item, hides them.
void veecur::LayoutVariable(gui* g, viewedititem* strip, ticks t) {
  gadget* vars = GetChildGadget("sho_vars");
  object* variable = strip ? strip->ChooseVariable() : nullptr;
  // Browse starts hidden and disabled at each layout, and the box empty, so nothing of the
  // previous variable shows. Browse returns below for a localfile variable when the GUI has an
  // open-file dialog.
  show(browse_button, false);
  if (browse_button) browse_button->SetEnabled(false);
  if (value_box) value_box->SetBoxText("");
  if (!variable || !variable->GetClass()) {
    for (gadget* part : {vars, static_cast<gadget*>(value_box), static_cast<gadget*>(change_box), equal_button,
                         plus_button, minus_button, mul_button, div_button})
      show(part, false);
    return;
  }
  kstring text;
  translation_of(variable->GetClass(), &text);
  if (vars) {
    // strip cannot be null here, since a variable can come from a strip alone.
    vars->SetCaption(text.HasText() ? text.GetText() : strip->GetVariableName());
    vars->SetHelpText(text.GetText());
  }
  for (gadget* part : {vars, static_cast<gadget*>(value_box), static_cast<gadget*>(change_box), equal_button})
    show(part, true);
  const bool is_float = variable->IsType("floatmmd");
  // The four operators need a number; "=" was shown above for text variables as well.
  for (gadget* part : {plus_button, minus_button, mul_button, div_button}) show(part, is_float);
  kstring shown;
  if (is_float) {
    value_text(variable, t, &shown);
  } else if (variable->IsType("string")) {
    kstring value;
    // The text is read from the item under the name of the variable's class, and stands in
    // brackets: abc shows as "(abc)".
    if (timevanda* item = strip->GetItem()) item->GetTextAt(t, variable->GetClass()->GetName(), &value);
    shown.SetText("(");
    shown.Append(value.GetText());
    shown.Append(")");
    if (g && g->HasOpenFileDialog() && variable->IsType("localfile") && browse_button) {
      browse_button->Show();
      browse_button->SetEnabled(true);
    }
  }
  if (value_box && shown.HasText()) value_box->SetBoxText(shown.GetText());
}

// Binds first, then rebuilds what depends on the item (tools, shown variables, captions) and
// places the bars last, as their heights are asked for then. While a job runs the panel is left as
// it stands.
kresult veecur::Layout(gui* g) {
  if (JobRunning()) return K_OK;
  BindItem(nullptr);
  viewedititem* strip = GetItem();
  timevanda* item = GetTrackItem();
  const ticks t = strip ? strip->GetContentTimeNow() : 0;
  show(checker_toggle, true);
  ClearShownVariables();
  HideToolButtons();
  // AddPanelTools clears these too, but it runs for a drawable track alone; for other items they
  // must be cleared here.
  tool_none = tool_centre = tool_crop = tool_crop_move = tool_destination = tool_angle = tool_depth = nullptr;
  if (strip && item) {
    show(GetChildGadget("sho_view"), true);
    pixelimage* frame = item->GetRenderedFrame();
    // Both sides must be larger than the limit: an 8x8 frame gets the button, a 100x7 frame does
    // not.
    show(GetChildGadget("sho_rect"), frame && frame->width > kSmallestFrame && frame->height > kSmallestFrame);
    if (GetDrawableTrack()) AddPanelTools(g);
    // Items that read no media (effects, generators) bring their own tools.
    if (!item->GetVideoReader() && !item->GetAudioReader() && editor)
      item->HandleTool(editor->GetCurrentTime(), this);
    klist list;
    object** props = nullptr;
    int32_t n = 0;
    if (item->ListTimedProperties(&list, &props, &n) == K_OK)
      for (int32_t i = 0; i < n; i++)
        if (is_a(props[i], "floatmmd")) ShowVariableObject(props[i]);
  }
  UpdateUseToggles(g);
  caption_from_page(GetChildGadget("sho_props"), editor ? editor->GetTrackProps() : nullptr, "properties");
  caption_from_page(GetChildGadget("sho_rect"), editor ? editor->GetSrcEffDest() : nullptr, "rectangles");
  caption_from_page(GetChildGadget("sho_view"), editor ? editor->GetTrackEdit() : nullptr, "view");
  caption_from_page(GetChildGadget("sho_expo"), editor ? editor->GetTrackExport() : nullptr, "export");
  if (gadget* preview = GetChildGadget("sho_preview")) {
    preview->SetCaption("Preview");
    preview->SetHelpText("generate and play a low-res preview");
  }
  LayoutVariable(g, strip && item ? strip : nullptr, t);

  gfxrect r;
  GetRect(&r);
  // The children are placed relative to the panel, so its rectangle is moved to the origin and
  // keeps its size.
  r = gfxrect(0, 0, r.Width(), r.Height());
  UpdateTrackTitle(g);
  if (GetTitleBox()) carve_bar(GetTitleBox(), g, &r, GFX_SIDE_TOP);
  LayoutTrackTime(g, &r);
  // Bars at the bottom are carved from the lowest upwards. From top to bottom the panel then
  // reads: tool tabs, tool bar, first page row, second page row, calculator. The display gets what
  // is left.
  carve_bar(calc_bar, g, &r, GFX_SIDE_BOTTOM);
  carve_bar(page_rows[1], g, &r, GFX_SIDE_BOTTOM);
  carve_bar(page_rows[0], g, &r, GFX_SIDE_BOTTOM);
  carve_bar(tool_bar, g, &r, GFX_SIDE_BOTTOM);
  carve_bar(tool_tabs, g, &r, GFX_SIDE_BOTTOM);
  if (display) {
    display->SetRect(&r);
    display->Layout(g);
  }
  return K_OK;
}

// ---- drawing ------------------------------------------------------------------------------------------

intrect veecur::FramePlace(int32_t w, int32_t h, int32_t view_w, int32_t view_h) {
  // The factor 256 lets a small frame grow to fill the display as a large one shrinks to it; the
  // drawing tools map their drags through the same place.
  intrect fitted(0, 0, w * 256, h * 256);
  // An empty place means that there is nothing to draw; Draw tests for it before it crops.
  if (w < 1 || h < 1 || !fitted.FitInto(intrect(0, 0, view_w, view_h))) return intrect(0, 0, 0, 0);
  const int32_t fw = fitted.GetWidth(), fh = fitted.GetHeight();
  // Centres the fitted frame: 400x300 in a 400x400 view gives left 0 and top 200 - 150 = 50, so
  // the place runs from (0,50) to (400,350).
  const int32_t left = view_w / 2 - fw / 2, top = view_h / 2 - fh / 2;
  return intrect(left, top, left + fw, top + fh);
}

// The value and the title's colours are set before gadget::Draw so that it paints them; the
// track's frame goes over the display afterwards. Having no frame or no room is no failure and
// returns K_OK.
kresult veecur::Draw(gui* g) {
  if (JobRunning()) return K_OK;
  viewedititem* strip = GetItem();
  object* variable = strip ? strip->GetVariable() : nullptr;
  // A number may differ at each moment of the time line, so it is read again at every draw; a text
  // variable is refreshed in Layout.
  if (value_box && is_a(variable, "floatmmd")) {
    kstring shown;
    value_text(variable, strip->GetContentTimeNow(), &shown);
    value_box->SetBoxText(shown.GetText());
  }
  if (VEES* line = GetSelectionStrip(); line && GetTitleBox()) {
    GetTitleBox()->SetBackgroundColor(line->ColorCurrent());
    GetTitleBox()->SetBackgroundHighlightColor(line->ColorCurrent());
  }
  gadget::Draw(g);
  timevanda* item = strip ? GetTrackItem() : nullptr;
  VEES* line = GetSelectionStrip();
  pixelimage pixels;
  if (!item || !line || !display || display->CopyPixels(&pixels) != K_OK) return K_OK;
  // Held until the function returns, since the scaling and the overlays below still work with the
  // rendered frame and its item.
  scopedlock hold(GetRenderLock());
  pixelimage* frame = item->GetRenderedFrame();
  if (!frame) return K_OK;
  const intrect place = FramePlace(frame->width, frame->height, pixels.width, pixels.height);
  if (!place.IsNotEmpty()) return K_OK;
  pixelimage target;
  target.ViewOf(&pixels);
  // Once cropped, target covers the picture's place alone, so the scaling and the outlines below
  // need no offset of their own.
  if (target.Crop(&place) != VX_OK) return K_OK;
  if (checker_toggle && checker_toggle->GetState()) {
    const argb black = 0xFF000000u, white = 0xFFFFFFFFu;
    target.DrawChecker(&black, &white, 8);
    // Blending lets the squares show through where the frame is transparent, while ScaleTo below
    // fills the place without them.
    frame->ScaleBlendTo(&target, &shared_view_scratch(), &shared_view_weights());
  } else {
    frame->ScaleTo(&target, &shared_view_scratch(), &shared_view_weights());
  }
  const ticks now = line->GetCurrentTime();
  if (GetDrawableTrack()) {
    // The left crop stands for all four, which the crop tools key together. With a key at the
    // current time the outline also gets the key colour.
    const bool keyed = VariableHasKeyAtCurrentTime("qx7_SourceCropLeft");
    item->DrawCropOutline(item->ToContentTime(now), &target, source_rect_colour,
                                keyed ? &key_variable_colour : nullptr, nullptr);
    // The track's own centre only: a parent's centre belongs to the parent's picture.
    if (item->FindTimedProperty("qx7_SourceCenterX")) draw_source_centre_marker(item, &target, now);
  } else {
    // Items outside the panel's own tools, effects among them, draw their own overlay and are told
    // which tool is active.
    item->DrawOverlay(&target, now, display->GetActiveDragTool());
  }
  return K_OK;
}

// ---- input --------------------------------------------------------------------------------------------

kresult veecur::QueryInput(object* o) {
  // Tells beforehand whether Input could use the object. Effects and the editor's import button
  // are accepted even with nothing bound; for the rest the bound item decides.
  if (!o) return K_FAIL;
  if (o->IsType("QX7Effect")) return K_OK;
  if (editor && o == editor->GetImportButton()) return K_OK;
  timevanda* item = GetTrackItem();
  if (GetGui() && GetItem() && item && GetSelectionStrip()) return item->AcceptDrop(0, o) == K_OK ? K_OK : K_FAIL;
  return K_FAIL;
}

// True means that the press is dealt with, even if nothing changed; false lets Input pass the
// sender on to its other cases.
bool veecur::Calculate(gui* g, object* sender) {
  viewedititem* strip = GetItem();
  object* variable = strip ? strip->GetVariable() : nullptr;
  if (!variable || !change_box) return false;
  kstring text;
  const bool readable = change_box->GetText(&text) == K_OK;
  if (is_a(variable, "floatmmd") &&
      (sender == equal_button || sender == plus_button || sender == minus_button || sender == mul_button ||
       sender == div_button)) {
    text.Trim();
    // An empty box is no number, so the variable keeps its value, but the press is still taken.
    if (!readable || !text.HasText()) return true;
    // atof reads a leading number and gives 0 for text without one; division then stops at the
    // zero test below.
    const double x = std::atof(text.GetText());
    auto* f = dynamic_cast<i_float*>(variable);
    if (!f) return true;
    // The operators work on the value at the strip's current time. With a value of 2 and 0.5
    // typed, + gives 2.5, - gives 1.5, * gives 1, / gives 4 and = gives 0.5.
    const double v = f->GetValueAt(strip->GetContentTimeNow());
    double result = x;
    if (sender == plus_button) result = v + x;
    else if (sender == minus_button) result = v - x;
    else if (sender == mul_button) result = v * x;
    else if (sender == div_button) {
      if (x == 0) return true;  // no value from a division by nothing
      result = v / x;
    }
    // The old value was read above, before the key is made; the key comes first and then takes the
    // result.
    strip->KeyCurrentValueNamed(g, nullptr);
    strip->SetVariableValueNamed(g, result, nullptr);
    return true;
  }
  if (!is_a(variable, "string")) return false;
  if (sender == equal_button) {
    // Unlike a number, an empty text is accepted here: "=" with an empty box sets the variable's
    // text to empty.
    if (readable) {
      strip->KeyCurrentValueNamed(g, nullptr);
      strip->SetVariableTextNamed(g, text.GetText(), nullptr);
    }
    return true;
  }
  if (sender == browse_button) {
    kstring chosen;
    // The chosen path only becomes the variable's text: nothing is opened here.
    if (g->HasOpenFileDialog() && g->ChooseFileToOpen("Select File", text.GetText(), nullptr, &chosen) == K_OK &&
        chosen.HasText()) {
      change_box->SetBoxText(chosen.GetText());
      strip->KeyCurrentValueNamed(g, nullptr);
      strip->SetVariableTextNamed(g, chosen.GetText(), nullptr);
    }
    if (editor) editor->ViewChanged(g, view_change::dialog);  // whatever was chosen
    return true;
  }
  return false;
}

// Sorts the sender by kind, and the order matters: the panel's own parts, a tool button, a
// finished drag, something the item accepts, the import button, other panel input, and last a
// class record. The sender is returned in each case.
object* veecur::Input(object* sender) {
  gui* g = GetGui();
  viewedititem* strip = GetItem();
  timevanda* item = GetTrackItem();
  if (JobRunning() || !g || !strip || !item || !GetSelectionStrip() || !sender) return sender;
  bool taken = false;
  // Finding a handler is not enough: one that answers false, such as Calculate on a variable that
  // does not fit, leaves the sender to the cases below.
  if (parts.Run(g, sender, &taken) && taken) return sender;
  const ticks now = editor ? editor->GetCurrentTime() : 0;
  if (is_a(sender, "mmdrawtool")) {
    object* tool = sender->GetMember("dragtool");
    if (is_a(tool, "dragtool") && display && display->SetActiveDragTool(tool) == K_OK) {
      if (tool_tabs) tool_tabs->SelectTab(g, dynamic_cast<toggle*>(sender));
      // The item hears of the choice after the display has accepted the tool, with the button and
      // not the tool as sender.
      item->HandleTool(now, sender);
    }
    Invalidate(g);
    return sender;
  }
  if (is_a(sender, "dragtool")) {
    auto* tool = dynamic_cast<dragtool*>(sender);
    // The panel's own tools go to ApplyPanelTool, other tools to the item that brought them.
    // tool_none changes nothing of the panel's, so it is left to the item too.
    const bool own = tool && tool != tool_none &&
                     (tool == tool_centre || tool == tool_crop || tool == tool_crop_move || tool == tool_destination ||
                      tool == tool_angle || tool == tool_depth);
    // The tool's change is an edit (noticed when made); the pages that show it come after the lock.
    const kresult changed = own ? edit_project(editor, g, item, [&] { return ApplyPanelTool(tool); })
                                : edit_project(editor, g, item, [&] { return item->HandleTool(now, sender); });
    // A drag that was refused changed nothing, so the pages are left alone.
    if (changed == K_OK) RefreshViews(g);
    return sender;
  }
  // Accepting and handling must both succeed; otherwise the object goes on to the cases below.
  // Class records are kept out, as they are added as effects at the end.
  if (!sender->IsClassRecord() && item->AcceptDrop(now, sender) == K_OK &&
      edit_project(editor, g, item, [&] { return item->HandleTool(now, sender); }) == K_OK) {
    RefreshViews(g);
    return sender;
  }
  if (!sender->IsClassRecord()) {
    if (editor && sender == editor->GetImportButton()) {
      if (editor->CurrentItemIsLeaf()) (void)editor->AddSelectionToProject(g);  // drawn again when made
      return sender;
    }
    OnPanelInput(sender);
    return sender;
  }
  // What gets this far is a class record, for example an effect class dropped on the panel; it is
  // added to the strip's item in the project tree.
  editoritem* tree_item = strip->GetEditorItem();
  if (tree_item) (void)tree_item->AddEffect(g, dynamic_cast<a_class*>(sender));  // noticed when made
  return sender;
}

kresult veecur::OnTick(gui* g, guievent_record* event) {
  // Only the time bar follows the clock; the rest of the panel changes when the editor does.
  if (gadget* bar = GetTrackTime()) {
    bar->Layout(g);
    bar->OnTick(g, event);
  }
  return K_OK;
}

// ---- registration -------------------------------------------------------------------------------------

object* veecur_factory() { return new (std::nothrow) veecur(); }

kresult register_veecur_class() {
  a_class* c = register_class("veecur", "trackpanel", veecur_factory);
  if (!c) return K_FAIL;
  // The effects answer the panel's tools through the handlers of their families.
  install_effect_tool_handlers();
  // The declaration found here marks an earlier registration, so a second call does not add the
  // properties twice. The texts below are simply set again.
  if (!c->FindDeclaration("dragtool_rect", true)) {
    c->AddProperty("dragtool_rect", "dragtool_rect", 0, nullptr, false, false, true);
    for (const char* member : kPageButtons) c->AddProperty("button", member, 0, nullptr, false, false, false);
  }
  c->SetText("translation", "current clip");
  // From here on the text names match the tool names used in AddPanelTools; AddDragTool looks them
  // up by that name for the button's help.
  c->SetText("dt_none", "deselect current drawing tool");
  c->SetText("dt_ctrset", "use mouse to set the select center of this clip");
  c->SetText("dt_srcrop", "select source crop rectangle with mouse");
  c->SetText("dt_srcctr", "mark movement of source crop rectangle");
  c->SetText("dt_dstini", "select destination rectangle with mouse");
  c->SetText("dt_dstang", "select output angle with a line (horizontal=0)");
  c->SetText("point_depth", "draw line to indicate distance");
  return K_OK;
}
