#!/usr/bin/env bash
# cargo check (CARGO_INCREMENTAL=0, dependencies prebuilt) of a user crate
# deriving Quarnel against the same crate with the derive's expanded output
# pasted as plain source. Cases (CASES, default "a b c"):
#   a  one enum of 1,000 mixed variants
#   b  200 enums of 10 variants
#   c  one enum of 10,000 variants
# Pasted forms: `stripped` without the parentheses of `Some((inner))` /
# `Ok((inner))` (the fair baseline: lints skip macro output but fire on
# pasted source, and unused_parens costs real time), `allow` as printed under
# #![allow(unused_parens)], `raw` as printed. The expanded output comes from
# `cargo +nightly rustc -- -Zunpretty=expanded`. OPT_LEVELS (default
# "default") repeats the derive crate with each C++ optimization level;
# `default` is the build script's own choice.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null
RUNS=${RUNS:-5}
CASES=${CASES:-"a b c"}
OPT_LEVELS=${OPT_LEVELS:-default}
export CARGO_INCREMENTAL=0
repo=$PWD
for case in $CASES; do
  root=target/bench/expansion/$case
  python3 bench/gen.py expansion "$root/derive" "$case"
  (cd "$root/derive" && CARGO_TARGET_DIR=target-nightly cargo +nightly rustc -q -- -Zunpretty=expanded \
     > ../expanded.rs)
  python3 bench/gen.py paste "$root" "$root/expanded.rs"
  json=$root/json
  mkdir -p "$json"
  args=()
  for kind in stripped allow raw; do
    (cd "$root/$kind" && cargo check -q 2>/dev/null &&
     hyperfine -N --style none --runs "$RUNS" --prepare 'touch src/lib.rs' \
       --export-json "$repo/$json/pasted-$kind.json" 'cargo check -q' >/dev/null)
    args+=("pasted-$kind=$json/pasted-$kind.json")
  done
  for o in $OPT_LEVELS; do
    (cd "$root/derive" && export CARGO_TARGET_DIR=target-O$o &&
     if [ "$o" = default ]; then unset QUARNEL_CXX_OPT_LEVEL; else export QUARNEL_CXX_OPT_LEVEL=$o; fi &&
     cargo check -q && hyperfine -N --style none --runs "$RUNS" --prepare 'touch src/lib.rs' \
       --export-json "$repo/$json/derive-O$o.json" 'cargo check -q' >/dev/null)
    args+=("derive-O$o=$json/derive-O$o.json")
  done
  echo "Case $case: cargo check, CARGO_INCREMENTAL=0 ($(date -u +%F), $(nproc) cores)"
  echo
  python3 bench/medians.py pasted-stripped "${args[@]}"
  echo
done
