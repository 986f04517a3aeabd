// The built-in desktop icons: three 64x64 PNG images held in the program's data.
#pragma once

extern const unsigned char desktop_icon_film[354];
extern const unsigned char desktop_icon_clapper[642];
extern const unsigned char desktop_icon_wave[845];
