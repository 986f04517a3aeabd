// mmeditor: the command dispatcher. The build enters each of its parts with its handler into one table;
// a press (or any object a page hands in) is looked up there by identity, so a caption or a name never
// decides what runs.
#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/kfilesys.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/views/i_folderview.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/mmeditor/editor/i_mmeditor.h"
#include "plugin/mmeditor/jobs/preview_file.h"
#include "plugin/mmeditor/pages/i_mmproject.h"
#include "plugin/mmeditor/project/mmeditor_texts.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/platform/shell.h"

void mmeditor::EnterCommands() {
  commands.Clear();
  auto save = [this](gui* g, object*) {
    SaveAsking(g);
    return true;
  };
  if (project_bar) {
    AddCommand(project_bar->GetSaveButton(), save);
    AddCommand(project_bar->GetSaveProjectButton(), save);
    AddCommand(project_bar->GetReloadButton(), [this](gui* g, object*) {
      ReplaceAsking(g, "reloading the project", [this](gui* at) { ReloadProject(at); });
      return true;
    });
    AddCommand(project_bar->GetNewButton(), [this](gui* g, object*) {
      ReplaceAsking(g, "starting a new project", [this](gui* at) { NewProject(at, nullptr); });
      return true;
    });
    AddCommand(project_bar->GetBrowseButton(), [this](gui* g, object*) { return CmdBrowse(g); });
  }
  AddCommand(save_button, save);
  AddCommand(open_button, [this](gui* g, object*) { return CmdOpen(g); });
  AddCommand(help_button, [](gui*, object*) {
    open_web_page(kQx7HelpUrl);
    return true;
  });
  AddCommand(import_button, [this](gui* g, object*) {
    AddSelectionToProject(g);
    return true;
  });
  AddCommand(refresh_button, [this](gui* g, object*) { return CmdRefresh(g); });
  AddCommand(auto_refresh_toggle, [this](gui* g, object*) { return CmdAutoRefresh(g); });
  AddCommand(musical_time_toggle, [this](gui* g, object*) { return CmdMusicalTime(g); });
  AddCommand(play_preview_button, [this](gui* g, object*) { return CmdPlayPreview(g); });
  AddCommand(donate_button, [this](gui* g, object*) { return CmdDonate(g); });
}

object* mmeditor::Input(object* sender) {
  gui* g = GetGui();
  if (!g || !sender) return base::Input(sender);
  if (const int32_t which = question.Which(sender); which >= 0) {
    Answer(g, static_cast<size_t>(which));
    return sender;
  }
  if (bool taken = false; commands.Run(g, sender, &taken)) return taken ? sender : base::Input(sender);
  if (auto* item = dynamic_cast<folderitem*>(sender)) {
    kstring path;
    // A file it cannot read is reported in the status bar.
    if (item->GetPath(&path) == K_OK && is_file(path.GetText())) OpenAsking(g, path.GetText());
    return sender;
  }
  if (sender->IsType("localfile")) {
    OpenAsking(g, sender->GetText());
    return sender;
  }
  return base::Input(sender);
}

bool mmeditor::CmdBrowse(gui* g) {
  if (!project_bar) return false;
  kstring start;
  project_bar->GetFileName(&start);
  if (ChooseProjectName(g, start.GetText())) SaveAsking(g);
  return true;
}

bool mmeditor::ChooseProjectName(gui* g, const char* start) {
  if (!project_bar || !g) return false;
  a_ref types(A_REF_HERE);
  if (types.Construct("string", "types", 0, A_REF_HERE) == K_OK) types.member->SetText(".qx7");
  kstring chosen;
  if (g->ChooseFileToSave(mmeditor_text("project"), start, types.member, &chosen) != K_OK || !chosen.HasText())
    return false;
  project_bar->SetFileName(chosen.GetText());
  project_bar->Invalidate(g);
  return true;
}

bool mmeditor::CmdOpen(gui* g) {
  kstring chosen;
  if (g->ChooseFileToOpen(mmeditor_source_text("mmgt_opfil"), last_open_path.GetText(), nullptr, &chosen) == K_OK &&
      chosen.HasText()) {
    // A name typed into the chooser may name no file, or a folder: nothing opens, and the status line
    // says why. The chooser starts at the last file opened, never at such a name (its folder may not be
    // there either).
    if (SayWhyNotOpened(chosen.GetText())) return true;
    last_open_path.SetText(chosen.GetText());
    OpenAsking(g, chosen.GetText());
  }
  return true;
}

bool mmeditor::CmdRefresh(gui* g) {
  needs_render = true;
  Invalidate(g);
  return true;
}

bool mmeditor::CmdAutoRefresh(gui* g) {
  if (auto_refresh) {
    auto_refresh = false;
    Invalidate(g);
  } else {
    auto_refresh = true;
    Refresh(g);
  }
  return true;
}

bool mmeditor::CmdMusicalTime(gui* g) {
  show_musical_time = !show_musical_time;
  Invalidate(g);
  return true;
}

bool mmeditor::CmdPlayPreview(gui*) {
  kstring path;
  const bool made = preview_path(&path) == K_OK;
  // Without a preview yet nothing opens; the status line says so.
  if (!made || !is_file(path.GetText())) {
    kstring message(mmeditor_text("errcantopen"));
    message.Append(" \"");
    message.Append(path.GetText());
    message.Append("\"");
    SetStatus(message.GetText());
    return true;
  }
  // The status line says what became of it, in place of whatever the command before it said.
  kstring message(play_preview_file() == K_NOTFOUND ? class_text(find_class("mmo_export"), "done_noplayer")
                                                    : mmeditor_text("done"));
  message.Append(" \"");
  message.Append(path.GetText());
  message.Append("\"");
  SetStatus(message.GetText());
  return true;
}

bool mmeditor::CmdDonate(gui*) {
  // While a job runs the donation page stays shut and the press goes to the gadget.
  if (job_running.load()) return false;
  open_web_page(kQx7DonateUrl);
  return true;
}
