#!/usr/bin/env python3
"""Lists every #include "..." that runs from a lower floor of the layout to a higher one.

The floors below go bottom first. A file belongs to the floor of the longest folder prefix that
matches its path; folders named on one floor are siblings and may not include each other. Production
code may include only floors below its own (and its own folder). Test code (anything under a tests/
folder, and bench/ and fuzz/) sits on the floor of the folder it tests: it may include production code
at or below that floor, and test code at or below it, of its own package (the package's shared
fixtures bring up the whole plug-in) or the shared test tools. Production code never includes test code.

Prints one line per offending include and exits 1 when there is any; prints nothing and exits 0 on a
clean tree. Usage: scripts/check_include_layers.py [repository root]
"""
import os
import re
import subprocess
import sys

FLOORS = [
    ["sos/ktext"],
    ["tests/support"],  # helpers of every test program
    ["sos/vekpix"],  # with its platform/, media/ and imagio/ folders
    ["sos/vekpix/backends"],  # the FFmpeg and FLTK media back-ends
    ["kernel"],
    ["plugin/document_dig", "plugin/vekaudio"],
    ["plugin/grafix/core"],
    ["plugin/grafix/draw"],
    ["plugin/grafix/gadget"],
    ["plugin/grafix/widgets"],
    ["plugin/grafix/views"],
    ["plugin/grafix/pictures"],
    ["plugin/grafix/backends/dialogs"],
    ["plugin/grafix/backends/xlib", "plugin/grafix/backends/fltk"],
    ["plugin/grafix/backends"],  # tests that drive both back-ends
    ["plugin/grafix"],  # a_grafix.*: the plug-in entry and its one registration table
    ["plugin/showaudio", "plugin/gadclsview"],
    # The editor's floors; the picture browser's and the wave player's shells sit beside its bottom one.
    ["plugin/shells", "plugin/mmeditor/effects", "plugin/mmeditor/pictures"],
    ["plugin/mmeditor/project"],  # the project tree and file, the session the floors above hold
    ["plugin/mmeditor/jobs"],  # the job engine: queue, worker, export, progress page
    ["plugin/mmeditor/timeline"],
    ["plugin/mmeditor/panels"],  # they show the time line's strips
    ["plugin/mmeditor/pages"],  # they hold panels and strips
    ["plugin/mmeditor/editor"],  # the editor gadget: builds the views, routes their commands
    ["plugin/mmeditor"],  # module/ and app/ (and the editor's tests)
    ["launch"],
    ["tests", "bench", "fuzz"],  # whole-program tests, benchmarks, fuzz targets
]

# Test folders that sit on another floor than the folder they test, longest prefix first: the effects'
# kernel-level tests bring up the whole editor, while their GUI-free pixel tests stay on the effects' own.
TESTS_PLACED = [
    ("plugin/mmeditor/effects/tests/pixels/", "plugin/mmeditor/effects"),
    ("plugin/mmeditor/effects/tests/", "plugin/mmeditor"),
]

# Test tools any test may use, whatever its floor: the helpers of every test program and the render
# harness (which itself sits on the top floor).
SHARED_TEST_TOOLS = ("tests/support/", "tests/fxharness/")

SOURCE_ENDINGS = (".h", ".hpp", ".c", ".cc", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')

FLOOR_OF = {folder: n for n, folders in enumerate(FLOORS) for folder in folders}


def unit_of(path):
    """The longest listed folder that holds path, or None outside the layout."""
    best = None
    for folder in FLOOR_OF:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def is_test(path):
    parts = path.split("/")
    return "tests" in parts[:-1] or parts[0] in ("bench", "fuzz")


def tested_path(path):
    """For test code, the folder it tests (its path up to the last tests/ component); else path."""
    parts = path.split("/")
    if parts[0] in ("bench", "fuzz"):
        return path
    for prefix, placed in TESTS_PLACED:
        if path.startswith(prefix):
            return placed
    if "tests" in parts[:-1]:
        i = len(parts) - 2 - parts[:-1][::-1].index("tests")
        tested = "/".join(parts[:i])
        if tested == "":  # the top tests/ folder: the whole program, or its support
            return path if path.startswith("tests/support/") else "tests"
        return tested
    return path


def package_of(path):
    parts = path.split("/")
    return "/".join(parts[:2]) if parts[0] in ("plugin", "sos") else parts[0]


def list_sources(root):
    try:
        out = subprocess.run(["git", "-C", root, "ls-files", "--cached", "--others", "--exclude-standard"],
                             check=True, capture_output=True, text=True).stdout.split("\n")
        files = [f for f in out if f.endswith(SOURCE_ENDINGS) and os.path.isfile(os.path.join(root, f))]
    except (OSError, subprocess.CalledProcessError):
        files = []
        for d, subdirs, names in os.walk(root):
            rel = os.path.relpath(d, root)
            subdirs[:] = [s for s in subdirs if not s.startswith((".", "build"))]
            files += [os.path.normpath(os.path.join(rel, n)) for n in names if n.endswith(SOURCE_ENDINGS)]
    return sorted(set(files))


def resolve(root, src, target):
    """The repository path of an included file: beside the includer first, then from the root."""
    beside = os.path.normpath(os.path.join(os.path.dirname(src), target))
    if os.path.isfile(os.path.join(root, beside)):
        return beside
    if os.path.isfile(os.path.join(root, target)):
        return os.path.normpath(target)
    return None


def problem(src, dst):
    """Why src may not include dst, or None when it may."""
    src_unit, dst_unit = unit_of(tested_path(src)), unit_of(tested_path(dst))
    if src_unit is None or dst_unit is None:
        return None
    src_floor, dst_floor = FLOOR_OF[src_unit], FLOOR_OF[dst_unit]
    if is_test(dst):
        if not is_test(src):
            return "production code includes test code"
        if dst_floor <= src_floor or package_of(src) == package_of(dst) or dst.startswith(SHARED_TEST_TOOLS):
            return None
        return f"test code of {src_unit} includes test code of the higher {dst_unit}"
    if src_unit == dst_unit:
        return None
    if dst_floor > src_floor:
        return f"{src_unit} includes the higher {dst_unit}"
    if dst_floor == src_floor:
        return f"{src_unit} includes its sibling {dst_unit}"
    return None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    found = 0
    for src in list_sources(root):
        with open(os.path.join(root, src), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                dst = resolve(root, src, m.group(1))
                why = problem(src, dst) if dst else None
                if why:
                    print(f"{src}:{number}: {m.group(1)}: {why}")
                    found += 1
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
