// rootobject: the root of every class of the system (virtual destructor, class name, reporting).
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"

class dynstring;
class stringdict;

class rootobject {
 public:
  rootobject() = default;
  virtual ~rootobject();
  // "object" unless a class has a name of its own.
  virtual const char* GetClassName() const;
  // Appends "<class name> @ <address in lower-case hex, at least 8 digits>\n"; VX_BADARG for a null out.
  virtual kresult Describe(dynstring* out) const;
  // out->Set("classname", class name); VX_BADARG for a null out.
  [[nodiscard]] virtual kresult WriteProperties(stringdict* out) const;
  virtual kresult Reserved();
};
