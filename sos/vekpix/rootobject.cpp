// rootobject: class name and the two reporting operations every object has.
#include "sos/vekpix/rootobject.h"

#include <cinttypes>
#include <cstdio>

#include "sos/vekpix/dynstring.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/stringdict.h"

rootobject::~rootobject() = default;

const char* rootobject::GetClassName() const { return "object"; }

kresult rootobject::Describe(dynstring* out) const {
  if (!out) return VX_BADARG;
  char address[32];
  // Address 0x1a2b becomes 00001a2b; a 64-bit address takes at most 16 digits plus the terminator,
  // so 32 bytes suffice.
  std::snprintf(address, sizeof address, "%08" PRIxPTR, reinterpret_cast<uintptr_t>(this));
  // A virtual call: a class overriding only GetClassName appears under its own name here and in
  // WriteProperties.
  out->Append(GetClassName());
  out->Append(" @ ");
  out->Append(address);
  out->Append("\n");
  return VX_OK;
}

kresult rootobject::WriteProperties(stringdict* out) const {
  if (!out) return VX_BADARG;
  return out->Set("classname", GetClassName());
}

kresult rootobject::Reserved() { return VX_OK; }
