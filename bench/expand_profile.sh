#!/usr/bin/env bash
# Time inside the compiler: rustc's self-profile event `expand_proc_macro`
# (nightly) for the expansion cases of bench/gen.py, the derive built in the
# dev profile as a user gets it. Paired, alternating runs of this checkout
# and, with BASELINE=DIR, of another checkout (say, a git worktree of an
# earlier commit). Prints medians and ratios. RUNS (default 7), CASES
# (default "a b").
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-7}
CASES=${CASES:-"a b"}
root=$PWD/target/bench/profile
for c in $CASES; do
  python3 bench/gen.py expansion "$root/$c" "$c"
  if [ -n "${BASELINE:-}" ]; then
    python3 bench/gen.py expansion "$root/$c-baseline" "$c"
    sed -i "s#path = \"$PWD\"#path = \"$BASELINE\"#" "$root/$c-baseline/Cargo.toml"
  fi
done
for d in "$root"/*/; do
  [ -f "$PWD/.cargo/config.toml" ] && mkdir -p "$d/.cargo" && cp "$PWD/.cargo/config.toml" "$d/.cargo/"
  (cd "$d" && cargo +nightly build -q)
done
echo "| case | what | expand_proc_macro median (ms) | min | max | runs | ratio |"
echo "|---|---|---:|---:|---:|---:|---:|"
for c in $CASES; do
  labels=("$c"); [ -n "${BASELINE:-}" ] && labels=("$c-baseline" "$c")
  for l in "${labels[@]}"; do : > "$root/$l.times"; done
  for _ in $(seq "$RUNS"); do
    for l in "${labels[@]}"; do
      prof=$root/$l/prof
      rm -rf "$prof"
      (cd "$root/$l" && touch src/lib.rs && cargo +nightly rustc -q -- -Zself-profile="$prof" >/dev/null 2>&1)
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
