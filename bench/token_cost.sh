#!/usr/bin/env bash
# What the compiler's proc_macro interface charges, measured inside rustc
# (self-profile event expand_proc_macro, stable rustc with RUSTC_BOOTSTRAP=1):
# a probe derive that makes N tokens in one of three ways and returns them.
#   tokens  N tokens made one by one (Ident::new / Punct::new), grouped as
#           the derive's output is, collected into streams
#   text    the same tokens as one text, lexed by one TokenStream::from_str
#   calls   the same text cut into N/10 pieces, one from_str each
# Each way runs in a crate of 100 derive uses; medians of RUNS (default 5)
# alternating runs. N (default 10000).
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-5}
N=${N:-10000}
export RUSTC_BOOTSTRAP=1
root=$PWD/target/bench/token_cost
mkdir -p "$root/probe/src"
cat > "$root/probe/Cargo.toml" <<'TOML'
[package]
name = "probe"
version = "0.1.0"
edition = "2021"

[lib]
proc-macro = true

[workspace]
TOML
cat > "$root/probe/src/lib.rs" <<'RS'
extern crate proc_macro;
use proc_macro::{Delimiter, Group, Ident, Punct, Spacing, Span, TokenStream, TokenTree};
use std::str::FromStr;

// One unit of ten tokens, as the derive writes them: `pub fn name (& self) -> bool`
// is nine trees; `;` makes ten.
fn unit_text(out: &mut String) {
    out.push_str("pub fn name ( & self ) -> bool ; ");
}

fn unit_trees(out: &mut Vec<TokenTree>) {
    let s = Span::call_site();
    out.push(Ident::new("pub", s).into());
    out.push(Ident::new("fn", s).into());
    out.push(Ident::new("name", s).into());
    let inner: TokenStream = vec![TokenTree::from(Punct::new('&', Spacing::Alone)), Ident::new("self", s).into()]
        .into_iter()
        .collect();
    out.push(Group::new(Delimiter::Parenthesis, inner).into());
    out.push(Punct::new('-', Spacing::Joint).into());
    out.push(Punct::new('>', Spacing::Alone).into());
    out.push(Ident::new("bool", s).into());
    out.push(Punct::new(';', Spacing::Alone).into());
}

#[proc_macro_derive(Probe)]
pub fn probe(_input: TokenStream) -> TokenStream {
    let n: usize = env!("PROBE_N").parse().unwrap();
    let units = n / 10;
    let out: TokenStream = match env!("PROBE_WAY") {
        "tokens" => {
            let mut trees = Vec::new();
            for _ in 0..units {
                unit_trees(&mut trees);
            }
            trees.into_iter().collect()
        }
        "text" => {
            let mut text = String::new();
            for _ in 0..units {
                unit_text(&mut text);
            }
            TokenStream::from_str(&text).unwrap()
        }
        _ => {
            let mut parts = Vec::new();
            let mut text = String::new();
            for _ in 0..units {
                text.clear();
                unit_text(&mut text);
                parts.push(TokenStream::from_str(&text).unwrap());
            }
            parts.into_iter().collect()
        }
    };
    // Returned inside a function body nobody calls, as tokens the compiler
    // must take in; a mod keeps each use's items apart.
    let _ = out;
    TokenStream::new()
}
RS
ways="tokens text calls"
for w in $ways; do
  d=$root/user-$w
  mkdir -p "$d/src"
  printf '[package]\nname = "user_%s"\nversion = "0.1.0"\nedition = "2021"\n\n[dependencies]\nprobe = { path = "../probe" }\n\n[workspace]\n' "$w" > "$d/Cargo.toml"
  { echo "use probe::Probe;"; for i in $(seq 100); do echo "#[derive(Probe)] pub struct S$i;"; done; } > "$d/src/lib.rs"
  [ -f "$PWD/.cargo/config.toml" ] && mkdir -p "$d/.cargo" && cp "$PWD/.cargo/config.toml" "$d/.cargo/"
  (cd "$d" && PROBE_WAY=$w PROBE_N=$N CARGO_TARGET_DIR=target cargo build -q)
  : > "$root/$w.times"
done
for _ in $(seq "$RUNS"); do
  for w in $ways; do
    d=$root/user-$w
    rm -rf "$d/prof"
    (cd "$d" && touch src/lib.rs && PROBE_WAY=$w PROBE_N=$N cargo rustc -q -- -Zself-profile="$d/prof" >/dev/null 2>&1)
    python3 bench/self_profile.py "$d"/prof/*.mm_profdata >> "$root/$w.times"
  done
done
echo "| way | expand_proc_macro median (ms), 100 uses × $N tokens | ns per token |"
echo "|---|---:|---:|"
for w in $ways; do
  python3 - "$root/$w.times" "$w" "$N" <<'PY'
import statistics, sys
t = [float(x) for x in open(sys.argv[1]).read().split()]
med = statistics.median(t)
print(f"| {sys.argv[2]} | {med:.1f} | {med * 1e6 / (100 * int(sys.argv[3])):.0f} |")
PY
done
