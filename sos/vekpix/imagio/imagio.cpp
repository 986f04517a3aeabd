// Image file handlers: base class defaults and the extension registry.
#include "sos/vekpix/imagio/imagio.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/imagesize.h"
#include "sos/vekpix/pixelimage.h"
#include "sos/vekpix/imagio/imagio_bmp.h"
#include "sos/vekpix/imagio/imagio_dximg.h"
#include "sos/vekpix/imagio/imagio_jpeg.h"
#include "sos/vekpix/imagio/imagio_png.h"
#include "sos/vekpix/imagio/imagio_tiff.h"
#include "sos/vekpix/ptrarray.h"
#include "sos/vekpix/textutil.h"
#include "sos/ktext/ktext.h"
#include "sos/ktext/kresult.h"

// Keeps one process-wide list of handler prototypes and serves a file name by asking the first
// prototype whose extension ends the path for a new instance. Lookups and extension queries first
// run a one-time setup that registers the built-in prototypes and, if one was handed in, the
// toolkit's. Each registration appends the prototype, merges its extensions into the text lists
// and rebuilds the pointer arrays given to callers. The base class defaults refuse to load or save
// and offer empty lists, so a format overrides just what it supports.
kresult allocate_image_from_file(pixelimage* img, int64_t w, int64_t h) {
  if (img == nullptr || check_file_image_size(w, h) != VX_OK) return VX_FAIL;
  return img->Allocate(static_cast<int>(w), static_cast<int>(h), nullptr);
}

const char* imagio::GetClassName() const { return "imagio"; }
kresult imagio::Save(pixelimage*, basestream*, int) { return VX_FAIL; }
kresult imagio::Load(pixelimage*, basestream*) { return VX_FAIL; }

namespace {
// Just the terminator, so a loop over a default handler's list ends at once without a null check
// on the list.
const char* kNone[] = {nullptr};

struct image_registry {
  ptrarray handlers;           // prototypes in registration order, not owned
  ownedarray read_list;        // dynstring per distinct extension
  ownedarray write_list;
  // Starts with the terminator, so data() is a valid empty list before anything is registered.
  std::vector<const char*> read_array{nullptr};
  std::vector<const char*> write_array{nullptr};
};

// Built once and kept for the life of the process: its texts live in pooled blocks, and the pool may
// be gone by the time static objects are destroyed.
image_registry& registry() {
  static image_registry* r = new image_registry;
  return *r;
}

// Rebuilds out from scratch with pointers obtained from the entries of list, which must therefore
// outlive it. The closing null is pushed even when array_items fails, so callers can walk the
// result without a count.
void build_array(ownedarray* list, std::vector<const char*>* out) {
  out->clear();
  rootobject** items = nullptr;
  uint64_t count = 0;
  if (array_items(list, &items, &count) == 0) {
    for (uint64_t i = 0; i < count; ++i) out->push_back(static_cast<dynstring*>(items[i])->GetText());
  }
  out->push_back(nullptr);
}

void build_image_extension_lists() {
  image_registry& r = registry();
  build_array(&r.read_list, &r.read_array);
  build_array(&r.write_list, &r.write_array);
}

void add_extensions(ownedarray* list, const char** exts) {
  if (exts == nullptr) return;
  for (; *exts != nullptr; ++exts) {
    // An empty text is skipped and does not end the walk: {".a", "", ".b", nullptr} still adds .a
    // and .b.
    if (**exts != 0) text_list_add(list, *exts, true);
  }
}

// The prototypes, in registration order.
imagio_bmp bmp_prototype;
imagio_jpeg jpeg_prototype;
imagio_png png_prototype;
imagio_tiff tiff_prototype;
std::atomic<imagio*> toolkit_prototype{nullptr};  // the back-end library's FLTK handler
std::atomic<bool> handlers_built{false};

imagio* dximg_prototype() {
  static imagio_dximg prototype;
  return &prototype;
}
}  // namespace

const char** imagio::WriteExtensions() { return kNone; }
const char** imagio::ReadExtensions() { return kNone; }
const char** imagio::WriteMimeTypes() { return kNone; }
const char** imagio::ReadMimeTypes() { return kNone; }
// With this default a handler can be registered and have its extensions listed, yet
// create_image_handler passes over it.
imagio* imagio::CreateInstance() { return nullptr; }

void collect_image_extensions(imagio* handler) {
  if (handler == nullptr) return;
  image_registry& r = registry();
  add_extensions(&r.read_list, handler->ReadExtensions());
  add_extensions(&r.write_list, handler->WriteExtensions());
}

static void register_prototype(imagio* prototype) {
  if (prototype == nullptr) return;
  image_registry& r = registry();
  // When the push fails the extensions are not collected, so the lists do not offer a format that
  // no lookup could reach.
  if (r.handlers.Push(prototype) != 0) return;
  collect_image_extensions(prototype);
  build_image_extension_lists();
}

void init_image_handlers() {
  static std::once_flag done;
  // The order here decides lookups: both bmp and dximg read .ico, and bmp, registered earlier,
  // gets the file unless a handler name says otherwise. The body calls register_prototype because
  // register_image_handler would enter this same call_once again.
  std::call_once(done, [] {
    register_prototype(&bmp_prototype);
    register_prototype(&jpeg_prototype);
    register_prototype(&png_prototype);
    register_prototype(&tiff_prototype);
    // Null when no toolkit handler was handed in, which register_prototype ignores.
    register_prototype(toolkit_prototype.load());
    register_prototype(dximg_prototype());
    handlers_built.store(true);
  });
}

kresult set_toolkit_image_handler(imagio* prototype) {
  if (handlers_built.load()) return VX_FAIL;
  toolkit_prototype.store(prototype);
  return VX_OK;
}

void register_image_handler(imagio* prototype) {
  // The built-in handlers go in first, so a prototype added here comes after them in every search.
  // It is not owned and must outlive later lookups.
  init_image_handlers();
  register_prototype(prototype);
}

const char** image_read_extensions() {
  init_image_handlers();
  // The pointer leads into the registry's vector and holds until a later registration rebuilds it.
  return registry().read_array.data();
}

const char** image_write_extensions() {
  init_image_handlers();
  return registry().write_array.data();
}

imagio* create_image_handler(ownedarray* owner, const char* path, const char* handler_name, bool for_writing) {
  init_image_handlers();
  if (owner == nullptr || path == nullptr) return nullptr;
  const bool all = handler_name != nullptr && handler_name[0] == '*' && handler_name[1] == 0;
  // "*" has to switch the filter off, or it would be compared with class names as if it were one.
  const bool filter = !all && handler_name != nullptr && handler_name[0] != 0;
  imagio* first = nullptr;
  rootobject** items = nullptr;
  uint64_t count = 0;
  if (array_items(&registry().handlers, &items, &count) != 0) return nullptr;
  for (uint64_t i = 0; i < count; ++i) {
    imagio* proto = static_cast<imagio*>(items[i]);
    const char** exts = for_writing ? proto->WriteExtensions() : proto->ReadExtensions();
    if (exts == nullptr) continue;
    for (; *exts != nullptr; ++exts) {
      if (filter && compare_text_nocase(proto->GetClassName(), handler_name) != 0) continue;
      // The path's end, whatever its folders are called ("stills.png/a.jpg" is a JPEG file).
      if (!ends_with_nocase(path, *exts)) continue;
      imagio* made = proto->CreateInstance();
      if (made == nullptr) continue;
      // Ownership passes with a successful push; after a failed one the object still belongs to
      // this function, which deletes it and goes on searching.
      if (owner->Push(made) != 0) {
        delete made;
        continue;
      }
      if (first == nullptr) first = made;
      // In the "*" mode the search goes on through the same handler's remaining extensions too,
      // adding an instance for each one that ends the path.
      if (!all) return first;
    }
  }
  return first;
}

imagio* create_image_reader(ownedarray* owner, const char* path, const char* handler_name) {
  return create_image_handler(owner, path, handler_name, false);
}

imagio* create_image_writer(ownedarray* owner, const char* path, const char* handler_name) {
  return create_image_handler(owner, path, handler_name, true);
}
