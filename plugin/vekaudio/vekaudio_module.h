// vekaudio module entries: the audio module and its three back-ends, listed in the program's module list.
#pragma once
#include "kernel/a_class.h"

// Each runs once; later calls return the class record found the first time (or null).
// "vekaudio" (base "object"), "audiodevice", "event_audio" and the audio documents; the "vekaudio" record.
a_class* register_vekaudio_module(kclassloader* loader);
// DirectSound devices: not present on this platform, so the class is not registered (null).
a_class* register_vekaudio_win32_module(kclassloader* loader);
// PortAudio devices; null when PortAudio cannot start or lists no device.
a_class* register_vekaudio_pa_module(kclassloader* loader);
// The file device "file", which plays into a WAV file.
a_class* register_vekaudio_filedev_module(kclassloader* loader);
