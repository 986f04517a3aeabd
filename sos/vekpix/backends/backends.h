// backends: the media and image back-ends that need outside libraries (FFmpeg, FLTK), kept apart from
// the support library so that it and its tests link neither.
#pragma once
#include "sos/ktext/kresult.h"

// Hands the platform player (FFmpeg) and the FLTK image handler to the support library's registries,
// in their places of the registration order. Called by the program (and by the test programs that
// read through them) before the registries are first used; VX_FAIL when a registry was built already.
kresult install_vekpix_backends();
