#!/usr/bin/env bash
# Packages quarnel-bridge and quarnel as a registry serves them and prints the
# paths of the two .crate files, bridge first. quarnel depends on
# quarnel-bridge, which is not in any registry until published: packaging
# quarnel resolves it from a directory registry holding the packaged bridge
# and Debian's crates when cargo is pointed at those (scripts/setup.sh), else
# through cargo's overlay of the workspace's packages on crates.io.
#   scripts/package.sh TARGET_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
target=$(mkdir -p "$1" && cd "$1" && pwd)
version=$(sed -n 's/^version = "\(.*\)"/\1/p' Cargo.toml | head -1)
cargo package --quiet --allow-dirty --no-verify --target-dir "$target" -p quarnel-bridge
bridge=$target/package/quarnel-bridge-$version.crate
debian=$(sed -n 's/^directory = "\(.*\)"/\1/p' .cargo/config.toml 2>/dev/null | head -1)
if [ -n "$debian" ]; then
  registry=$target/package-registry
  rm -rf "$registry"
  mkdir -p "$registry"
  tar -xzf "$bridge" -C "$registry"
  echo '{"package":null,"files":{}}' >"$registry/quarnel-bridge-$version/.cargo-checksum.json"
  for d in "$debian"/*/; do ln -s "${d%/}" "$registry/"; done
  cargo package --quiet --allow-dirty --no-verify --target-dir "$target" -p quarnel \
    --config 'source.crates-io.replace-with="package-registry"' \
    --config "source.package-registry.directory=\"$registry\"" ${LIST:+--list}
else
  cargo package --quiet --allow-dirty --no-verify --target-dir "$target" -p quarnel-bridge -p quarnel ${LIST:+--list}
fi
[ -n "${LIST:-}" ] || { echo "$bridge"; echo "$target/package/quarnel-$version.crate"; }
