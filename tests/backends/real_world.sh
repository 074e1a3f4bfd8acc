#!/usr/bin/env bash
# The derive over the top-level enums of real crates packaged by Debian
# (tests/backends/real_world.py): every enum must expand, and the expansion must
# type-check in its crate (`cargo check --offline`), a method name the crate
# already defines (E0592) counted apart. Not run in CI (slow, and it needs the
# librust-*-dev packages listed below).
#
#   tests/backends/real_world.sh [CRATE_DIR...]    default: the crates below, if installed
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${BUILD:-build}
[ -x "$BUILD/tools/quarnel-expand" ] || cmake --build "$BUILD" --target quarnel-expand >/dev/null
crates=("$@")
if [ ${#crates[@]} -eq 0 ]; then
  for c in serde-1 log-0 regex-1 regex-syntax-0 rand-0 rand_core-0 memchr-2 aho-corasick-0 either-1 smallvec-1 proc-macro2-1 syn-1; do
    d=$(ls -d /usr/share/cargo/registry/$c.* 2>/dev/null | sort -V | tail -1 || true)
    [ -n "$d" ] && crates+=("$d") || echo "real_world: $c not installed (apt-get install librust-${c%-*}-dev)"
  done
fi
python3 tests/backends/real_world.py "$PWD/$BUILD/tools/quarnel-expand" "$PWD" "$PWD/target/real_world" "${crates[@]}"
