#!/usr/bin/env bash
# The C++ core alone (Google Benchmark, Release build): time and heap
# allocations per variant of quarnel() from 10 to 100,000 variants, then the
# snake-case throughput. The 100,000-variant output (230 MB of tokens) no
# longer fits what malloc keeps for reuse, so each run there also pays for
# fresh pages; a second run with glibc's mmap and trim thresholds raised
# shows the core's own cost without that.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build-bench}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target core_bench snake_case_bench >/dev/null
out=$BUILD/bench-json
mkdir -p "$out"
"$BUILD/bench/core_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$out/core.json" --benchmark_out_format=json >/dev/null
GLIBC_TUNABLES=glibc.malloc.mmap_threshold=4294967295:glibc.malloc.trim_threshold=4294967295 \
  "$BUILD/bench/core_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$out/core_kept.json" --benchmark_out_format=json >/dev/null
"$BUILD/bench/snake_case_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$out/snake.json" --benchmark_out_format=json >/dev/null
python3 - "$out" <<'PY'
import json, sys
out = sys.argv[1]
def medians(name):
    data = json.load(open(f"{out}/{name}.json"))["benchmarks"]
    return [b for b in data if b.get("aggregate_name") == "median"]
core = medians("core")
kept = {b["run_name"]: b for b in medians("core_kept")}
base = core[0]["ns_per_variant"]
print("Core, quarnel(view, standalone_idents()), one enum, a third each unit/tuple/struct with 1-3 fields")
print()
print("| variants | tokens | median (ms) | ns/variant | ratio to 10 | allocs/variant | ns/variant, malloc keeps memory |")
print("|---:|---:|---:|---:|---:|---:|---:|")
for b in core:
    n = b["run_name"].split(":")[-1]
    k = kept.get(b["run_name"], {}).get("ns_per_variant", float("nan"))
    print(f"| {n} | {b['tokens']:.0f} | {b['real_time'] / 1000:.2f} | {b['ns_per_variant'] * 1e9:.0f} | "
          f"{b['ns_per_variant'] / base:.2f}× | {b['allocs_per_variant']:.2f} | {k * 1e9:.0f} |")
print()
print("snake_case over method-name texts (non_ascii_every 0 = ASCII only)")
print()
snake = medians("snake")
general = {b["run_name"].split("/")[-1]: b for b in snake if "General" in b["run_name"]}
print("| benchmark | median (ns) | MB/s | ratio to the general path |")
print("|---|---:|---:|---:|")
for b in snake:
    g = general.get(b["run_name"].split("/")[-1])
    ratio = f"{g['real_time'] / b['real_time']:.2f}×" if g else "–"
    print(f"| {b['run_name']} | {b['real_time']:.0f} | {b['bytes_per_second'] / 1e6:.0f} | {ratio} |")
PY
