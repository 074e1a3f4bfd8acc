#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for SECONDS (default 60) from the committed seed corpus.
# Found inputs go to a scratch corpus under the build directory; a crash,
# timeout, leak or sanitizer report fails the script and leaves the input in
# build-fuzz/artifacts/ (turn it into a case of tests/cpp/robustness_test.cc).
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET=${1:-60}
# A fixed seed makes a run repeatable: a slower machine runs a prefix of the
# same inputs. FUZZ_SEED=0 lets libFuzzer pick one.
SEED=${FUZZ_SEED:-1}
BUILD=${FUZZ_BUILD:-build-fuzz}
JOBS=${JOBS:-$(nproc)}

CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARNEL_FUZZ=ON >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target fuzz_source fuzz_structured >/dev/null

mkdir -p "$BUILD/artifacts"
status=0
for target in fuzz_source fuzz_structured; do
  seeds=fuzz/corpus/${target#fuzz_}
  work="$BUILD/corpus/${target#fuzz_}"
  mkdir -p "$work"
  log="$BUILD/$target.log"
  echo "== $target: ${SECONDS_PER_TARGET}s"
  if ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
     "$BUILD/fuzz/$target" -seed="$SEED" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2048 \
       -max_len=8192 -print_final_stats=1 -artifact_prefix="$BUILD/artifacts/$target-" \
       "$work" "$seeds" >"$log" 2>&1; then
    grep -E '^#[0-9]+\s+DONE' "$log" | tail -1 || true
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$log" || true
  else
    status=1
    echo "$target FAILED; last lines of $log:"
    tail -40 "$log"
  fi
done
exit $status
