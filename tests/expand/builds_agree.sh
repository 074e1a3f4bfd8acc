#!/usr/bin/env bash
# The two builds of quarnel-expand are one program: runs the CMake binary and
# the cargo binary on the same inputs and requires the same standard output,
# standard error and exit status, byte for byte.
#
#   tests/expand/builds_agree.sh CMAKE_BINARY CARGO_BINARY
#
# Inputs: every Rust fixture of the repository, with and without rustfmt and
# from standard input; files that do not lex or parse; usage errors; a
# rustfmt that fails; a closed or full standard output; running out of memory.
set -uo pipefail
cd "$(dirname "$0")/../.."
if [ $# -ne 2 ] || [ ! -x "$1" ] || [ ! -x "$2" ]; then
  echo "usage: $0 CMAKE_BINARY CARGO_BINARY (both executable)" >&2
  exit 2
fi
a=$(realpath "$1")
b=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf 'enum E { A("unterminated }\n' > "$work/lex-error.rs"
printf '#[derive(Quarnel)]\nenum E { A(u8 }\n' > "$work/parse-error.rs"
printf '#[derive(Quarnel)]\nenum E { A, B(u8) }\n#[derive(Quarnel)]\nstruct S;\n' > "$work/mixed.rs"
printf 'use quarnel::{Quarnel as Q};\n#[derive(Q, quarnel::Other)]\nenum E { #[cfg(unix)] A, B(#[cfg(x)] u8) }\n' > "$work/warned.rs"
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "rustfmt: refused" >&2\nexit 3\n' > "$work/bin/rustfmt"
chmod +x "$work/bin/rustfmt"

passed=0
failed=0
# run NAME SHELL-COMMAND: $TOOL in the command is replaced by each binary.
run() {
  local name=$1 cmd=$2 side
  for side in a b; do
    local tool=${!side}
    (TOOL=$tool; eval "$cmd") >"$work/$side.out" 2>"$work/$side.err"
    echo $? >"$work/$side.status"
  done
  if cmp -s "$work/a.out" "$work/b.out" && cmp -s "$work/a.err" "$work/b.err" &&
     cmp -s "$work/a.status" "$work/b.status"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "DIFFERS: $name"
    echo "  status: cmake $(cat "$work/a.status"), cargo $(cat "$work/b.status")"
    diff "$work/a.out" "$work/b.out" | head -10 | sed 's/^/  stdout: /'
    diff "$work/a.err" "$work/b.err" | head -10 | sed 's/^/  stderr: /'
  fi
}

fixtures=(examples/*.rs tests/expand/*.rs tests/backends/*.rs tests/ui/*.rs tests/editions/*.rs
          tests/*.rs fuzz/corpus/source/*.rs "$work"/lex-error.rs "$work"/parse-error.rs "$work"/mixed.rs "$work"/warned.rs)
for f in "${fixtures[@]}"; do
  run "--no-rustfmt $f" '"$TOOL" --no-rustfmt "'"$f"'"'
done
# Through rustfmt (when it is on PATH) and from standard input.
for f in examples/showcase.rs tests/expand/showcase.rs tests/backends/cases.rs "$work"/mixed.rs; do
  run "$f" '"$TOOL" "'"$f"'"'
  run "- < $f" '"$TOOL" --no-rustfmt - < "'"$f"'"'
done
run "rustfmt that fails" 'PATH="'"$work"'/bin:$PATH" "$TOOL" tests/expand/showcase.rs'
run "closed standard output" '"$TOOL" --no-rustfmt tests/expand/showcase.rs >&-'
run "full standard output" '"$TOOL" --no-rustfmt tests/expand/showcase.rs > /dev/full'
run "--help to a full standard output" '"$TOOL" --help > /dev/full'
run "--version to a full standard output" '"$TOOL" --version > /dev/full'
# The tool's stderr goes to stdout; the shell's note on the abort (with a
# process id) to nowhere.
run "out of memory" '{ (ulimit -v 262144 -c 0; exec "$TOOL" - < /dev/zero) 2>&1; echo "status $?"; } 2>/dev/null'
run "no arguments" '"$TOOL"'
run "--help" '"$TOOL" --help'
run "--version" '"$TOOL" --version'
run "unknown option" '"$TOOL" --bogus tests/expand/showcase.rs'
run "two files" '"$TOOL" tests/expand/showcase.rs examples/showcase.rs'
run "missing file" '"$TOOL" no/such/file.rs'
run "a directory" '"$TOOL" tests'
run "-- before a file" '"$TOOL" --no-rustfmt -- tests/expand/showcase.rs'

echo "builds_agree: $passed passed, $failed failed"
[ "$failed" = 0 ]
