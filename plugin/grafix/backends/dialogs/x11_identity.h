// What a window manager, a task bar or `xprop` learns of our windows: WM_CLASS ("qx7" and the
// application's class, so that each application groups and can be told apart), the process id
// (_NET_WM_PID) and the machine it runs on (which the process id needs to mean anything).
#pragma once

// `display` is the Display* and `window` the X window; a null or empty class names the class "qx7".
void x11_set_window_identity(void* display, unsigned long window, const char* application_class);
