#!/usr/bin/env python3
"""Draws the image viewer's and wave player's button pictures (24x24) and mouse pointer (32x32) and
writes them as PNG byte arrays into plugin/shells/shell_pictures.cpp. Run it again after changing a
drawing."""
import math, os

from pngdraw import blank, shape, rrect, tri, circle, png, array

S = 24
INK = (40, 44, 56, 255)
ACCENT = (58, 140, 220, 255)
RED = (200, 50, 50, 255)
GREEN = (60, 160, 90, 255)


def bar(x0, x1):
    return rrect(x0, 6, x1, 18, 0.5)


def first():
    img = blank(S)
    shape(img, bar(5, 7.5), INK)
    shape(img, tri([(19, 6), (19, 18), (8, 12)]), INK)
    return img


def previous():
    img = blank(S)
    shape(img, tri([(13, 6), (13, 18), (3, 12)]), INK)
    shape(img, tri([(21, 6), (21, 18), (11, 12)]), INK)
    return img


def nxt():
    img = blank(S)
    shape(img, tri([(3, 6), (3, 18), (13, 12)]), INK)
    shape(img, tri([(11, 6), (11, 18), (21, 12)]), INK)
    return img


def last():
    img = blank(S)
    shape(img, tri([(5, 6), (5, 18), (16, 12)]), INK)
    shape(img, bar(16.5, 19), INK)
    return img


def counter():
    img = blank(S)
    shape(img, rrect(3, 5, 21, 19, 2), INK)
    shape(img, rrect(5, 7, 19, 17, 1), (235, 235, 240, 255))
    for i, h in enumerate((4, 7, 5)):
        shape(img, rrect(7 + i * 4, 15 - h, 9 + i * 4, 15, 0.3), ACCENT)
    return img


def stop():
    img = blank(S)
    shape(img, rrect(6, 6, 18, 18, 1.5), RED)
    return img


def clock():
    img = blank(S)
    shape(img, circle(12, 12, 9), INK)
    shape(img, circle(12, 12, 7.5), (245, 245, 245, 255))
    shape(img, rrect(11.3, 6, 12.7, 12.7, 0.5), INK)
    shape(img, lambda x, y: 11.3 <= y <= 12.7 and 12 <= x <= 16.5, INK)
    return img


def play():
    img = blank(S)
    shape(img, tri([(7, 5), (7, 19), (19, 12)]), GREEN)
    return img


def pause():
    img = blank(S)
    shape(img, rrect(6, 5, 10, 19, 1), INK)
    shape(img, rrect(14, 5, 18, 19, 1), INK)
    return img


def spade(img, colour):
    shape(img, rrect(11, 3, 13, 15, 0.5), (120, 90, 60, 255))
    shape(img, rrect(7, 14, 17, 21, 2), colour)


def dig():
    img = blank(S)
    spade(img, ACCENT)
    return img


def undig():
    img = blank(S)
    spade(img, ACCENT)
    cross = lambda x, y: abs((x - 12) - (y - 12)) <= 1.4 and 3 <= x <= 21 and 3 <= y <= 21
    cross2 = lambda x, y: abs((x - 12) + (y - 12)) <= 1.4 and 3 <= x <= 21 and 3 <= y <= 21
    shape(img, cross, RED)
    shape(img, cross2, RED)
    return img


def next_dig():
    img = blank(S)
    shape(img, rrect(6, 3, 8, 13, 0.5), (120, 90, 60, 255))
    shape(img, rrect(3, 12, 11, 18, 1.5), ACCENT)
    shape(img, tri([(13, 7), (13, 17), (21, 12)]), INK)
    return img


def exit_():
    img = blank(S)
    shape(img, circle(12, 12, 9.5), RED)
    ring = lambda x, y: 6.2 ** 2 <= (x - 12) ** 2 + (y - 12) ** 2 <= 8 ** 2 and not (y < 12 and abs(x - 12) < 3)
    shape(img, ring, (255, 255, 255, 255))
    shape(img, rrect(11, 4, 13, 12, 0.6), (255, 255, 255, 255))
    return img


def pointer():
    img = blank(32)
    outline = tri([(1, 1), (1, 25), (18, 18)])
    shape(img, outline, (0, 0, 0, 255))
    shape(img, lambda x, y: 8 <= y <= 27 and abs((x - 8) - (y - 18) * 0.45) <= 2.5 and x >= 6, (0, 0, 0, 255))
    inner = tri([(2.6, 4.5), (2.6, 21.5), (14.5, 16.6)])
    shape(img, inner, (255, 255, 255, 255))
    return img


pictures = [
    ('shell_pointer_png', pointer()),
    ('shell_first_png', first()),
    ('shell_previous_png', previous()),
    ('shell_counter_png', counter()),
    ('shell_stop_png', stop()),
    ('shell_clock_png', clock()),
    ('shell_next_png', nxt()),
    ('shell_last_png', last()),
    ('shell_play_png', play()),
    ('shell_pause_png', pause()),
    ('shell_dig_png', dig()),
    ('shell_undig_png', undig()),
    ('shell_next_dig_png', next_dig()),
    ('shell_exit_png', exit_()),
]

here = os.path.dirname(os.path.abspath(__file__))
out = ['// The image viewer\'s and wave player\'s pictures (PNG): the mouse pointer and the button pictures,',
       '// drawn by scripts/make_shell_pictures.py.', '#include "plugin/shells/shell_pictures.h"', '']
for name, img in pictures:
    out.append(array(name, png(img)))
    with open('/tmp/%s.png' % name, 'wb') as f:
        f.write(png(img))
with open(os.path.join(here, '..', 'plugin', 'shells', 'shell_pictures.cpp'), 'w') as f:
    f.write('\n'.join(out))
header = ['// The image viewer\'s and wave player\'s built-in pictures (PNG bytes), drawn by',
          '// scripts/make_shell_pictures.py: the mouse pointer (32x32) and the button pictures (24x24).',
          '#pragma once', '']
header += ['extern const unsigned char %s[%d];' % (n, len(png(i))) for n, i in pictures]
with open(os.path.join(here, '..', 'plugin', 'shells', 'shell_pictures.h'), 'w') as f:
    f.write('\n'.join(header) + '\n')
print(' '.join('%s=%d' % (n, len(png(i))) for n, i in pictures))
