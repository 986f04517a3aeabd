"""Small drawing helpers for the pictures built into the program: RGBA images as lists of rows, shapes
filled with 4x4 supersampled edges, and PNG bytes written as C++ arrays."""
import struct, zlib


def blank(w, h=None):
    return [[(0, 0, 0, 0) for _ in range(w)] for _ in range(h if h is not None else w)]


def over(img, x, y, c, a=1.0):
    if not (0 <= y < len(img) and 0 <= x < len(img[0])) or a <= 0:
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
    for y in range(len(img)):
        for x in range(len(img[0])):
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


def png(img):
    w, h = len(img[0]), len(img)
    raw = b''.join(b'\x00' + b''.join(bytes(p) for p in row) for row in img)
    chunk = lambda t, d: struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def array(name, data):
    lines = []
    for i in range(0, len(data), 20):
        lines.append('    ' + ', '.join('0x%02x' % b for b in data[i:i + 20]) + ',')
    return 'const unsigned char %s[%d] = {\n%s\n};\n' % (name, len(data), '\n'.join(lines))
