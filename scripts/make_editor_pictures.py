#!/usr/bin/env python3
"""Draws the video editor's built-in pictures and writes them as PNG byte arrays into
plugin/mmeditor/pictures/editor_pictures.cpp: the mouse pointer (11x17), the window icon (48x48), the
project tree's item icon (32x32) and the logo beside the page tabs (142x30). Run it again after
changing a drawing."""
import os

from pngdraw import blank, shape, rrect, circle, png, array

INK = (30, 34, 46, 255)
WHITE = (255, 255, 255, 255)
FILM = (40, 46, 62, 255)
ACCENT = (84, 193, 160, 255)  # the editor's highlight green
WARM = (236, 160, 60, 255)


def poly(points):
    """Inside test of a closed polygon (even-odd rule)."""
    def f(x, y):
        inside = False
        n = len(points)
        for i in range(n):
            (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                inside = not inside
        return inside
    return f


def pointer():
    # An arrow with a white body and a dark rim, hot spot at the top left corner.
    img = blank(11, 17)
    outline = [(0, 0), (0, 15.5), (4, 11.8), (6.6, 17), (9, 16), (6.6, 11), (11, 11)]
    body = [(1, 2.4), (1, 13.2), (4.3, 10.2), (6.9, 15.6), (7.8, 15.2), (5.2, 10), (8.8, 10)]
    shape(img, poly(outline), INK)
    shape(img, poly(body), WHITE)
    return img


def film(img, x0, y0, x1, y1, hole, corner=None):
    """A strip of film: a dark frame with sprocket holes along the top and bottom edges. Pictures the
    editor draws over its own backgrounds are opaque to the edge (corner 0), so that drawing them again
    over themselves gives the same pixels."""
    shape(img, rrect(x0, y0, x1, y1, hole if corner is None else corner), FILM)
    step = hole * 2.6
    x = x0 + hole
    while x + hole <= x1 - hole * 0.5:
        shape(img, rrect(x, y0 + hole * 0.5, x + hole, y0 + hole * 1.5, hole * 0.25), WHITE)
        shape(img, rrect(x, y1 - hole * 1.5, x + hole, y1 - hole * 0.5, hole * 0.25), WHITE)
        x += step


def seven(img, x0, y0, w, h, t, c):
    shape(img, rrect(x0, y0, x0 + w, y0 + t, t * 0.3), c)
    shape(img, poly([(x0 + w - t * 1.1, y0), (x0 + w, y0 + t), (x0 + w * 0.45, y0 + h), (x0 + w * 0.45 - t * 1.2, y0 + h)]), c)


def ex(img, x0, y0, w, h, t, c):
    shape(img, poly([(x0, y0), (x0 + t, y0), (x0 + w, y0 + h), (x0 + w - t, y0 + h)]), c)
    shape(img, poly([(x0 + w - t, y0), (x0 + w, y0), (x0 + t, y0 + h), (x0, y0 + h)]), c)


def queue(img, cx, cy, r, t, c, bg):
    shape(img, circle(cx, cy, r), c)
    shape(img, circle(cx, cy, r - t), bg)
    shape(img, poly([(cx + r * 0.15, cy + r * 0.2), (cx + r * 0.45, cy + r * 0.05), (cx + r * 1.05, cy + r * 1.0),
                     (cx + r * 0.7, cy + r * 1.05)]), c)


def icon():
    img = blank(48)
    film(img, 2, 6, 46, 42, 3)
    shape(img, rrect(6, 12, 42, 36, 2), ACCENT)
    seven(img, 16, 15, 16, 18, 4, INK)
    return img


def tree_icon():
    img = blank(32)
    film(img, 0, 4, 32, 28, 2.2, corner=0)
    shape(img, rrect(4, 9.5, 28, 22.5, 1.5), ACCENT)
    shape(img, poly([(12.5, 11.5), (12.5, 20.5), (20.5, 16)]), INK)
    return img


def logo():
    img = blank(142, 30)
    film(img, 0, 0, 142, 30, 2.5, corner=0)
    dark = (22, 26, 36, 255)
    shape(img, rrect(3, 6, 138, 23, 2), dark)
    # "vek" in the editor's green, small, on the left
    shape(img, poly([(12, 10), (15, 10), (18, 17), (21, 10), (24, 10), (19.5, 20), (16.5, 20)]), ACCENT)
    shape(img, circle(30, 15, 5), ACCENT)
    shape(img, circle(30, 15, 3), dark)
    shape(img, rrect(26, 14.2, 34, 15.8, 0.3), ACCENT)
    shape(img, rrect(32, 15, 35, 20, 0.3), dark)
    shape(img, rrect(37, 8, 39.5, 20, 0.5), ACCENT)
    shape(img, poly([(39.5, 15), (44, 10.5), (47, 10.5), (42, 15.2), (47.5, 20), (44.2, 20)]), ACCENT)
    # "QX7" in white, large
    queue(img, 70, 14.5, 7, 2.6, WHITE, dark)
    ex(img, 84, 8, 13, 13.5, 3, WHITE)
    seven(img, 103, 8, 12, 13.5, 3, WHITE)
    # a play mark at the right end
    shape(img, poly([(122, 9), (122, 20), (131, 14.5)]), WARM)
    return img


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, '..', 'plugin', 'mmeditor', 'pictures', 'editor_pictures.cpp')
    parts = [('editor_pointer_png', pointer()), ('editor_window_icon_png', icon()),
             ('editor_tree_icon_png', tree_icon()), ('editor_logo_png', logo())]
    text = ('// The video editor\'s built-in pictures (PNG): the mouse pointer, the window icon, the project\n'
            '// tree\'s item icon and the logo, drawn by scripts/make_editor_pictures.py.\n'
            '#include "plugin/mmeditor/pictures/editor_pictures.h"\n')
    header = ('// The video editor\'s built-in pictures (PNG bytes), drawn by scripts/make_editor_pictures.py: the\n'
              '// mouse pointer (11x17), the window icon (48x48), the project tree\'s item icon (32x32) and the logo\n'
              '// (142x30).\n#pragma once\n\n')
    for name, img in parts:
        data = png(img)
        text += '\n' + array(name, data)
        header += 'extern const unsigned char %s[%d];\n' % (name, len(data))
    with open(out, 'w') as f:
        f.write(text)
    with open(out[:-4] + '.h', 'w') as f:
        f.write(header)


if __name__ == '__main__':
    main()
