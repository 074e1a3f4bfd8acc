#!/usr/bin/env bash
# Packages quarnel-bridge, quarnel and quarnel-expand as a registry serves
# them and prints the paths of the three .crate files in that order.
#
# Each depends on the one before it, which is in no registry until published.
# When cargo is pointed at Debian's crates (scripts/setup.sh), each is
# packaged from its own directory against a directory registry that holds the
# packages made before it, with the checksums of their .crate files as a
# registry has them, and Debian's crates; each is verified there, built from
# its package, as `cargo publish` verifies it against the registry. Otherwise
# cargo overlays the workspace's packages on crates.io itself. Either way the
# lockfile of each package is complete: every registry package in it has its
# checksum, and it builds with --frozen (scripts/package_check.sh).
#   scripts/package.sh TARGET_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
target=$(mkdir -p "$1" && cd "$1" && pwd)
version=$(sed -n 's/^version = "\(.*\)"/\1/p' Cargo.toml | head -1)
tool_version=$(sed -n 's/^version = "\(.*\)"/\1/p' tools/quarnel-expand/Cargo.toml | head -1)
# The packages and the builds that verify them, in a directory of their own
# made anew: cargo takes a version of a registry package to be immutable, so
# it would reuse the build of an earlier packaging of the same version.
out=$target/packaging
rm -rf "$out"
bridge=$out/package/quarnel-bridge-$version.crate
quarnel=$out/package/quarnel-$version.crate
tool=$out/package/quarnel-expand-$tool_version.crate
package() { cargo package --quiet --allow-dirty --target-dir "$out" "$@"; }

debian=$(sed -n 's/^directory = "\(.*\)"/\1/p' .cargo/config.toml 2>/dev/null | head -1)
if [ -n "$debian" ]; then
  registry=$target/package-registry
  rm -rf "$registry"
  mkdir -p "$registry"
  for d in "$debian"/*/; do ln -s "${d%/}" "$registry/"; done
  # add CRATE: the package joins the registry, for those packaged after it,
  # with the checksum that a registry gives it (that of the .crate file) and
  # that their lockfiles record.
  add() {
    tar -xzf "$1" -C "$registry"
    printf '{"package":"%s","files":{}}\n' "$(sha256sum "$1" | cut -d' ' -f1)" \
      >"$registry/$(basename "$1" .crate)/.cargo-checksum.json"
  }
  use_registry=(--config 'source.crates-io.replace-with="package-registry"'
    --config "source.package-registry.directory=\"$registry\"")
  package -p quarnel-bridge "${use_registry[@]}"
  add "$bridge"
  package -p quarnel "${use_registry[@]}"
  add "$quarnel"
  (cd tools/quarnel-expand && package "${use_registry[@]}")
else
  package -p quarnel-bridge -p quarnel -p quarnel-expand
fi

echo "$bridge"
echo "$quarnel"
echo "$tool"
