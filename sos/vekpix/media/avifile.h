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
  int64_t at = 0;    // where its body starts in the file
  int32_t size = 0;  // its body's length
  char tag[4] = {};
  int64_t start_time = 0, end_time = 0;    // µs
  int64_t start_index = 0, end_index = 0;  // sample frames or frame numbers
};

// The file stays open while the chunks are read. A file cut short inside "movi" reads as far as its whole
// chunks go. Other damaged or hostile files give 1 from Open, never a partial record.
//
// The chunks are listed from the "idx1" index when its first and last entries agree with the chunk
// headers they point at and the whole index describes "movi" consistently (in order, inside it, no
// overlaps, nothing between its entries but chunks that are not data): then the open reads no more than
// the headers and the index, however large the file. Otherwise every chunk header of "movi" is read, as
// the index cannot be relied on. Each chunk's header is checked when the chunk is read; a disagreeing one
// means the index was wrong (ReadChunk says so, and the file is to be opened again with the walk).
class avifile {
 public:
  avifile();
  ~avifile();
  avifile(const avifile&) = delete;
  avifile& operator=(const avifile&) = delete;

  // VX_OK; VX_BADARG for an empty path or one that is not an existing regular file; VX_FAIL for anything else
  // (after Reset).
  // walk: list the chunks by reading every chunk header of "movi", ignoring the index.
  [[nodiscard]] kresult Open(const char* path, bool walk = false);
  // Closes the file, empties the tree and every list; always VX_FAIL.
  kresult Reset();
  // The tree's full dump.
  kresult DumpTree(dynstring* out);

  // The index of a stream record in streams, or -1.
  int StreamIndex(const binstruct_avistreamheader* stream) const;
  // Lists the chunks (data_chunks, stream_chunks and the streams' chunk counts) if they are not listed
  // yet: an open that relies on the index leaves that to the first question about them. Always VX_OK:
  // where the index proves wrong, every chunk header is read instead.
  kresult ListChunks();
  // The data chunk indices of stream s, in file order (empty for an unknown stream); lists the chunks.
  const std::vector<int32_t>& StreamChunks(int s);
  // The body of data chunk i: its header and body are read into into, and data points at the body.
  // VX_OK; VX_FAIL when it cannot be read; VX_NOTFOUND when its header disagrees with the index (the
  // chunk list came from a wrong index).
  [[nodiscard]] kresult ReadChunk(size_t i, heapbuffer* into, const uint8_t** data, int32_t* size);

  binstruct_avimainheader main_header;
  fdstream file;
  riffnode tree;
  riffnode* hdrl = nullptr;
  riffnode* avih = nullptr;
  riffnode* movi = nullptr;
  ptrarray stream_lists;  // riffnode items, not owned
  ownedarray streams;     // binstruct_avistreamheader
  // Filled by ListChunks (at the open when the file has no index to rely on).
  std::vector<avi_chunk> data_chunks;
  std::vector<std::vector<int32_t>> stream_chunks;
  binstruct_avistreamheader* video_stream = nullptr;
  binstruct_avistreamheader* audio_stream = nullptr;
  bool is_open = false;
  bool from_index = false;  // the chunks were listed from "idx1"

 private:
  [[nodiscard]] kresult Parse(bool walk);
  void CollectDataChunks(riffnode* list);
  // Lists the chunks from "idx1"; false (and nothing listed) when the index cannot be relied on.
  bool CollectFromIndex();
  // Whether the index's first and last data entries agree with the chunk headers they point at.
  bool CheckIndexEnds();
  // The streams' chunk lists and the spans, from data_chunks.
  void FinishList();
  // Whether [from, to) of the file holds only whole chunks that are not data and not lists.
  // labels: the tags the parse took as labels.
  bool OnlyOtherChunks(int64_t from, int64_t to, int64_t movi_end, const std::vector<uint32_t>& labels);
  bool ReadAt(int64_t at, void* out, uint64_t n);
  void ComputeSpans();

  int64_t file_size_ = 0;
  bool listed_ = true;
  // Where "movi" and the index lie in the file, and what the index's offsets count from.
  int64_t movi_at_ = 0, movi_end_ = 0, index_at_ = 0, index_base_ = 0;
  int32_t index_size_ = 0;
  // The whole file's tree, parsed when the index proves wrong or the outline is asked for.
  riffnode walked_;
};
