// export_pipeline: several frames encoded at once, written in the order of the steps.
#include "plugin/mmeditor/jobs/export_pipeline.h"

#include <algorithm>
#include <new>

#include "sos/vekpix/media/mmstreamio.h"

export_pipeline::export_pipeline(mmstreamio* w, int encoder_count, int frame_width, int frame_height, int64_t samples)
    : writer(w),
      encoders_wanted(std::max(1, encoder_count)),
      width(frame_width),
      height(frame_height),
      max_samples(samples) {}

export_pipeline::~export_pipeline() {
  for (auto& e : encoders) e->RequestStop();
  writing.RequestStop();
  {
    std::lock_guard<std::mutex> hold(lock);
    changed.notify_all();
  }
  for (auto& e : encoders) e->Stop();
  writing.Stop();
}

int export_pipeline::EncodersFor(int cores) { return std::clamp(cores - 3, 1, 4); }

kresult export_pipeline::Start() {
  if (!writer) return K_FAIL;
  apart = writer->EncodesApart();
  // The steps in flight: one rendering, one encoding on every encoder, the frame the writer holds
  // for the next frame step, and one each way to spare.
  const size_t n = static_cast<size_t>(encoders_wanted) + 4;
  slots.reserve(n);
  free_steps.reserve(n);
  order.assign(n, nullptr);
  encode_queue.assign(n, nullptr);
  for (size_t i = 0; i < n; i++) {
    auto s = std::unique_ptr<step>(new (std::nothrow) step());
    if (!s) return K_NOMEM;
    if (width > 0 && height > 0 && s->frame.Allocate(width, height) != VX_OK) return K_NOMEM;
    s->samples.resize(static_cast<size_t>(std::max<int64_t>(max_samples, 1)) * kFrameValues);
    free_steps.push_back(s.get());
    slots.push_back(std::move(s));
  }
  if (writing.Start([this](std::stop_token stop) { WriteMain(stop); }) != K_OK) return K_FAIL;
  if (!apart) return K_OK;  // the writer encodes as it writes
  for (int i = 0; i < encoders_wanted; i++) {
    auto e = std::unique_ptr<worker>(new (std::nothrow) worker());
    if (!e) return K_NOMEM;
    worker* self = e.get();
    encoders.push_back(std::move(e));
    if (self->Start([this](std::stop_token stop) { EncodeMain(stop); }) != K_OK) return K_FAIL;
  }
  return K_OK;
}

export_pipeline::step* export_pipeline::Next() {
  std::unique_lock<std::mutex> hold(lock);
  changed.wait(hold, [this] { return failed || !free_steps.empty(); });
  if (failed) return nullptr;
  step* s = free_steps.back();
  free_steps.pop_back();
  return s;
}

void export_pipeline::Hand(step* s, bool has_frame, int64_t count) {
  std::lock_guard<std::mutex> hold(lock);
  s->has_frame = has_frame;
  s->count = count;
  s->encoded = VX_FAIL;
  s->encode_done = !has_frame || !apart;
  order[handed % order.size()] = s;
  handed++;
  if (has_frame && apart) encode_queue[queued++ % encode_queue.size()] = s;
  changed.notify_all();
}

bool export_pipeline::Finish() {
  std::unique_lock<std::mutex> hold(lock);
  finishing = true;
  changed.notify_all();
  changed.wait(hold, [this] { return done; });
  return !failed;
}

void export_pipeline::EncodeMain(std::stop_token stop) {
  notify_media_modules_thread_start();
  std::unique_lock<std::mutex> hold(lock);
  for (;;) {
    changed.wait(hold, stop, [this] { return taken < queued; });
    if (stop.stop_requested()) return;
    step* s = encode_queue[taken++ % encode_queue.size()];
    hold.unlock();
    // Encoded into the frame's own output buffer: frames on other encoders never meet it.
    const kresult r = writer->EncodeVideoFrame(&s->frame);
    hold.lock();
    s->encoded = r;
    s->encode_done = true;
    changed.notify_all();
  }
}

bool export_pipeline::WriteFrame(step& s) {
  const kresult r = apart ? (s.encoded == VX_OK ? writer->PutEncodedVideoFrame(&s.frame) : VX_FAIL)
                          : writer->PutVideoFrame(&s.frame);
  if (r != VX_OK) return false;
  frames_written++;
  return true;
}

void export_pipeline::WriteMain(std::stop_token stop) {
  notify_media_modules_thread_start();
  step* held = nullptr;  // the frame of the last frame step, written at the next one
  std::unique_lock<std::mutex> hold(lock);
  // Writes the frame held once it is encoded; then its buffers are free.
  auto write_held = [&]() -> bool {
    changed.wait(hold, stop, [&] { return held->encode_done; });
    if (stop.stop_requested()) return false;
    step* s = held;
    held = nullptr;
    bool ok = !failed;
    hold.unlock();
    if (ok) ok = WriteFrame(*s);
    hold.lock();
    failed = failed || !ok;
    free_steps.push_back(s);
    changed.notify_all();
    return true;
  };
  for (;;) {
    changed.wait(hold, stop, [this] { return written < handed || finishing; });
    if (stop.stop_requested()) return;
    if (written == handed) {
      // Every step handed over is written: the last frame too, and the run is done.
      if (held && !write_held()) return;
      done = true;
      changed.notify_all();
      return;
    }
    step* s = order[written % order.size()];
    if (s->has_frame && held && !write_held()) return;
    bool ok = !failed;
    hold.unlock();
    for (int64_t j = 0; ok && j < s->count; j++) {
      ok = writer->WriteSampleFrame(s->samples.data() + j * kFrameValues) == VX_OK;
      if (ok) samples_written++;
    }
    hold.lock();
    failed = failed || !ok;
    written++;
    if (s->has_frame)
      held = s;
    else
      free_steps.push_back(s);
    changed.notify_all();
  }
}
