// Registration slots of the media modules that are not built yet: each registers nothing.
#include "sos/vekpix/media/mmstreamio.h"

// Still images, image sequences, animated GIF and Ogg Vorbis.
void register_vidimagio_module() {}
void register_vidimgseq_module() {}
void register_gifvideo_module() {}
void register_oggio_module() {}
