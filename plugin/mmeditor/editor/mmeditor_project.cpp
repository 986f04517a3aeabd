// mmeditor: the project. Until the project tree's classes exist the editor has no project: it opens
// media files in the import page and reports every project operation as not possible.
#include <cstring>

#include "kernel/kfilesys.h"
#include "kernel/kresult.h"
#include "kernel/kstring.h"
#include "plugin/grafix/i_objectview.h"
#include "plugin/mmeditor/editor/i_mmeditor.h"
#include "plugin/mmeditor/editor/mmeditor_texts.h"
#include "plugin/mmeditor/pages/i_mmimport.h"

void mmeditor::AttachProjectView(gadget*) { project_view = nullptr; }

MediaMixer* mmeditor::GetProjectRoot() { return nullptr; }

void mmeditor::RenderPreview(gui*) {}

editoritem* mmeditor::GetCurrentItem() { return nullptr; }

bool mmeditor::CurrentItemIsLeaf() { return true; }

int32_t mmeditor::CollectTreeItems() {
  tree_items.Clear();
  tree_item_count = 0;
  return K_EMPTY;
}

editoritem* mmeditor::TreeItemAt(int32_t) const { return nullptr; }

void mmeditor::SelectAllItems(bool) {}

gadget* mmeditor::GetCurrentStrip() { return nullptr; }

object* mmeditor::GetCurrentValue() { return nullptr; }

int32_t mmeditor::PlaceAtCurrentTime(gui*, editoritem*, editoritem*) { return K_FAIL; }

int32_t mmeditor::AddSelectionToProject(gui*) { return K_FAIL; }

int32_t mmeditor::SaveProject(gui*) {
  SetStatus(mmeditor_text("errintrnl"));
  return K_FAIL;
}

int32_t mmeditor::NewProject(gui*, timevanda*) {
  SetStatus(mmeditor_text("errintrnl"));
  return K_FAIL;
}

int32_t mmeditor::ReloadProject(gui*) { return K_FAIL; }

int32_t mmeditor::SetProjectFolder(const char*) { return K_BADARG; }

int32_t mmeditor::ResolveMediaPath(const char*, object*) { return K_FAIL; }

int32_t mmeditor::LoadProject(const char* path) {
  gui* g = GetGui();
  if (!path || !*path || !is_file(path) || !g || !import_view) return K_FAIL;
  if (import_view->OpenFile(path) != K_OK) return K_FAIL;
  (void)Invalidate(g);
  ShowMainPage(g, import_view);
  return K_OK;
}
