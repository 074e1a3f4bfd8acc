#!/usr/bin/env bash
# The crate as a registry would serve it: `cargo package`, then a fresh user
# crate that depends on the unpacked .crate builds and runs the README's
# example. Fails when a file the build needs, or a license text, is missing
# from the package, or when the package holds files of the workspace's tool.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
scripts/setup.sh >/dev/null
work=target/package-check
rm -rf "$work"
mkdir -p "$work"

LIST=1 scripts/package.sh target >"$work/list"
for f in Cargo.toml build.rs src/lib.rs README.md CHANGELOG.md LICENSE-MIT LICENSE-APACHE; do
  grep -qx "$f" "$work/list" || { echo "package_check: $f is not in the package" >&2; exit 1; }
done
if grep -E '^(tools|tests|bench|fuzz|docs|examples)/' "$work/list"; then
  echo "package_check: the files above do not belong in the package" >&2
  exit 1
fi

version=$(sed -n 's/^version = "\(.*\)"/\1/p' Cargo.toml | head -1)
registry=$repo/$work/registry
mkdir -p "$registry"
crates=$(scripts/package.sh target)
tar -xzf "$(echo "$crates" | sed -n 1p)" -C "$registry"
tar -xzf "$(echo "$crates" | sed -n 2p)" -C "$work"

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
echo "package_check: $(wc -l <"$work/list") files packaged; a fresh crate builds and runs the README example"
