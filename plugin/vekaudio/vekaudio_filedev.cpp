// vekaudio_filedev: the file device's open, service and close, and its registration.
#include "plugin/vekaudio/vekaudio_filedev.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <new>
#include <utility>

#include "kernel/a_class.h"
#include "kernel/ksysinfo.h"
#include "plugin/vekaudio/vekaudio_module.h"
#include "sos/vekpix/tempfile.h"
#include "sos/ktext/kresult.h"

namespace {
constexpr int64_t kRate = 48000;  // the file's frames a second

int64_t monotonic_microseconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}
}  // namespace

vekaudio_filedev::vekaudio_filedev() : writer(new (std::nothrow) wavio()) {
  playback_queue.SetCallbacks(OpenFile, CloseFile, this);
}

vekaudio_filedev::~vekaudio_filedev() {
  StopServiceThreads();
  if (!writing_path.empty()) CloseFile(&playback_queue, this);
}

kresult vekaudio_filedev::ServiceCapture() { return K_OK; }

kresult vekaudio_filedev::ServicePlayback() {
  if (!writer) return K_OK;
  if (!real_time.load()) {
    // The writer keeps its first failure, and closing the file answers it (the file is not put in place).
    while (int32_t* frame = MixSampleFrame()) (void)writer->WriteSampleFrame(frame);
    return K_OK;
  }
  const int64_t now = clock_now ? clock_now() : monotonic_microseconds();
  if (dry) {
    // The frames found now came at some moment since the last service: they play from now on.
    clock_start_us = now;
    frames_at_start = frames_written;
  } else {
    const int64_t due = frames_at_start + (now - clock_start_us) * kRate / 1000000;
    while (frames_written < due) {
      int32_t* frame = MixSampleFrame();
      if (!frame) break;
      (void)writer->WriteSampleFrame(frame);  // kept by the writer and answered when the file closes
      frames_written++;
    }
  }
  dry = !FrameReady();
  return K_OK;
}

bool vekaudio_filedev::FrameReady() const {
  // As the mix asks it: every stream holds a whole frame.
  const uint64_t count = playback_queue.GetCount();
  const uint64_t frame_bytes = static_cast<uint64_t>(playback_queue.channels) * 4;
  if (count == 0) return false;
  for (uint64_t i = 0; i < count; i++)
    if (playback_queue.StreamAt(i)->GetFill() < frame_bytes) return false;
  return true;
}

void vekaudio_filedev::SetClock(clock_function now) {
  scopedlock lock(&playback_lock);
  clock_now = std::move(now);
  dry = true;  // the new clock starts at the next service
}

void vekaudio_filedev::DescribeOutput(kstring* out) {
  if (!out) return;
  out->SetText("sound goes to the file ");
  out->Append(TargetPath().c_str());
}

kresult vekaudio_filedev::StartOutput() { return K_OK; }

std::string vekaudio_filedev::TargetPath() {
  kstring folder;
  if (system_info_text(13, &folder) != 0 || !folder.HasText()) return std::string();
  std::string path = folder.GetText();
  if (path.back() != '/') path += '/';
  return path + "vekaudio_filedev.wav";
}

kresult vekaudio_filedev::OpenFile(audioqueue*, audiodevice* device) {
  auto* d = dynamic_cast<vekaudio_filedev*>(device);
  if (!d || !d->writer) return K_FAIL;
  if (!d->writing_path.empty()) CloseFile(&d->playback_queue, d);
  d->target_path = TargetPath();
  if (d->target_path.empty()) return K_NOTFOUND;
  // The finished file replaces the target by a rename, so a link planted at the target is replaced,
  // never followed; the temporary file is named as every rewrite names it, so that one an ended run
  // left behind is swept.
  dynstring made;
  if (make_temp_file_beside(d->target_path.c_str(), &made) != VX_OK) return K_FAIL;
  const std::string temp = made.GetText();
  const kresult r = d->writer->Create(temp.c_str(), 2, static_cast<int32_t>(kRate), 16, 0, 0, 0);
  if (r != 0) {
    d->writer->Close();
    unlink(temp.c_str());
    return r;
  }
  d->writing_path = temp;
  d->frames_written = 0;
  d->dry = true;
  return K_OK;
}

kresult vekaudio_filedev::CloseFile(audioqueue*, audiodevice* device) {
  auto* d = dynamic_cast<vekaudio_filedev*>(device);
  if (!d || !d->writer) return K_FAIL;
  kresult r = d->writer->Close();
  if (d->writing_path.empty()) return r;
  // The temporary file was made with the mode the finished file takes; it replaces the target once it
  // is on the disk.
  if (r == 0 && replace_file_with(d->writing_path.c_str(), d->target_path.c_str()) != VX_OK) r = K_FAIL;
  if (r != 0) unlink(d->writing_path.c_str());
  d->writing_path.clear();
  return r;
}

object* vekaudio_filedev_factory() { return new (std::nothrow) vekaudio_filedev(); }

a_class* register_vekaudio_filedev_module(kclassloader*) {
  static a_class* const record = [] {
    a_class* c = register_class("vekaudio_filedev", "audiodevice", vekaudio_filedev_factory);
    if (!c) return static_cast<a_class*>(nullptr);
    audiodevice* d = create_audio_device("vekaudio_filedev", "file", "plays into a file");
    if (!d) return static_cast<a_class*>(nullptr);
    d->can_play.store(true);
    d->can_capture.store(true);
    return c;
  }();
  return record;
}
