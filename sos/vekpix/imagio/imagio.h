// Image file handlers: the base class of every still-image format, and the registry that finds the
// handler for a file name by its extension.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/rootobject.h"

class basestream;
class ownedarray;
class pixelimage;

// One object per file format: loads a file into a pixelimage or saves one. Results: 0 success,
// 1 failure (unreadable, unsupported, failed write), 31 short or bad header, 32 bad argument.
// Handlers that read by file name take the path from the image's `name`.
class imagio : public rootobject {
 public:
  imagio() = default;
  imagio(const imagio&) = delete;
  imagio& operator=(const imagio&) = delete;
  ~imagio() override = default;

  const char* GetClassName() const override;
  [[nodiscard]] virtual kresult Save(pixelimage* img, basestream* out, int quality);
  [[nodiscard]] virtual kresult Load(pixelimage* img, basestream* in);
  // Null-terminated lists of extensions (with the dot) and MIME types; null means none.
  virtual const char** WriteExtensions();
  virtual const char** ReadExtensions();
  virtual const char** WriteMimeTypes();
  virtual const char** ReadMimeTypes();
  // A new handler of the same class, fixedsize clear; the caller owns it.
  virtual imagio* CreateInstance();

  // When set, Load keeps the image's size: a file of another size fails with 1.
  bool fixedsize = false;
};

// Allocates img at a size read from a file: VX_FAIL when check_image_size refuses it (sides beyond the
// limits, computed in 64 bits), else Allocate's result.
[[nodiscard]] kresult allocate_image_from_file(pixelimage* img, int64_t w, int64_t h);

// The registry: prototypes of bmp, jpeg, png, tiff, fltk and dximg, built once on first use.
void init_image_handlers();
// The handler read through FLTK (XPM, XBM, GIF, PNM) lives in the back-end library above this one
// (sos/vekpix/backends): the program hands it in before the registry is first used, and it takes its
// place after tiff. VX_FAIL when the registry is built already (the call is then ignored), else VX_OK.
kresult set_toolkit_image_handler(imagio* prototype);
void register_image_handler(imagio* prototype);
void collect_image_extensions(imagio* handler);
// Null-terminated lists of every extension read or written, in order of first appearance.
const char** image_read_extensions();
const char** image_write_extensions();
// A new handler for path (matched by extension, case folded), pushed into owner. handler_name "*"
// searches every handler and returns the first match (the others stay in owner); another non-empty
// name restricts the search to that handler; null or empty means no restriction. Null when nothing
// matches.
imagio* create_image_handler(ownedarray* owner, const char* path, const char* handler_name, bool for_writing);
imagio* create_image_reader(ownedarray* owner, const char* path, const char* handler_name);
imagio* create_image_writer(ownedarray* owner, const char* path, const char* handler_name);
