#!/usr/bin/env bash
# Packages quarnel-bridge, quarnel and quarnel-expand as a registry serves
# them and prints the paths of the three .crate files in that order.
#
# quarnel depends on quarnel-bridge, which is not in any registry until
# published: packaging quarnel resolves it from a directory registry holding
# the packaged bridge and Debian's crates when cargo is pointed at those
# (scripts/setup.sh), else through cargo's overlay of the workspace's
# packages on crates.io.
#
# quarnel-expand compiles C++ from the repository's src/, which cargo cannot
# package from tools/quarnel-expand/: it is packaged from a copy of that
# directory with the core's C++ sources (.cc, .h, .inc) under cpp/src/, where
# its build.rs looks first, and the license texts.
#   scripts/package.sh TARGET_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
target=$(mkdir -p "$1" && cd "$1" && pwd)
version=$(sed -n 's/^version = "\(.*\)"/\1/p' Cargo.toml | head -1)
package() { cargo package --quiet --allow-dirty --no-verify --target-dir "$target" "$@"; }

package -p quarnel-bridge
bridge=$target/package/quarnel-bridge-$version.crate
debian=$(sed -n 's/^directory = "\(.*\)"/\1/p' .cargo/config.toml 2>/dev/null | head -1)
if [ -n "$debian" ]; then
  registry=$target/package-registry
  rm -rf "$registry"
  mkdir -p "$registry"
  tar -xzf "$bridge" -C "$registry"
  echo '{"package":null,"files":{}}' >"$registry/quarnel-bridge-$version/.cargo-checksum.json"
  for d in "$debian"/*/; do ln -s "${d%/}" "$registry/"; done
  package -p quarnel --config 'source.crates-io.replace-with="package-registry"' \
    --config "source.package-registry.directory=\"$registry\""
else
  package -p quarnel-bridge -p quarnel
fi

# The copy is a workspace of its own, so that cargo does not take it for a
# stray member of this one; the packaged Cargo.toml leaves the table out.
stage=$target/package-stage/quarnel-expand
rm -rf "$stage"
mkdir -p "$stage"
cp -R tools/quarnel-expand/Cargo.toml tools/quarnel-expand/build.rs tools/quarnel-expand/README.md \
  tools/quarnel-expand/src tools/quarnel-expand/cpp LICENSE-MIT LICENSE-APACHE "$stage/"
printf '\n[workspace]\n' >>"$stage/Cargo.toml"
find src \( -name '*.cc' -o -name '*.h' -o -name '*.inc' \) -print | tar -cf - -T - | tar -xf - -C "$stage/cpp"
package --manifest-path "$stage/Cargo.toml"
tool_version=$(sed -n 's/^version = "\(.*\)"/\1/p' tools/quarnel-expand/Cargo.toml | head -1)

echo "$bridge"
echo "$target/package/quarnel-$version.crate"
echo "$target/package/quarnel-expand-$tool_version.crate"
