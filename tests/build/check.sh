#!/usr/bin/env bash
# How the derive builds, as a user meets it: a small crate using it is built
# from scratch in target/build-check/ under each setting below, and each
# check fails loudly.
#   1. The built proc-macro library needs no C++ runtime (ldd, nm).
#   2. CXX=clang++ CXXFLAGS=-stdlib=libc++ builds and runs, nothing else set.
#   3. No C++ compiler: one clear sentence, not a panic.
#   4. A change of CXXFLAGS rebuilds the core; an edit of src/lib.rs alone
#      does not recompile it.
#   5. The core compiles with MinGW-w64 (C++17, -pedantic-errors): a smoke
#      test for Windows, where MSVC itself cannot run here.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
root=$repo/target/build-check
user=$root/user
fails=0
fail() { echo "build check FAILED: $*" >&2; fails=$((fails + 1)); }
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

clean_build() {  # env... ; prints cargo's output, returns its status
  (cd "$user" && rm -rf target && env "$@" cargo build -j2 2>&1)
}
built_lib() { ls "$user"/target/debug/deps/libquarnel-*.so 2>/dev/null | head -1; }

# 1. No C++ runtime.
if out=$(clean_build X=1); then
  lib=$(built_lib)
  if ldd "$lib" | grep -qE 'libstdc\+\+|libc\+\+'; then fail "$lib links a C++ runtime: $(ldd "$lib")"; fi
  # (glibc's own __cxa_finalize and __cxa_thread_atexit_impl belong to the C runtime)
  runtime=$(nm -D --undefined-only "$lib" | grep -v '@GLIBC_' | c++filt | grep -E 'operator new|operator delete|__cxa_|__gxx_|std::' || true)
  if [ -n "$runtime" ]; then fail "$lib needs C++ runtime symbols: $runtime"; else pass "no C++ runtime in $(basename "$lib")"; fi
  [ "$(cd "$user" && ./target/debug/build_check_user)" = ok ] || fail "the user crate does not run"
else
  fail "the default build failed: $out"
fi

# 2. libc++, with no other variable.
if command -v clang++ >/dev/null; then
  if out=$(clean_build CXX=clang++ CXXFLAGS=-stdlib=libc++) && [ "$(cd "$user" && ./target/debug/build_check_user)" = ok ]; then
    pass "CXX=clang++ CXXFLAGS=-stdlib=libc++ builds and runs"
  else
    fail "the libc++ build: $out"
  fi
fi

# 3. No compiler.
if out=$(clean_build CXX=/nonexistent/c++); then
  fail "a build without a compiler succeeded"
elif ! grep -q 'error: quarnel needs a C++17 compiler to build, but `/nonexistent/c++` could not be run' <<<"$out" \
    || ! grep -q 'apt install g++' <<<"$out" || ! grep -q 'CXX environment variable' <<<"$out"; then
  fail "no clear message without a compiler: $out"
elif grep -qE 'panicked|ToolNotFound|RUST_BACKTRACE' <<<"$out"; then
  fail "the missing compiler shows a panic: $out"
else
  pass "a missing compiler is one sentence"
fi

# 4. Rebuilds: by the C++ settings, and not by the Rust side alone.
objects() { stat -c '%Y.%y' "$user"/target/debug/build/quarnel-*/out/*.o 2>/dev/null | sort | tr '\n' ' '; }
(cd "$user" && rm -rf target && cargo build -q -j2)
before=$(objects)
sleep 1
touch "$repo/src/lib.rs"
(cd "$user" && cargo build -q -j2)
[ "$(objects)" = "$before" ] && pass "an edit of src/lib.rs does not recompile the C++" || fail "touching src/lib.rs recompiled the C++"
sleep 1
(cd "$user" && CXXFLAGS=-DQUARNEL_BUILD_CHECK cargo build -q -j2)
if [ "$(objects)" != "$before" ]; then
  pass "a change of CXXFLAGS rebuilds the core"
else
  fail "a change of CXXFLAGS did not rebuild the core"
fi

# 5. MinGW-w64.
if command -v x86_64-w64-mingw32-g++ >/dev/null; then
  mingw_ok=1
  while IFS= read -r f; do
    x86_64-w64-mingw32-g++ -std=c++17 -pedantic-errors -Wall -Werror -fno-exceptions -fno-rtti \
      -fsyntax-only -I "$repo/src" "$f" || { fail "MinGW-w64 cannot compile $f"; mingw_ok=0; }
  done < <(find "$repo/src" -name '*.cc' -not -path '*/standalone/*' | sort)
  [ $mingw_ok = 1 ] && pass "the core compiles with MinGW-w64"
else
  fail "x86_64-w64-mingw32-g++ is missing (scripts/setup.sh installs it)"
fi

[ $fails = 0 ] || { echo "$fails build check(s) failed" >&2; exit 1; }
