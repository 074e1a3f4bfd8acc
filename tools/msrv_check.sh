#!/usr/bin/env bash
# Builds and runs examples/showcase.rs and the 2015-edition test crate
# (tests/editions/e2015) with the oldest Rust toolchain this machine can get: Debian's rustc and cargo packages (1.63), unpacked into a
# scratch directory without installing them. Not part of the tests: it
# downloads about 100 MB of packages. Needs apt-get (Debian 12).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
scripts/setup.sh >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
apt-get download rustc cargo libstd-rust-1.63 libstd-rust-dev libgit2-1.5 \
  libmbedtls14 libmbedx509-1 libmbedcrypto7 libhttp-parser2.9 >/dev/null 2>&1
for d in *.deb; do dpkg -x "$d" root; done
export LD_LIBRARY_PATH=$work/root/usr/lib/x86_64-linux-gnu
export RUSTC=$work/root/usr/bin/rustc
cargo=$work/root/usr/bin/cargo
echo "$($RUSTC --version), $($cargo --version)"
mkdir -p user/src
cat > user/Cargo.toml <<TOML
[package]
name = "msrv-user"
version = "0.0.0"
edition = "2021"

[dependencies]
quarnel = { path = "$repo" }

[workspace]
TOML
cp "$repo/examples/showcase.rs" user/src/main.rs
if [ -f "$repo/.cargo/config.toml" ]; then mkdir -p user/.cargo && cp "$repo/.cargo/config.toml" user/.cargo/; fi
(cd user && "$cargo" run -q >/dev/null)
echo "msrv_check: the example builds and runs with $($RUSTC --version)"

# The 2015 crate, with its source as committed (its own Cargo.lock is too new
# for this cargo).
mkdir -p e2015/src
sed -e 's/^name = .*/name = "msrv-e2015"/' -e "s|^quarnel = .*|quarnel = { path = \"$repo\" }|" \
  "$repo/tests/editions/e2015/Cargo.toml" > e2015/Cargo.toml
cp "$repo/tests/editions/e2015/src/main.rs" e2015/src/main.rs
if [ -f "$repo/.cargo/config.toml" ]; then mkdir -p e2015/.cargo && cp "$repo/.cargo/config.toml" e2015/.cargo/; fi
(cd e2015 && "$cargo" run -q >/dev/null)
echo "msrv_check: the 2015-edition crate builds and runs with $($RUSTC --version)"
