// fileentry and read_file_info over statx.
#include "sos/vekpix/fileentry.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/calendartime.h"

// Fills one record from a single statx call and derives the hidden flag and the depth from the
// path's text alone.
fileentry::~fileentry() = default;

bool is_drive_list_path(const char* path) {
  return !path || !path[0] || ((path[0] == '/' || path[0] == '\\') && path[1] == 0);
}

kresult read_file_info(const char* path, fileentry* out) {
  if (!path || !out) return VX_FAIL;
  struct statx st;
  if (statx(AT_FDCWD, path, AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) return VX_FAIL;
  int64_t modified = int64_t(st.stx_mtime.tv_sec);
  // The mask bit tells whether the file system supplied a birth time; otherwise the last write
  // stands in.
  int64_t born = (st.stx_mask & STATX_BTIME) ? int64_t(st.stx_btime.tv_sec) : modified;
  out->created = normalised_local_time(born);
  out->modified = normalised_local_time(modified);
  out->read_only = (st.stx_mode & S_IWUSR) == 0;
  out->size = uint64_t(st.stx_size);
  // The last name of the path, also when the path ends with a separator.
  const char* end = path + std::strlen(path);
  while (end > path && (end[-1] == '/' || end[-1] == '\\')) --end;
  // For "/a/.b/" end stops after "b" and name goes back to ".", so the entry is hidden; for "/"
  // both stay at the start and it is not.
  const char* name = end;
  while (name > path && name[-1] != '/' && name[-1] != '\\') --name;
  out->hidden = name < end && name[0] == '.';
  out->folder = is_drive_list_path(path) || S_ISDIR(st.stx_mode);
  kresult result = out->SetText(path);
  int32_t depth = 0;
  // "/a/b/" gives 3, as a trailing separator counts too.
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') ++depth;
  out->depth = depth;
  return result;
}
