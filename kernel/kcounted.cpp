// kcounted: releasing the last reference hands the object back to its owner list.
#include "kernel/kcounted.h"

#include "kernel/kobjlist.h"

bool kcounted::ReleaseRef() {
  if (DropRef() > 0) return false;
  kobjlist* owner = GetOwner();
  if (!owner) return false;
  return owner->RemoveAndDelete(this) == 0;
}
