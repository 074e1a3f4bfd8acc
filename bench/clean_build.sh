#!/usr/bin/env bash
# Clean build (dev profile, -j2, fresh target directory) of a small user crate
# depending on: the floor derive (a proc-macro crate without dependencies that
# returns nothing), our own syn 1 + quote + proc-macro2 derive, and quarnel;
# quarnel also at each C++ optimization level in OPT_LEVELS (default "0 1 2").
# Prints medians and ratios to the floor. RUNS (default 5) runs each.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null
RUNS=${RUNS:-5}
OPT_LEVELS=${OPT_LEVELS:-"0 1 2"}
root=target/bench/clean
python3 bench/gen.py clean-build "$root"
json=$root/json
mkdir -p "$json"
# One build of each first, so that every crate source is read from the cache.
for c in floor_user syn_user quarnel_user; do
  (cd "$root/$c" && rm -rf target && cargo build -q -j2 && rm -rf target)
done
run() {  # label dir [env...]
  local label=$1 dir=$2; shift 2
  (cd "$root/$dir" && env "$@" hyperfine -N --style none --runs "$RUNS" --prepare 'rm -rf target' \
     --export-json "$OLDPWD/$json/$label.json" 'cargo build -q -j2' >/dev/null)
  args+=("$label=$json/$label.json")
}
args=()
run floor floor_user X=1
run syn syn_user X=1
run quarnel quarnel_user X=1
for o in $OPT_LEVELS; do run "quarnel-O$o" quarnel_user QUARNEL_CXX_OPT_LEVEL="$o"; done
echo "Clean build, cargo build -j2, dev profile ($(date -u +%F), $(nproc) cores)"
echo
python3 bench/medians.py floor "${args[@]}"
