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
// blocks; positions are 64-bit here and refused (K_FAIL) beyond the kernel stream's 32-bit range. Without a
// kernel stream every operation but Close answers K_FAIL. The destructor closes the kernel stream.
class kstream_adapter : public basestream {
 public:
  explicit kstream_adapter(kstreambase* stream) : stream_(stream) {}
  ~kstream_adapter() override;

  [[nodiscard]] kresult ReadChar(char* c) override;
  [[nodiscard]] kresult Read(void* dst, uint64_t n, uint64_t* count) override;
  kresult PutChar(const char* c) override;
  [[nodiscard]] kresult Write(const void* src, uint64_t n, uint64_t* count) override;
  [[nodiscard]] kresult Seek(int64_t offset, int32_t whence) override;
  [[nodiscard]] kresult Tell(uint64_t* position) override;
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

  // Slots after grafix's, in order. The base supports neither (K_FAIL).
  // Decodes the stream into the bitmap's image: K_OK, K_FAIL or K_BADARG.
  [[nodiscard]] virtual kresult Load(bitmap* into, kstreambase* from);
  // Encodes the bitmap's image into the stream: K_OK, K_FAIL, K_BADARG or the stream's write result.
  [[nodiscard]] virtual kresult Save(bitmap* image, kstreambase* to);

  // The name of the file being read (set or emptied by the bitmap; no filter reads it).
  kstring file_name;
};

// The filters over the support library's handlers; each differs only in its handler.
class imagefilter_bump : public imagefilter {
 public:
  [[nodiscard]] kresult Load(bitmap* into, kstreambase* from) override;
  [[nodiscard]] kresult Save(bitmap* image, kstreambase* to) override;
};
class imagefilter_jpeg : public imagefilter {
 public:
  [[nodiscard]] kresult Load(bitmap* into, kstreambase* from) override;
  [[nodiscard]] kresult Save(bitmap* image, kstreambase* to) override;
};
class imagefilter_png : public imagefilter {
 public:
  [[nodiscard]] kresult Load(bitmap* into, kstreambase* from) override;
  [[nodiscard]] kresult Save(bitmap* image, kstreambase* to) override;
};
// Reads by the file name in the bitmap's image (set by a load from a path); saves nothing.
class imagefilter_fltkimg : public imagefilter {
 public:
  [[nodiscard]] kresult Load(bitmap* into, kstreambase* from) override;
};

// The steps shared by the filters: decode the kernel stream through the handler (rewound first, closed
// after, also on failure), and encode into memory then write the whole block with one write.
[[nodiscard]] kresult imagefilter_load_with(imagio* handler, bitmap* into, kstreambase* from);
[[nodiscard]] kresult imagefilter_save_with(imagio* handler, bitmap* image, kstreambase* to);

// Enters the class under the pattern (an ending such as ".png") in the loading and/or saving registry;
// a later entry for a pattern replaces the earlier one. K_BADARG for an empty name or pattern or no flag set,
// K_FAIL when an entry cannot be stored, else K_OK.
kresult register_image_filter(const char* class_name, const char* pattern, bool load, bool save);
// Whether the file name ends (without regard to case) with a loading and/or saving pattern: with one
// flag, a pattern of that registry; with both, one of each; with neither, one of either.
bool image_filter_can_handle(const char* file_name, bool want_load, bool want_save);

// Registrations, in the plug-in's order: "imagefilter" from "grafix", then each filter from it.
kresult register_imagefilter_class();
kresult register_jpeg_filter_class();
kresult register_png_filter_class();
kresult register_bump_filter_class();
kresult register_fltkimg_filter_class();
