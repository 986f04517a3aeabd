// render_request: what a render or mix pass hands to every time-line item.
#include "kernel/render_request.h"

render_request::render_request() : mixer(A_REF_HERE) {}

render_request::~render_request() { mixer.Release(); }

amix* render_request::GetMixer() {
  if (mixer.IsAttached())
    if (amix* m = dynamic_cast<amix*>(mixer.member)) return m;
  return &accumulator;
}
