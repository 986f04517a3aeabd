// project_edit: a change of the project under the editor's render lock.
#include "plugin/mmeditor/editor/project_edit.h"

#include "plugin/mmeditor/editor/i_mmeditor.h"

project_edit::project_edit(mmeditor* editor) : hold(editor ? &editor->RenderLock() : nullptr) {}
