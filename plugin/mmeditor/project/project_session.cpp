// The edit of members through the session, and the program-wide tables of the editor's classes.
#include "plugin/mmeditor/project/project_session.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/i_object.h"
#include "kernel/knamedlist.h"
#include "sos/vekpix/mutex.h"

namespace {

int64_t read_member(object* obj, const member_value& m) {
  return m.kind == member_kind::int_member ? obj->GetMemberInt(m.name, 0) : obj->GetMemberLong(m.name, 0);
}

kresult write_member(object* obj, const member_value& m, int64_t value) {
  if (m.kind == member_kind::long_member) return obj->SetMemberLong(m.name, value);
  if (value < INT32_MIN || value > INT32_MAX) return K_BADARG;
  return obj->SetMemberInt(m.name, static_cast<int32_t>(value));
}

}  // namespace

kresult edit_members(project_session* session, gui* g, object* obj, std::span<const member_value> members) {
  if (!obj) return K_BADARG;
  if (members.empty()) return K_OK;
  {
    scopedlock lock(session ? &session->RenderLock() : nullptr);
    std::vector<int64_t> old;
    old.reserve(members.size());
    for (size_t i = 0; i < members.size(); i++) {
      const member_value& m = members[i];
      old.push_back(read_member(obj, m));
      const kresult r = write_member(obj, m, m.value);
      if (r != K_OK) {
        // Back as it was: the members written so far, last first.
        // (Each took a value a moment ago: putting its old one back cannot fail in a way left to answer.)
        for (size_t k = i; k-- > 0;) (void)write_member(obj, members[k], old[k]);
        return r;
      }
    }
  }
  // Told after the lock is let go: what the notice sets off may wait for a render.
  if (session) session->ProjectChanged(g, obj);
  return K_OK;
}

kresult edit_member(project_session* session, gui* g, object* obj, member_value member) {
  return edit_members(session, g, obj, std::span<const member_value>(&member, 1));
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
