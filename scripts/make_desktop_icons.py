#!/usr/bin/env python3
"""Draws the three built-in 64x64 desktop icons and writes them as PNG byte arrays into
plugin/grafix/backends/xlib/desktop_icons.cpp. Run it again after changing a drawing."""
import math, os

from pngdraw import shape, rrect, tri, circle, png, array
import pngdraw

N = 64


def blank():
    return pngdraw.blank(N)


def film():
    img = blank()
    shape(img, rrect(4, 8, 60, 56, 6), (30, 34, 48, 255))
    for i in range(7):
        x = 8 + i * 8
        shape(img, rrect(x, 11, x + 4, 15, 1), (230, 230, 235, 255))
        shape(img, rrect(x, 49, x + 4, 53, 1), (230, 230, 235, 255))
    shape(img, rrect(8, 19, 56, 45, 2), (58, 140, 220, 255))
    shape(img, tri([(26, 24), (26, 40), (40, 32)]), (255, 255, 255, 255))
    return img

def clapper():
    img = blank()
    shape(img, rrect(6, 24, 58, 58, 4), (40, 40, 44, 255))
    shape(img, rrect(10, 30, 54, 54, 2), (250, 250, 250, 255))
    for i in range(4):
        y = 34 + i * 5
        shape(img, rrect(14, y, 50 - i * 6, y + 2, 1), (120, 120, 130, 255))
    bar = lambda x, y: 6 <= x <= 58 and 0 <= (y - 8 - (x - 6) * 0.25) <= 10
    shape(img, bar, (40, 40, 44, 255))
    for i in range(5):
        x0 = 10 + i * 10
        stripe = lambda x, y, x0=x0: bar(x, y) and 0 <= (x - x0) + (y - 8) * 0.6 <= 5
        shape(img, stripe, (245, 200, 40, 255))
    shape(img, circle(8, 21, 3), (200, 200, 205, 255))
    return img

def wave():
    img = blank()
    shape(img, circle(32, 32, 29), (140, 60, 200, 255))
    shape(img, circle(32, 32, 25), (30, 20, 50, 255))
    def w(x, y):
        if not 10 <= x <= 54:
            return False
        t = (x - 10) / 44.0
        amp = 16 * math.sin(math.pi * t) * (0.55 + 0.45 * math.sin(9 * math.pi * t))
        return abs(y - 32) <= abs(amp) * 0.9 + 1.2 and int(x) % 3 != 2
    shape(img, w, (120, 230, 160, 255))
    return img

here = os.path.dirname(os.path.abspath(__file__))
icons = [('desktop_icon_film', png(film())), ('desktop_icon_clapper', png(clapper())), ('desktop_icon_wave', png(wave()))]
out = ['// The three built-in 64x64 desktop icons (PNG), drawn by scripts/make_desktop_icons.py.',
       '#include "plugin/grafix/backends/xlib/desktop_icons.h"', '']
for name, data in icons:
    out.append(array(name, data))
with open(os.path.join(here, '..', 'plugin', 'grafix', 'win32', 'desktop_icons.cpp'), 'w') as f:
    f.write('\n'.join(out))
for name, data in icons:
    with open('/tmp/%s.png' % name, 'wb') as f:
        f.write(data)
print(' '.join('%s=%d' % (n, len(d)) for n, d in icons))
