// The plain filter base and the channel base: their factories.
#include "plugin/mmeditor/effects/i_viff_plain.h"

#include <new>

object* plain_video_effect_factory() { return new (std::nothrow) plain_video_effect(); }
object* viff_pixelchan_factory() { return new (std::nothrow) viff_pixelchan(); }
