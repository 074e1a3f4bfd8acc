#!/usr/bin/env bash
# The packages as a registry would serve them (scripts/package.sh):
# - each holds its license texts (the repository's own), quarnel its
#   changelog, and no file of the tests, benchmarks, fuzzers, docs or
#   examples; quarnel-bridge has a README and no keywords or categories of
#   its own, quarnel nothing of the workspace's tool;
# - a fresh user crate that depends on the unpacked quarnel builds and runs
#   the README's example;
# - quarnel-expand installs with `cargo install --path` from its unpacked
#   package alone, offline, and prints the committed expansion of a fixture.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
scripts/setup.sh >/dev/null
work=target/package-check
rm -rf "$work"
mkdir -p "$work"
fail() { echo "package_check: $*" >&2; exit 1; }

crates=$(scripts/package.sh target)
bridge=$(echo "$crates" | sed -n 1p)
quarnel=$(echo "$crates" | sed -n 2p)
tool=$(echo "$crates" | sed -n 3p)
# check CRATE FILE...: the crate holds each FILE and no file of the tests,
# benchmarks, fuzzers, docs or examples; its license texts are the
# repository's. Leaves the file list in $work/NAME.list.
check() {
  local crate=$1 name
  name=$(basename "$crate" .crate)
  shift
  tar -tzf "$crate" | sed 's|^[^/]*/||' | sort >"$work/$name.list"
  for f in "$@" LICENSE-MIT LICENSE-APACHE; do
    grep -qx "$f" "$work/$name.list" || fail "$f is not in $name"
  done
  if grep -E '(^|/)(tests|bench|fuzz|docs|examples)/' "$work/$name.list"; then
    fail "the files above do not belong in $name"
  fi
  for f in LICENSE-MIT LICENSE-APACHE; do
    tar -xzOf "$crate" "$name/$f" | cmp -s - "$f" || fail "$name's $f differs from the repository's"
  done
}
check "$bridge" Cargo.toml src/lib.rs README.md
check "$quarnel" Cargo.toml build.rs src/lib.rs README.md CHANGELOG.md
check "$tool" Cargo.toml build.rs src/main.rs src/entry.cc README.md cpp/quarnel_expand.cc cpp/standalone/lexer.cc cpp/src/lib/derive.cc
if grep -E '^(tools|cpp|bridge)/' "$work/$(basename "$quarnel" .crate).list"; then
  fail "the files above do not belong in quarnel"
fi
# Under src/ only what the build reads: the declaration, the core's flags and
# the C++ that build.rs compiles.
if grep '^src/' "$work/$(basename "$quarnel" .crate).list" | grep -vE '^src/(lib\.rs|core_flags\.txt|.*\.(cc|h|inc))$'; then
  fail "the files above are not read by quarnel's build"
fi
if tar -xzOf "$bridge" "$(basename "$bridge" .crate)/Cargo.toml" | grep -E '^(keywords|categories) ='; then
  fail "quarnel-bridge has keywords or categories of its own (above): it is found through quarnel"
fi

version=$(sed -n 's/^version = "\(.*\)"/\1/p' Cargo.toml | head -1)
registry=$repo/$work/registry
mkdir -p "$registry"
tar -xzf "$bridge" -C "$registry"
tar -xzf "$quarnel" -C "$work"

user=$work/user
mkdir -p "$user/src"
cat >"$user/Cargo.toml" <<TOML
[package]
name = "package-check-user"
version = "0.0.0"
edition = "2021"
publish = false

[dependencies]
quarnel = { path = "../quarnel-$version" }

[patch.crates-io]
quarnel-bridge = { path = "../registry/quarnel-bridge-$version" }

[workspace]
TOML
# The README's first Rust block is its example, written as a doctest body.
{
  echo "fn main() {"
  awk '/^```rust/ && !seen { inside = 1; seen = 1; next } inside && /^```/ { inside = 0 } inside' README.md
  echo "    println!(\"the README example ran\");"
  echo "}"
} >"$user/src/main.rs"
if [ -f .cargo/config.toml ]; then mkdir -p "$user/.cargo" && cp .cargo/config.toml "$user/.cargo/"; fi
(cd "$user" && cargo run --quiet --target-dir "$repo/target/package-check-target")

# The tool's package unpacked outside this workspace, which cargo would
# otherwise take it to belong to; `cargo install --path` reads the cargo
# configuration of the package's own directory.
outside=$(mktemp -d)
trap 'rm -rf "$outside"' EXIT
tar -xzf "$tool" -C "$outside"
unpacked=$outside/$(basename "$tool" .crate)
offline=()
if [ -f .cargo/config.toml ]; then
  mkdir -p "$unpacked/.cargo" && cp .cargo/config.toml "$unpacked/.cargo/"
  offline=(--offline)
fi
cargo install --quiet "${offline[@]}" --path "$unpacked" --root "$outside/root" \
  --target-dir "$repo/target/package-check-tool"
"$outside/root/bin/quarnel-expand" --no-rustfmt tests/expand/showcase.rs >"$work/showcase.out"
cmp -s "$work/showcase.out" tests/expand/showcase.expected ||
  fail "the installed quarnel-expand does not print tests/expand/showcase.expected"
echo "package_check: $(cat "$work"/*.list | wc -l) files in three packages; a fresh crate builds and runs the README example;" \
  "quarnel-expand installs from its package and prints the committed expansion"
