#!/usr/bin/env python3
"""Compares the impl blocks of two Rust texts token by token.

    backends_agree.py COMPILER_EXPANDED STANDALONE_OUTPUT

COMPILER_EXPANDED is `rustc -Zunpretty=expanded` output of a crate deriving
Quarnel; STANDALONE_OUTPUT is quarnel-expand's output for the same enums.
Both are lexed into tokens (whitespace and layout ignored; string literals
kept as written, escapes included, since the escaping is part of what the two
backends must agree on), and these
differences of form are normalized away:
  - `#[doc = "text"]` is one token, the literal as written;
  - `matches!(e, p)` is the `#[allow(non_exhaustive_omitted_patterns)]
    match e { p => true, _ => false }` the compiler's output shows once the
    macro is expanded;
  - a comma right before a closing delimiter, `{` or `>`, or right after a
    `}` (the compiler's printer writes match arms and where clauses its own
    way), is dropped;
  - `r#` is dropped from identifiers (the compiler's printer writes it only
    on keywords: `r#Match` comes out as `Match`).
Every `impl` block of the compiler's output is compared with the one at the
same place in the standalone output. Exit status 1 on any difference.
"""
import re
import sys

TOKEN = re.compile(
    r"""(?P<ws>\s+)
      | (?P<doc>///[^\n]*)
      | (?P<comment>//[^\n]*|/\*.*?\*/)
      | (?P<str>b?"(?:[^"\\]|\\.)*")
      | (?P<char>b?'(?:[^'\\\n]|\\[^\n]+?)')
      | (?P<ident>(?:r\#)?[^\W\d]\w*)
      | (?P<num>\d[\w.]*)
      | (?P<punct>.)""",
    re.S | re.X,
)


def lex(text):
    toks = []
    for m in TOKEN.finditer(text):
        kind = m.lastgroup
        s = m.group()
        if kind in ("ws", "comment"):
            continue
        if kind == "doc":
            toks.append(("doc_comment", s))
        elif kind == "ident":
            toks.append((kind, s[2:] if s.startswith("r#") else s))
        else:
            toks.append((kind, s))
    return toks


def closing(toks, i):
    """Index of the delimiter closing the one at i."""
    pairs = {"(": ")", "[": "]", "{": "}"}
    depth = 0
    for j in range(i, len(toks)):
        s = toks[j][1] if toks[j][0] == "punct" else None
        if s in pairs:
            depth += 1
        elif s in (")", "]", "}"):
            depth -= 1
            if depth == 0:
                return j
    raise ValueError("unbalanced delimiters")


def normalize(toks):
    out = []
    i = 0
    while i < len(toks):
        t = toks[i]
        # #[doc = "text"]
        if t == ("punct", "#") and i + 5 < len(toks) and toks[i + 1] == ("punct", "[") \
                and toks[i + 2] == ("ident", "doc") and toks[i + 3] == ("punct", "=") \
                and toks[i + 4][0] == "str" and toks[i + 5] == ("punct", "]"):
            out.append(("doc", toks[i + 4][1]))
            i += 6
            continue
        # matches!(e, p)
        if t == ("ident", "matches") and toks[i + 1] == ("punct", "!") and toks[i + 2] == ("punct", "("):
            end = closing(toks, i + 2)
            inner = normalize(toks[i + 3 : end])
            depth = 0
            for k, u in enumerate(inner):
                if u[0] == "punct" and u[1] in "([{":
                    depth += 1
                elif u[0] == "punct" and u[1] in ")]}":
                    depth -= 1
                elif u == ("punct", ",") and depth == 0:
                    break
            expr, pat = inner[:k], inner[k + 1 :]
            out += [("punct", "#"), ("punct", "["), ("ident", "allow"), ("punct", "("),
                    ("ident", "non_exhaustive_omitted_patterns"), ("punct", ")"), ("punct", "]")]
            out += [("ident", "match")] + expr + [("punct", "{")] + pat
            out += [("punct", "="), ("punct", ">"), ("ident", "true"), ("punct", ","),
                    ("ident", "_"), ("punct", "="), ("punct", ">"), ("ident", "false"), ("punct", "}")]
            i = end + 1
            continue
        out.append(t)
        i += 1
    # trailing commas
    res = []
    for k, t in enumerate(out):
        if t == ("punct", ",") and k + 1 < len(out) and out[k + 1][0] == "punct" \
                and out[k + 1][1] in (")", "]", "}", "{", ">"):
            continue
        if t == ("punct", ",") and k > 0 and out[k - 1] == ("punct", "}"):
            continue
        res.append(t)
    return res


def impl_blocks(toks):
    blocks = []
    i = 0
    while i < len(toks):
        if toks[i] == ("ident", "impl"):
            j = i
            while toks[j] != ("punct", "{"):
                j += 1
            end = closing(toks, j)
            blocks.append(toks[i : end + 1])
            i = end + 1
        else:
            i += 1
    return blocks


def show(toks):
    return " ".join(s if k != "doc" else "#[doc = " + s + "]" for k, s in toks)


def self_type(block):
    """The name after the impl's generics, for messages."""
    depth = 0
    for k, (kind, s) in enumerate(block[1:], 1):
        if s == "<":
            depth += 1
        elif s == ">":
            depth -= 1
        elif kind == "ident" and depth == 0:
            return s
    return "?"


def main():
    compiler = impl_blocks(normalize(lex(open(sys.argv[1], encoding="utf-8").read())))
    standalone = impl_blocks(normalize(lex(open(sys.argv[2], encoding="utf-8").read())))
    failures = 0
    if len(compiler) != len(standalone):
        print(f"different number of impl blocks: compiler {len(compiler)}, standalone {len(standalone)}")
        failures += 1
    for a, b in zip(compiler, standalone):
        name = self_type(a)
        fns = sum(1 for t in a if t == ("ident", "fn"))
        if a == b:
            print(f"  same: {name} ({fns} methods, {len(a)} tokens)")
            continue
        failures += 1
        k = next((k for k, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
        print(f"DIFFERENT: {name} at token {k}")
        print("  compiler:   ..." + show(a[max(0, k - 12) : k + 12]))
        print("  standalone: ..." + show(b[max(0, k - 12) : k + 12]))
    print(f"{len(compiler)} impl blocks compared, {failures} difference(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
