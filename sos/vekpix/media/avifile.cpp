// avifile: everything parsed from one AVI file for reading: headers, stream records and the data chunks
// of "movi" with their time and sample spans.
#include "sos/vekpix/media/avifile.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "sos/ktext/kresult.h"

namespace {

// Stream numbers are two decimal digits in chunk ids.
constexpr int kMaxStreams = 100;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_list(riffnode* node, const char* list_type) {
  if (node == nullptr || node->GetKind() != riff_kind_dir || strcmp(node->GetTag(), "LIST") != 0) return false;
  riffnode* label = node->ChildAt(0);
  return label != nullptr && label->GetKind() == riff_kind_label && strcmp(label->GetTag(), list_type) == 0;
}

// The body of a data chunk into the node's cache; null when it is not a readable data chunk.
const dynstring* load_body(riffnode* node) {
  if (node == nullptr || node->GetKind() != riff_kind_data || node->GetBody(nullptr) != VX_OK) return nullptr;
  return &node->GetCache();
}

const std::vector<int32_t> kNoChunks;

// Where a window's range lies in the file: windows of nested chunks count from their parent's body.
int64_t parents_start(const streamwindow* w) {
  int64_t at = 0;
  for (auto* parent = dynamic_cast<const streamwindow*>(w->Target()); parent != nullptr;
       parent = dynamic_cast<const streamwindow*>(parent->Target()))
    at += parent->Start();
  return at;
}
int64_t absolute_start(const streamwindow* w) { return w->Start() + parents_start(w); }
int64_t absolute_end(const streamwindow* w) { return w->End() + parents_start(w); }

uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

uint32_t tag_code(const char* t) { return le32(reinterpret_cast<const uint8_t*>(t)); }

// The tags that the parse took as labels (list types met): a chunk with such a tag is not read as data.
void collect_labels(riffnode* node, std::vector<uint32_t>* out) {
  if (node->GetKind() == riff_kind_label) out->push_back(tag_code(node->GetTag()));
  for (uint64_t i = 0; i < node->GetCount(); ++i) collect_labels(node->ChildAt(i), out);
}

// Whether a chunk header's tag would be read as a plain chunk by a parse that has met these labels.
bool plain_chunk_tag(const uint8_t* tag, const std::vector<uint32_t>& labels) {
  const uint32_t code = le32(tag);
  for (uint32_t l : labels)
    if (l == code) return false;
  const char text[5] = {static_cast<char>(tag[0]), static_cast<char>(tag[1]), static_cast<char>(tag[2]),
                        static_cast<char>(tag[3]), 0};
  return strlen(text) != 4 || riff_chunk_type(text) == riff_kind_data;
}

}  // namespace

avifile::avifile() = default;

avifile::~avifile() { Reset(); }

kresult avifile::Reset() {
  file.CloseFile();
  tree.Reset();
  walked_.Reset();
  listed_ = true;
  hdrl = avih = movi = nullptr;
  stream_lists.Clear();
  streams.Clear();
  data_chunks.clear();
  data_chunks.shrink_to_fit();
  stream_chunks.clear();
  video_stream = audio_stream = nullptr;
  is_open = false;
  from_index = false;
  main_header.Clear();
  return VX_FAIL;
}

kresult avifile::DumpTree(dynstring* out) {
  if (out == nullptr) return VX_BADARG;
  if (movi == nullptr || !movi->IsShallow()) {
    tree.DumpAll(out);
    return VX_OK;
  }
  // The outline names every chunk of "movi": the whole file is parsed for it.
  if (walked_.GetStatus() != VX_OK && file.Rewind() == VX_OK) (void)walked_.Parse(&file);  // shows what parsed
  walked_.DumpAll(out);
  return VX_OK;
}

int avifile::StreamIndex(const binstruct_avistreamheader* stream) const {
  for (uint64_t i = 0; i < streams.GetCount(); ++i)
    if (streams.At(i) == stream) return static_cast<int>(i);
  return -1;
}

const std::vector<int32_t>& avifile::StreamChunks(int s) {
  ListChunks();
  if (s < 0 || static_cast<size_t>(s) >= stream_chunks.size()) return kNoChunks;
  return stream_chunks[static_cast<size_t>(s)];
}

kresult avifile::Open(const char* path, bool walk) {
  Reset();
  if (path == nullptr || path[0] == 0) return VX_BADARG;
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return VX_BADARG;
  if (file.OpenRead(path) != VX_OK) return Reset();
  const kresult rc = Parse(walk);
  if (rc == VX_NOTFOUND) return Open(path, true);  // no index to rely on
  if (rc != VX_OK) return Reset();
  is_open = true;
  return VX_OK;
}

bool avifile::ReadAt(int64_t at, void* out, uint64_t n) {
  uint64_t got = 0;
  return at >= 0 && file.Seek(at, 0) == VX_OK && (n == 0 || (file.Read(out, n, &got) == VX_OK && got == n));
}

kresult avifile::ReadChunk(size_t i, heapbuffer* into, const uint8_t** data, int32_t* size) {
  ListChunks();
  if (i >= data_chunks.size()) return VX_FAIL;
  const avi_chunk& c = data_chunks[i];
  if (c.size < 0 || into->Reserve(static_cast<uint64_t>(c.size) + 9) != VX_OK) return VX_FAIL;
  uint8_t* bytes = into->GetData();
  // Header and body in one read; the header must still be the one the chunk was listed by.
  if (!ReadAt(c.at - 8, bytes, static_cast<uint64_t>(c.size) + 8)) return VX_FAIL;
  if (memcmp(bytes, c.tag, 4) != 0 || le32(bytes + 4) != static_cast<uint32_t>(c.size))
    return from_index ? VX_NOTFOUND : VX_FAIL;
  *data = bytes + 8;
  *size = c.size;
  return VX_OK;
}

kresult avifile::Parse(bool walk) {
  const kresult parsed = walk ? tree.Parse(&file) : tree.ParseShallow(&file, "movi");
  if (parsed != VX_OK || strcmp(tree.GetTag(), "RIFF") != 0) return VX_FAIL;
  riffnode* form = tree.ChildAt(0);
  if (form == nullptr || form->GetKind() != riff_kind_label || strcmp(form->GetTag(), "AVI ") != 0) return VX_FAIL;
  hdrl = tree.FindList("hdrl");
  if (hdrl == nullptr) return VX_FAIL;
  avih = hdrl->FindChild("avih");
  const dynstring* body = load_body(avih);
  if (body == nullptr || body->GetLength() < static_cast<uint64_t>(binstruct_avimainheader::kSize)) return VX_FAIL;
  if (main_header.SetBytes(body->GetData(), body->GetLength()) != VX_OK) return VX_FAIL;

  // Stream lists are the "strl" lists; "hdrl" may hold others too (the OpenDML "odml" list).
  for (uint64_t i = 0; i < hdrl->GetCount(); ++i)
    if (is_list(hdrl->ChildAt(i), "strl") && stream_lists.Push(hdrl->ChildAt(i)) != VX_OK) return VX_FAIL;
  const uint64_t count = stream_lists.GetCount();
  if (count > kMaxStreams || static_cast<int64_t>(count) != main_header.Streams()) return VX_FAIL;

  movi = tree.FindList("movi");
  if (movi == nullptr) return VX_FAIL;
  uint64_t size = 0;
  if (file.GetSize(&size) != VX_OK) return VX_FAIL;
  file_size_ = static_cast<int64_t>(size);

  stream_chunks.assign(count, std::vector<int32_t>());
  for (uint64_t i = 0; i < count; ++i) {
    auto* list = static_cast<riffnode*>(stream_lists.At(i));
    const dynstring* strh = load_body(list->FindChild("strh"));
    riffnode* strf_node = list->FindChild("strf");
    const dynstring* strf = load_body(strf_node);
    // Old writers leave out the frame rectangle: 48 bytes carry every field read here.
    if (strh == nullptr || strf == nullptr || strh->GetLength() < 48) return VX_FAIL;
    auto* stream = new (std::nothrow) binstruct_avistreamheader();
    if (stream == nullptr || streams.PushOrDelete(stream) != VX_OK) return VX_FAIL;
    stream->Clear();
    if (stream->SetBytes(strh->GetData(), strh->GetLength()) != VX_OK) return VX_FAIL;
    char prefix[16];
    snprintf(prefix, sizeof prefix, "%02d", static_cast<int>(i));
    stream->chunk_prefix.SetText(prefix);
    stream->usec_per_frame = main_header.MicroSecPerFrame();
    stream->frame_count = main_header.TotalFrames();
    riffnode* strd = list->FindChild("strd");
    if (load_body(strd) != nullptr) stream->strd = strd;
    const uint32_t type = stream->Type();
    const char* type_text = "";
    if (type == make_fourcc("vids")) type_text = "vids";
    if (type == make_fourcc("auds")) type_text = "auds";
    if (type == make_fourcc("mids")) type_text = "mids";
    if (type == make_fourcc("txts")) type_text = "txts";
    stream->type_text.SetText(type_text);

    if (type == make_fourcc("vids")) {
      if (strf->GetLength() < static_cast<uint64_t>(binstruct_bitmapinfoheader::kHeaderSize)) return VX_FAIL;
      stream->video_format.Clear();
      if (stream->video_format.SetBytes(strf->GetData(), strf->GetLength()) != VX_OK) return VX_FAIL;
      if (video_stream == nullptr) {
        video_stream = stream;
        if (stream->Handler() == 0 && stream->video_format.Compression() != 0)
          stream->SetHandler(stream->video_format.Compression());
        else if (stream->Handler() != 0 && stream->video_format.Compression() == 0)
          stream->video_format.SetCompression(stream->Handler());
      }
    } else if (type == make_fourcc("auds")) {
      if (strf->GetLength() < 16) return VX_FAIL;
      if (stream->audio_format.SetBytes(strf->GetData(), strf->GetLength()) != VX_OK) return VX_FAIL;
      if (audio_stream == nullptr) audio_stream = stream;
    }

    const dynstring* strn = load_body(list->FindChild("strn"));
    stream->stream_name.Clear();
    if (strn != nullptr && strn->GetLength() > 0) {
      const char* t = strn->GetText();
      (void)stream->stream_name.Write(t, strnlen(t, strn->GetLength()), nullptr);  // in memory; else the default below
    }
    if (!stream->stream_name.HasText()) {
      snprintf(prefix, sizeof prefix, "stream-%d", static_cast<int>(i));
      stream->stream_name.SetText(prefix);
    }

  }

  if (!movi->IsShallow()) {
    CollectDataChunks(movi);
    FinishList();
    return VX_OK;
  }
  // The index is relied on when its ends agree with the file; the rest of it is read, and checked,
  // when the chunks are first asked for.
  if (!CheckIndexEnds()) return VX_NOTFOUND;
  from_index = true;
  listed_ = false;
  for (uint64_t i = 0; i < count; ++i) static_cast<binstruct_avistreamheader*>(streams.At(i))->chunk_count = 0;
  return VX_OK;
}

kresult avifile::ListChunks() {
  if (listed_) return VX_OK;
  listed_ = true;
  bool ok = CollectFromIndex();
  // Each video stream's length in its header is its frame count: an entry named for another stream
  // shows there.
  for (uint64_t i = 0; ok && i < streams.GetCount(); ++i) {
    auto* stream = static_cast<binstruct_avistreamheader*>(streams.At(i));
    if (stream->Type() != make_fourcc("vids")) continue;
    const char* prefix = stream->chunk_prefix.GetText();
    int64_t frames = 0;
    for (const avi_chunk& c : data_chunks) frames += c.tag[0] == prefix[0] && c.tag[1] == prefix[1];
    ok = frames == stream->StreamLength();
  }
  if (!ok) {
    // Every chunk header of "movi" then, in a tree of its own (the stream records keep pointing into
    // the first one).
    data_chunks.clear();
    from_index = false;
    riffnode* list = nullptr;
    if (file.Rewind() == VX_OK && walked_.Parse(&file) == VX_OK) list = walked_.FindList("movi");
    if (list != nullptr) CollectDataChunks(list);
  }
  FinishList();
  return VX_OK;
}

void avifile::FinishList() {
  listed_ = true;
  const uint64_t count = streams.GetCount();
  stream_chunks.assign(count, std::vector<int32_t>());
  for (uint64_t i = 0; i < count; ++i) {
    auto* stream = static_cast<binstruct_avistreamheader*>(streams.At(i));
    std::vector<int32_t>& own = stream_chunks[i];
    const char* prefix = stream->chunk_prefix.GetText();
    for (size_t c = 0; c < data_chunks.size(); ++c) {
      const char* tag = data_chunks[c].tag;
      if (tag[0] == prefix[0] && tag[1] == prefix[1]) own.push_back(static_cast<int32_t>(c));
    }
    stream->chunk_count = static_cast<int32_t>(own.size());
  }
  ComputeSpans();
}

bool avifile::CheckIndexEnds() {
  riffnode* idx1 = tree.FindChild("idx1");
  if (idx1 == nullptr || idx1->GetKind() != riff_kind_data) return false;
  movi_at_ = absolute_start(movi->GetBodyStream());  // the "movi" label
  movi_end_ = absolute_end(movi->GetBodyStream());
  index_size_ = idx1->GetBodySize();
  index_at_ = absolute_start(idx1->GetBodyStream());
  if (movi_end_ > file_size_ || index_size_ < 16 || index_size_ % 16 != 0 || index_at_ + index_size_ > file_size_)
    return false;
  // The first and the last data entry, read from the ends of the index.
  uint8_t e0[16], en[16];
  int64_t first = 0, last = index_size_ / 16 - 1;
  auto is_data_entry = [](const uint8_t* e) { return is_digit(static_cast<char>(e[0])) && is_digit(static_cast<char>(e[1])); };
  for (; first <= last; ++first)
    if (!ReadAt(index_at_ + 16 * first, e0, 16) || is_data_entry(e0)) break;
  for (; last >= first; --last)
    if (!ReadAt(index_at_ + 16 * last, en, 16) || is_data_entry(en)) break;
  if (first > last || !is_data_entry(e0) || !is_data_entry(en)) return false;
  // The header at pos is the one the entry names.
  auto agrees = [&](int64_t pos, const uint8_t* e) {
    uint8_t h[8];
    return ReadAt(pos, h, 8) && memcmp(h, e, 4) == 0 && memcmp(h + 4, e + 12, 4) == 0;
  };
  // Offsets count from the "movi" label, or (some writers) from the file's start.
  if (agrees(movi_at_ + le32(e0 + 8), e0))
    index_base_ = movi_at_;
  else if (agrees(le32(e0 + 8), e0))
    index_base_ = 0;
  else
    return false;
  return agrees(index_base_ + le32(en + 8), en);
}

bool avifile::CollectFromIndex() {
  const int64_t movi_at = movi_at_, movi_end = movi_end_, base = index_base_;
  heapbuffer index;
  if (index.Reserve(static_cast<uint64_t>(index_size_)) != VX_OK ||
      !ReadAt(index_at_, index.GetData(), static_cast<uint64_t>(index_size_)))
    return false;
  const uint8_t* entries = index.GetData();
  const size_t n = static_cast<size_t>(index_size_) / 16;
  auto is_data_entry = [&](size_t i) { return is_digit(static_cast<char>(entries[16 * i])) && is_digit(static_cast<char>(entries[16 * i + 1])); };

  std::vector<uint32_t> labels;
  collect_labels(&tree, &labels);
  std::vector<avi_chunk> chunks;
  chunks.reserve(n);
  uint32_t checked_tag = 0;
  int64_t expect = movi_at + 4;
  for (size_t i = 0; i < n; ++i) {
    if (!is_data_entry(i)) continue;
    const uint8_t* e = entries + 16 * i;
    const uint32_t size = le32(e + 12);
    const int64_t pos = base + le32(e + 8);
    if (size > static_cast<uint32_t>(INT32_MAX) || pos < expect) return false;  // out of order or overlapping
    // Whatever lies between entries must be chunks that a walk would not list either.
    if (pos > expect && !OnlyOtherChunks(expect, pos, movi_end, labels)) return false;
    if (le32(e) != checked_tag) {
      if (!plain_chunk_tag(e, labels)) return false;
      checked_tag = le32(e);
    }
    avi_chunk c;
    c.at = pos + 8;
    c.size = static_cast<int32_t>(size);
    memcpy(c.tag, e, 4);
    if (c.at + c.size > movi_end) return false;
    chunks.push_back(c);
    expect = c.at + c.size + (c.size & 1);
  }
  // After the last entry: the end of "movi" (a last pad byte may be missing), or chunks that are not data.
  const bool odd_end = !chunks.empty() && (chunks.back().size & 1) != 0 && expect == movi_end + 1;
  if (!odd_end && expect != movi_end && !OnlyOtherChunks(expect, movi_end, movi_end, labels)) return false;
  data_chunks = std::move(chunks);
  return true;
}

bool avifile::OnlyOtherChunks(int64_t from, int64_t to, int64_t movi_end, const std::vector<uint32_t>& labels) {
  int64_t at = from;
  while (at < to) {
    // A walk stops with one byte left in "movi".
    if (to == movi_end && at + 1 >= movi_end) return true;
    uint8_t h[8];
    if (at + 8 > movi_end || !ReadAt(at, h, 8)) return false;
    if ((is_digit(static_cast<char>(h[0])) && is_digit(static_cast<char>(h[1]))) || !plain_chunk_tag(h, labels))
      return false;
    const uint32_t size = le32(h + 4);
    if (size > static_cast<uint32_t>(INT32_MAX) || at + 8 + static_cast<int64_t>(size) > movi_end) return false;
    at += 8 + static_cast<int64_t>(size);
    if ((size & 1) != 0) {
      if (at == movi_end && to == movi_end) return true;
      ++at;
    }
  }
  return at == to;
}

void avifile::CollectDataChunks(riffnode* list) {
  for (uint64_t i = 0; i < list->GetCount(); ++i) {
    riffnode* child = list->ChildAt(i);
    const char* tag = child->GetTag();
    if (list == movi && is_list(child, "rec ")) {
      CollectDataChunks(child);
    } else if (child->GetKind() == riff_kind_data && is_digit(tag[0]) && is_digit(tag[1]) &&
               absolute_end(child->GetBodyStream()) <= file_size_) {
      // A chunk cut off by the end of the file (a recording never finished) is left out: the file
      // reads as far as it goes.
      avi_chunk c;
      c.at = absolute_start(child->GetBodyStream());
      c.size = child->GetBodySize();
      memcpy(c.tag, tag, 4);
      data_chunks.push_back(c);
    }
  }
}

void avifile::ComputeSpans() {
  // The timing stream: the audio stream when its format can place bytes in time, else the video stream.
  // Only the chosen stream's own chunks count, so a second audio stream does not shift the first.
  const binstruct_avistreamheader* timing = nullptr;
  char kind = 0;
  const int32_t rate = audio_stream != nullptr ? audio_stream->audio_format.SamplesPerSec() : 0;
  const int32_t align = audio_stream != nullptr ? audio_stream->audio_format.BlockAlign() : 0;
  if (audio_stream != nullptr && rate > 0 && align > 0) {
    timing = audio_stream;
    kind = 'w';
  } else if (video_stream != nullptr) {
    timing = video_stream;
    kind = 'd';
  }
  const size_t n = data_chunks.size();
  std::vector<bool> is_timing(n, false);
  if (timing != nullptr) {
    const char* prefix = timing->chunk_prefix.GetText();
    int64_t bytes = 0, index = 0, time = 0;
    for (size_t i = 0; i < n; ++i) {
      avi_chunk& c = data_chunks[i];
      const char* tag = c.tag;
      if (tag[0] != prefix[0] || tag[1] != prefix[1] || tag[2] != kind) continue;
      is_timing[i] = true;
      c.start_index = index;
      c.start_time = time;
      if (kind == 'w') {
        bytes += c.size;
        index = bytes / align;
        time = index * 1000000 / rate;
      } else {
        index += 1;
        time += timing->usec_per_frame;
      }
      c.end_index = index;
      c.end_time = time;
    }
  }
  auto all_zero = [](const avi_chunk& c) {
    return c.start_time == 0 && c.end_time == 0 && c.start_index == 0 && c.end_index == 0;
  };
  const avi_chunk* last = nullptr;
  for (size_t i = 0; i < n; ++i)
    if (is_timing[i] && !all_zero(data_chunks[i])) last = &data_chunks[i];
  if (last == nullptr) return;
  avi_chunk next = *last;
  for (size_t i = n; i-- > 0;) {
    avi_chunk& c = data_chunks[i];
    if (is_timing[i] && !all_zero(c)) {
      next = c;
    } else {
      c.start_time = next.start_time;
      c.end_time = next.end_time;
      c.start_index = next.start_index;
      c.end_index = next.end_index;
    }
  }
}
