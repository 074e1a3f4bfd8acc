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
#   8. ccache hits for every unit from a second target directory.
#   9. With -g and --remap-path-prefix, the proc-macro library from two
#      target directories is the same file, and holds no unmapped path.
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
gnu_flags=$(sed -n 's/^gnu //p' "$flags_file")
msvc_flags=$(sed -n 's/^msvc //p' "$flags_file")
# The core's sources: the files of the units of src/core_sources.txt.
core_sources() { sed -n 's/^[^#][^ ]* //p' "$repo/src/core_sources.txt" | tr ' ' '\n' | sed "s|^|$repo/src/|"; }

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
