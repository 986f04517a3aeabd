// reader_pool: the media readers of the time-line items and the peak documents, open only while they are
// read.
//
// A holder keeps a stand-in (a pooled reader) where it kept the reader. The stand-in answers what the
// file is (its streams, picture size, frame rate, sound channels and rate, length, class and path as its
// reader had them) without holding the file open: the first stand-in of a file and kind finds them by
// opening the file, and every later one of the same file and kind shares them. A read through the
// stand-in (a picture, a sample) opens the real reader, through one pool for the process that keeps at
// most pooled_reader_limit readers open: when one more must open, the least recently used that no call
// is using is closed. So a project of thousands of clips holds open the readers of the clips it renders,
// plays or analyses, and a clip costs a few hundred bytes until then.
//
// A reader is never closed while a call through its stand-in runs, nor while a picture asked of it ahead
// is on its way (from PrefetchVideoFrame until the VideoFrameInto or SettleVideo that takes it), nor
// under a pooled_hold. The pictures and samples a stand-in hands out are its own copies, kept until its
// next call (under a pooled_hold, the samples are the reader's own). A reader closed and opened again
// starts afresh: its reads by time give the same pictures and samples; reading in order
// (NextSampleFrame) starts again at the beginning. A stand-in is used by one thread at a time, as every
// reader is; the pool and the shared facts serve every thread.
//
// Only regular files are opened, each time: a file replaced by a FIFO since never holds a render. A file
// the system refuses (no descriptor or no memory left) is no reader: the refusal is counted, with the
// file and the system's reason (media_refusals), for the program to say.
#pragma once
#include <cstdint>
#include <string>

#include "sos/vekpix/media/open_aside.h"

class mmstreamio;
class ownedarray;

// The readers the pool keeps open at most, unless more are in use at once (each call's reader and each
// picture asked ahead stays open until it is done). At least 1.
constexpr int32_t kPooledReadersDefault = 32;

// A stand-in for the reader `open` makes of path, pushed into owner (which then owns it): null when the
// path names no regular file, when open makes no reader of it, or when the system refuses the file.
// `kind` names the way open opens (say "video"): stand-ins of the same path and kind share the facts
// the first of them found, or that the file does not open that way, as long as the file stays the same
// (its identity, size and time) and so does `also` (when given), a file open may read in its place
// (there or not, and which).
mmstreamio* open_pooled_reader(ownedarray* owner, const char* path, const char* kind, reader_open_fn open,
                               const char* also = nullptr);
// A stand-in for a reader open already: the reader and whatever else its open left in `from` go to the
// pool as the stand-in's open reader, which `reopen` makes again once the pool has closed it. Null, with
// nothing taken from `from`, when reader is not in from or the stand-in cannot be made.
mmstreamio* adopt_pooled_reader(ownedarray* owner, ownedarray* from, mmstreamio* reader, reader_open_fn reopen);

// Keeps the reader behind a stand-in open for a run of reads on this thread (a block of samples): the
// reads meanwhile go straight to it, without the pool's counting at each, and a sample frame read is
// the reader's own (kept until the next read, as any reader's). Nothing for a reader that is no
// stand-in, or null. A stand-in's holds nest.
class pooled_hold {
 public:
  explicit pooled_hold(mmstreamio* reader);
  ~pooled_hold();
  pooled_hold(const pooled_hold&) = delete;
  pooled_hold& operator=(const pooled_hold&) = delete;

 private:
  mmstreamio* held_ = nullptr;
};

// The most readers the pool keeps open, and setting it (for tests); the former limit.
int32_t pooled_reader_limit();
int32_t set_pooled_reader_limit(int32_t limit);
// The readers open in the pool now (stand-ins' readers, in use or kept).
int32_t pooled_readers_open();
// How many reads through stand-ins opened their reader (the first open of each stand-in included).
uint64_t pooled_reader_opens();

// Files the system refused to open (no descriptor, no memory): how many so far, and the last one's path
// and the system's error number.
struct media_refusal {
  uint64_t count = 0;
  std::string path;
  int error = 0;
};
media_refusal last_media_refusal();
// Counts a refusal of path when error is the system's refusal (EMFILE, ENFILE, ENOMEM): true, else false.
bool note_media_refusal(const char* path, int error);
// After a media open failed: the system's refusal of path (opening it now fails with EMFILE, ENFILE or
// ENOMEM), counted as one, or 0 when the system opens it (the failure was the file's own).
int media_refusal_of(const char* path);
