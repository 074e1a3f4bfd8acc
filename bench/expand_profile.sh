#!/usr/bin/env bash
# Time inside the compiler: rustc's self-profile event `expand_proc_macro`
# for the expansion cases of bench/gen.py, the derive built in the dev
# profile as a user gets it. Paired, alternating runs of this checkout and,
# with BASELINE=DIR, of another checkout (say, a git worktree of an earlier
# commit). The cases pa (1 enum of 1,000 variants) and pb (200 enums of 10),
# whose field types differ from variant to variant, are measured against
# the peer derive too: derive_more 0.99's TryInto with owned, ref and
# ref_mut (Debian's librust-derive-more-dev, installed when missing). Prints
# medians and ratios to the first row of each case. RUNS (default 7), CASES
# (default "pa pb"); TOOLCHAIN (default stable, with RUSTC_BOOTSTRAP=1 for
# -Zself-profile; `nightly` works too).
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-7}
CASES=${CASES:-"pa pb"}
TOOLCHAIN=${TOOLCHAIN:-stable}
export RUSTC_BOOTSTRAP=1
root=$PWD/target/bench/profile
if [[ " $CASES " == *" p"[ab]" "* ]] && [ ! -d /usr/share/cargo/registry/derive_more-0.99.11 ] &&
   [ -f .cargo/config.toml ]; then
  # Only where cargo uses Debian's packaged crates; elsewhere crates.io has it.
  if [ "$(id -u)" = 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq librust-derive-more-dev >/dev/null
  else
    echo "expand_profile: install librust-derive-more-dev (the peer derive) as root" >&2
    exit 1
  fi
fi
labels_of() {
  local c=$1
  case $c in pa | pb) echo -n "$c-peer " ;; esac
  [ -n "${BASELINE:-}" ] && echo -n "$c-baseline "
  echo "$c"
}
for c in $CASES; do
  python3 bench/gen.py expansion "$root/$c" "$c"
  case $c in pa | pb) python3 bench/gen.py expansion "$root/$c-peer" "$c" peer ;; esac
  if [ -n "${BASELINE:-}" ]; then
    python3 bench/gen.py expansion "$root/$c-baseline" "$c"
    sed -i "s#path = \"$PWD\"#path = \"$BASELINE\"#" "$root/$c-baseline/Cargo.toml"
  fi
done
for c in $CASES; do
  for l in $(labels_of "$c"); do
    d=$root/$l
    [ -f "$PWD/.cargo/config.toml" ] && mkdir -p "$d/.cargo" && cp "$PWD/.cargo/config.toml" "$d/.cargo/"
    (cd "$d" && cargo "+$TOOLCHAIN" build -q)
  done
done
echo "| case | what | expand_proc_macro median (ms) | min | max | runs | ratio |"
echo "|---|---|---:|---:|---:|---:|---:|"
for c in $CASES; do
  read -r -a labels <<<"$(labels_of "$c")"
  for l in "${labels[@]}"; do : > "$root/$l.times"; done
  for _ in $(seq "$RUNS"); do
    for l in "${labels[@]}"; do
      prof=$root/$l/prof
      rm -rf "$prof"
      (cd "$root/$l" && touch src/lib.rs && cargo "+$TOOLCHAIN" rustc -q -- -Zself-profile="$prof" >/dev/null 2>&1)
      python3 bench/self_profile.py "$prof"/*.mm_profdata >> "$root/$l.times"
    done
  done
  python3 - "$root" "${labels[@]}" <<'PY'
import statistics, sys
root, labels = sys.argv[1], sys.argv[2:]
base = None
for label in labels:
    t = [float(x) for x in open(f"{root}/{label}.times").read().split()]
    med = statistics.median(t)
    base = base or med
    print(f"| {label.split('-')[0]} | {label} | {med:.1f} | {min(t):.1f} | {max(t):.1f} | {len(t)} | {med / base:.2f}× |")
PY
done
