#!/usr/bin/env python3
"""Makes and reads the PCM WAV files of the audio export tests with Python's own wave module.

make PATH CHANNELS RATE WIDTH FRAMES KIND VALUE
    KIND "const": VALUE is a comma-separated list of samples, one per channel in turn ("min" for the
    most negative sample of the width); "ramp": channel c of frame i holds (i % 20000 - 10000) * VALUE + c.
read PATH [INDEX | FROM:TO | FROM-TO]...
    First line: channels, sample width, rate, frame count. Then one line per argument: the samples of
    frame INDEX, for FROM:TO the smallest and largest |sample| of each channel over those frames, for
    FROM-TO every sample of those frames in order.
"""
import struct
import sys
import wave

FORMATS = {2: "h", 4: "i"}


def make(path, channels, rate, width, frames, kind, value):
    code = FORMATS[width]
    lowest = -(1 << (8 * width - 1))
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(width)
        w.setframerate(rate)
        chunk = []
        for i in range(frames):
            for c in range(channels):
                if kind == "const":
                    v = value.split(",")[c % len(value.split(","))]
                    s = lowest if v == "min" else int(v)
                else:
                    s = (i % 20000 - 10000) * int(value) + c
                chunk.append(s)
            if len(chunk) >= 65536:
                w.writeframes(struct.pack("<%d%s" % (len(chunk), code), *chunk))
                chunk = []
        w.writeframes(struct.pack("<%d%s" % (len(chunk), code), *chunk))


def read(path, requests):
    with wave.open(path, "rb") as w:
        channels, width, rate, frames = w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()
        data = w.readframes(frames)
    samples = struct.unpack("<%d%s" % (len(data) // width, FORMATS[width]), data)
    print(channels, width, rate, frames)
    for r in requests:
        if ":" in r:
            a, b = (int(x) for x in r.split(":"))
            out = []
            for c in range(channels):
                mags = [abs(s) for s in samples[a * channels + c:b * channels:channels]]
                out += [min(mags), max(mags)]
            print(*out)
        elif "-" in r[1:]:
            a, b = (int(x) for x in r.split("-"))
            print(*samples[a * channels:b * channels])
        else:
            i = int(r)
            print(*samples[i * channels:(i + 1) * channels])


if __name__ == "__main__":
    if sys.argv[1] == "make":
        p = sys.argv[2:]
        make(p[0], int(p[1]), int(p[2]), int(p[3]), int(p[4]), p[5], p[6])
    else:
        read(sys.argv[2], sys.argv[3:])
