// project_edit: the hold every change of the project made on the GUI thread keeps for its time. The
// project is also rendered on other threads (a step of an export on the job worker, the track editor's
// player filling its sound), each under the editor's render lock; a project_edit holds that same lock,
// so a render in progress finishes its frame before the change begins and renders the next frame from
// the changed project: it never sees half a change, nor an object the change has let go. Holds nest; a
// hold spans the change of the objects alone (why, and how the lock meets the others: project_locks.h).
#pragma once
#include "sos/vekpix/mutex.h"

class project_session;

class project_edit {
 public:
  // Holds the editor's render lock (nothing without an editor).
  explicit project_edit(project_session* editor);
  project_edit(const project_edit&) = delete;
  project_edit& operator=(const project_edit&) = delete;

 private:
  scopedlock hold;
};
