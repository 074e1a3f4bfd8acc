#!/usr/bin/env python3
"""Paired clean builds: one run of every configuration in turn, RUNS rounds,
so that the machine's drift touches each alike. Prints a markdown table of
medians and each one's ratio to the first configuration.

  paired.py RUNS LABEL=DIR[:ENV=VALUE,...] ...

Each run removes DIR/target, then times `cargo build -q -j2` in DIR.
"""
import os
import shutil
import statistics
import subprocess
import sys
import time


def main():
    runs = int(sys.argv[1])
    configs = []
    for arg in sys.argv[2:]:
        label, rest = arg.split("=", 1)
        directory, _, env_text = rest.partition(":")
        env = dict(os.environ)
        for pair in filter(None, env_text.split(",")):
            key, value = pair.split("=", 1)
            env[key] = value
        configs.append((label, directory, env))
    times = {label: [] for label, _, _ in configs}
    for _ in range(runs):
        for label, directory, env in configs:
            shutil.rmtree(os.path.join(directory, "target"), ignore_errors=True)
            start = time.monotonic()
            subprocess.run(["cargo", "build", "-q", "-j2"], cwd=directory, env=env, check=True)
            times[label].append(time.monotonic() - start)
    base = statistics.median(times[configs[0][0]])
    print(f"| what | median (s) | min | max | runs | ratio to {configs[0][0]} |")
    print("|---|---:|---:|---:|---:|---:|")
    for label, _, _ in configs:
        t = times[label]
        med = statistics.median(t)
        print(f"| {label} | {med:.3f} | {min(t):.3f} | {max(t):.3f} | {len(t)} | {med / base:.2f}× |")


main()
