// floatmmd: floats whose range and default come from a named range record, and ranged classes.
#include "kernel/i_floatmmd.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/i_timevalues.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/blend.h"
#include "sos/vekpix/pixelimage.h"

namespace {

std::mutex ranges_lock;
std::vector<std::unique_ptr<float_range>> ranges;  // the global owning list
const float_range default_range("floatmmd", 2.2250738585072014e-308, 1.7976931348623157e308, 0);

}  // namespace

const float_range* floatmmd::GetRange() const {
  if (const float_range* found = found_range.load(std::memory_order_acquire)) return found;
  const char* own = cls ? cls->GetName() : "";
  std::lock_guard<std::mutex> lock(ranges_lock);
  for (const auto& r : ranges)
    if (std::strcmp(r->name.GetText(), own) == 0) {
      found_range.store(r.get(), std::memory_order_release);
      return r.get();
    }
  return &default_range;
}

kresult floatmmd::DrawTimePreview(pixelimage* image, int64_t start, int64_t end, int, argb colour) {
  const double lo = GetMinimum(), hi = GetMaximum();
  if (hi - lo < 0.001 || end <= start || !image || image->width < 8 || image->height < 8) return K_BADARG;
  const int w = image->width, h = image->height;
  const int alpha = static_cast<int>(argb_alpha(colour));
  for (int x = 0; x < w; x++) {
    // In 128 bits: the range may be as wide as the whole time line.
    const int64_t t = static_cast<int64_t>(start + (static_cast<__int128>(end) - start) * x / w);
    const double v = GetValueAt(t);
    int64_t y = h - 1 - truncate_double((v - lo) * (h - 1) / (hi - lo));
    if (y < 0) y = 0;
    if (y > h - 1) y = h - 1;
    blend_pixel_opaque(&colour, reinterpret_cast<uint8_t*>(image->Row(static_cast<int>(y)) + x), alpha);
  }
  // A small square on each key that lies on the bar.
  timevalues* list = GetKeyList();
  keys_lock::reading hold(list ? list->Keys() : nullptr);  // a preview may be drawn beside the editing
  for (int32_t i = 0; list && i < list->GetKeyCount(); i++) {
    timevalue* k = list->KeyAt(i);
    int64_t t = 0;
    num* v = k ? dynamic_cast<num*>(k->GetValueObject()) : nullptr;
    if (!k || !k->GetTime(&t) || t < start || t > end || !v || !v->IsType("float")) continue;
    const __int128 column = (static_cast<__int128>(t) - start) * w / (static_cast<__int128>(end) - start);
    const int x = static_cast<int>(std::clamp<__int128>(column, 0, w - 1));
    const int64_t y = std::clamp<int64_t>(h - 1 - truncate_double((v->GetDouble() - lo) * (h - 1) / (hi - lo)), 0, h - 1);
    const intrect square(x - 1, static_cast<int32_t>(y) - 1, x + 2, static_cast<int32_t>(y) + 2);
    pixelimage view;
    view.ViewOf(image);
    if (view.Crop(&square) == VX_OK) view.BlendColour(&colour, alpha);
  }
  return K_OK;
}

object* floatmmd_factory() { return new (std::nothrow) floatmmd(); }

kresult register_floatmmd_class() {
  if (find_class("floatmmd")) return K_OK;
  if (!register_class("floatmmd", "float", floatmmd_factory)) return K_FAIL;
  // A new class system (a new kernel) starts with no ranged classes. The records of the former one
  // are kept: an object may still hold the one it found.
  static std::vector<std::unique_ptr<float_range>> former;
  std::lock_guard<std::mutex> lock(ranges_lock);
  for (auto& r : ranges) former.push_back(std::move(r));
  ranges.clear();
  return K_OK;
}

a_class* register_ranged_float_class(const char* name, double minimum, double maximum, double dflt,
                                     const char* base) {
  if (register_floatmmd_class() != 0 || !name || !*name) return nullptr;
  a_class* b = base && *base ? find_class(base) : nullptr;
  if (!b || !b->DerivesFrom("floatmmd")) b = find_class("floatmmd");
  if (!b || find_class(name)) return nullptr;
  {
    std::lock_guard<std::mutex> lock(ranges_lock);
    auto r = std::unique_ptr<float_range>(new (std::nothrow) float_range(name, minimum, maximum, dflt));
    if (!r) return nullptr;
    ranges.push_back(std::move(r));
  }
  a_class* c = register_class(name, b->GetName(), floatmmd_factory);
  if (!c) return nullptr;
  c->is_abstract = false;
  return c;
}
