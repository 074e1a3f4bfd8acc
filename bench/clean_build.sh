#!/usr/bin/env bash
# Clean build (`cargo build -j2`, dev profile, empty target directory) of a
# small user crate, `#[derive(Quarnel)] pub enum E { A, B(u8), C { x: u8 } }`,
# on: the floor (a derive without dependencies that returns nothing), our own
# syn 1 + quote + proc-macro2 derive, and quarnel, each taken from a registry
# as crates.io users take it (bench/gen.py); then both the floor and quarnel
# as path dependencies. Paired, alternating runs (bench/paired.py); medians
# and ratios to the floor. RUNS (default 7). BASELINE=DIR adds quarnel from
# another checkout (a git worktree of an earlier commit, say) as `before`.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null
RUNS=${RUNS:-7}
root=$PWD/target/bench/clean
package() {  # checkout dir, label -> paths of its .crate files
  if [ -x "$1/scripts/package.sh" ]; then
    "$1/scripts/package.sh" "$root/package-$2"
  else  # a checkout from before the bridge crate
    (cd "$1" && cargo package -q --no-verify --allow-dirty --target-dir "$root/package-$2" >/dev/null 2>&1)
    ls "$root/package-$2"/package/quarnel-*.crate
  fi
}
# shellcheck disable=SC2046
python3 bench/gen.py clean-build "$root" $(package "$PWD" now)
configs=(floor="$root/floor_user" syn="$root/syn_user" quarnel="$root/quarnel_user")
if [ -n "${BASELINE:-}" ]; then
  # shellcheck disable=SC2046
  python3 bench/gen.py clean-build "$root/baseline" $(package "$BASELINE" before)
  configs+=(before="$root/baseline/quarnel_user")
fi
configs+=(floor-path="$root/floor_path_user" quarnel-path="$root/quarnel_path_user")
# One build of each first, so that every source is in the page cache.
for c in "${configs[@]}"; do (cd "${c#*=}" && rm -rf target && cargo build -q -j2 && rm -rf target); done
echo "Clean build, cargo build -j2, dev profile ($(date -u +%F), $(nproc) cores, $(c++ --version | head -1))"
echo
python3 bench/paired.py "$RUNS" "${configs[@]}"
