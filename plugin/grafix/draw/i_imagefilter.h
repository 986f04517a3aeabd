// imagefilter: the script classes that read and write one kind of image file for a bitmap ("bump",
// "jpeg", "png", "fltkimg"), the bridge from kernel streams to the support library's byte streams, and
// the registering of filters by file-name ending.
#pragma once
#include <cstdint>

#include "kernel/kstring.h"
#include "plugin/grafix/core/i_grafix.h"
#include "sos/vekpix/basestream.h"

class bitmap;
class imagio;
class kstreambase;

// A support-library stream over a kernel stream: block reads and writes go to the kernel stream in
// blocks; positions are 64-bit here and refused (1) beyond the kernel stream's 32-bit range. Without a
// kernel stream every operation but Close answers 1. The destructor closes the kernel stream.
class kstream_adapter : public basestream {
 public:
  explicit kstream_adapter(kstreambase* stream) : stream_(stream) {}
  ~kstream_adapter() override;

  kresult ReadChar(char* c) override;
  kresult Read(void* dst, uint64_t n, uint64_t* count) override;
  kresult PutChar(const char* c) override;
  kresult Write(const void* src, uint64_t n, uint64_t* count) override;
  kresult Seek(int64_t offset, int32_t whence) override;
  kresult Tell(uint64_t* position) override;
  kresult Close() override;

 private:
  kstreambase* stream_;
};

class imagefilter : public grafix {
 public:
  using base = grafix;
  imagefilter() = default;
  ~imagefilter() override = default;

  object* CallMethod(k_process* process, a_classmember* method, object* input, object* output) override;

  // Slots after grafix's, in order. The base supports neither (1).
  // Decodes the stream into the bitmap's image: 0, 1 or 9.
  [[nodiscard]] virtual int32_t Load(bitmap* into, kstreambase* from);
  // Encodes the bitmap's image into the stream: 0, 1, 9 or the stream's write result.
  [[nodiscard]] virtual int32_t Save(bitmap* image, kstreambase* to);

  // The name of the file being read (set or emptied by the bitmap; no filter reads it).
  kstring file_name;
};

// The filters over the support library's handlers; each differs only in its handler.
class imagefilter_bump : public imagefilter {
 public:
  [[nodiscard]] int32_t Load(bitmap* into, kstreambase* from) override;
  [[nodiscard]] int32_t Save(bitmap* image, kstreambase* to) override;
};
class imagefilter_jpeg : public imagefilter {
 public:
  [[nodiscard]] int32_t Load(bitmap* into, kstreambase* from) override;
  [[nodiscard]] int32_t Save(bitmap* image, kstreambase* to) override;
};
class imagefilter_png : public imagefilter {
 public:
  [[nodiscard]] int32_t Load(bitmap* into, kstreambase* from) override;
  [[nodiscard]] int32_t Save(bitmap* image, kstreambase* to) override;
};
// Reads by the file name in the bitmap's image (set by a load from a path); saves nothing.
class imagefilter_fltkimg : public imagefilter {
 public:
  [[nodiscard]] int32_t Load(bitmap* into, kstreambase* from) override;
};

// The steps shared by the filters: decode the kernel stream through the handler (rewound first, closed
// after, also on failure), and encode into memory then write the whole block with one write.
[[nodiscard]] int32_t imagefilter_load_with(imagio* handler, bitmap* into, kstreambase* from);
[[nodiscard]] int32_t imagefilter_save_with(imagio* handler, bitmap* image, kstreambase* to);

// Enters the class under the pattern (an ending such as ".png") in the loading and/or saving registry;
// a later entry for a pattern replaces the earlier one. 9 for an empty name or pattern or no flag set,
// 1 when an entry cannot be stored, else 0.
[[nodiscard]] int32_t register_image_filter(const char* class_name, const char* pattern, bool load, bool save);
// Whether the file name ends (without regard to case) with a loading and/or saving pattern: with one
// flag, a pattern of that registry; with both, one of each; with neither, one of either.
bool image_filter_can_handle(const char* file_name, bool want_load, bool want_save);

// Registrations, in the plug-in's order: "imagefilter" from "grafix", then each filter from it.
[[nodiscard]] int32_t register_imagefilter_class();
[[nodiscard]] int32_t register_jpeg_filter_class();
[[nodiscard]] int32_t register_png_filter_class();
[[nodiscard]] int32_t register_bump_filter_class();
[[nodiscard]] int32_t register_fltkimg_filter_class();
