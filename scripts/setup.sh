#!/usr/bin/env bash
# Installs what the build and the tests need, when it is missing, and points
# cargo at Debian's packaged crates when crates.io cannot be reached.
# Safe to run again: it only acts on what is absent.
set -euo pipefail
cd "$(dirname "$0")/.."

need_apt=()
command -v cmake >/dev/null || need_apt+=(cmake)
command -v g++ >/dev/null || need_apt+=(g++)
[ -f /usr/include/gtest/gtest.h ] || need_apt+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need_apt+=(libbenchmark-dev)
command -v python3 >/dev/null || need_apt+=(python3)
[ -x /usr/bin/time ] || need_apt+=(time)  # GNU time: peak memory in bench/expand_memory.sh
# tools/unicode/regenerate.sh (CI): npm fetches the Unicode data, node reads it
command -v node >/dev/null || need_apt+=(nodejs)
command -v npm >/dev/null || need_apt+=(npm)
# .ci/run checks the C++ formatting
command -v clang-format >/dev/null || need_apt+=(clang-format)
# fuzz/run.sh: clang with libFuzzer and the sanitizer runtimes
command -v clang++ >/dev/null || need_apt+=(clang)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need_apt+=(libclang-rt-14-dev)
# tests/build/check.sh: the core built against libc++, and cross-compiled for
# Windows as a smoke test of a compiler other than the host's
[ -f /usr/lib/llvm-14/include/c++/v1/new ] || need_apt+=(libc++-14-dev libc++abi-14-dev)
command -v x86_64-w64-mingw32-g++ >/dev/null || need_apt+=(g++-mingw-w64-x86-64)
# tests/build/check.sh: the MSVC dialect through clang-cl, and the compiler
# caches shared by two target directories; llvm-ar for objects of other
# platforms; unshare for a full disk in a mount namespace of its own
command -v clang-cl-14 >/dev/null || need_apt+=(clang-14)
[ -x /usr/lib/llvm-14/bin/llvm-ar ] || need_apt+=(llvm-14)
command -v ccache >/dev/null || need_apt+=(ccache)
command -v sccache >/dev/null || need_apt+=(sccache)
command -v unshare >/dev/null || need_apt+=(util-linux)
# tests/build/check.sh: -m32 builds a 32-bit core, which the derive's guard
# must refuse on a 64-bit host
if [ "$(uname -m)" = x86_64 ] && ! echo 'int main() {}' | g++ -m32 -x c++ - -o /dev/null 2>/dev/null; then
  need_apt+=(g++-multilib)
fi
# tests/windows/check.sh: the C++ tests built with MinGW-w64 against
# GoogleTest's sources and run under wine; build.rs type-checked for
# x86_64-pc-windows-gnu against the Windows standard library of Debian's
# rustc 1.63 (files under /usr/lib/rustlib/ that no other toolchain reads)
# and Debian's cc crate
[ -f /usr/src/googletest/CMakeLists.txt ] || need_apt+=(googletest)
ls -d /usr/share/cargo/registry/cc-[0-9]* >/dev/null 2>&1 || need_apt+=(librust-cc-dev)
{ command -v wine >/dev/null && [ -x /usr/lib/wine/wine64 ]; } || need_apt+=(wine wine64)
[ -d /usr/lib/rustlib/x86_64-pc-windows-gnu/lib ] || need_apt+=(libstd-rust-dev-windows)

# .ci/run lints the Rust with clippy, a component of the Rust toolchain (the
# tests do not need it)
if ! cargo clippy --version >/dev/null 2>&1; then
  if command -v rustup >/dev/null; then
    echo "setup: installing clippy (rustup component add clippy)"
    rustup component add clippy
  else
    echo "setup: cargo clippy is missing (.ci/run needs it): install your Rust toolchain's clippy" >&2
  fi
fi

crates_io_reachable() {
  command -v curl >/dev/null || return 1
  curl -s -o /dev/null -m 5 https://index.crates.io/config.json
}

use_debian_crates=0
if [ ! -f .cargo/config.toml ] && ! crates_io_reachable; then
  use_debian_crates=1
  for c in cc trybuild; do
    ls -d /usr/share/cargo/registry/$c-[0-9]* >/dev/null 2>&1 || need_apt+=("librust-$c-dev")
  done
fi

if [ ${#need_apt[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    echo "setup: installing ${need_apt[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need_apt[@]}" >/dev/null
  else
    echo "setup: missing packages (install them as root): ${need_apt[*]}" >&2
    exit 1
  fi
fi

if [ "$use_debian_crates" = 1 ]; then
  echo "setup: crates.io unreachable; using Debian's packaged crates (.cargo/config.toml)"
  mkdir -p .cargo
  cat > .cargo/config.toml <<'TOML'
# Written by scripts/setup.sh because crates.io could not be reached.
[source.crates-io]
replace-with = "debian"

[source.debian]
directory = "/usr/share/cargo/registry"
TOML
fi
