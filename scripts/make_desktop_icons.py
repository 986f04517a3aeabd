#!/usr/bin/env python3
"""Draws the three built-in 64x64 desktop icons and writes them as PNG byte arrays into
plugin/grafix/win32/desktop_icons.cpp. Run it again after changing a drawing."""
import math, os, struct, zlib

N = 64

def blank():
    return [[(0, 0, 0, 0) for _ in range(N)] for _ in range(N)]

def over(img, x, y, c, a=1.0):
    if not (0 <= x < N and 0 <= y < N) or a <= 0:
        return
    r, g, b, al = c
    al = al * min(a, 1.0) / 255.0
    R, G, B, A = img[y][x]
    A0 = A / 255.0
    out = al + A0 * (1 - al)
    if out <= 0:
        return
    mix = lambda s, d: (s * al + d * A0 * (1 - al)) / out
    img[y][x] = (round(mix(r, R)), round(mix(g, G)), round(mix(b, B)), round(out * 255))

def shape(img, inside, c):
    # 4x4 supersampling for soft edges
    for y in range(N):
        for x in range(N):
            n = sum(inside(x + (i + .5) / 4, y + (j + .5) / 4) for i in range(4) for j in range(4))
            over(img, x, y, c, n / 16)

def rrect(x0, y0, x1, y1, r):
    def f(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return f

def tri(p):
    def f(x, y):
        s = []
        for i in range(3):
            (ax, ay), (bx, by) = p[i], p[(i + 1) % 3]
            s.append((bx - ax) * (y - ay) - (by - ay) * (x - ax))
        return all(v >= 0 for v in s) or all(v <= 0 for v in s)
    return f

def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r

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

def png(img):
    raw = b''.join(b'\x00' + b''.join(bytes(p) for p in row) for row in img)
    chunk = lambda t, d: struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', N, N, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))

def array(name, data):
    lines = []
    for i in range(0, len(data), 20):
        lines.append('    ' + ', '.join('0x%02x' % b for b in data[i:i + 20]) + ',')
    return 'const unsigned char %s[%d] = {\n%s\n};\n' % (name, len(data), '\n'.join(lines))

here = os.path.dirname(os.path.abspath(__file__))
icons = [('desktop_icon_film', png(film())), ('desktop_icon_clapper', png(clapper())), ('desktop_icon_wave', png(wave()))]
out = ['// The three built-in 64x64 desktop icons (PNG), drawn by scripts/make_desktop_icons.py.',
       '#include "plugin/grafix/win32/desktop_icons.h"', '']
for name, data in icons:
    out.append(array(name, data))
with open(os.path.join(here, '..', 'plugin', 'grafix', 'win32', 'desktop_icons.cpp'), 'w') as f:
    f.write('\n'.join(out))
for name, data in icons:
    with open('/tmp/%s.png' % name, 'wb') as f:
        f.write(data)
print(' '.join('%s=%d' % (n, len(d)) for n, d in icons))
