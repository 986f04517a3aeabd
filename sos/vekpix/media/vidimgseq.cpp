// vidimgseq: the media module that turns a folder of numbered images, described by a small INI file,
// into a video clip.
#include "sos/vekpix/media/vidimgseq.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "sos/vekpix/fileentry.h"
#include "sos/vekpix/imagio/imagio.h"
#include "sos/vekpix/inifile.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/textutil.h"

namespace {

// Plays the images of a folder as frames at a fixed rate. OpenVideo reads the INI settings, picks
// one image reader for the whole sequence and collects the matching files in sorted order.
// GetVideoFrame turns a time into an index and decodes that file into the one shared frame, so
// each successful call overwrites the picture returned before. OpenVideo begins with Close, so a
// failed open leaves no earlier clip open.
const char* kExtensions[] = {".ini", ".xml", nullptr};

}  // namespace

vidimgseq::vidimgseq() = default;

vidimgseq::~vidimgseq() { vidimgseq::Close(); }

const char* vidimgseq::GetClassName() const { return "vidimgseq"; }

kresult vidimgseq::Describe(dynstring* out) const {
  if (out == nullptr) return VX_BADARG;
  if (state != 2) return VX_OK;
  char line[64];
  snprintf(line, sizeof line, "File Name:  %dx%d\n", frame.width, frame.height);
  return out->Write(line, strlen(line), nullptr);
}

kresult vidimgseq::OpenVideo(const char* file_path) {
  Close();
  if (file_path == nullptr || !match_wildcard(file_path, "*.ini", true)) return VX_FAIL;
  inifile ini;
  if (ini.Load(file_path) != VX_OK) return VX_FAIL;
  // The folder: the path up to and including its last separator.
  const char* cut = nullptr;
  // "/a/b/seq.ini" gives the folder "/a/b/"; the colon covers a drive path without a slash, such
  // as "C:seq.ini".
  for (const char* p = file_path; *p != 0; ++p)
    if (*p == '/' || *p == '\\' || *p == ':') cut = p;
  dynstring folder;
  if (cut != nullptr) {
    (void)folder.Write(file_path, static_cast<uint64_t>(cut - file_path + 1), nullptr);  // in memory: only want of memory fails
  } else {
    folder.SetText("./");
  }

  dynstring value;
  fps = ini.GetValue("sequence", "fps", &value) == VX_OK ? std::atof(value.GetText()) : 0.0;
  // The negated range also catches a NaN from atof, besides missing, zero and negative rates;
  // GetVideoFrame and Duration divide by fps.
  if (!(fps >= 0.01 && fps <= 100.0)) fps = 25.0;
  width = ini.GetValue("sequence", "width", &value) == VX_OK ? std::atoi(value.GetText()) : 0;
  height = ini.GetValue("sequence", "height", &value) == VX_OK ? std::atoi(value.GetText()) : 0;
  // Each side falls back alone: 4 by 600 becomes 720 by 600.
  if (width < 8 || width > 8000) width = 720;
  if (height < 8 || height > 8000) height = 576;
  dynstring select;
  if (ini.GetValue("sequence", "select", &value) == VX_OK) select.SetTrimmed(value.GetText());

  handler = select.HasText() ? create_image_reader(&handler_owner, select.GetText(), nullptr) : nullptr;
  if (handler == nullptr) {
    // The pattern also selects the files below, so it is replaced along with the reader.
    select.SetText("*.jpg");
    handler = create_image_reader(&handler_owner, select.GetText(), nullptr);
  }
  if (handler == nullptr || files.SetIncludePatterns(select.GetText()) != VX_OK) {
    Close();
    return VX_FAIL;
  }
  files.Find(folder.GetText(), 1);
  files.SortByName();
  for (uint64_t i = 0; i < files.GetCount(); ++i)
    if (!files.EntryAt(i)->folder) frames_list.Push(files.EntryAt(i));
  // The upper bound keeps the count within the int32_t frame_total.
  if (frames_list.GetCount() == 0 || frames_list.GetCount() > 0x7FFFFFFF) {
    Close();
    return VX_FAIL;
  }
  frame_total = static_cast<int32_t>(frames_list.GetCount());
  state = 2;
  path.SetText(file_path);
  frame.name.SetText(file_path);
  // An unreadable first file does not fail the open, as it yields a blank frame; only a failed
  // allocation gives null here.
  if (GetVideoFrame(0, nullptr) == nullptr) {
    Close();
    return VX_FAIL;
  }
  return VX_OK;
}

pixelimage* vidimgseq::GetVideoFrame(int64_t time_us, dynstring* digest) {
  if (state != 2 || frame_total < 1) return nullptr;
  // At 25 fps, 100000 microseconds is 0.1 / 0.04 = 2.5, so index 2.
  const double at = std::trunc((static_cast<double>(time_us) / 1000000.0) / (1.0 / fps));
  // Clamped while still a double, so a huge time cannot overflow the cast; times past the end show
  // the last file.
  int64_t index = at < 0 ? 0 : at >= frame_total ? frame_total - 1 : static_cast<int64_t>(at);
  if (digest != nullptr) {
    digest->Clear();
    char text[32];
    snprintf(text, sizeof text, "%lld", static_cast<long long>(index));
    digest->SetText(text);
  }
  const auto* file = static_cast<const fileentry*>(frames_list.At(static_cast<uint64_t>(index)));
  bytes.Clear();
  if (file != nullptr && bytes.LoadFile(file->GetText()) == VX_OK && bytes.GetLength() > 0 &&
      stream.SetBuffer(bytes.GetData(), bytes.GetLength() + 1, bytes.GetLength()) == VX_OK &&
      handler->Load(&frame, &stream) == VX_OK)
    return &frame;
  // A file that cannot be read shows as an empty frame, never as the previous file's picture.
  if (frame.Allocate(width, height) != VX_OK) return nullptr;
  const argb clear = 0;
  frame.Fill(&clear);
  return &frame;
}

kresult vidimgseq::Close() {
  // The list points at entries held by files, so it is emptied first.
  frames_list.Clear();
  files.Clear();
  frame.Free();
  state = 0;
  frame_total = 0;
  handler = nullptr;
  handler_owner.Clear();
  return VX_OK;
}

bool vidimgseq::HasVideo() { return state == 2; }
double vidimgseq::FramesPerSecond() { return fps; }
// Counts one period more than there are files: 50 files at 25 fps give 51 / 25 s, or 2040000
// microseconds, and the clamp in GetVideoFrame holds the last picture through the extra period.
int64_t vidimgseq::Duration() {
  return state == 2 ? static_cast<int64_t>((static_cast<double>(frame_total) + 1) * 1000000.0 / fps) : 0;
}
int64_t vidimgseq::MinimumDuration() { return 1000000; }
int64_t vidimgseq::MaximumDuration() { return 3600000000LL; }
const char** vidimgseq::ReadExtensions() { return kExtensions; }
mmstreamio* vidimgseq::CreateInstance() { return new (std::nothrow) vidimgseq(); }

void register_vidimgseq_module() {
  static auto* prototype = new vidimgseq();  // lives until exit, as the registry does
  register_media_module(prototype);
}
