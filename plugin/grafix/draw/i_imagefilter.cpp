// imagefilter and the four filters over the support library's image file handlers.
#include "plugin/grafix/draw/i_imagefilter.h"

#include <algorithm>
#include <climits>
#include <new>

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "kernel/kdevstream.h"
#include "kernel/kname.h"
#include "kernel/knamedlist.h"
#include "kernel/knamedvalue.h"
#include "kernel/kstreambase.h"
#include "kernel/ktextutil.h"
#include "plugin/grafix/core/registries.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/imagio/imagio.h"
#include "sos/vekpix/imagio/imagio_bmp.h"
#include "sos/vekpix/imagio/imagio_jpeg.h"
#include "sos/vekpix/imagio/imagio_png.h"
#include "sos/vekpix/ptrarray.h"

namespace {

// The largest block handed to the kernel stream at once (its counts are 32-bit).
constexpr uint64_t kMaxBlock = 1u << 30;

// The extension lists of the handlers, copied here for registration (the handlers' own lists).
const char* const jpeg_patterns[] = {".jpg", ".jpe", ".jpeg"};
// These endings are entered for loading alone, since register_fltkimg_filter_class passes false
// for save.
const char* const fltk_patterns[] = {".xpm", ".xbm", ".pnm", ".pbm", ".pgm", ".ppm", ".gif"};

// Walks the registry entry by entry and stops at the first ending that fits, so a name with
// several dots is judged by its tail alone. An empty registry matches nothing.
bool ends_with_pattern_of(const char* name, knamedlist& registry) {
  for (int32_t i = 0; i < registry.GetCount(); i++)
    if (ends_with(name, registry.At(i)->GetName()->GetText(), nullptr, true)) return true;
  return false;
}

// Gives each filter class its own plain function for register_class. It returns null rather than
// throwing when memory runs out.
template <class T>
object* make_filter() {
  return new (std::nothrow) T();
}

// Registers the filter class from "imagefilter"; then each pattern of the list (results ignored).
kresult register_filter(const char* name, kfactory factory, const char* const* patterns, size_t count, bool save) {
  // The class comes first: if it cannot be registered, no ending is entered that would name a
  // missing class. "imagefilter" itself has to be registered before this runs.
  if (!register_class(name, "imagefilter", factory)) return K_FAIL;
  for (size_t i = 0; i < count; i++) register_image_filter(name, patterns[i], true, save);
  return K_OK;
}

}  // namespace

// ---- the stream bridge ----

kstream_adapter::~kstream_adapter() { Close(); }

// Each adapter call folds the kernel's result into the two codes VX_OK and VX_FAIL, so the exact
// kernel error does not get through to the image handler.
kresult kstream_adapter::ReadChar(char* c) {
  if (!stream_ || !c) return VX_FAIL;
  return stream_->ReadChar(c) == K_OK ? VX_OK : VX_FAIL;
}

// Splits a 64-bit request into blocks the kernel stream can count. A request of 2.5 GiB becomes
// reads of 1 GiB, 1 GiB and 0.5 GiB. A request for 0 bytes succeeds without touching the stream.
kresult kstream_adapter::Read(void* dst, uint64_t n, uint64_t* count) {
  // Cleared before the checks, so a refused call also reports 0 bytes.
  if (count) *count = 0;
  if (!stream_ || (n > 0 && !dst)) return VX_FAIL;
  auto* d = static_cast<char*>(dst);
  uint64_t done = 0;
  kresult r = VX_OK;
  while (done < n) {
    const auto want = static_cast<int32_t>(std::min(n - done, kMaxBlock));
    int32_t got = 0;
    const kresult kr = stream_->Read(d + done, want, &got);
    // What arrived is added before the result is judged, so the caller learns of the bytes that
    // came in ahead of an error or the end of the stream.
    if (got > 0) done += static_cast<uint64_t>(got);
    // A short block counts as failure even when the kernel answers K_OK: asking for 100 bytes
    // where 40 remain gives VX_FAIL with a count of 40.
    if (kr != K_OK || got < want) {
      r = VX_FAIL;
      break;
    }
  }
  if (count) *count = done;
  return r;
}

kresult kstream_adapter::PutChar(const char* c) {
  if (!stream_ || !c) return VX_FAIL;
  return stream_->PutChar(c) == K_OK ? VX_OK : VX_FAIL;
}

// Mirrors Read: the same block limit, and a block the stream takes only in part ends the loop with
// VX_FAIL and the count so far.
kresult kstream_adapter::Write(const void* src, uint64_t n, uint64_t* count) {
  if (count) *count = 0;
  if (!stream_ || (n > 0 && !src)) return VX_FAIL;
  const auto* s = static_cast<const char*>(src);
  uint64_t done = 0;
  kresult r = VX_OK;
  while (done < n) {
    const auto want = static_cast<int32_t>(std::min(n - done, kMaxBlock));
    int32_t put = 0;
    const kresult kr = stream_->Write(s + done, want, &put);
    if (put > 0) done += static_cast<uint64_t>(put);
    if (kr != K_OK || put < want) {
      r = VX_FAIL;
      break;
    }
  }
  if (count) *count = done;
  return r;
}

kresult kstream_adapter::Seek(int64_t offset, int32_t whence) {
  // The kernel stream's positions are 32-bit: an offset it cannot take is refused, never cut.
  if (!stream_ || offset < INT32_MIN || offset > INT32_MAX) return VX_FAIL;
  return stream_->Seek(static_cast<int32_t>(offset), whence) == K_OK ? VX_OK : VX_FAIL;
}

kresult kstream_adapter::Tell(uint64_t* position) {
  if (!stream_ || !position) return VX_FAIL;
  int32_t p = 0;
  // A negative position must be caught before the cast, which would turn -1 into the largest
  // 64-bit number.
  if (stream_->Tell(&p) != K_OK || p < 0) return VX_FAIL;
  *position = static_cast<uint64_t>(p);
  return VX_OK;
}

// The pointer is dropped even when the kernel's close fails, so the stream is closed once at most.
// A second Close, or the destructor after an explicit one, answers VX_OK and does nothing.
kresult kstream_adapter::Close() {
  if (!stream_) return VX_OK;
  const kresult r = stream_->Close();
  stream_ = nullptr;
  return r == K_OK ? VX_OK : VX_FAIL;
}

// ---- the filters ----

kresult imagefilter::Load(bitmap*, kstreambase*) { return K_FAIL; }

kresult imagefilter::Save(bitmap*, kstreambase*) { return K_FAIL; }

kresult imagefilter_load_with(imagio* handler, bitmap* into, kstreambase* from) {
  // A refused argument returns before the adapter exists, so the stream is then neither rewound
  // nor closed.
  if (!handler || !into || !from) return K_BADARG;
  // Decoding has to start at the first byte, wherever earlier reads left the stream.
  from->Rewind();
  int r = 0;
  {
    kstream_adapter adapter(from);
    r = handler->Load(into->GetImage(), &adapter);
  }  // the adapter closes the kernel stream, whatever the handler answered
  return r == 0 ? K_OK : K_FAIL;
}

// Encoding goes to memory first, so a picture the handler cannot encode leaves the stream
// unwritten. Unlike the load step, this one does not close the stream; that is left to the caller.
kresult imagefilter_save_with(imagio* handler, bitmap* image, kstreambase* to) {
  if (!handler || !image || !to || !image->HasPixels()) return K_BADARG;
  dynstring buffer(nullptr, 1 << 20);  // grows in 1 MiB steps: few copies for large pictures
  if (handler->Save(image->GetImage(), &buffer, 0) != K_OK) return K_FAIL;
  const uint64_t length = buffer.GetLength();
  // Checked before the cast below, which would otherwise cut the length to 32 bits.
  if (length > static_cast<uint64_t>(INT32_MAX)) return K_FAIL;  // beyond what one kernel write takes
  int32_t written = 0;
  return to->Write(buffer.GetData(), static_cast<int32_t>(length), &written);
}

// The handler lives on the stack for one call, here and in the other filters with a fixed handler,
// so a filter object keeps no decoding state between calls.
kresult imagefilter_bump::Load(bitmap* into, kstreambase* from) {
  imagio_bmp h;
  return imagefilter_load_with(&h, into, from);
}
kresult imagefilter_bump::Save(bitmap* image, kstreambase* to) {
  imagio_bmp h;
  return imagefilter_save_with(&h, image, to);
}
kresult imagefilter_jpeg::Load(bitmap* into, kstreambase* from) {
  imagio_jpeg h;
  return imagefilter_load_with(&h, into, from);
}
kresult imagefilter_jpeg::Save(bitmap* image, kstreambase* to) {
  imagio_jpeg h;
  return imagefilter_save_with(&h, image, to);
}
kresult imagefilter_png::Load(bitmap* into, kstreambase* from) {
  imagio_png h;
  return imagefilter_load_with(&h, into, from);
}
kresult imagefilter_png::Save(bitmap* image, kstreambase* to) {
  imagio_png h;
  return imagefilter_save_with(&h, image, to);
}
kresult imagefilter_fltkimg::Load(bitmap* into, kstreambase* from) {
  // Checked here as well as in the shared step, because the image's name is read before that step
  // is reached.
  if (!into || !from) return K_BADARG;
  // The toolkit's handler comes from the image handler registry (the program installs it at start);
  // it reads the file named in the image, chosen by that name's ending.
  ownedarray owner;
  // owner is declared before the reader and stays in scope until the decode has returned; the
  // reader must not be used after that.
  imagio* h = create_image_reader(&owner, into->GetImage()->name.GetText(), "fltk");
  if (!h) {
    from->Rewind();
    from->Close();  // closed as after a failed decode
    return K_FAIL;
  }
  return imagefilter_load_with(h, into, from);
}

// Script entry to the virtual Load and Save. Load takes the stream from input and fills the bitmap
// in output; Save takes the bitmap from input and writes to the stream in output. Both answer
// output on success and null on failure.
object* imagefilter::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  if (!method) return nullptr;
  switch (method->NameHash()) {
    case kname("Load"):
      // The hash only picks the case. The name is compared as well, so a different method with the
      // same hash leaves the switch and reaches the base class.
      if (method->Is("Load")) {
        auto* into = dynamic_cast<bitmap*>(output);
        kdevstream* device = nullptr;
        // The order matters: the device is asked for only once the bitmap and the process are
        // known to be there.
        if (!into || !process || GetInputDevice(process, input, &device) != K_OK || !device) return nullptr;
        return Load(into, device) == K_OK ? output : nullptr;
      }
      break;
    case kname("Save"):
      if (method->Is("Save")) {
        auto* image = dynamic_cast<bitmap*>(input);
        kdevstream* device = nullptr;
        if (!image || !process || GetOutputDevice(process, output, &device) != K_OK || !device) return nullptr;
        return Save(image, device) == K_OK ? output : nullptr;
      }
      break;
  }
  return base::CallMethod(process, method, input, output);
}

// ---- registries ----

kresult register_image_filter(const char* class_name, const char* pattern, bool load, bool save) {
  // A call with neither flag would enter nothing, so it is refused instead of answering K_OK.
  if (!class_name || !*class_name || !pattern || !*pattern || (!load && !save)) return K_BADARG;
  // The loading entry is stored first and stays in place if the saving entry then fails.
  if (load && image_load_filters().Set(pattern, class_name) != K_OK) return K_FAIL;
  if (save && image_save_filters().Set(pattern, class_name) != K_OK) return K_FAIL;
  return K_OK;
}

// The registries are asked separately because an ending may be in just one. With the filters
// registered below, "a.gif" passes for loading, fails for saving, and passes when neither flag is
// set.
bool image_filter_can_handle(const char* file_name, bool want_load, bool want_save) {
  if (!file_name) return false;
  const bool loads = ends_with_pattern_of(file_name, image_load_filters());
  const bool saves = ends_with_pattern_of(file_name, image_save_filters());
  if (want_load && want_save) return loads && saves;
  if (want_load) return loads;
  if (want_save) return saves;
  return loads || saves;
}

object* imagefilter_factory() { return new (std::nothrow) imagefilter(); }

kresult register_imagefilter_class() {
  a_class* c = register_class("imagefilter", "grafix", imagefilter_factory);
  if (!c) return K_FAIL;
  // The declared types mirror the casts in CallMethod: Load turns a stream into a bitmap, Save a
  // bitmap into a stream. A change on one side needs the same on the other.
  c->AddMethod("bitmap", "Load", "stream", "in", false);
  c->AddMethod("stream", "Save", "bitmap", "image", false);
  return K_OK;
}

kresult register_jpeg_filter_class() {
  return register_filter("jpeg", make_filter<imagefilter_jpeg>, jpeg_patterns, std::size(jpeg_patterns), true);
}

kresult register_png_filter_class() {
  static const char* const png_patterns[] = {".png"};
  return register_filter("png", make_filter<imagefilter_png>, png_patterns, 1, true);
}

kresult register_bump_filter_class() {
  // The BMP handler's own extension list (".bmp", which it both reads and writes).
  imagio_bmp h;
  // The list ends with a null pointer. It is read while h is still alive, and a null list
  // registers the class without endings.
  const char** ext = h.WriteExtensions();
  if (!register_class("bump", "imagefilter", make_filter<imagefilter_bump>)) return K_FAIL;
  for (size_t i = 0; ext && ext[i]; i++) register_image_filter("bump", ext[i], true, true);
  return K_OK;
}

// Without a saving entry the endings are not offered for writing, which fits the class: it
// inherits the Save that answers K_FAIL.
kresult register_fltkimg_filter_class() {
  return register_filter("fltkimg", make_filter<imagefilter_fltkimg>, fltk_patterns, std::size(fltk_patterns), false);
}
