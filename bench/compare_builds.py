#!/usr/bin/env python3
"""Compares one benchmark program of two builds row by row, the builds taking turns.

  bench/compare_builds.py BEFORE_PROGRAM AFTER_PROGRAM [--filter REGEX] [--rounds 1] [--recheck 4]
                          [--threshold 0.10] [--out DIR] [--all]

Two whole runs made minutes apart compare the machine's two moments as much as the builds: on a shared
machine the same program runs a row 1.5 times slower in its second run as often as not. Here every row
runs on its own, once in the before program and at once in the after program (which goes first changes
each round), so that both see the machine as it is at that moment. A row's time on each side is the
least of its runs (noise only ever adds). Rows more than the threshold slower after the first rounds run
`--recheck` more rounds, and only what stays slower is reported. The times compared are those of
slower_rows.py: the real time and the counters that time our own work.

--out keeps each run's JSON. Exit status 1 when a row is slower, 2 when a program cannot be run.
"""
import argparse
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from slower_rows import report, rows_of, summary, worst_ratio  # noqa: E402


def row_names(program, pattern):
    out = subprocess.run([program, "--benchmark_list_tests", f"--benchmark_filter={pattern}"],
                         capture_output=True, text=True, check=True).stdout
    return [line.strip() for line in out.splitlines() if line.strip()]


def exact(name):
    """A filter that matches the row alone."""
    return "^" + re.sub(r"([.^$*+?()\[\]{}|\\])", r"\\\1", name) + "$"


def run_row(program, name, out_dir, tag):
    proc = subprocess.run([program, f"--benchmark_filter={exact(name)}", "--benchmark_format=json"],
                          capture_output=True, text=True)
    if proc.returncode != 0:
        raise RuntimeError(f"{program} {name}: exit {proc.returncode}: {proc.stderr[-400:]}")
    data = json.loads(proc.stdout)
    if out_dir:
        safe = re.sub(r"[^A-Za-z0-9_.-]", "_", name)
        with open(os.path.join(out_dir, f"{safe}.{tag}.json"), "w", encoding="utf-8") as f:
            f.write(proc.stdout)
    return rows_of(data).get(name, {})


def keep_least(best, metrics):
    for metric, value in metrics.items():
        if metric not in best or value < best[metric]:
            best[metric] = value


def run_rounds(programs, names, rounds, first_round, best, out_dir):
    for r in range(first_round, first_round + rounds):
        order = (0, 1) if r % 2 == 0 else (1, 0)
        for name in names:
            for side in order:
                tag = f"{'before' if side == 0 else 'after'}{r}"
                keep_least(best[side].setdefault(name, {}), run_row(programs[side], name, out_dir, tag))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--filter", default=".")
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--recheck", type=int, default=4)
    parser.add_argument("--threshold", type=float, default=0.10)
    parser.add_argument("--out")
    parser.add_argument("--all", action="store_true")
    args = parser.parse_args()
    if args.out:
        os.makedirs(args.out, exist_ok=True)
    programs = (args.before, args.after)
    try:
        names = row_names(args.after, args.filter)
        before_names = set(row_names(args.before, args.filter))
        missing = [n for n in before_names if n not in names]
        names = [n for n in names if n in before_names]
        best = ({}, {})
        run_rounds(programs, names, args.rounds, 0, best, args.out)
        flagged = [n for n in names
                   if (w := worst_ratio(best[0][n], best[1][n])) and w[1] > 1 + args.threshold]
        if flagged and args.recheck > 0:
            print(f"{len(flagged)} rows slower after {args.rounds} round(s); running them "
                  f"{args.recheck} more", file=sys.stderr)
            run_rounds(programs, flagged, args.recheck, args.rounds, best, args.out)
    except (OSError, RuntimeError, ValueError, subprocess.CalledProcessError) as e:
        print(f"cannot run the programs: {e}", file=sys.stderr)
        return 2
    slower = sum(report(name, worst_ratio(best[0][name], best[1][name]), args.threshold, args.all) for name in names)
    return summary(len(names), slower, sorted(missing), args.threshold)


if __name__ == "__main__":
    sys.exit(main())
