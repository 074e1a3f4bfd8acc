#!/usr/bin/env bash
# How the derive builds, as a user meets it: a small crate using it is built
# under each setting below (in target/build-check/), and each check fails
# loudly.
#   1. The built proc-macro library needs no C++ runtime (ldd, nm), and
#      loads with dlopen(RTLD_NOW) into a process that has none.
#   2. CXX=clang++ CXXFLAGS=-stdlib=libc++ builds and runs, nothing else set.
#   3. No C++ compiler: one clear sentence, not a panic.
#   4. A change of CXXFLAGS rebuilds the core; an edit of src/lib.rs alone
#      does not recompile it.
#   5. The core compiles with MinGW-w64 (C++17, -pedantic-errors), and with
#      clang-cl in the MSVC dialect, once as clang and once as a compiler that
#      is neither clang nor GCC (the branches only MSVC takes), against stubs
#      of the C headers that only a Windows SDK has (tests/build/msvc_include).
#   6. The flags that distributions and CI jobs set (LTO, exceptions, RTTI,
#      sanitizers, coverage, profiling, instrumentation, Fedora's whole set)
#      give a derive that works and loads without a C++ runtime; a flag that
#      makes objects the host cannot load (-m32, exceptions forced past the
#      core's flags, LTO-only objects) or that the compiler refuses stops the
#      build script with one sentence naming the variable that holds it.
#   7. A compiler path with a space in it; a bad CXX_<target> beside a good
#      CXX is named in the message.
#   8. ccache, and sccache as a CXX wrapper, hit for every unit from a
#      second target directory.
#   9. With -g and --remap-path-prefix, the proc-macro library from two
#      target directories is the same file, and holds no unmapped path.
#  10. Faults of the environment and of the tools, each made by a wrapper
#      compiler or archiver, stop the build script with one sentence that
#      names what happened and blames no flag and no missing compiler, and
#      the next build works: a disk that fills during the compile (a small
#      tmpfs in a mount namespace of its own, with and without CXXFLAGS), a
#      compiler killed by a signal as it writes its object (or a program it
#      runs; no partial object is left), a compiler that exits 0 without
#      writing its object (after a good build and in a fresh target
#      directory), an archiver that writes nothing, an empty archive or one
#      without an index.
#  11. With no `cc` on PATH and RUSTFLAGS=-Clinker=gcc, the derive builds and
#      works: the build script links as rustc does.
#  12. The core holds no function that the derive never runs: its objects,
#      as build.rs builds them (with -ffunction-sections), linked with
#      --gc-sections from the entry points, lose none.
# The checks run in two groups at once, each cargo build with -j2.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
root=$repo/target/build-check
user=$root/user
flags_file=$repo/src/core_flags.txt
mkdir -p "$root"
fail() { echo "build check FAILED: $*" >&2; }
pass() { echo "build check: $*"; }

mkdir -p "$user/src"
cat > "$user/Cargo.toml" <<EOF
[package]
name = "build_check_user"
version = "0.1.0"
edition = "2021"

[dependencies]
quarnel = { path = "$repo" }

[workspace]
EOF
cat > "$user/src/main.rs" <<'EOF'
#[derive(quarnel::Quarnel)]
pub enum E { A, B(u8), C { x: u8 } }

fn main() {
    assert!(E::A.is_a());
    assert_eq!(E::B(7).into_b().ok(), Some(7));
    assert_eq!(E::C { x: 3 }.as_c(), Some(&3));
    println!("ok");
}
EOF
# Debian's packaged crates when crates.io is out of reach (scripts/setup.sh).
if [ -f "$repo/.cargo/config.toml" ]; then mkdir -p "$user/.cargo" && cp "$repo/.cargo/config.toml" "$user/.cargo/"; fi

# build DIR env... : a build of the user crate with target directory DIR;
# prints cargo's output, returns its status
build() { local dir=$1; shift; (cd "$user" && env CARGO_TARGET_DIR="$dir" "$@" cargo build -j2 2>&1); }
clean_build() { local dir=$1; rm -rf "$dir"; build "$@"; }
runs() { [ "$("$1"/debug/build_check_user 2>&1)" = ok ]; }
built_lib() { ls "$1"/debug/deps/libquarnel-*.so 2>/dev/null | head -1; }
# loads DIR: the proc-macro library of DIR loads with every symbol bound at
# once into python, which has no C++ runtime of its own (rustc may have one)
loads() { python3 -c 'import ctypes, os, sys; ctypes.CDLL(sys.argv[1], mode=os.RTLD_NOW)' "$(built_lib "$1")"; }
# stops OUTPUT ENDING: the build failed in quarnel's build script with one
# sentence that ends with ENDING, and not later in the user's crate
stops() {
  [ "$(grep -c "^ *error: .*$2\$" <<<"$1")" = 1 ] && grep -q 'failed to run custom build command for `quarnel' <<<"$1" \
    && ! grep -q E0463 <<<"$1"
}
# faulty KIND DIR WHAT ENDING ENV... : the build of DIR with ENV stops in
# quarnel's build script with one sentence ending in ENDING (a regular
# expression) that blames no flag and no missing compiler; a fault of KIND
# compile leaves no object, whole or partial; the next build without ENV
# works
faulty() {
  local kind=$1 dir=$2 what=$3 ending=$4 out; shift 4
  if out=$(build "$dir" "$@"); then
    fail "$what: the build succeeded"
  elif ! stops "$out" "$ending" || grep -qE 'remove it from|needs a C\+\+17 compiler' <<<"$out"; then
    fail "$what: $out"
  elif [ "$kind" = compile ] && ls "$dir"/debug/build/quarnel-*/out/*.o 2>/dev/null; then
    fail "$what: objects are left behind"
  elif ! out=$(build "$dir") || ! runs "$dir"; then
    fail "$what: the next build failed: $out"
  else
    pass "$what stops the build script with one sentence, and the next build works"
  fi
}
# disk_full DIR OUT_DIR FILL: with OUT_DIR (of DIR) on a tmpfs, and FILL a
# compiler that fills it first, the build stops naming the full disk, with
# and without CXXFLAGS; then the next build works (run in a mount namespace)
disk_full() {
  local dir=$1 out_dir=$2 fill=$3 flags what out
  mount -t tmpfs -o size=4m tmpfs "$out_dir"
  for flags in -O1 ""; do
    what="a disk full during the compile${flags:+, with CXXFLAGS=$flags}"
    out=$(build "$dir" CXX="$fill" CXXFLAGS="$flags") && fail "$what: the build succeeded"
    rm -f "$out_dir/fill"
    if ! stops "$out" "cannot be written: No space left on device (os error 28) (its messages are above)" \
        || grep -qE 'remove it from|needs a C\+\+17 compiler' <<<"$out"; then
      fail "$what: $out"
    elif ! build "$dir" >/dev/null || ! runs "$dir"; then
      fail "$what: the next build failed"
    else
      pass "$what stops the build script with one sentence, and the next build works"
    fi
  done
}
# script NAME LINE... : an executable shell script in $root
script() { local path=$root/$1; shift; printf '#!/bin/sh\n' >"$path"; printf '%s\n' "$@" >>"$path"; chmod +x "$path"; echo "$path"; }
gnu_flags=$(sed -n 's/^gnu //p' "$flags_file")
msvc_flags=$(sed -n 's/^msvc //p' "$flags_file")
# The core's sources, each on its own: the files that the units of src/units/
# include.
core_sources() { sed -n 's|^#include "\(.*\)"$|'"$repo"'/src/\1|p' "$repo"/src/units/*.cc; }

# 12. Dead functions: every function of the core's objects (the build
# script's, one section each) stays when the linker keeps only what the C
# ABI's entry points reach. A function of src/ that the derive never calls
# belongs to the tests or the standalone backend, not here. A dead function
# of its own, linked along, shows that the check finds one.
dead_functions() {
  local t=$root/target-gc
  if ! out=$(clean_build "$t" CXXFLAGS=-ffunction-sections); then
    fail "the build for the dead-function check failed: $out"
    return
  fi
  local out_dir entries args=()
  out_dir=$(dirname "$(ls "$t"/debug/build/quarnel-*/out/*.o | head -1)")
  entries=$(sed -n 's/^void \(quarnel_[a-z_]*\)(.*/\1/p' "$repo/src/abi/quarnel_abi.h" | xargs)
  if [ "$(wc -w <<<"$entries")" != 2 ]; then
    fail "the dead-function check finds $(wc -w <<<"$entries") entry points in quarnel_abi.h, not 2"
    return
  fi
  for e in $entries; do args+=("-Wl,--require-defined=$e"); done
  echo 'namespace quarnel { int dead_function_canary(int x) { return x + 1; } }' >"$t/canary.cc"
  # shellcheck disable=SC2086
  c++ $gnu_flags -fPIC -ffunction-sections -c "$t/canary.cc" -o "$t/canary.o"
  if ! cc -shared -fno-lto -o "$t/gc.so" "$out_dir"/*.o "$t/canary.o" -Wl,--gc-sections \
      -Wl,--print-gc-sections "${args[@]}" 2>"$t/gc.log"; then
    fail "the --gc-sections link of the core failed: $(cat "$t/gc.log")"
    return
  fi
  # A section dropped while a copy of it stays (an inline function of both
  # units) is no loss: only functions missing from the library count.
  local dead
  dead=$(sed -n "s/.*removing unused section '\.text\.\([^'[]*\).*/\1/p" "$t/gc.log" | sort -u |
    comm -23 - <(nm "$t/gc.so" | awk '{ print $NF }' | sort -u) | c++filt)
  local canary="quarnel::dead_function_canary(int)"
  if ! grep -qxF "$canary" <<<"$dead"; then
    fail "the dead-function check does not find its own dead function: $(head -20 "$t/gc.log")"
  elif [ "$dead" != "$canary" ]; then
    fail "functions of src/ that $entries never reach: $(grep -vxF "$canary" <<<"$dead" | tr '\n' ' ')"
  else
    pass "every function of the core is reached from $entries"
  fi
}

group_a() {
  local t=$root/target-a
  # 1. No C++ runtime.
  if out=$(clean_build "$t" X=1); then
    lib=$(built_lib "$t")
    if ldd "$lib" | grep -qE 'libstdc\+\+|libc\+\+'; then fail "$lib links a C++ runtime: $(ldd "$lib")"; fi
    # (glibc's own __cxa_finalize and __cxa_thread_atexit_impl belong to the C runtime)
    runtime=$(nm -D --undefined-only "$lib" | grep -v '@GLIBC_' | c++filt | grep -E 'operator new|operator delete|__cxa_|__gxx_|std::' || true)
    if [ -n "$runtime" ]; then fail "$lib needs C++ runtime symbols: $runtime"; else pass "no C++ runtime in $(basename "$lib")"; fi
    runs "$t" || fail "the user crate does not run"
    loads "$t" || fail "$lib does not load with RTLD_NOW"
  else
    fail "the default build failed: $out"
  fi

  # 4. Rebuilds: by the C++ settings, and not by the Rust side alone.
  objects() { stat -c '%Y.%y' "$t"/debug/build/quarnel-*/out/*.o 2>/dev/null | sort | tr '\n' ' '; }
  before=$(objects)
  sleep 1
  touch "$repo/src/lib.rs"
  build "$t" X=1 >/dev/null
  [ "$(objects)" = "$before" ] && pass "an edit of src/lib.rs does not recompile the C++" || fail "touching src/lib.rs recompiled the C++"
  sleep 1
  build "$t" CXXFLAGS=-DQUARNEL_BUILD_CHECK >/dev/null
  if [ "$(objects)" != "$before" ]; then
    pass "a change of CXXFLAGS rebuilds the core"
  else
    fail "a change of CXXFLAGS did not rebuild the core"
  fi

  # 6. Flags that distributions and CI jobs set: each rebuilds the core in
  # the same target directory.
  while IFS='|' read -r cxx flags; do
    if out=$(build "$t" CXX="$cxx" CXXFLAGS="$flags") && runs "$t" && loads "$t"; then
      pass "CXX=$cxx CXXFLAGS='$flags' builds and works"
    else
      fail "CXX=$cxx CXXFLAGS='$flags': $out"
    fi
  done <<'EOF'
g++|-flto
g++|-flto=auto
clang++|-flto
clang++|-flto=thin
g++|-fsanitize=address
g++|-fsanitize=undefined
clang++|-fsanitize=address,undefined
g++|--coverage
clang++|--coverage
g++|-fprofile-arcs -ftest-coverage -fprofile-generate
clang++|-fprofile-instr-generate -fcoverage-mapping
g++|-O2 -flto -ffat-lto-objects -fsanitize=address
g++|-fexceptions
clang++|-fexceptions -frtti
g++|-O2 -flto=auto -ffat-lto-objects -fexceptions -g -grecord-gcc-switches -pipe -Wall -Werror=format-security -Wp,-D_FORTIFY_SOURCE=3 -Wp,-D_GLIBCXX_ASSERTIONS -fstack-protector-strong -fstack-clash-protection -fcf-protection
g++|-fsanitize-coverage=trace-pc
clang++|-fsanitize-coverage=trace-pc-guard
g++|-fsanitize=thread
clang++|-fsanitize=memory
clang++|-fsanitize=fuzzer-no-link
g++|-finstrument-functions
clang++|-finstrument-functions
EOF
  # Compilers that make objects the host cannot load whatever the flags say:
  # objects of LTO data only, and exceptions turned on after the core's own
  # flags. The variable to blame is CXX, not an empty CXXFLAGS.
  local wrapper=$root/wrapped-g++
  for extra in "-flto -fno-fat-lto-objects" "-fexceptions"; do
    printf '#!/bin/sh\nexec g++ "$@" %s\n' "$extra" > "$wrapper" && chmod +x "$wrapper"
    out=$(build "$t" CXX="$wrapper" CXXFLAGS=) && fail "a build with a compiler that adds $extra succeeded"
    if stops "$out" "point CXX at another compiler, or unset CXX" && grep -q "^ *error: quarnel's C++ core, compiled by \`$wrapper\` (from CXX), does not link" <<<"$out"; then
      pass "a compiler that adds $extra stops the build script with one sentence"
    else
      fail "a compiler that adds $extra: $out"
    fi
  done

  # 7. A compiler path with a space; the variable that chose a bad compiler.
  local spaced="$root/my compilers"
  mkdir -p "$spaced" && ln -sf "$(command -v g++)" "$spaced/g++"
  if out=$(build "$t" CXX="$spaced/g++") && runs "$t"; then
    pass "CXX naming a path with a space builds"
  else
    fail "CXX='$spaced/g++': $out"
  fi
  local target_var
  target_var=CXX_$(rustc -vV | sed -n 's/^host: //p' | tr - _)
  out=$(build "$t" "$target_var=bogus-c++" CXX=g++) && fail "a build with $target_var=bogus-c++ succeeded"
  if grep -q "\`bogus-c++\` (from $target_var) could not be run" <<<"$out" && grep -q "point $target_var at it, or unset $target_var" <<<"$out"; then
    pass "a bad $target_var is named beside a good CXX"
  else
    fail "a bad $target_var beside CXX=g++: $out"
  fi

  # 10. A compiler that writes nothing with new flags, after a good build:
  # never a success from the objects of the last compile.
  local nothing
  nothing=$(script cxx-nothing 'exit 0')
  faulty compile "$t" "a CXX that exits 0 and writes nothing" \
    "\`$nothing\` (from CXX) exited 0 without writing the object [^ ]* of quarnel's C++ core; point CXX at a compiler that writes its output, or unset CXX" \
    CXX="$nothing" CXXFLAGS=-DQUARNEL_BUILD_CHECK_NEW

  # 3. No compiler at all.
  out=$(build "$t" CXX=/nonexistent/c++) && fail "a build without a compiler succeeded"
  if ! grep -q 'error: quarnel needs a C++17 compiler to build, but `/nonexistent/c++` (from CXX) could not be run' <<<"$out" \
      || ! grep -q 'apt install g++' <<<"$out"; then
    fail "no clear message without a compiler: $out"
  elif grep -qE 'panicked|ToolNotFound|RUST_BACKTRACE' <<<"$out"; then
    fail "the missing compiler shows a panic: $out"
  else
    pass "a missing compiler is one sentence"
  fi
}

group_b() {
  dead_functions

  # 2. libc++, with no other variable.
  if command -v clang++ >/dev/null; then
    if out=$(clean_build "$root/target-b" CXX=clang++ CXXFLAGS=-stdlib=libc++) && runs "$root/target-b"; then
      pass "CXX=clang++ CXXFLAGS=-stdlib=libc++ builds and runs"
    else
      fail "the libc++ build: $out"
    fi
  else
    fail "clang++ is missing (scripts/setup.sh installs it)"
  fi

  # 8. ccache from two target directories.
  if command -v ccache >/dev/null; then
    export CCACHE_DIR=$root/ccache
    rm -rf "$CCACHE_DIR"
    clean_build "$root/target-cache1" CXX="ccache g++" >/dev/null
    ccache -z >/dev/null
    clean_build "$root/target-cache2" CXX="ccache g++" >/dev/null
    stats=$(ccache --print-stats)
    count() { awk -v k="$1" '$1 == k { print $2 }' <<<"$stats"; }
    hits=$(($(count direct_cache_hit) + $(count preprocessed_cache_hit)))
    units=$(ls "$root"/target-cache2/debug/build/quarnel-*/out/*.o | wc -l)
    if [ "$units" -gt 0 ] && [ "$hits" = "$units" ] && [ "$(count cache_miss)" = 0 ]; then
      pass "ccache: the second target directory hits for every unit ($hits hits, 0 misses)"
    else
      fail "ccache from a second target directory: $hits hits, $(count cache_miss) misses, $units units"
    fi
    unset CCACHE_DIR
  else
    fail "ccache is missing (scripts/setup.sh installs it)"
  fi

  # 8. sccache as a CXX wrapper, from two target directories, with its own
  # server (on a port of this run) and cache.
  if command -v sccache >/dev/null; then
    export SCCACHE_DIR=$root/sccache SCCACHE_SERVER_PORT=$((20000 + $$ % 20000)) SCCACHE_IDLE_TIMEOUT=60
    rm -rf "$SCCACHE_DIR"
    local stats=""
    if sccache --start-server >/dev/null; then
      clean_build "$root/target-sccache1" CXX="sccache c++" >/dev/null || true
      sccache --zero-stats >/dev/null || true
      clean_build "$root/target-sccache2" CXX="sccache c++" >/dev/null || true
      stats=$(sccache --show-stats) || true
      sccache --stop-server >/dev/null || true
    fi
    hits=$(awk '/^Cache hits \(C\/C\+\+\)/ { print $NF }' <<<"$stats")
    misses=$(awk '/^Cache misses / { print $NF }' <<<"$stats")
    units=$(ls "$root"/target-sccache2/debug/build/quarnel-*/out/*.o | wc -l)
    if [ "$units" -gt 0 ] && [ "${hits:-0}" = "$units" ] && [ "$misses" = 0 ]; then
      pass "sccache: the second target directory hits for every unit ($hits hits, 0 misses)"
    else
      fail "sccache from a second target directory: ${hits:-no} hits, ${misses:-no} misses, $units units: $stats"
    fi
    unset SCCACHE_DIR SCCACHE_SERVER_PORT SCCACHE_IDLE_TIMEOUT
  else
    fail "sccache is missing (scripts/setup.sh installs it)"
  fi

  # 10. A compiler that writes nothing in a fresh target directory (no
  # objects of an earlier compile: the archiver is not blamed); a compiler
  # killed; archivers that write nothing, an empty archive, or one without
  # an index.
  local t=$root/target-fresh nothing
  nothing=$(script cxx-nothing-b 'exit 0')
  rm -rf "$t"
  faulty compile "$t" "a CXX that exits 0 and writes nothing, in a fresh target directory" \
    "\`$nothing\` (from CXX) exited 0 without writing the object [^ ]* of quarnel's C++ core; point CXX at a compiler that writes its output, or unset CXX" \
    CXX="$nothing"
  # A compiler killed by a signal as it writes its object, or whose driver
  # reports a program of its own killed.
  local killer kill_cc1
  killer=$(script cxx-killed 'for arg; do [ "${prev:-}" = -o ] && printf partial >"$arg"; prev=$arg; done' 'kill -KILL $$')
  kill_cc1=$(script kill-cc1 'case "$1" in *cc1plus) kill -KILL $$ ;; esac' 'exec "$@"')
  for flags in -O1 ""; do
    faulty compile "$t" "a compiler killed by SIGKILL as it writes its object${flags:+ (CXXFLAGS=$flags)}" \
      "stopped: the compiler was killed by signal 9 (SIGKILL)" CXX="$killer" CXXFLAGS="$flags"
  done
  faulty compile "$t" "a program of the compiler killed by SIGKILL, with CXXFLAGS=-O1" \
    "stopped: a program that the compiler ran was killed by a signal (its messages are above)" \
    CXX="g++ -wrapper $kill_cc1" CXXFLAGS=-O1
  local remedy="; point AR at an archiver such as binutils' \`ar\`, or unset AR"
  local empty_ar no_index
  empty_ar=$(script ar-empty 'printf "!<arch>\\n" >"$2"')
  no_index=$(script ar-no-index 'out=$2; shift 2' 'exec ar rcS "$out" "$@"')
  faulty archive "$t" "AR=true" "\`true\` (from AR) crs, making quarnel's C++ core into a library, exited 0 without writing libquarnel_core.a$remedy" AR=true
  faulty archive "$t" "an AR that writes an empty archive" "\`$empty_ar\` (from AR) crs, making .*, wrote libquarnel_core.a, which does not hold [^ ]*\.o$remedy" AR="$empty_ar"
  faulty archive "$t" "an AR that writes no index" "\`$no_index\` (from AR) crs, making .*, wrote libquarnel_core.a without an index that defines quarnel_expand$remedy" AR="$no_index"

  # 10. A disk that fills during the compile: OUT_DIR on a tmpfs that the
  # compiler fills before it runs, in a mount namespace of its own (root's,
  # else a user namespace's), which goes with the mount when the check ends.
  local fill ns=(unshare --mount)
  fill=$(script cxx-fill 'dd if=/dev/zero of="$PWD/fill" bs=64k 2>/dev/null' 'exec g++ "$@"')
  "${ns[@]}" true 2>/dev/null || ns=(unshare --user --map-root-user --mount)
  if "${ns[@]}" true; then
    local out_dir
    out_dir=$(ls -d "$t"/debug/build/quarnel-*/out | head -1)
    "${ns[@]}" bash -c "set -euo pipefail; user='$user'; $(declare -f fail pass build runs stops disk_full)
      disk_full '$t' '$out_dir' '$fill'" || fail "the check of a full disk stopped (its messages are above)"
  else
    fail "no mount namespace for the check of a full disk (unshare needs root or user namespaces)"
  fi

  # 11. No `cc` on PATH, and rustc told to link with gcc: PATH holds only
  # the tools of the build.
  local bin=$root/no-cc-bin tool
  rm -rf "$bin" && mkdir -p "$bin"
  for tool in cargo rustc rustup gcc g++ c++ ar as ld; do
    if command -v "$tool" >/dev/null; then ln -s "$(command -v "$tool")" "$bin/$tool"; fi
  done
  if PATH=$bin command -v cc >/dev/null; then
    fail "cc is on the PATH made without it"
  elif out=$(clean_build "$root/target-no-cc" PATH="$bin" RUSTFLAGS=-Clinker=gcc) && runs "$root/target-no-cc"; then
    pass "no cc on PATH, RUSTFLAGS=-Clinker=gcc: builds and works"
  else
    fail "no cc on PATH, RUSTFLAGS=-Clinker=gcc: $out"
  fi

  # 9. -g and --remap-path-prefix: the same library from two directories.
  local libs=()
  for t in "$root/target-remap1" "$root/target-remap2"; do
    clean_build "$t" CXXFLAGS=-g RUSTFLAGS="--remap-path-prefix=$repo=/quarnel" >/dev/null || fail "the -g build in $t"
    libs+=("$(built_lib "$t")")
  done
  if ! cmp -s "${libs[0]}" "${libs[1]}"; then
    fail "-g with --remap-path-prefix: ${libs[0]} and ${libs[1]} differ"
  elif grep -qaF "$repo" "${libs[0]}" || grep -qaF "$root/target-remap1" "${libs[0]}"; then
    fail "-g with --remap-path-prefix: ${libs[0]} holds an unmapped path"
  else
    pass "-g with --remap-path-prefix gives the same library from two directories"
  fi

  # 6. Flags that stop the build script, each with one sentence naming
  # CXXFLAGS: objects for another architecture (-m32: with a 32-bit
  # multilib the link for the host refuses them, without one the compiler
  # refuses the flag), exceptions forced past the core's flags, objects
  # without an entry point, a flag the compiler refuses (the compiler is not
  # blamed).
  local t=$root/target-flags
  while IFS='|' read -r cxx flags; do
    out=$(build "$t" CXX="$cxx" CXXFLAGS="$flags") && fail "CXX=$cxx CXXFLAGS='$flags' built"
    if ! stops "$out" "remove it from CXXFLAGS"; then
      fail "CXX=$cxx CXXFLAGS='$flags' does not stop with one sentence: $out"
    elif grep -q 'needs a C++17 compiler' <<<"$out"; then
      fail "CXX=$cxx CXXFLAGS='$flags' blames the compiler: $out"
    else
      pass "CXX=$cxx CXXFLAGS='$flags' stops the build script with one sentence"
    fi
  done <<'EOF'
g++|-m32
clang++|-m32
clang++|-Xclang -fcxx-exceptions -Xclang -fexceptions
g++|-Dquarnel_output_free=quarnel_output_renamed
clang++|-fuse-ld=lld -Werror
EOF

  # 5. Compilers of Windows: MinGW-w64 with the core's flags as build.rs
  # gives them, clang-cl with the MSVC ones, as clang and as neither clang
  # nor GCC. (clang-cl reads a path that starts with /w as an option:
  # sources come after --.)
  local tmp=$root/windows
  rm -rf "$tmp" && mkdir -p "$tmp"
  if command -v x86_64-w64-mingw32-g++ >/dev/null; then
    # shellcheck disable=SC2086
    if core_sources | xargs -P2 -I{} x86_64-w64-mingw32-g++ $gnu_flags -pedantic-errors -Wall -Werror \
        -fsyntax-only -I "$repo/src" {}; then
      pass "the core compiles with MinGW-w64"
    else
      fail "MinGW-w64 cannot compile the core (messages above)"
    fi
  else
    fail "x86_64-w64-mingw32-g++ is missing (scripts/setup.sh installs it)"
  fi
  if command -v clang-cl-14 >/dev/null; then
    for pass_flags in "" "/U__clang__"; do
      # shellcheck disable=SC2086
      if core_sources | OBJ_DIR=$tmp xargs -P2 -I{} sh -c 'clang-cl-14 "$@" /c "/Fo$OBJ_DIR/$(basename "$0" .cc).obj" -- "$0"' {} \
          $msvc_flags $pass_flags /W4 /WX /X -imsvc "$repo/tests/build/msvc_include" -I "$repo/src"; then
        pass "the core compiles with clang-cl, MSVC flags${pass_flags:+ and $pass_flags} ($(core_sources | wc -l) files)"
      else
        fail "clang-cl ${pass_flags:+with $pass_flags }cannot compile the core (messages above)"
      fi
    done
  else
    fail "clang-cl-14 is missing (scripts/setup.sh installs it)"
  fi
}

# Each group ends with a line of its own: one that stopped early has failed.
(group_a; echo "group a: done") >"$root/group_a.log" 2>&1 &
a=$!
(group_b; echo "group b: done") >"$root/group_b.log" 2>&1 &
b=$!
wait $a || true
wait $b || true
cat "$root/group_a.log" "$root/group_b.log"
fails=$(cat "$root/group_a.log" "$root/group_b.log" | grep -c '^build check FAILED' || true)
for g in a b; do
  grep -q "^group $g: done" "$root/group_$g.log" || { echo "build check FAILED: group $g stopped early" >&2; fails=$((fails + 1)); }
done
[ "$fails" = 0 ] || { echo "$fails build check(s) failed" >&2; exit 1; }
