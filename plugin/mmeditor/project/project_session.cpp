// The edit of members through the session, and the program-wide tables of the editor's classes.
#include "plugin/mmeditor/project/project_session.h"

#include <cstddef>
#include <vector>

#include "kernel/i_object.h"
#include "kernel/knamedlist.h"
#include "sos/vekpix/mutex.h"

kresult edit_members(project_session* session, gui* g, object* obj, std::span<const member_value> members) {
  if (!obj) return K_BADARG;
  if (members.empty()) return K_OK;
  {
    scopedlock lock(session ? &session->RenderLock() : nullptr);
    std::vector<int64_t> old;
    old.reserve(members.size());
    for (size_t i = 0; i < members.size(); i++) {
      old.push_back(obj->GetMemberLong(members[i].name, 0));
      const kresult r = obj->SetMemberLong(members[i].name, members[i].value);
      if (r != K_OK) {
        // Back as it was: the members written so far, last first.
        // (Each took a value a moment ago: putting its old one back cannot fail in a way left to answer.)
        for (size_t k = i; k-- > 0;) (void)obj->SetMemberLong(members[k].name, old[k]);
        return r;
      }
    }
  }
  // Told after the lock is let go: what the notice sets off may wait for a render.
  if (session) session->ProjectChanged(g, obj);
  return K_OK;
}

knamedlist& strip_class_table() {
  static knamedlist table;
  return table;
}

mutex& editor_job_lock() {
  // Never destroyed: a worker of an editor that outlives the program's end may still take it while it
  // ends on its own.
  static mutex* lock = new mutex;
  return *lock;
}
