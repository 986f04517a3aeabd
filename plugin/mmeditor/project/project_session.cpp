// The program-wide tables of the editor's classes.
#include "plugin/mmeditor/project/project_session.h"

#include "kernel/knamedlist.h"
#include "sos/vekpix/mutex.h"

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
