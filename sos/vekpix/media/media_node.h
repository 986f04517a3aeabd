// media_node: a node of the pull-model media pipeline (upstream source, current video frame, current sample
// frame).
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/media/sample_frame.h"
#include "sos/vekpix/pixelimage.h"
#include "sos/vekpix/rootobject.h"

class media_node : public rootobject {
 public:
  media_node();
  ~media_node() override;
  media_node(const media_node&) = delete;
  media_node& operator=(const media_node&) = delete;

  // The source's Rewind when there is one; then the current sample frame is zeroed.
  virtual void Rewind();
  // The source's answer; 0 without a source.
  virtual int ChannelCount();
  // Sample frames PullBlock moves per call; 0 here.
  virtual int BlockLength();
  // Filter hook applied to every pulled frame; returns its argument.
  virtual int32_t* ProcessSampleFrame(int32_t* frame);
  virtual bool Reserved9();
  // With a source: the source's next frame through ProcessSampleFrame (null when it gives null);
  // without one: ProcessSampleFrame of the current sample frame.
  virtual int32_t* NextSampleFrame();
  // The own frame (and its digest) when it is larger than 1 × 1, else the source's answer.
  virtual pixelimage* GetVideoFrame(int64_t time_us, dynstring* digest);
  // Copies an image of exactly the frame's size into the frame and keeps its SHA-1; VX_OK, else VX_FAIL.
  virtual kresult PutVideoFrame(pixelimage* image);
  virtual bool IsSeekable();
  // Frame width and height both at least 2.
  virtual bool HasVideo();
  virtual bool IsOpenForReading();
  // BlockLength() frames from the source through ProcessSampleFrame.
  virtual void PullBlock();

  media_node* source = nullptr;  // not owned
  pixelimage frame;
  dynstring frame_digest;
  sample_frame current_sample{};
};
