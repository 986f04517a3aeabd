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

// Where a chunk body ends in the file: windows of nested chunks count from their parent's body.
int64_t absolute_end(const streamwindow* w) {
  int64_t end = w->End();
  for (auto* parent = dynamic_cast<const streamwindow*>(w->Target()); parent != nullptr;
       parent = dynamic_cast<const streamwindow*>(parent->Target()))
    end += parent->Start();
  return end;
}

}  // namespace

avifile::avifile() = default;

avifile::~avifile() { (void)Reset(); }

kresult avifile::Reset() {
  (void)file.CloseFile();
  tree.Reset();
  hdrl = avih = movi = nullptr;
  (void)stream_lists.Clear();
  (void)streams.Clear();
  data_chunks.clear();
  data_chunks.shrink_to_fit();
  stream_chunks.clear();
  video_stream = audio_stream = nullptr;
  is_open = false;
  main_header.Clear();
  return VX_FAIL;
}

kresult avifile::DumpTree(dynstring* out) {
  if (out == nullptr) return VX_BADARG;
  (void)tree.DumpAll(out);
  return VX_OK;
}

int avifile::StreamIndex(const binstruct_avistreamheader* stream) const {
  for (uint64_t i = 0; i < streams.GetCount(); ++i)
    if (streams.At(i) == stream) return static_cast<int>(i);
  return -1;
}

const std::vector<int32_t>& avifile::StreamChunks(int s) const {
  if (s < 0 || static_cast<size_t>(s) >= stream_chunks.size()) return kNoChunks;
  return stream_chunks[static_cast<size_t>(s)];
}

kresult avifile::Open(const char* path) {
  (void)Reset();
  if (path == nullptr || path[0] == 0) return VX_BADARG;
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return VX_BADARG;
  if (file.OpenRead(path) != VX_OK) return Reset();
  if (Parse() != 0) return Reset();
  is_open = true;
  return VX_OK;
}

kresult avifile::Parse() {
  if (tree.Parse(&file) != VX_OK || strcmp(tree.GetTag(), "RIFF") != 0) return VX_FAIL;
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
  CollectDataChunks(movi);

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
    (void)stream->chunk_prefix.SetText(prefix);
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
    (void)stream->type_text.SetText(type_text);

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
    (void)stream->stream_name.Clear();
    if (strn != nullptr && strn->GetLength() > 0) {
      const char* t = strn->GetText();
      (void)stream->stream_name.Write(t, strnlen(t, strn->GetLength()), nullptr);
    }
    if (!stream->stream_name.HasText()) {
      snprintf(prefix, sizeof prefix, "stream-%d", static_cast<int>(i));
      (void)stream->stream_name.SetText(prefix);
    }

    std::vector<int32_t>& own = stream_chunks[i];
    for (size_t c = 0; c < data_chunks.size(); ++c) {
      const char* tag = data_chunks[c].node->GetTag();
      if (tag[0] == stream->chunk_prefix.GetText()[0] && tag[1] == stream->chunk_prefix.GetText()[1])
        own.push_back(static_cast<int32_t>(c));
    }
    stream->chunk_count = static_cast<int32_t>(own.size());
  }
  ComputeSpans();
  return VX_OK;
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
      c.node = child;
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
      const char* tag = c.node->GetTag();
      if (tag[0] != prefix[0] || tag[1] != prefix[1] || tag[2] != kind) continue;
      is_timing[i] = true;
      c.start_index = index;
      c.start_time = time;
      if (kind == 'w') {
        bytes += c.node->GetBodySize();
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
