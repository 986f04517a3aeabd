#!/usr/bin/env python3
"""Writes small WAV files with the standard wave module and, beside each, the peak cache the analysis
must produce for it ("NAME.wav.expect"), computed here on its own terms:

- the reader hands out frame k = rate * t // 10^6 for t = j * 10^6 // 48000 (j counting from 0) and
  repeats the last frame it gave once the file ends; 16-bit samples s become (s << 16) | (s & 0xffff);
- peaks: per bucket b = P * t // D the largest |s| (|-2^31| = 2^31 - 1) >> 23; a bucket no frame reaches
  repeats the byte before it;
- bands: the ten filters written as window sums instead of running sums: for level i (n = 2^i) and the
  frame m fed (the centre being the frame m - 512),
    A = sum of x[c + k] >> (i + 1), k = 1..n;  B = sum of x[c - k] >> (i + 1), k = 0..n-1
    d = |A - B|;  E = sum of d[m - k] >> i, k = 0..2n-1;  S += E >> 16;  N += 1
  all modulo 2^32 as signed 32-bit values; a record (S / N truncated) >> 8 & 0xff per channel and level
  at the first frame of every 10 ms step and at the end while the format has room.

Usage: peak_model.py OUTDIR [NAME...]   (all files, or the named ones; prints the names it wrote)
"""
import os
import random
import struct
import sys
import wave

RATE_OUT = 48000


def wrap(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v & 0x80000000 else v


def write_wav(path, rate, width, channels):
    with wave.open(path, "wb") as w:
        w.setnchannels(len(channels))
        w.setsampwidth(width)
        w.setframerate(rate)
        fmt = "<" + ("h" if width == 2 else "i") * len(channels)
        frames = len(channels[0])
        w.writeframes(b"".join(struct.pack(fmt, *[ch[i] for ch in channels]) for i in range(frames)))


def full_scale(s, width):
    if width == 4:
        return s
    return wrap(((s & 0xFFFF) << 16) | (s & 0xFFFF))


def expected_cache(rate, width, channels):
    C = len(channels)
    frames = len(channels[0])
    D = frames * 1000000 // rate
    total = D * RATE_OUT // 1000000
    # The stream the reader gives: total frames of the pass plus the 512 of the look-ahead.
    x = [[0] * (total + 512) for _ in range(C)]
    last = [full_scale(ch[0], width) for ch in channels]
    for j in range(total + 512):
        k = rate * j // RATE_OUT
        if k < frames:
            last = [full_scale(ch[k], width) for ch in channels]
        for c in range(C):
            x[c][j] = last[c]

    # Peak sections.
    N = D * 500 // 1000000
    sections = ([1024] if N > 1024 else []) + [N]
    out = bytearray()
    for P in sections:
        best = [[None] * C for _ in range(P)]
        for i in range(total):
            b = P * (i * 1000000 // RATE_OUT) // D
            for c in range(C):
                s = x[c][i]
                m = 0x7FFFFFFF if s == -(1 << 31) else abs(s)
                if best[b][c] is None or m > best[b][c]:
                    best[b][c] = m
        prev = [0] * C
        for b in range(P):
            for c in range(C):
                if best[b][c] is not None:
                    prev[c] = best[b][c] >> 23
                out.append(prev[c])

    # Band records.
    fed = total + 512  # frames fed: 512 of pre-roll, then one per frame of the pass
    levels = []  # levels[c][i] = list of E >> 16 per fed frame m
    for c in range(C):
        xs = x[c]
        per_level = []
        for i in range(10):
            n = 1 << i
            # prefix sums of the shifted stream (frames before the first are 0)
            pre = [0] * (fed + 1)
            for j in range(fed):
                pre[j + 1] = pre[j] + (xs[j] >> (i + 1))

            def window(lo, hi):  # sum over stream indices lo..hi inclusive, clipped to 0..fed-1
                lo = max(lo, 0)
                hi = min(hi, fed - 1)
                return pre[hi + 1] - pre[lo] if hi >= lo else 0

            d = [0] * fed
            for m in range(fed):
                centre = m - 512
                a = wrap(window(centre + 1, centre + n))
                bsum = wrap(window(centre - n + 1, centre))
                v = wrap(a - bsum)
                d[m] = v if v == -(1 << 31) else abs(v)
            dpre = [0] * (fed + 1)
            for m in range(fed):
                dpre[m + 1] = dpre[m] + (d[m] >> i)
            e16 = [0] * fed
            for m in range(fed):
                e = wrap(dpre[m + 1] - dpre[max(0, m - 2 * n + 1)])
                e16[m] = e >> 16
            per_level.append(e16)
        levels.append(per_level)

    steps = D // 10000
    room = steps * C * 10
    bands = bytearray()
    acc = [[[0, 0] for _ in range(10)] for _ in range(C)]

    def record():
        rec = bytearray()
        for c in range(C):
            for i in range(10):
                s, n = acc[c][i]
                q = 0
                if n >= 1:
                    q = abs(s) // n
                    if s < 0:
                        q = -q
                rec.append((q >> 8) & 0xFF)
                acc[c][i] = [0, 0]
        if len(bands) + len(rec) <= room:
            bands.extend(rec)

    last_step = 0
    for i in range(total):
        m = 512 + i
        for c in range(C):
            for lv in range(10):
                acc[c][lv][0] = wrap(acc[c][lv][0] + levels[c][lv][m])
                acc[c][lv][1] += 1
        step = (i * 1000000 // RATE_OUT) // 10000
        if step != last_step:
            record()
            last_step = step
    record()
    return bytes(out) + bytes(bands)


def square(frames, period, amp, offset=0):
    return [amp if ((i + offset) // period) % 2 == 0 else -amp for i in range(frames)]


def main():
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    rnd = random.Random(20261215)
    cases = []
    # Mono square wave of 2.04 s: one peak level (1,020 peaks).
    f = 2040 * 48
    cases.append(("square_mono_2040ms.wav", 48000, 2, [square(f, 96, 20000)]))
    # Stereo square waves of 2.0537 s (not a whole number of 10 ms): an overview and a detail level.
    f = 98578
    cases.append(("square_stereo_2054ms.wav", 48000, 2, [square(f, 240, 30000), square(f, 37, -9000, 5)]))
    # Stereo square wave of 2.06 s at 44.1 kHz, with the extremes of 16 bits.
    f = 2060 * 441 // 10
    cases.append(("square_stereo_2060ms_44k.wav", 44100, 2, [square(f, 441, 32767), square(f, 100, 32768 - 1, 3)]))
    # Short stereo noise: the band records.
    f = 48 * 350
    cases.append(("noise_stereo_350ms.wav", 48000, 2,
                  [[rnd.randint(-32768, 32767) for _ in range(f)],
                   [rnd.randint(-32768, 32767) >> rnd.randint(0, 8) for _ in range(f)]]))
    # A 32-bit file whose loudest sample is -2^31.
    f = 48 * 300
    wide = [rnd.randint(-(1 << 30), 1 << 30) for _ in range(f)]
    wide[4000] = -(1 << 31)
    cases.append(("wide_mono_300ms.wav", 48000, 4, [wide]))
    wanted = set(sys.argv[2:])
    for name, rate, width, channels in cases:
        if wanted and name not in wanted:
            continue
        path = os.path.join(outdir, name)
        write_wav(path, rate, width, channels)
        with open(path + ".expect", "wb") as fh:
            fh.write(expected_cache(rate, width, channels))
        print(name)


if __name__ == "__main__":
    main()
