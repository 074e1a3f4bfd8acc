#!/usr/bin/env bash
# tests/windows/check.sh [BUILD_DIR]: the derive's Windows code, as far as a
# Linux machine proves it (BUILD_DIR: build-windows).
#   1. build.rs type-checks for x86_64-pc-windows-gnu, where cfg(windows)
#      holds (compile_msvc and every other Windows-only path), with Debian's
#      rustc 1.63, its Windows standard library and Debian's cc crate; the
#      same build.rs with an error put into compile_msvc must fail. The
#      bridge and src/lib.rs type-check for that target too, the bridge's
#      layout assertions evaluated for the Windows ABI.
#   2. build.rs, built for this host, runs as cargo runs it on a MinGW-w64
#      Windows host (TARGET and HOST x86_64-pc-windows-gnu, the target's
#      CARGO_CFG_* values) with MinGW-w64's compiler, archiver and linker:
#      it compiles the units, archives them and links the guard's DLL, which
#      exports the entry points and imports only the C runtime; a compiler
#      that forces exceptions past the core's flags, and flags that rename an
#      entry point, are refused with one sentence naming the variable.
#   3. The C++ tests built with MinGW-w64 (tests/windows/mingw-w64.cmake,
#      QUARNEL_PORTABLE_TESTS, GoogleTest from its sources) run under wine,
#      the expansion past 4 GiB included. Left out: tests/cpp/expand_tool*,
#      which run the quarnel-expand binary with fork, exec and POSIX
#      descriptors.
# Needs what scripts/setup.sh installs; downloads Debian's rustc 1.63
# (tools/debian_rustc.sh) into a scratch directory.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
build=$repo/${1:-build-windows}
scripts/setup.sh >/dev/null
work=$(mktemp -d)
# A wine prefix of this run, outside the repository: its drive Z: links to /,
# which a walk of the package's files would follow. No Mono or Gecko.
export WINEPREFIX=$work/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The wine server of this prefix alone, which outlives its programs.
cleanup() {
  if [ -d "$WINEPREFIX" ]; then wineserver -k 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
pass() { echo "windows check: $*"; }
fail() { echo "windows check FAILED: $*" >&2; exit 1; }
target=x86_64-pc-windows-gnu
mingw=x86_64-w64-mingw32

# 1. build.rs for the Windows target.
tools/debian_rustc.sh "$work"
rustc163() { LD_LIBRARY_PATH=$work/root/usr/lib/x86_64-linux-gnu "$work/root/usr/bin/rustc" "$@"; }
# The Windows standard library that scripts/setup.sh installs, in the sysroot
# of the unpacked compiler.
ln -s /usr/lib/rustlib/$target "$work/root/usr/lib/rustlib/$target"
cc_src=$(printf '%s\n' /usr/share/cargo/registry/cc-1.* | sort -V | tail -1)
mkdir "$work/meta"
rustc163 --edition 2018 --crate-name cc --crate-type lib --target $target --emit=metadata --cap-lints allow \
  -o "$work/meta/libcc.rmeta" "$cc_src/src/lib.rs"
type_check() {
  rustc163 --edition 2021 --crate-name build_script_build --crate-type bin --target $target --emit=metadata \
    -D warnings --extern cc="$work/meta/libcc.rmeta" -o "$work/meta/build.rmeta" "$1"
}
type_check build.rs || fail "build.rs does not compile for $target (messages above)"
# (the error goes after the first opening brace that follows #[cfg(windows)]:
# that of compile_msvc)
awk '/^#\[cfg\(windows\)\]/ { w = 1 } { print } w && /\{$/ { print "    let _: () = 0;"; w = 0 }' build.rs >"$work/broken_build.rs"
cmp -s build.rs "$work/broken_build.rs" && fail "no #[cfg(windows)] item in build.rs to put an error into"
if type_check "$work/broken_build.rs" 2>"$work/broken.err"; then
  fail "build.rs with an error in compile_msvc type-checks for $target: the check proves nothing"
fi
grep -q 'mismatched types' "$work/broken.err" || fail "build.rs with an error in compile_msvc: $(cat "$work/broken.err")"
pass "build.rs type-checks for $target with $(rustc163 --version) and $(basename "$cc_src"); an error in compile_msvc fails it"
# The bridge and the derive's crate for the same target: the bridge's
# compile-time layout assertions hold for the Windows ABI.
rustc163 --edition 2021 --crate-name quarnel_bridge --crate-type lib --target $target --emit=metadata -D warnings \
  -o "$work/meta/libquarnel_bridge.rmeta" bridge/src/lib.rs || fail "the bridge does not compile for $target"
rustc163 --edition 2021 --crate-name quarnel --crate-type proc-macro --target $target --emit=metadata -D warnings \
  --extern quarnel_bridge="$work/meta/libquarnel_bridge.rmeta" -o "$work/meta/libquarnel.rmeta" src/lib.rs ||
  fail "src/lib.rs does not compile for $target"
pass "the bridge (its layout assertions) and src/lib.rs type-check for $target"

# 2. build.rs run as on a MinGW-w64 host.
rustc --edition 2021 -o "$work/build-script" build.rs
printf '#!/bin/sh\nexec %s-g++ "$@" -fexceptions\n' $mingw >"$work/g++-exceptions"
chmod +x "$work/g++-exceptions"
# run_build_script OUT_DIR CXX [VAR=VALUE...]: the build script's status; its
# output in OUT_DIR.log
run_build_script() {
  local dir=$1 cxx=$2
  shift 2
  mkdir -p "$dir"
  (cd "$dir" && env -i PATH="$PATH" CARGO_MANIFEST_DIR="$repo" OUT_DIR="$dir" TARGET=$target HOST=$target \
    CARGO_CFG_TARGET_OS=windows CARGO_CFG_TARGET_ENV=gnu CARGO_CFG_TARGET_FAMILY=windows \
    CARGO_CFG_TARGET_ARCH=x86_64 CARGO_CFG_TARGET_POINTER_WIDTH=64 NUM_JOBS=2 OPT_LEVEL=0 PROFILE=debug DEBUG=true \
    RUSTC_LINKER=$mingw-gcc CXX_${target//-/_}="$cxx" AR_${target//-/_}=$mingw-ar "$@" \
    "$work/build-script" >"$dir.log" 2>&1)
}
# stops LOG PATTERN: the build script failed with one sentence, which matches
# PATTERN
stops() { [ "$(grep -c '^error: ' "$1")" = 1 ] && grep -q "^error: $2" "$1"; }
out=$work/out
run_build_script "$out" $mingw-g++ || fail "build.rs with MinGW-w64: $(cat "$out.log")"
grep -qx 'cargo:rustc-link-lib=static=quarnel_core' "$out.log" || fail "build.rs names no core to link: $(cat "$out.log")"
for entry in quarnel_expand quarnel_output_free; do
  $mingw-nm "$out/libquarnel_core.a" | grep -q " T $entry\$" || fail "libquarnel_core.a does not define $entry"
done
# the archive's members are objects for Windows on x86-64
members=$($mingw-objdump -a "$out/libquarnel_core.a" | grep -c 'file format pe-x86-64')
[ "$members" -gt 0 ] || fail "libquarnel_core.a holds no x86-64 COFF objects"
$mingw-objdump -f "$out/link_check.so" | grep -q 'file format pei-x86-64' || fail "the guard made no x86-64 DLL"
exports=$($mingw-objdump -p "$out/link_check.so")
for entry in quarnel_expand quarnel_output_free; do
  grep -qE "\] $entry\$" <<<"$exports" || fail "the guard's DLL does not export $entry"
done
dlls=$(sed -n 's/^\tDLL Name: //p' <<<"$exports" | sort | tr '\n' ' ')
[ "$dlls" = "KERNEL32.dll msvcrt.dll " ] || fail "the guard's DLL imports $dlls(the C runtime alone expected)"
pass "build.rs with MinGW-w64: $members objects archived, the guard's DLL exports the entry points and imports $dlls"
if run_build_script "$work/out-exceptions" "$work/g++-exceptions"; then
  fail "build.rs accepted a core compiled with exceptions forced past its flags"
fi
var=CXX_${target//-/_}
stops "$work/out-exceptions.log" \
  "quarnel's C++ core, compiled by \`$work/g++-exceptions\` (from $var), does not link.*point $var at another compiler, or unset $var\$" ||
  fail "exceptions forced past the core's flags are not refused with one sentence: $(cat "$work/out-exceptions.log")"
pass "build.rs with MinGW-w64 refuses a core that needs the C++ runtime (exceptions forced past its flags)"
var=CXXFLAGS_${target//-/_}
if run_build_script "$work/out-renamed" $mingw-g++ "$var=-Dquarnel_output_free=quarnel_output_renamed"; then
  fail "build.rs accepted a core without the entry point quarnel_output_free"
fi
stops "$work/out-renamed.log" "quarnel's C++ core, compiled by .*does not link.*remove it from $var\$" ||
  fail "a core without an entry point is not refused with one sentence naming $var: $(cat "$work/out-renamed.log")"
pass "build.rs with MinGW-w64 refuses a core without an entry point, naming $var"

# 3. The C++ tests as Windows programs under wine.
start=$(date +%s)
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$repo/tests/windows/mingw-w64.cmake" -DQUARNEL_PORTABLE_TESTS=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; fail "cmake"; }
cmake --build "$build" -j "$(nproc)" --target quarnel_tests >"$build/build.log" 2>&1 ||
  { tail -50 "$build/build.log"; fail "the MinGW-w64 build of the C++ tests (log: $build/build.log)"; }
pass "the C++ tests built with MinGW-w64 in $(($(date +%s) - start)) s"
# The Rust standard library's view of Unicode for the cross-check, written by
# the host as tools/CMakeLists.txt writes it for the Linux build.
mkdir -p "$build/tools"
rustc -O --edition 2021 -o "$work/unicode_view" tools/unicode/unicode_view.rs
"$work/unicode_view" >"$build/tools/unicode_view.txt"
start=$(date +%s)
wineboot --init >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; fail "wineboot"; }
wineserver -w
pass "wine $(wine --version) ready in $(($(date +%s) - start)) s"
start=$(date +%s)
status=0
wine "$build/quarnel_tests.exe" >"$build/wine_tests.log" 2>&1 || status=$?
grep -E '^\[  (SKIPPED \]|FAILED  \]|PASSED  \])|^\[==========\] [0-9]+ tests? from' "$build/wine_tests.log" || true
if [ "$status" != 0 ] || ! grep -q '^\[  PASSED  \]' "$build/wine_tests.log"; then
  grep -B20 '^\[  FAILED  \]' "$build/wine_tests.log" | head -200
  fail "the C++ tests under wine (exit $status; log: $build/wine_tests.log)"
fi
pass "the C++ tests pass as Windows programs under wine in $(($(date +%s) - start)) s" \
  "(left out: tests/cpp/expand_tool*_test.cc, POSIX only)"
