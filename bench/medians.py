#!/usr/bin/env python3
"""Prints a markdown table of medians from hyperfine JSON exports and the
ratio of each to the baseline row measured in the same run.

  medians.py BASELINE_LABEL LABEL=FILE.json ...
"""
import json
import statistics
import sys


def main():
    baseline = sys.argv[1]
    rows = []
    for arg in sys.argv[2:]:
        label, path = arg.split("=", 1)
        with open(path) as f:
            times = json.load(f)["results"][0]["times"]
        rows.append((label, statistics.median(times), min(times), max(times), len(times)))
    base = dict((r[0], r[1]) for r in rows)[baseline]
    print(f"| what | median (s) | min | max | runs | ratio to {baseline} |")
    print("|---|---:|---:|---:|---:|---:|")
    for label, med, lo, hi, n in rows:
        print(f"| {label} | {med:.3f} | {lo:.3f} | {hi:.3f} | {n} | {med / base:.2f}× |")


main()
