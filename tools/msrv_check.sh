#!/usr/bin/env bash
# Runs the tests with the oldest Rust toolchain this machine can get: Debian's
# rustc 1.63, driven by Debian's cargo (1.65: no cargo 1.63 is packaged),
# both unpacked into a scratch directory without installing them. Not part of
# `make test`: it downloads about 57 MiB of Debian packages (it prints the
# amount). Needs apt-get (Debian 12).
#
# The crates come from where cargo is pointed: Debian's (the .cargo/config.toml
# that scripts/setup.sh writes where crates.io is unreachable), else crates.io,
# through the current cargo: it resolves the lockfiles with the versions that
# declare Rust 1.63 or older where it can (resolver.incompatible-rust-versions
# = "fallback") and vendors the crates, which this older cargo then reads
# offline.
#
# With rustc 1.63 it runs, on a copy of the working tree:
# - cargo test of the library, its doc tests (crate docs and README), the
#   behaviour tests and the tests of enums made by macros;
# - examples/showcase.rs;
# - quarnel-expand, built and run on its fixture;
# - the user crates of tests/editions for 2015, 2018, 2021 and no_std (edition
#   2024 needs Rust 1.85);
# - every UI case of tests/ui, which must fail to compile with the first error
#   line of its .stderr (error codes aside: they changed between compilers)
#   and with exactly the derive's own messages ("help: message: …"). The rest
#   of the .stderr texts are those of the current compiler.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
scripts/setup.sh >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tools/debian_rustc.sh "$work" cargo libstd-rust-dev libgit2-1.5 libmbedtls14 libmbedx509-1 libmbedcrypto7 \
  libhttp-parser2.9
cd "$work"
echo "msrv_check: downloaded $(awk '{printf "%.1f MiB", $1 / 1048576}' downloaded.bytes) of Debian packages"
export LD_LIBRARY_PATH=$work/root/usr/lib/x86_64-linux-gnu
export RUSTC=$work/root/usr/bin/rustc RUSTDOC=$work/root/usr/bin/rustdoc
export CARGO_TARGET_DIR=$work/target
cargo=$work/root/usr/bin/cargo
echo "msrv_check: $($RUSTC --version), $($cargo --version)"

# The working tree as it is, without the lockfile and target directory of
# the current toolchain (a newer lockfile is unreadable for this cargo).
mkdir src
(cd "$repo" && git ls-files -z --cached --others --exclude-standard |
  xargs -0 sh -c 'for f; do [ -f "$f" ] && printf "%s\0" "$f"; done' sh |
  tar --null -T - -cf -) | tar -xf - -C src

# The UI cases, one at a time as the main file of a user crate.
mkdir -p "$work/ui/src"
cat > "$work/ui/Cargo.toml" <<TOML
[package]
name = "msrv-ui"
version = "0.0.0"
edition = "2021"
rust-version = "1.63"

[dependencies]
quarnel = { path = "$work/src" }

[workspace]
TOML
touch "$work/ui/src/main.rs"

# configure DIR...: each crate directory gets the cargo configuration.
configure() {
  for d in "$@"; do
    mkdir -p "$d/.cargo"
    cp "$work/cargo-config.toml" "$d/.cargo/config.toml"
  done
}
if [ -f "$repo/.cargo/config.toml" ]; then
  cp "$repo/.cargo/config.toml" "$work/cargo-config.toml"
else
  # The current cargo (not this one: its index protocol would clone all of
  # crates.io's index) resolves and fetches; a lockfile resolved for Rust 1.63
  # is of a version that cargo 1.65 reads.
  for d in "$work/src" "$work/ui"; do
    (cd "$d" && cargo generate-lockfile --quiet --config 'resolver.incompatible-rust-versions="fallback"')
  done
  (cd "$work/src" && cargo vendor --quiet --versioned-dirs --respect-source-config -s "$work/ui/Cargo.toml" \
    $(for e in tests/editions/*/Cargo.toml; do printf -- '-s %s ' "$e"; done) "$work/vendor" >/dev/null)
  printf '[source.crates-io]\nreplace-with = "vendored"\n\n[source.vendored]\ndirectory = "%s"\n' \
    "$work/vendor" >"$work/cargo-config.toml"
fi
configure "$work/src" "$work/ui"

cd "$work/src"
"$cargo" test -q --lib --test behaviour --test macro_generated
"$cargo" test -q --doc
echo "msrv_check: lib, doc, behaviour and macro tests pass"
"$cargo" run -q --example showcase >/dev/null
echo "msrv_check: examples/showcase.rs runs"
"$cargo" build -q -p quarnel-expand
"$CARGO_TARGET_DIR/debug/quarnel-expand" --no-rustfmt tests/expand/showcase.rs | cmp -s - tests/expand/showcase.expected ||
  { echo "msrv_check: quarnel-expand does not print tests/expand/showcase.expected" >&2; exit 1; }
echo "msrv_check: quarnel-expand builds and prints the committed expansion"

for e in e2015 e2018 e2021 no_std; do
  cmd=run
  [ "$e" = no_std ] && cmd=build
  (cd "tests/editions/$e" && "$cargo" "$cmd" -q >/dev/null)
done
echo "msrv_check: the edition crates 2015, 2018, 2021 and no_std build (and run)"

# The UI cases, one at a time as the main file of the user crate.
first_error() { grep -m1 -E '^error(\[E[0-9]+\])?: ' | sed -E 's/^error\[E[0-9]+\]/error/; s/:$//'; }
own_messages() { grep -E '^ *= help: message: ' | sed -E 's/^ *//' || true; }
failed=0
for case in tests/ui/*.rs; do
  cp "$case" "$work/ui/src/main.rs"
  if (cd "$work/ui" && "$cargo" check -q 2>"$work/ui.err"); then
    echo "msrv_check: $case compiles" >&2
    failed=1
    continue
  fi
  expected=${case%.rs}.stderr
  if [ "$(first_error <"$work/ui.err")" != "$(first_error <"$expected")" ] ||
    [ "$(own_messages <"$work/ui.err")" != "$(own_messages <"$expected")" ]; then
    echo "msrv_check: $case fails otherwise than $expected says:" >&2
    cat "$work/ui.err" >&2
    failed=1
  fi
done
[ "$failed" = 0 ]
echo "msrv_check: every UI case fails with its first error and the derive's own messages"
echo "msrv_check: all passed with $($RUSTC --version)"
