// project_edit: a change of the project under the editor's render lock.
#include "plugin/mmeditor/project/project_edit.h"

#include "plugin/mmeditor/project/project_session.h"
#include "sos/vekpix/mutex.h"

project_edit::project_edit(project_session* editor) : hold(editor ? &editor->RenderLock() : nullptr) {}
