#!/usr/bin/env python3
"""Lists every result of a [[nodiscard]] function that the code drops.

gcc does not see all of them (a virtual function called through a pointer or a reference, for one);
clang does. This runs `clang++ -fsyntax-only -Wunused-result` over every unit of the source tree, with
the flags the build uses (build/compile_commands.json), several at a time, and prints each
"ignoring return value" warning once, as file:line:column: message: the line. It exits with 1 when it found
some, with 2 when a unit did not compile under clang, and with 0 otherwise.

  scripts/check_nodiscard.py [--build DIR] [--jobs N] [--clang CLANG++] [PATH_PART ...]

It takes minutes (every unit is parsed again), so it is a tool to run by hand, not a CI step. A unit
clang cannot parse is named with its first errors: clang before 16 takes neither aggregates built with
parentheses nor structured bindings captured by lambdas, both C++20, and its warnings go unseen.

The build folder must have been configured with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON. A PATH_PART keeps
only the units whose path (from the source tree) holds it: `scripts/check_nodiscard.py plugin/mmeditor`.
"""
import argparse
import concurrent.futures
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WARNING = re.compile(r"^(?P<where>[^\s:][^:]*:\d+:\d+): warning: (?P<text>ignoring return value.*?)\s*(\[-W[\w-]+\])?$")
# Flags of gcc's that clang does not take, or that would turn the warning into an error.
DROPPED = {"-fpch-preprocess", "-Winvalid-pch", "-Werror"}


def find_clang(wanted):
    for name in [wanted] if wanted else ["clang++", "clang++-18", "clang++-17", "clang++-16", "clang++-15", "clang++-14"]:
        path = shutil.which(name)
        if path:
            return path
    sys.exit("check_nodiscard: no clang++ found (install clang, or name one with --clang)")


def clang_command(entry, clang, pch_copies):
    """The build's command for one unit, turned into a syntax check under clang."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out = [clang]
    skip = False
    for i, a in enumerate(args[1:], start=1):
        if skip:
            skip = False
            continue
        if a == "-o":
            skip = True
            continue
        if a in DROPPED or a.startswith("-Werror="):
            continue
        if a == "-include" and i + 1 < len(args) and args[i + 1].endswith("cmake_pch.hxx"):
            # gcc's precompiled header sits beside the header; clang reads the header itself from a copy.
            out += ["-include", pch_copies(args[i + 1])]
            skip = True
            continue
        out.append(a)
    return out + ["-fsyntax-only", "-Wunused-result"]


def source_line(path, number):
    try:
        with open(path, errors="replace") as f:
            for n, text in enumerate(f, start=1):
                if n == number:
                    return text.strip()
    except OSError:
        pass
    return ""


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(HERE, "build"), help="build folder (default: build)")
    parser.add_argument("--jobs", type=int, default=min(6, os.cpu_count() or 1), help="units at a time")
    parser.add_argument("--clang", default="", help="the clang++ to use")
    parser.add_argument("parts", nargs="*", help="check only units whose path holds one of these")
    opts = parser.parse_args()

    database = os.path.join(opts.build, "compile_commands.json")
    if not os.path.exists(database):
        sys.exit(f"check_nodiscard: no {database}; configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON")
    clang = find_clang(opts.clang)
    root = os.path.realpath(HERE) + os.sep
    build = os.path.realpath(opts.build) + os.sep
    with open(database) as f:
        entries = json.load(f)
    units = {}
    for e in entries:
        path = os.path.realpath(os.path.join(e["directory"], e["file"]))
        if not path.startswith(root) or path.startswith(build) or "/_deps/" in path:
            continue  # generated files and other people's code
        rel = path[len(root):]
        if opts.parts and not any(p in rel for p in opts.parts):
            continue
        units.setdefault(path, e)  # a unit built twice (two targets) is checked once
    if not units:
        sys.exit("check_nodiscard: no unit to check")

    scratch = tempfile.mkdtemp(prefix="check_nodiscard.")
    copies = {}

    def pch_copy(header):
        if header not in copies:
            target = os.path.join(scratch, str(len(copies)), "pch.hxx")
            os.makedirs(os.path.dirname(target))
            shutil.copyfile(header, target)
            copies[header] = target
        return copies[header]

    commands = {path: clang_command(e, clang, pch_copy) for path, e in units.items()}
    start = time.monotonic()

    def check(path):
        e = units[path]
        run = subprocess.run(commands[path], cwd=e["directory"], capture_output=True, text=True)
        return path, run.returncode, run.stderr

    found = set()
    broken = []
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, opts.jobs)) as pool:
            for path, code, err in pool.map(check, sorted(units)):
                for line in err.splitlines():
                    m = WARNING.match(line)
                    if m:
                        where = os.path.realpath(m["where"].rsplit(":", 2)[0])
                        rest = m["where"].rsplit(":", 2)[1:]
                        shown = where[len(root):] if where.startswith(root) else where
                        found.add((shown, int(rest[0]), int(rest[1]), m["text"]))
                if code != 0:
                    broken.append((path[len(root):], err))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    for file, line, col, text in sorted(found):
        print(f"{file}:{line}:{col}: {text}: {source_line(os.path.join(HERE, file), line)}")
    for rel, err in broken:
        print(f"check_nodiscard: {rel} does not compile under clang:", file=sys.stderr)
        print("\n".join(err.splitlines()[:20]), file=sys.stderr)
    seconds = time.monotonic() - start
    print(f"check_nodiscard: {len(units)} units, {len(found)} dropped results, {len(broken)} units not compiled, "
          f"{seconds:.0f} s", file=sys.stderr)
    return 2 if broken else 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
