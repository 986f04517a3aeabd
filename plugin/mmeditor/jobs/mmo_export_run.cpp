// mmo_export: the run: frames rendered at their steps and written, sample frames mixed and written,
// progress reported, and the file finished and put in place.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "kernel/i_timevanda.h"
#include "plugin/mmeditor/jobs/export_pipeline.h"
#include "plugin/mmeditor/jobs/i_mmo_export.h"
#include "plugin/mmeditor/jobs/preview_file.h"
#include "plugin/mmeditor/project/missing_media.h"
#include "plugin/mmeditor/project/project_session.h"
#include "sos/vekpix/media/mmstreamio.h"
#include "sos/vekpix/media/sample_frame.h"
#include "sos/vekpix/mutex.h"
#include "sos/vekpix/tempfile.h"

namespace {

// Sample frames mixed under one hold of the render lock when no frame step comes sooner.
constexpr int64_t kAudioStep = 4800;
// Values of one sample frame as the writers take it.
constexpr int32_t kFrameValues = export_pipeline::kFrameValues;
// An audio-only export reports once per second of sound.
constexpr int64_t kAudioReport = kExportSampleRate;

// The arrange page shows the frames of a run in place of the time line (a copy, made under its lock).
void show_on_arrange_page(project_session* editor, const pixelimage* frame) {
  if (editor && frame) editor->ShowExportFrame(frame);
}

}  // namespace

ticks mmo_export::SampleTime(int64_t i) const { return range_start + i * 1000000 / kExportSampleRate + 1; }

int64_t mmo_export::FrameSample(int64_t k) const {
  // floor(k × 48,000 / fps) with fps = rate_num / rate_den, exactly.
  return static_cast<int64_t>((static_cast<__int128>(k) * kExportSampleRate * rate_den) / rate_num);
}

void mmo_export::Execute() {
  BeginRun();
  {
    scopedlock lock(&editor_job_lock());
    run_serial = source_serial;
  }
  title.SetText("Export ");
  jpeg_quality = 90;
  request.quality = 0;
  frames_total = samples_written = 0;
  frames_written.store(0);
  frame_times.clear();
  Reset();
  if (!Configure()) {
    Reset();
    return;
  }
  // The picture the run starts with stands in the time line's place while the writer asks its
  // questions (the time line itself is the run's and is not drawn meanwhile).
  ShowStartFrame();
  if (!OpenWriter()) {
    Reset();
    return;
  }
  if (export_audio) {
    char text[32];
    std::snprintf(text, sizeof text, " Ch=%d", channels);
    title.Append(text);
  }
  SetTitle(title.GetText());
  const bool written = RunLoop();
  SetWindowProgress(-1);
  // The file is finished and put in place; a write that failed leaves the former file as it was.
  bool ok = written && writer->Close() == VX_OK;
  // Why the file failed, when a system call said so: a write or the close (the writer knows), or
  // putting the file in place.
  int32_t error = ok ? 0 : writer->FileError();
  if (ok) {
    ok = replace_file_with(temp_path.GetText(), path.GetText()) == VX_OK;
    if (!ok) error = errno;
    temp_path.Clear();  // renamed, or deleted by the failed rename
  }
  // A preview is handed to the desktop's player; where there is none, the last line says so and where
  // the preview was written, instead of a success that shows nothing.
  kstring done(GetText(ok ? "done_good" : "done_bad"));
  if (!ok) append_file_reason(&done, error);
  if (ok) NoteWrittenFile(path.GetText());
  if (ok && settings.preview && play_preview_file() == K_NOTFOUND) {
    done.SetText(GetText("done_noplayer"));
    done.Append(" \"");
    done.Append(path.GetText());
    done.Append("\"");
  }
  // The file lacks what the missing media would have given: the last report, in the status line too,
  // names them.
  if (!settings.missing_media.empty()) {
    kstring missing;
    missing_media_message(settings.missing_media, true, &missing);
    done.Append(" ");
    done.Append(missing.GetText());
    SetInfo(done.GetText());
  }
  Finish(done.GetText(), ok ? 0 : 1);
  Reset();
}

void mmo_export::ShowStartFrame() {
  project_session* editor = GetEditor();
  if (!editor || !host || !item) return;
  scopedlock lock(&editor->RenderLock());
  if (host->RenderVideoFrame(&request, SampleTime(0), &scratch, &weights))
    show_on_arrange_page(editor, item->GetRenderedFrame());
}

bool mmo_export::RunLoop() {
  project_session* editor = GetEditor();
  frames_total = export_video && item && sample_count > 0
                     ? static_cast<int64_t>((static_cast<__int128>(sample_count) * rate_num + kExportSampleRate * rate_den - 1) /
                                            (static_cast<__int128>(kExportSampleRate) * rate_den))
                     : 0;
  frame_times.reserve(static_cast<size_t>(frames_total));
  const double total_seconds = static_cast<double>(length) / 1000000.0;
  const bool audio = export_audio && channels > 0;
  static const int32_t silence[kFrameValues] = {};
  // The sample times of a step and the item's sound at them, made once per run.
  std::vector<ticks> sample_times(audio ? static_cast<size_t>(kAudioStep) : 0);
  std::vector<int32_t> block(audio ? static_cast<size_t>(kAudioStep) * kFrameValues : 0);
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  export_pipeline pipeline(writer, export_pipeline::EncodersFor(cores), export_video ? width : 0,
                           export_video ? height : 0, kAudioStep);
  if (pipeline.Start() != K_OK) return false;
  char text[160];
  bool ok = true;
  int64_t k = 0, counter = 0;
  int64_t i = 0;
  while (i < sample_count) {
    const bool frame_here = export_video && FrameSample(k) == i;
    int64_t end = std::min(sample_count, i + kAudioStep);
    if (export_video) end = std::min(end, FrameSample(frame_here ? k + 1 : k));
    const int64_t n = end - i;
    // The buffers of a step written by now (the frames of the steps before are encoded meanwhile).
    export_pipeline::step* step = pipeline.Next();
    if (!step) {
      ok = false;
      break;
    }
    int32_t* values = step->samples.data();
    {
      // The tree is the export's for one step; playback and the preview get it between steps.
      scopedlock lock(editor ? &editor->RenderLock() : nullptr);
      const ticks t = SampleTime(i);
      // The clips' pictures are decoded on their readers' threads while the step's sound is mixed.
      if (frame_here) host->PrefetchVideo(t, true);
      if (audio && use_audio_master) {
        for (int64_t j = 0; j < n; j++) {
          const int32_t* f = audio_master.GetSampleFrameAt(SampleTime(i + j));
          std::copy_n(f ? f : silence, kFrameValues, values + j * kFrameValues);
        }
      } else if (audio) {
        // The item's sound of the whole step in one block, spread into the writers' frames (the values
        // past the item's channels are silent).
        for (int64_t j = 0; j < n; j++) sample_times[static_cast<size_t>(j)] = SampleTime(i + j);
        item->GetAudioBlock(&request, sample_times.data(), static_cast<int32_t>(n), block.data(), nullptr);
        const int32_t c = item->AudioBlockChannels();
        for (int64_t j = 0; j < n; j++) {
          int32_t* to = values + j * kFrameValues;
          std::copy_n(block.data() + j * c, c, to);
          std::fill(to + c, to + kFrameValues, 0);
        }
      }
      if (frame_here) {
        pixelimage* frame = host->RenderVideoFrame(&request, t, &scratch, &weights) ? item->GetRenderedFrame() : nullptr;
        if (frame && frame->pixels && frame->width > 0 && frame->height > 0) {
          frame->ScaleTo(&step->frame, &scale_scratch, &scale_weights);
        } else {
          // Nothing shows at this time (a gap between clips): the step still has its frame, empty,
          // so the pictures stay in step with the sound.
          const argb clear = 0;
          step->frame.Fill(&clear);
        }
        frame_times.push_back(t);
        host->SettleVideo();  // nothing asked ahead outlives the step's hold of the tree
      }
    }
    if (frame_here) show_on_arrange_page(editor, &step->frame);
    // Each frame is written at the next frame step, before the sound of that step.
    pipeline.Hand(step, frame_here, audio ? n : 0);
    frames_written.store(pipeline.FramesWritten());
    bool cancelled = false;
    if (frame_here) {
      k++;
      const double fraction = static_cast<double>(i) / static_cast<double>(sample_count);
      std::snprintf(text, sizeof text, "  F=%lld/%lld T=%0.2fs/%0.0fs C=%0.1f%%", static_cast<long long>(counter),
                    static_cast<long long>(frames_total), fraction * total_seconds, total_seconds, fraction * 100);
      cancelled = Progress(text, fraction) != K_OK;
      SetWindowProgress(fraction * 100);
      counter++;
    } else if (!export_video && i % kAudioReport == 0) {
      const double fraction = static_cast<double>(i) / static_cast<double>(sample_count);
      std::snprintf(text, sizeof text, " %0.2fs/ %0.0fs  %0.1f%%", fraction * total_seconds, total_seconds, fraction * 100);
      SetInfo(text);
      cancelled = Progress(text, fraction) != K_OK;
      SetWindowProgress(fraction * 100);
    }
    i = end;
    if (cancelled) break;
  }
  // The frame of the last step is written too: N steps give N frames.
  ok = pipeline.Finish() && ok;
  frames_written.store(pipeline.FramesWritten());
  samples_written = pipeline.SamplesWritten();
  // Each report above is made as its step begins; once every step is written the count is whole.
  if (ok && i >= sample_count) {
    if (export_video)
      std::snprintf(text, sizeof text, "  F=%lld/%lld T=%0.2fs/%0.0fs C=%0.1f%%", static_cast<long long>(counter),
                    static_cast<long long>(frames_total), total_seconds, total_seconds, 100.0);
    else
      std::snprintf(text, sizeof text, " %0.2fs/ %0.0fs  %0.1f%%", total_seconds, total_seconds, 100.0);
    Progress(text, 1.0);
  }
  return ok;
}
