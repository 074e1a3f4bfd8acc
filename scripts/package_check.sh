#!/usr/bin/env bash
# The packages as a registry would serve them (scripts/package.sh, which
# also verifies quarnel-expand's package by building it):
# - each holds its license texts (the repository's own), and those that hold
#   or embed the Unicode tables (quarnel, and quarnel-expand, whose binary
#   compiles them) the Unicode licence too, declared in their SPDX expression;
#   quarnel its changelog; none a file of the tests, benchmarks, fuzzers,
#   docs or examples; quarnel-bridge has a README and no keywords or
#   categories of its own, quarnel nothing of the workspace's tool, and
#   quarnel-expand no copy of the core or of the standalone backend (it
#   compiles quarnel's);
# - a fresh user crate that depends on the unpacked quarnel builds and runs
#   the README's example;
# - quarnel-expand installs with `cargo install --path` from its unpacked
#   package, with quarnel and quarnel-bridge from theirs, offline, and prints
#   the committed expansion of a fixture.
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
# check CRATE LICENSE FILE...: the crate holds each FILE and no file of the
# tests, benchmarks, fuzzers, docs or examples; its license texts are the
# repository's, and its manifest declares LICENSE. Leaves the file list in
# $work/NAME.list.
check() {
  local crate=$1 license=$2 name f
  name=$(basename "$crate" .crate)
  shift 2
  tar -tzf "$crate" | sed 's|^[^/]*/||' | sort >"$work/$name.list"
  for f in "$@" LICENSE-MIT LICENSE-APACHE; do
    grep -qx "$f" "$work/$name.list" || fail "$f is not in $name"
  done
  if grep -E '(^|/)(tests|bench|fuzz|docs|examples)/' "$work/$name.list"; then
    fail "the files above do not belong in $name"
  fi
  for f in $(grep -E '^LICENSE-' "$work/$name.list"); do
    tar -xzOf "$crate" "$name/$f" | cmp -s - "$f" || fail "$name's $f differs from the repository's"
  done
  tar -xzOf "$crate" "$name/Cargo.toml" | grep -qxF "license = \"$license\"" ||
    fail "$name does not declare the license $license"
}
own='MIT OR Apache-2.0'
with_tables="($own) AND Unicode-3.0"
check "$bridge" "$own" Cargo.toml src/lib.rs README.md
check "$quarnel" "$with_tables" Cargo.toml build.rs src/lib.rs README.md CHANGELOG.md LICENSE-UNICODE \
  src/units/quarnel_parse.cc src/core_flags.txt src/unicode/char_tables.inc standalone/lexer.cc
check "$tool" "$with_tables" Cargo.toml build.rs src/main.rs src/entry.cc README.md LICENSE-UNICODE \
  cpp/quarnel_expand.cc
if grep -E '^(tools|cpp|bridge)/' "$work/$(basename "$quarnel" .crate).list"; then
  fail "the files above do not belong in quarnel"
fi
# Under src/ only what the build reads: the declaration, the core's list of
# sources and its flags, and the C++ that build.rs compiles.
if grep '^src/' "$work/$(basename "$quarnel" .crate).list" |
  grep -vE '^src/(lib\.rs|core_flags\.txt|.*\.(cc|h|inc))$'; then
  fail "the files above are not read by quarnel's build"
fi
# The tool compiles the core and the standalone backend of the quarnel it
# depends on: no file of them here (none of the names of the files under src/
# and standalone/).
core_names=$(find src standalone -type f -exec basename {} \; | sed 's/[.]/[.]/g' | paste -sd '|')
if grep -E "^cpp/src/|(^|/)($core_names)\$" "$work/$(basename "$tool" .crate).list"; then
  fail "the files above are a copy of the core in quarnel-expand"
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
# configuration of the package's own directory, where quarnel and
# quarnel-bridge are patched in from their unpacked packages.
outside=$(mktemp -d)
trap 'rm -rf "$outside"' EXIT
tar -xzf "$tool" -C "$outside"
unpacked=$outside/$(basename "$tool" .crate)
mkdir -p "$unpacked/.cargo"
offline=()
if [ -f .cargo/config.toml ]; then
  cp .cargo/config.toml "$unpacked/.cargo/"
  offline=(--offline)
fi
cat >>"$unpacked/.cargo/config.toml" <<TOML

[patch.crates-io]
quarnel = { path = "$repo/$work/quarnel-$version" }
quarnel-bridge = { path = "$registry/quarnel-bridge-$version" }
TOML
cargo install --quiet "${offline[@]}" --path "$unpacked" --root "$outside/root" \
  --target-dir "$repo/target/package-check-tool"
tool_version=$(sed -n 's/^version = "\(.*\)"/\1/p' tools/quarnel-expand/Cargo.toml | head -1)
[ "$("$outside/root/bin/quarnel-expand" --version)" = "quarnel-expand $tool_version" ] ||
  fail "the installed quarnel-expand does not print its package's version"
"$outside/root/bin/quarnel-expand" --no-rustfmt tests/expand/showcase.rs >"$work/showcase.out"
cmp -s "$work/showcase.out" tests/expand/showcase.expected ||
  fail "the installed quarnel-expand does not print tests/expand/showcase.expected"
echo "package_check: $(cat "$work"/*.list | wc -l) files in three packages; a fresh crate builds and runs the README example;" \
  "quarnel-expand installs from its package and prints the committed expansion"
