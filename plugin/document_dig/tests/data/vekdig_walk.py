#!/usr/bin/env python3
"""Walks a .vekdig file (kernel chunks: a four-character tag, a 32-bit little-endian body length, the
body, a pad byte after an odd length; "Kobj" and "Kmbr" hold chunks) on its own and prints what it
finds, one fact per line:

  root <class> named=<0|1>
  entry <class> <member>=<value> ...      (the four dig members of each element of Entries)
  members <count of named members of the first entry>
  names <every member name in the file, sorted, each once>

It exits with 1 when a chunk does not fit inside its parent."""
import struct
import sys

CONTAINERS = {b"Kobj", b"Kmbr"}


def chunks(data, start, end):
    at = start
    while at < end:
        if end - at < 8:
            sys.exit("cut chunk header at %d" % at)
        tag = data[at:at + 4]
        (length,) = struct.unpack("<I", data[at + 4:at + 8])
        body = at + 8
        if body + length > end:
            sys.exit("chunk %r at %d longer than its parent" % (tag, at))
        yield tag, body, body + length
        at = body + length + (length & 1)


def children(data, span):
    return [(t, s, e) for t, s, e in chunks(data, span[0], span[1])]


def text(data, kids, tag):
    for t, s, e in kids:
        if t == tag:
            return data[s:e].decode("utf-8")
    return None


def members(data, kids):
    """name -> (class, value, kids) of the objects in the Kmbr of an object."""
    out = {}
    for t, s, e in kids:
        if t == b"Kmbr":
            for mt, ms, me in children(data, (s, e)):
                if mt != b"Kobj":
                    continue
                mk = children(data, (ms, me))
                out[text(data, mk, b"Knam")] = (text(data, mk, b"Kcls"), text(data, mk, b"Kval"), mk)
    return out


def all_names(data, span, found):
    for t, s, e in chunks(data, span[0], span[1]):
        if t == b"Knam":
            found.add(data[s:e].decode("utf-8"))
        elif t in CONTAINERS:
            all_names(data, (s, e), found)


def main(path):
    data = open(path, "rb").read()
    roots = children(data, (0, len(data)))
    if len(roots) != 1 or roots[0][0] != b"Kobj":
        sys.exit("no single root Kobj")
    root = children(data, roots[0][1:])
    print("root %s named=%d" % (text(data, root, b"Kcls"), text(data, root, b"Knam") is not None))
    entries = members(data, root).get("Entries")
    first_count = None
    if entries:
        for t, s, e in entries[2]:
            if t != b"Kmbr":
                continue
            for et, es, ee in children(data, (s, e)):
                ek = children(data, (es, ee))
                m = members(data, ek)
                if first_count is None:
                    first_count = len(m)
                facts = ["%s=%s" % (n, m[n][1] if n in m and m[n][1] is not None else "") for n in
                         ("digtype", "digstarttime", "digendtime", "digfilename")]
                print("entry %s %s" % (text(data, ek, b"Kcls"), " ".join(facts)))
    print("members %s" % first_count)
    found = set()
    all_names(data, (0, len(data)), found)
    print("names %s" % ",".join(sorted(found)))


if __name__ == "__main__":
    main(sys.argv[1])
