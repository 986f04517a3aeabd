// grafix: the root drawable script class of the graphical plug-in ("surface", "font", "imagefilter"
// derive from it). Its script method "Run" greets on standard output.
#pragma once
#include <cstdint>

#include "kernel/i_object.h"

class grafix : public object {
 public:
  using base = object;
  grafix() = default;
  ~grafix() override = default;

  object* CallMethod(k_process* process, a_classmember* method, object* input, object* output) override;

  // The scroll distance of a mouse-wheel delta over an extent: (extent * delta) / -120, then / 8, each
  // truncating toward zero; one notch away from the user scrolls back an eighth of the extent.
  virtual int32_t WheelStep(int32_t extent, int32_t delta);
};

object* grafix_factory();
