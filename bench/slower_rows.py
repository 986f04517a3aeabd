#!/usr/bin/env python3
"""Lists the rows of a benchmark that got slower between two runs.

  bench/slower_rows.py BEFORE.json AFTER.json [--threshold 0.10] [--all]

BEFORE and AFTER are the output of one benchmark program run with --benchmark_format=json (or
--benchmark_out=FILE --benchmark_out_format=json), by two builds. A row is slower when one of its times
is more than the threshold (a fraction, 0.10 = 10 %) above the same time before: the row's real time a
iteration and the counters that time our own work (ours_ms, ms/frame, the matrix and radius sizes' and
quality 1's times; ours_fps as its inverse). The references a row measures beside its own work (memcpy,
FFmpeg) are not compared. With repetitions the medians are compared. --all lists every row compared.
Exit status 1 when a row is slower, 2 for files it cannot read.
"""
import argparse
import json
import sys

# Counters that are our own time for a frame (larger is slower), and those that are frames a second.
OWN_TIMES = ("ours_ms", "ms/frame", "m1_ms", "m5_ms", "m15_ms", "r0.1_ms", "r1_ms", "q1_ms")
OWN_RATES = ("ours_fps",)


def rows(path):
    """{row name: {metric: value}} of one run; the medians where the run has repetitions."""
    with open(path, encoding="utf-8") as f:
        return rows_of(json.load(f))


def rows_of(data):
    """rows() of a run already read."""
    plain, medians = {}, {}
    for b in data.get("benchmarks", []):
        if b.get("error_occurred"):
            continue
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") != "median":
                continue
            target = medians
        else:
            target = plain
        name = b.get("run_name", b["name"])
        metrics = {}
        if "real_time" in b:
            metrics["real_time"] = float(b["real_time"])
        for c in OWN_TIMES:
            if c in b:
                metrics[c] = float(b[c])
        for c in OWN_RATES:
            if b.get(c):
                metrics[c + " (s/frame)"] = 1.0 / float(b[c])
        # A repeated row without aggregates keeps its first run.
        target.setdefault(name, metrics)
    plain.update(medians)
    return plain


def worst_ratio(before, after):
    """(metric, after / before, before, after) of the time that grew the most, or None."""
    worst = None
    for metric, value in after.items():
        old = before.get(metric)
        if not old or old <= 0:
            continue
        ratio = value / old
        if worst is None or ratio > worst[1]:
            worst = (metric, ratio, old, value)
    return worst


def report(name, worst, threshold, everything):
    """Prints the row when it is slower (or always, with everything): whether it is slower."""
    if worst is None:
        return False
    metric, ratio, old, value = worst
    is_slower = ratio > 1 + threshold
    if is_slower or everything:
        mark = "SLOWER" if is_slower else ""
        print(f"{name:48} {metric:22} {old:12.4g} -> {value:12.4g}  x{ratio:5.2f} {mark}")
    return is_slower


def summary(compared, slower, missing, threshold):
    """Prints the rows missing after and the count: the exit status (1 when a row is slower)."""
    for name in missing:
        print(f"{name:48} missing after")
    print(f"{compared} rows compared, {slower} more than {threshold * 100:.0f} % slower, {len(missing)} missing after")
    return 1 if slower else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--threshold", type=float, default=0.10)
    parser.add_argument("--all", action="store_true")
    args = parser.parse_args()
    try:
        before, after = rows(args.before), rows(args.after)
    except (OSError, ValueError, KeyError) as e:
        print(f"cannot read the runs: {e}", file=sys.stderr)
        return 2
    slower = compared = 0
    for name, now in after.items():
        then = before.get(name)
        if not then:
            continue
        compared += 1
        slower += report(name, worst_ratio(then, now), args.threshold, args.all)
    return summary(compared, slower, sorted(set(before) - set(after)), args.threshold)


if __name__ == "__main__":
    sys.exit(main())
