#!/usr/bin/env bash
# Time and peak RSS of expanding enums of 1k to 100k variants on the
# standalone path (lexer, parser, derive, then resolving the output tokens),
# each size in its own process. Builds quarnel-scale (Release) first.
#
#   bench/scale.sh [SIZES...]     default: 1000 3000 10000 30000 100000
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${SCALE_BUILD:-build-scale}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target quarnel-scale >/dev/null 2>&1
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 3000 10000 30000 100000)
# The baseline: the process with the smallest input, for the RSS not due to the enum.
base=$("$BUILD/bench/quarnel-scale" 1 | awk '{print $7}')
echo "baseline peak RSS (1 variant): $((base / 1024)) MiB; RSS columns below are above it"
printf '%9s %11s %13s %10s %11s %10s %17s %16s\n' variants input_bytes output_tokens expand_ms resolve_ms ns/variant rss_expand_MiB rss_resolve_MiB
for n in "${sizes[@]}"; do
  best=""
  # The fastest of three runs (the time), the RSS of that run.
  for _ in 1 2 3; do
    line=$("$BUILD/bench/quarnel-scale" "$n")
    t=$(awk '{print $4}' <<<"$line")
    if [ -z "$best" ] || awk -v a="$t" -v b="$(awk '{print $4}' <<<"$best")" 'BEGIN{exit !(a<b)}'; then best=$line; fi
  done
  awk -v base="$base" '{printf "%9d %11d %13d %10.1f %11.1f %10.0f %17.1f %16.1f\n", $1, $2, $3, $4, $5, $4*1e6/$1, ($6-base)/1024, ($7-base)/1024}' <<<"$best"
done
