// mmeditor: the GUI build. The pages of the editor are made in a fixed order; a page that cannot be made,
// its class missing included, ends the build with 1: an editor without one of its pages is incomplete.
#include <cstring>

#include "kernel/a_class.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/pictures/i_vekout.h"
#include "plugin/grafix/views/i_folderview.h"
#include "plugin/grafix/views/i_guiapp.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_panes.h"
#include "plugin/grafix/widgets/i_statusbar.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/editor/i_mmeditor.h"
#include "plugin/mmeditor/jobs/editor_jobs.h"
#include "plugin/mmeditor/jobs/i_mmprogress.h"
#include "plugin/mmeditor/pages/i_mmimport.h"
#include "plugin/mmeditor/pages/i_mmoptions.h"
#include "plugin/mmeditor/pages/i_mmproject.h"
#include "plugin/mmeditor/pages/i_effectclassview.h"
#include "plugin/mmeditor/pages/i_mmtabs.h"
#include "plugin/mmeditor/pages/i_mmtrack.h"
#include "plugin/mmeditor/panels/i_srceffdest.h"
#include "plugin/mmeditor/panels/i_trackpanel.h"
#include "plugin/mmeditor/timeline/i_vees.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/media/mmstreamio.h"

namespace {

// A global tool: a button or toggle made for the editor's text of the key, with the editor as its peer,
// the key as its style name and a short caption.
gadget* tool(gadget* parent, gui* g, a_class* cls, const char* key, const char* caption, bool is_toggle,
             gadget* peer) {
  // Both kinds are made by the parent row or tab bar for the same class and key, so a toggle
  // differs from a button only in the call made here.
  gadget* b = is_toggle ? parent->AddToggleFor(g, cls, key) : parent->AddButtonFor(g, cls, key);
  if (!b) return nullptr;
  b->SetCaption(caption);
  b->SetStyleName(key);
  // The peer is what brings a press to mmeditor::Input, which looks the sender up in the command
  // table; without it the gadget would be drawn but its command would not run.
  b->SetPeer(peer);
  return b;
}

// A panes gadget in the frame: its knob styled, the frames split along the axis asked for.
panes* make_panes(gadget* frame, gui* g, const char* name, bool vertical, const char* style, const char* knob_style) {
  // The cast gives null both when the child could not be made and when it is not a panes gadget,
  // so callers test one result for either.
  auto* p = dynamic_cast<panes*>(frame->CreateChild(g, "panes", name));
  if (!p) return nullptr;
  if (vertical) p->MakeVertical();
  else p->MakeHorizontal();
  p->SetStyleName(style);
  // A panes gadget without a knob is accepted; it just gets no knob style.
  if (gadget* knob = p->GetKnob()) knob->SetStyleName(knob_style);
  return p;
}

}  // namespace

// Resets the part pointers to null without deleting anything, as this method does not own the
// gadgets. It runs before each build, so a build that stops halfway leaves null, not pointers from
// an earlier attach, for the parts it never reached. The other methods test these pointers before
// using them. A new part pointer needs its line here too.
void mmeditor::ForgetParts() {
  about_view = nullptr;
  font_view = folder_view = nullptr;
  project_view = nullptr;
  project_bar = nullptr;
  selection_strip = nullptr;
  main_panes = project_panes = track_props = nullptr;
  track_pages = main_pages = strip_pages = nullptr;
  import_view = nullptr;
  import_button = track_vars = key_vars = track_export = nullptr;
  option_pages = list_pages = nullptr;
  options = nullptr;
  progress = src_eff_dest = track_edit = effect_view = current_clip = nullptr;
  status_bar = nullptr;
  status_text = nullptr;
  tool_row = help_button = open_button = refresh_button = play_preview_button = save_button = donate_button = nullptr;
  auto_refresh_toggle = musical_time_toggle = nullptr;
  // Commands are found by gadget identity, so entries for the gadgets of an earlier attach must
  // not outlive them.
  commands.Clear();
  // The list and its count are cleared together: SelectAllItems runs to the count and uses each
  // TreeItemAt result untested, which is null past the list's end.
  tree_items.Clear();
  tree_item_count = 0;
  first_layout_done = false;
}

// Adds one page, looking its class up first so that a missing class counts as a page that could
// not be made. A null pages gadget counts the same. The flag is only ever set, never cleared, so a
// caller can start it at false, add several pages in a row and test it once at the end.
gadget* mmeditor::PageView(viewselect* pages, gui* g, const char* class_name, const char* name, bool* failed) {
  gadget* view = pages && find_class(class_name) ? pages->AddView(g, class_name, name, true) : nullptr;
  if (!view) *failed = true;
  return view;
}

// Builds the status bar with its reply text, then the row of global tools. Any missing part ends
// the build. The gadgets made here get their handlers later, in EnterCommands, which reads the
// pointers stored here.
kresult mmeditor::BuildStatusAndTools(gui* g) {
  a_class* cls = GetClass();
  status_bar = dynamic_cast<statusbar*>(CreateChild(g, "statusbar", "sbmain"));
  if (!status_bar) return K_FAIL;
  status_bar->SetVertical(false);
  NameChild(status_bar, "mme");
  // This is the line SetStatus messages are meant for; it starts out as "done." before any command
  // has run.
  status_text = dynamic_cast<stringbox*>(status_bar->AddStringBox(g, "string", "cmdreply", "done.", true));
  if (!status_text) return K_FAIL;
  status_text->SetFitted(true);  // a long path gives way to the rest of the line at the window's edge
  status_bar->NameChild(status_text, "mme_cmd_reply");

  tool_row = AddRow(g, 47);
  if (!tool_row) return K_FAIL;
  tool_row->SetStyleName("globtools");
  help_button = tool(tool_row, g, cls, "mmgt_qx7net", "Help", false, this);
  refresh_button = tool(tool_row, g, cls, "mmgt_refresh", "F5", false, this);
  auto_refresh_toggle = dynamic_cast<toggle*>(tool(tool_row, g, cls, "mmgt_autorefresh", "AF", true, this));
  musical_time_toggle = dynamic_cast<toggle*>(tool(tool_row, g, cls, "musicaltime", "MT", true, this));
  play_preview_button = tool(tool_row, g, cls, "mmgt_playpreview", "pp", false, this);
  save_button = tool(tool_row, g, cls, "mmgt_saveproject", "sp", false, this);
  // The six tools are tested together once all were tried. A toggle that came back as another
  // class is null after its cast and fails here as well.
  if (!help_button || !refresh_button || !auto_refresh_toggle || !musical_time_toggle || !play_preview_button ||
      !save_button)
    return K_FAIL;
  // Made as a child of the editor itself, not of the tool row, so it does not take part in the
  // row.
  donate_button = tool(this, g, cls, "mmgt_donate", "Donate", false, this);
  return donate_button ? K_OK : K_FAIL;
}

// Makes the outer panes and fills the first one with the main pages, in the order folder, import,
// project, track, options and about. It must run before BuildProjectPanes, which takes the second
// pane from main_panes, and it calls BuildTrackPages itself once main_pages exists.
kresult mmeditor::BuildMainPages(gui* g) {
  a_class* cls = GetClass();
  auto* outer = make_panes(this, g, "Panes1", true, "mainpain", "mainpainknob");
  // The second pane is not used until BuildProjectPanes, but its absence already ends the build
  // here.
  if (!outer || !outer->GetFirstPane() || !outer->GetSecondPane()) return K_FAIL;
  main_panes = outer;
  main_pages = dynamic_cast<viewselect*>(outer->GetFirstPane()->CreateChild(g, "viewselect", "Digtails"));
  if (!main_pages) return K_FAIL;
  main_pages->SetTabsName("mmeditor_main");

  // Without a file dialog there is nothing for the button to open: open_button stays null, as
  // ForgetParts left it, and the build goes on.
  if (g->HasOpenFileDialog()) {
    gadget* tabs = main_pages->GetTabs();
    open_button = tabs ? tool(tabs, g, cls, "mmgt_opfil", "Open", false, this) : nullptr;
    if (!open_button) return K_FAIL;
    // Replaces the style name tool() took from the key. The key itself still serves CmdOpen as the
    // source of the dialog's title.
    open_button->SetStyleName("mmgt_filop");
  }

  auto* folders = dynamic_cast<folderview*>(main_pages->AddView(g, "folderview", "folderview", true));
  if (!folders) return K_FAIL;
  folder_view = folders;
  // As peer, the editor receives the folder items in Input and opens the file an item names.
  folders->SetPeer(this);
  NameChild(folders, "mmeditor");
  // The extension list ends with a null entry, and a null list adds no filters.
  for (const char** ext = media_read_extensions(); ext && *ext; ++ext) folders->AddFilter(*ext);
  // Project files are listed beside the media; OpenAsking later tells the two apart by extension.
  folders->AddFilter(".qx7");

  import_view = dynamic_cast<MMImport*>(main_pages->AddView(g, "MMImport", "MMImport", true));
  if (!import_view) return K_FAIL;
  NameChild(import_view, "mmeditor");
  // The import button stays in the player's tool bar, which lays it out after its own tools and draws
  // it as it stands (enabled by the editor's tick): there it is seen, clicked and dragged; its press
  // comes to the editor.
  gadget* toolbar = import_view->GetChildGadget("Toolbar");
  import_button = toolbar ? toolbar->AddButtonFor(g, cls, "dragimp") : nullptr;
  if (!import_button) return K_FAIL;
  import_button->SetPeer(this);
  if (auto* b = dynamic_cast<button*>(import_button)) b->SetPattern(pattern_down);
  import_button->SetStyleName("add2proj");

  project_bar = dynamic_cast<MMProject*>(main_pages->AddView(g, "MMProject", "MMProject", true));
  // Here SetEditor reports a result, and a failure ends the build: saving, reloading and browsing
  // all take the project's file name from this page.
  if (!project_bar || project_bar->SetEditor(this) != K_OK) return K_FAIL;
  NameChild(project_bar, "mmeditor");

  // Called at this point so that the track page comes after the project page and before the
  // options.
  if (BuildTrackPages(g) != K_OK) return K_FAIL;

  option_pages = dynamic_cast<mmlistab*>(main_pages->AddView(g, "mmoptab", "mmoptab", true));
  if (!option_pages) return K_FAIL;
  option_pages->SetEditor(this);
  NameChild(option_pages, "mmeditor");
  options = dynamic_cast<mmoptions*>(option_pages->AddView(g, "mmoptions", "mmoptions", true));
  if (!options) return K_FAIL;
  options->SetEditor(this);
  bool failed = false;
  progress = PageView(option_pages, g, "MMProgress", "MMProgress", &failed);
  if (failed) return K_FAIL;
  if (auto* p = dynamic_cast<MMProgress*>(progress)) p->SetEditor(this);
  // Reached only when the progress page was made, so the channel is told that it is present. The
  // jobs object must already exist when the build runs.
  jobs->Channel().SetPagePresent(progress != nullptr);

  about_view = dynamic_cast<vekout*>(main_pages->AddView(g, "vekout", "vekout", true));
  return about_view ? K_OK : K_FAIL;
}

// Adds the track page to main_pages, then its five sub-pages. All five are tried before the shared
// flag decides the result, so one missing page does not keep the others from being made, though it
// still fails the build.
kresult mmeditor::BuildTrackPages(gui* g) {
  track_pages = dynamic_cast<viewselect*>(main_pages->AddView(g, "mmtrack", "mmtrack", true));
  if (!track_pages) return K_FAIL;
  if (auto* tracks = dynamic_cast<mmtrack*>(track_pages)) tracks->SetEditor(this);
  track_pages->SetTabsName("mmtrax");
  bool failed = false;
  track_props = PageView(track_pages, g, "TimevandaProps", "TimevandaProps", &failed);
  src_eff_dest = PageView(track_pages, g, "SrcEffDest", "SrcEffDest", &failed);
  if (src_eff_dest) NameChild(src_eff_dest, "mme");
  track_edit = PageView(track_pages, g, "mmtrackedit", "mmtrackedit", &failed);
  track_vars = PageView(track_pages, g, "mmtrackvars", "mmtrackvars", &failed);
  track_export = PageView(track_pages, g, "TSTrackExport", "TSTrackExport", &failed);
  // Every track page reaches the editor through its back pointer.
  for (gadget* page : {track_props, src_eff_dest, track_edit, track_vars, track_export})
    if (auto* panel = dynamic_cast<trackpanel*>(page)) panel->SetEditor(this);
  // This page has its own SetEditor, which also takes a style name; it is handed the one it
  // already has.
  if (auto* sed = dynamic_cast<SrcEffDest*>(src_eff_dest)) sed->SetEditor(this, sed->GetStyleName());
  return failed ? K_FAIL : K_OK;
}

// Splits the second main pane again: the list pages (project tree, effects, fonts, variables) go
// into the first half and the arrange pages into the second. Needs main_panes from BuildMainPages.
kresult mmeditor::BuildProjectPanes(gui* g) {
  auto* outer = dynamic_cast<panes*>(main_panes);
  gadget* bottom = outer ? outer->GetSecondPane() : nullptr;
  auto* inner = bottom ? make_panes(bottom, g, "Panes2", false, "projpain", "projpainknob") : nullptr;
  if (!inner || !inner->GetFirstPane() || !inner->GetSecondPane()) return K_FAIL;
  project_panes = inner;
  list_pages = dynamic_cast<mmlistab*>(inner->GetFirstPane()->CreateChild(g, "mmlistab", "listab"));
  if (!list_pages) return K_FAIL;
  list_pages->SetEditor(this);
  list_pages->SetTabsName("mmeffs");
  bool failed = false;
  // A null page is passed on without harm: AttachProjectView then leaves project_view null, and
  // the flag ends the build below.
  AttachProjectView(PageView(list_pages, g, "editorview", "prj", &failed));
  effect_view = PageView(list_pages, g, "classview_QX7Effect", "effview", &failed);
  if (effect_view) effect_view->SetPeer(this);
  if (auto* effects = dynamic_cast<effect_classview*>(effect_view)) effects->SetEditor(this);
  font_view = PageView(list_pages, g, "fontview", "fontview", &failed);
  key_vars = PageView(list_pages, g, "mmtravars", "vars", &failed);
  if (auto* panel = dynamic_cast<trackpanel*>(key_vars)) panel->SetEditor(this);
  // Tested before the arrange pages are made, so the flag is still false when they start using it.
  if (failed) return K_FAIL;
  // The arrange page: the time line and the current clip (and the frames of an export while one runs).
  strip_pages = dynamic_cast<viewselect*>(inner->GetSecondPane()->CreateChild(g, "mmtratab", "mmtratab"));
  if (!strip_pages) return K_FAIL;
  if (auto* arrange_page = dynamic_cast<mmtratab*>(strip_pages)) arrange_page->SetEditor(this);
  // MakeStrip puts the strips of the items here; while this is null it makes none and StripCount
  // gives 0.
  selection_strip = dynamic_cast<VEES*>(PageView(strip_pages, g, "VEES", "VEES", &failed));
  if (selection_strip) selection_strip->SetEditor(this);
  current_clip = PageView(strip_pages, g, "veecur", "veecur", &failed);
  if (auto* panel = dynamic_cast<trackpanel*>(current_clip)) panel->SetEditor(this);
  return failed ? K_FAIL : K_OK;
}

// Builds the whole editor in a fixed order: the old state is detached and forgotten, the base
// attached, the parts made, the commands entered, the worker started and an empty project opened.
// Any failure before the last step returns K_FAIL.
kresult mmeditor::OnAttach(gui* g) {
  if (!g) return K_FAIL;
  set_help_search_url(kQx7SearchUrl);
  // Detaching comes first, while the part pointers of an earlier attach still stand; only then are
  // they dropped.
  OnDetach(g);
  ForgetParts();
  SetFlags(FBIT_DRAGGABLE, false);
  SetSizeFlags(FBIT_NEEDLIKEPARENT);
  if (base::OnAttach(g) != K_OK) return K_FAIL;
  // The calls stop at the first failure, and each may rely on what the ones before it stored.
  if (BuildStatusAndTools(g) != K_OK || BuildMainPages(g) != K_OK || BuildProjectPanes(g) != K_OK) return K_FAIL;
  // Must follow the three builds, as it reads the buttons they stored, those of the project page
  // included.
  EnterCommands();
  // Without its worker the editor could queue jobs that never run: that is a failed build.
  if (jobs->Start() != K_OK) return K_FAIL;
  // Needs project_view, and ends by noting the empty project as saved, so an untouched editor has
  // no changes to ask about.
  StartEmptyProject(g);
  return K_OK;
}
