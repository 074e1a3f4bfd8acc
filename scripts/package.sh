#!/usr/bin/env bash
# Packages quarnel-bridge, quarnel and quarnel-expand as a registry serves
# them and prints the paths of the three .crate files in that order.
#
# Each depends on the one before it, which is in no registry until published.
# When cargo is pointed at Debian's crates (scripts/setup.sh), each is
# packaged from its own directory against a directory registry that holds the
# packages made before it and Debian's crates; quarnel-expand is verified
# there, built from its package against the packaged quarnel, as `cargo
# publish` verifies it against the registry. Otherwise cargo overlays the
# workspace's packages on crates.io itself.
#   scripts/package.sh TARGET_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
target=$(mkdir -p "$1" && cd "$1" && pwd)
version=$(sed -n 's/^version = "\(.*\)"/\1/p' Cargo.toml | head -1)
tool_version=$(sed -n 's/^version = "\(.*\)"/\1/p' tools/quarnel-expand/Cargo.toml | head -1)
bridge=$target/package/quarnel-bridge-$version.crate
quarnel=$target/package/quarnel-$version.crate
tool=$target/package/quarnel-expand-$tool_version.crate
package() { cargo package --quiet --allow-dirty --target-dir "$target" "$@"; }

debian=$(sed -n 's/^directory = "\(.*\)"/\1/p' .cargo/config.toml 2>/dev/null | head -1)
if [ -n "$debian" ]; then
  registry=$target/package-registry
  rm -rf "$registry"
  mkdir -p "$registry"
  for d in "$debian"/*/; do ln -s "${d%/}" "$registry/"; done
  # add CRATE: the package joins the registry, for those packaged after it
  add() {
    tar -xzf "$1" -C "$registry"
    echo '{"package":null,"files":{}}' >"$registry/$(basename "$1" .crate)/.cargo-checksum.json"
  }
  use_registry=(--config 'source.crates-io.replace-with="package-registry"'
    --config "source.package-registry.directory=\"$registry\"")
  package --no-verify -p quarnel-bridge
  add "$bridge"
  package --no-verify -p quarnel "${use_registry[@]}"
  add "$quarnel"
  (cd tools/quarnel-expand && package "${use_registry[@]}")
else
  package -p quarnel-bridge -p quarnel -p quarnel-expand
fi

echo "$bridge"
echo "$quarnel"
echo "$tool"
