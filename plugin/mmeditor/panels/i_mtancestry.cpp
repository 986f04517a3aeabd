// mtancestry: the ancestry view.
#include "plugin/mmeditor/panels/i_mtancestry.h"

#include <new>

#include "kernel/a_class.h"
#include "kernel/i_timevanda.h"
#include "kernel/kitem.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/panels/frame_drawing.h"
#include "plugin/mmeditor/project/i_editoritem.h"
#include "plugin/mmeditor/project/project_session.h"
#include "plugin/mmeditor/timeline/gadget_sizes.h"
#include "plugin/mmeditor/timeline/i_vees.h"
#include "plugin/mmeditor/timeline/i_viewedititem.h"
#include "sos/ktext/kresult.h"

namespace {
// Keeps the line of time parents from the root down to the bound item and shows the rendered frame
// of one of them. Layout rebinds, which rebuilds the chain, then names the shown item in the title
// and sets which way the buttons may go; Draw paints that item's frame into the canvas. A press on
// either direction button moves the shown item along the chain and leaves the binding alone. The
// shown item has a reference apart from the chain's, so the choice outlasts a rebuild when the new
// chain holds it too.
constexpr int32_t kToolRowNumber = 99;
}  // namespace

mtancestry::~mtancestry() { EmptyChain(); }

// ---- the chain ----------------------------------------------------------------------------------------

void mtancestry::EmptyChain() {
  // The slots go before their references, so no entry stays in the chain without the reference
  // that belongs to it.
  chain.Clear();
  chain_refs.Clear();
}

// The result is K_FAIL in every case, so BindItem can return it directly. shown_ref is left as it
// is, which is why Layout and Draw ask for a filled chain as well as a shown item.
kresult mtancestry::Unbind() {
  UnbindItem();
  EmptyChain();
  return K_FAIL;
}

// An index outside the chain gives null instead of reading past the list.
timevanda* mtancestry::ChainAt(int32_t i) const {
  return i >= 0 && i < chain.GetCount() ? kitem<timevanda>(chain.Items()[i]) : nullptr;
}

timevanda* mtancestry::GetShown() const {
  return shown_ref.IsAttached() ? dynamic_cast<timevanda*>(shown_ref.member) : nullptr;
}

// An empty chain gives -1, but 0 means either the root or an item that is not in the chain. A
// caller that must tell these apart compares ChainAt with the shown item, as Layout does.
int32_t mtancestry::IndexOfShown() {
  if (chain.GetCount() == 0) return -1;
  timevanda* shown = GetShown();
  for (int32_t i = 0; i < chain.GetCount(); i++)
    if (ChainAt(i) == shown) return i;
  return 0;
}

kresult mtancestry::BindItem(viewedititem* strip) {
  EmptyChain();
  if (!strip || base::BindItem(strip) != K_OK) return Unbind();
  // The bound item, then each time parent up to the root; a chain longer than any tree is a loop.
  int32_t steps = 0;
  for (timevanda* item = GetTrackItem(); item && steps < TS_MAX_TREE_DEPTH; item = item->GetTimeParent(), steps++) {
    // Adding at the front turns the upward walk into root-first order: for a clip in a group in
    // the root the chain grows from clip to group, clip and then to root, group, clip.
    if (chain.AddFirst(kslot(item)) != K_OK) return Unbind();
    add_member_ref(&chain_refs, item, "chain", A_REF_HERE);
  }
  if (chain.GetCount() == 0) return Unbind();
  timevanda* shown = GetShown();
  // The shown item is kept while the new chain holds it, so binding another child of the same
  // group leaves the group in view. Otherwise the root at index 0 takes its place.
  if (!shown || !chain.Contains(kslot(shown))) {
    shown_ref.ReleaseAndUntype();
    shown_ref.Attach(ChainAt(0), "timevanda");
  }
  return K_OK;
}

// ---- input --------------------------------------------------------------------------------------------

void mtancestry::Walk(gui* g, int32_t step) {
  // A step of -1 goes towards the root and +1 towards the bound item. With three entries and the
  // last one shown, at is 2: +1 gives 3, which is outside, so nothing changes, while -1 gives 1.
  const int32_t at = IndexOfShown(), to = at + step;
  if (at < 0 || to < 0 || to >= chain.GetCount() || (step < 0 && at < 1)) return;
  shown_ref.ReleaseAndUntype();
  shown_ref.Attach(ChainAt(to), "timevanda");
  Invalidate(g);
}

object* mtancestry::Input(object* part) {
  // A press during a job is swallowed, so neither the shown item nor the checker setting changes
  // while it runs.
  if (JobRunning()) return part;
  gui* g = GetGui();
  if (!g || !GetSelectionStrip() || chain.GetCount() == 0) return gadget::Input(part);
  bool taken = false;
  if (parts.Run(g, part, &taken) && taken) return part;
  return gadget::Input(part);
}

// ---- building -----------------------------------------------------------------------------------------

kresult mtancestry::OnAttach(gui* g) {
  SetVertical(false);
  if (base::OnAttach(g) != K_OK) return K_FAIL;
  // Commands from an earlier attach are dropped before the new buttons are entered.
  parts.Clear();
  title = dynamic_cast<stringbox*>(AddTrackTitle(g, this));
  if (!title) return K_FAIL;
  title->SetStyleName("bc_title");
  canvas = CreateChild(g, "gadget", "canvas");
  if (!canvas) return K_FAIL;
  canvas->SetStyleName("ancanvas");
  toolbar = AddRow(g, kToolRowNumber);
  if (!toolbar) return K_FAIL;
  toolbar->SetStyleName("anc_toolbar");
  // The keys topar and tochi are those under which register_mtancestry_class sets this class's
  // texts; checker is taken from the mmeditor class instead.
  to_parent_button = toolbar->AddButtonFor(g, GetClass(), "topar");
  checker_toggle = dynamic_cast<toggle*>(toolbar->AddToggleFor(g, find_class("mmeditor"), "checker"));
  to_child_button = toolbar->AddButtonFor(g, GetClass(), "tochi");
  if (!to_parent_button || !checker_toggle || !to_child_button) return K_FAIL;
  // The keys name the buttons; the captions say where they go.
  struct part {
    gadget* b;
    const char* style;
    const char* caption;
  };
  for (const part& p : {part{to_parent_button, "anc_topar", "to parent"}, part{checker_toggle, "checker", "checker"},
                        part{to_child_button, "anc_tochi", "to child"}}) {
    p.b->SetStyleName(p.style);
    p.b->SetCaption(p.caption);
    p.b->SetPeer(this);
  }
  parts.Add(checker_toggle, [this](gui* gg, object*) {
    // The command flips the toggle itself; Draw reads the state when it paints the frame.
    checker_toggle->SetState(!checker_toggle->GetState());
    Invalidate(gg);
    return true;
  });
  parts.Add(to_parent_button, [this](gui* gg, object*) {
    Walk(gg, -1);
    return true;
  });
  parts.Add(to_child_button, [this](gui* gg, object*) {
    Walk(gg, +1);
    return true;
  });
  return K_OK;
}

// ---- layout and drawing -------------------------------------------------------------------------------

kresult mtancestry::Layout(gui* g) {
  if (JobRunning()) return K_OK;
  // Binding comes before GetShown because it may replace the shown item.
  BindItem(editor ? editor->GetCurrentStrip() : nullptr);
  timevanda* shown = GetShown();
  if (title && chain.GetCount() > 0 && shown) {
    // Named as the time line names it.
    kstring label;
    get_track_label(shown, &label);
    title->SetBoxText(label.GetText());
  }
  gfxrect r;
  GetRect(&r);
  r = gfxrect(0, 0, r.Width(), r.Height());
  gfxrect strip;
  if (title) {
    carve_rect(&strip, &r, needed_height_or(title, g, kMmeditorDefaultStrip), GFX_SIDE_TOP);
    title->SetRect(&strip);
    title->Layout(g);
  }
  if (toolbar) {
    carve_rect(&strip, &r, needed_height_or(toolbar, g, kMmeditorDefaultStrip), GFX_SIDE_BOTTOM);
    toolbar->SetRect(&strip);
    toolbar->Layout(g);
  }
  // The canvas is placed last, as it gets whatever the title and the tool bar have left.
  if (canvas) {
    canvas->SetRect(&r);
    canvas->Layout(g);
  }
  const int32_t at = IndexOfShown(), count = chain.GetCount();
  const bool found = at >= 0 && count > 0 && ChainAt(at) == shown;
  if (to_parent_button) to_parent_button->SetEnabled(found && at > 0);
  // With three entries, index 0 enables only the child button, 1 both and 2 only the parent
  // button. For an item outside the chain Walk would start from index 0, so the child button needs
  // two entries and the parent button stays off.
  if (to_child_button) to_child_button->SetEnabled(found ? at < count - 1 : count >= 2);
  return K_OK;
}

kresult mtancestry::Draw(gui* g) {
  // While a job runs the frames are the job's (its render writes them): the page stands still.
  if (JobRunning() || IsNotDrawable(g)) return K_OK;
  DrawBackground(g);
  VEES* line = GetSelectionStrip();
  timevanda* shown = GetShown();
  if (title) {
    // The current colour is used only while the shown item is the bound one; an ancestor gets the
    // parent colour.
    const bool current = GetItem() && editor && editor->GetCurrentStrip() && shown && shown == GetTrackItem();
    if (line) title->SetBackgroundColor(current ? line->ColorCurrent() : line->ColorParent());
    title->Draw(g);
  }
  // An empty chain, nothing shown or nothing bound means no frame, and then the canvas draws
  // itself in the second branch.
  pixelimage* frame = chain.GetCount() > 0 && shown && GetTrackItem() ? shown->GetRenderedFrame() : nullptr;
  pixelimage area;
  if (canvas && frame && canvas->CopyPixels(&area) == K_OK) {
    // The background is painted first because the fitted frame need not cover the whole canvas.
    canvas->DrawBackground(g);
    const intrect box = fit_and_centre(frame->width, frame->height, area.width, area.height);
    draw_frame_into(&area, box, frame, checker_toggle && checker_toggle->GetState());
  } else if (canvas) {
    canvas->Draw(g);
  }
  if (toolbar) toolbar->Draw(g);
  return K_OK;
}

// ---- registration -------------------------------------------------------------------------------------

object* mtancestry_factory() { return new (std::nothrow) mtancestry(); }

kresult register_mtancestry_class() {
  a_class* c = register_class("mtancestry", "trackpanel", mtancestry_factory);
  if (!c) return K_FAIL;
  c->SetText("translation", "ancestry");
  c->SetText("topar", "show parent of this track.");
  c->SetText("tochi", "show child of this track.");
  return K_OK;
}
