// The image viewer's and wave player's built-in pictures (PNG bytes), drawn by
// scripts/make_shell_pictures.py: the mouse pointer (32x32) and the button pictures (24x24).
#pragma once

extern const unsigned char shell_pointer_png[295];
extern const unsigned char shell_first_png[162];
extern const unsigned char shell_previous_png[148];
extern const unsigned char shell_counter_png[153];
extern const unsigned char shell_stop_png[105];
extern const unsigned char shell_clock_png[307];
extern const unsigned char shell_next_png[148];
extern const unsigned char shell_last_png[154];
extern const unsigned char shell_play_png[148];
extern const unsigned char shell_pause_png[108];
extern const unsigned char shell_dig_png[129];
extern const unsigned char shell_undig_png[283];
extern const unsigned char shell_next_dig_png[169];
extern const unsigned char shell_exit_png[347];
