// floatmmd: floats whose range and default come from a named range record, and the registration of
// such ranged classes (the variables of effects and time-line items).
#pragma once
#include <atomic>

#include "kernel/i_float.h"
#include "kernel/kcounted.h"
#include "kernel/kstring.h"
#include "sos/ktext/kresult.h"

class float_range : public kcounted {
 public:
  float_range(const char* n, double lo, double hi, double dflt) : name(n), minimum(lo), maximum(hi), deflt(dflt) {}
  kstring name;
  double minimum;
  double maximum;
  double deflt;
};

class floatmmd : public i_float {
 public:
  double GetMinimum() override { return GetRange()->minimum; }
  double GetDefault() override { return GetRange()->deflt; }
  double GetMaximum() override { return GetRange()->maximum; }
  kresult DrawTimePreview(pixelimage* image, int64_t start, int64_t end, int ignored, argb colour) override;

  // The record named exactly as the object's class; the default record when there is none.
  const float_range* GetRange() const;

 private:
  // The record of the class once found: values are read on every sample of a mix, and a record,
  // once made, lives as long as the program.
  mutable std::atomic<const float_range*> found_range{nullptr};
};

object* floatmmd_factory();
// Registers "floatmmd" once (a later call returns K_OK) and fills the default range record.
kresult register_floatmmd_class();
// A class name with its range and default, derived from base when that is a ranged class, else from
// floatmmd; null when the name is empty or taken, or the registration fails.
a_class* register_ranged_float_class(const char* name, double minimum, double maximum, double dflt,
                                     const char* base);
