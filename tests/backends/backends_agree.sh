#!/usr/bin/env bash
# The two backends agree: the enums of tests/backends/ expanded by the
# compiler (the real derive under `cargo +nightly rustc -- -Zunpretty=expanded`)
# and by the standalone path (quarnel-expand) give the same tokens, compared
# by tests/backends/backends_agree.py, after its self-test. Skips the comparison
# (exit 0) when no nightly toolchain exists.
#
#   tests/backends/backends_agree.sh [BUILD_DIR]     BUILD_DIR holds tools/quarnel-expand (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
BUILD=${1:-build}
# The comparison's own lexer and normalizations, on its fixtures.
python3 tests/backends/backends_agree.py --self-test
if ! command -v rustup >/dev/null || ! rustup run nightly rustc --version >/dev/null 2>&1; then
  echo "backends_agree: SKIPPED: no nightly toolchain (rustup toolchain install nightly) for -Zunpretty=expanded"
  exit 0
fi
[ -x "$BUILD/tools/quarnel-expand" ] || cmake --build "$BUILD" --target quarnel-expand >/dev/null

crate=target/backends
mkdir -p "$crate/src" "$crate/.cargo"
cat > "$crate/Cargo.toml" <<TOML
[package]
name = "quarnel-backends"
version = "0.0.0"
edition = "2021"
publish = false

[dependencies]
quarnel = { path = "$root" }

[workspace]
TOML
cat > "$crate/src/lib.rs" <<RS
#![allow(uncommon_codepoints)]
#[path = "$root/tests/backends/cases.rs"]
pub mod cases;
#[path = "$root/tests/backends/macro_cases.rs"]
pub mod macro_cases;
RS
[ -f .cargo/config.toml ] && cp .cargo/config.toml "$crate/.cargo/config.toml"

expanded="$crate/expanded.rs"
# Debian's proc-macro2 and friends turn on nightly features by themselves;
# -Zallow-features= keeps a nightly build on the stable feature set.
(cd "$crate" && RUSTFLAGS=-Zallow-features= cargo +nightly rustc --quiet --offline --profile=check \
   --target-dir "$root/target/backends-target" -- -Zunpretty=expanded) >"$expanded"

standalone="$crate/standalone.rs"
: >"$standalone"
for f in tests/backends/cases.rs tests/backends/macro_cases.expanded.rs; do
  "$BUILD/tools/quarnel-expand" --no-rustfmt "$f" >>"$standalone"
done
python3 tests/backends/backends_agree.py "$expanded" "$standalone"
