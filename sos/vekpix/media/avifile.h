// avifile: everything parsed from one AVI file for reading: headers, stream records and the data chunks
// of "movi" with their time and sample spans.
#pragma once
#include <cstdint>
#include <vector>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/fdstream.h"
#include "sos/vekpix/media/binstruct_avimainheader.h"
#include "sos/vekpix/media/binstruct_avistreamheader.h"
#include "sos/vekpix/media/riffnode.h"
#include "sos/vekpix/media/sample_frame.h"
#include "sos/vekpix/ptrarray.h"

// One data chunk of "movi" and the part of its timing stream it covers.
struct avi_chunk {
  riffnode* node = nullptr;
  int64_t start_time = 0, end_time = 0;    // µs
  int64_t start_index = 0, end_index = 0;  // sample frames or frame numbers
};

// The file stays open while the chunks are read: every chunk body is a window over it. A file cut short
// inside "movi" reads as far as its whole chunks go. Other damaged or hostile files give 1 from Open,
// never a partial record.
class avifile {
 public:
  avifile();
  ~avifile();
  avifile(const avifile&) = delete;
  avifile& operator=(const avifile&) = delete;

  // VX_OK; VX_BADARG for an empty path or one that is not an existing regular file; VX_FAIL for anything else
  // (after Reset).
  kresult Open(const char* path);
  // Closes the file, empties the tree and every list; always VX_FAIL.
  kresult Reset();
  // The tree's full dump.
  kresult DumpTree(dynstring* out);

  // The index of a stream record in streams, or -1.
  int StreamIndex(const binstruct_avistreamheader* stream) const;
  // The data chunk indices of stream s, in file order (empty for an unknown stream).
  const std::vector<int32_t>& StreamChunks(int s) const;

  binstruct_avimainheader main_header;
  fdstream file;
  riffnode tree;
  riffnode* hdrl = nullptr;
  riffnode* avih = nullptr;
  riffnode* movi = nullptr;
  ptrarray stream_lists;  // riffnode items, not owned
  ownedarray streams;     // binstruct_avistreamheader
  std::vector<avi_chunk> data_chunks;
  std::vector<std::vector<int32_t>> stream_chunks;
  binstruct_avistreamheader* video_stream = nullptr;
  binstruct_avistreamheader* audio_stream = nullptr;
  bool is_open = false;

 private:
  kresult Parse();
  void CollectDataChunks(riffnode* list);
  void ComputeSpans();

  int64_t file_size_ = 0;
};
