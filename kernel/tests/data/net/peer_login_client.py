#!/usr/bin/env python3
"""Speaks the peer login to a server on 127.0.0.1:PORT with hand-built chunk bytes.

Prints one line per case: its name and the answer code, or "none" when the server sent no answer
(refused input) before closing or falling silent.
"""
import socket
import struct
import sys


def chunk(tag, body):
    return tag + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b"")


def text_object(cls, name, value):
    body = chunk(b"Kcls", cls.encode())
    if name:
        body += chunk(b"Knam", name.encode())
    if value:
        body += chunk(b"Kval", value.encode())
    return chunk(b"Kobj", body)


def login_object(user, password):
    members = text_object("string", "User", user) + text_object("string", "Password", password)
    return chunk(b"Kobj", chunk(b"Kcls", b"userpass") + chunk(b"Kmbr", members))


def deep_object(levels):
    inner = chunk(b"Kval", b"x")
    for _ in range(levels):
        inner = chunk(b"Kmbr", inner)
    return chunk(b"Kobj", chunk(b"Kcls", b"userpass") + inner)


def read_answer(sock, timeout=5.0):
    """The value of the result object the server answers with, or None."""
    sock.settimeout(timeout)
    data = b""
    try:
        while True:
            if len(data) >= 8:
                length = struct.unpack("<I", data[4:8])[0]
                if len(data) >= 8 + length:
                    break
            part = sock.recv(4096)
            if not part:
                return None
            data += part
    except (socket.timeout, ConnectionResetError):
        return None
    if data[:4] != b"Kobj":
        return "bad:" + data[:4].hex()
    body, at, cls, value = data[8:8 + struct.unpack("<I", data[4:8])[0]], 0, None, ""
    while at + 8 <= len(body):
        tag, length = body[at:at + 4], struct.unpack("<I", body[at + 4:at + 8])[0]
        content = body[at + 8:at + 8 + length]
        if tag == b"Kcls":
            cls = content.decode()
        elif tag == b"Kval":
            value = content.decode()
        at += 8 + length + (length % 2)
    return "%s %s" % (cls, value or "0")


def connect(port):
    return socket.create_connection(("127.0.0.1", port), timeout=10)


def main():
    port = int(sys.argv[1])
    cases = [
        ("no-password", login_object("nobody", "")),
        ("unknown-user", login_object("nobody", "x")),
        ("wrong-password", login_object("alice", "not-it")),
        ("oversized", b"Kobj" + struct.pack("<I", 70000) + b"\0" * 4096),
        ("malformed", b"GARBAGE-NOT-A-CHUNK"),
        ("too-deep", deep_object(40)),
        ("other-class", chunk(b"Kobj", chunk(b"Kcls", b"result") + chunk(b"Kval", b"0"))),
        ("empty-user", login_object("", "x")),
        ("good", login_object("alice", "s3cret-pw")),
        ("already-connected", login_object("ALICE", "s3cret-pw")),
        ("connected-wrong-password", login_object("alice", "not-it")),
    ]
    held = []
    for name, data in cases:
        sock = connect(port)
        sock.sendall(data)
        answer = read_answer(sock, 3.0 if name in ("oversized", "too-deep") else 5.0)
        print(name, answer if answer is not None else "none", flush=True)
        if name == "good":
            held.append(sock)  # the buddy holds this connection while it is open
        else:
            sock.close()
    # A buddy whose connection dropped logs in again: the stale connection is replaced.
    for sock in held:
        sock.close()
    sock = connect(port)
    sock.sendall(login_object("alice", "s3cret-pw"))
    answer = read_answer(sock)
    print("after-drop", answer if answer is not None else "none", flush=True)
    sock.close()


if __name__ == "__main__":
    main()
