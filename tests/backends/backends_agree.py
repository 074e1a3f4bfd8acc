#!/usr/bin/env python3
"""Compares the impl blocks of two Rust texts token by token.

    backends_agree.py COMPILER_EXPANDED STANDALONE_OUTPUT
    backends_agree.py --self-test

COMPILER_EXPANDED is `rustc -Zunpretty=expanded` output of a crate deriving
Quarnel; STANDALONE_OUTPUT is quarnel-expand's output for the same enums.
Both are lexed into tokens as the token model has them (whitespace and layout
ignored; an identifier is XID_Start or `_` followed by XID_Continue, so a
combining mark stays inside it; a raw identifier keeps its `r#`; string
literals kept as written, escapes included, since the escaping is part of
what the two backends must agree on), and these differences of form, which
the compiler's printer makes, are normalized away:
  - `#[doc = "text"]` is one token, the literal as written;
  - `matches!(e, p)` is the `#[allow(non_exhaustive_omitted_patterns)]
    match e { p => true, _ => false }` the compiler's output shows once the
    macro is expanded;
  - a comma right before a closing delimiter, `{` or `>`, or right after a
    `}` (the compiler's printer writes match arms and where clauses its own
    way), is dropped, and so is a `+` right before `,`, `>` or `{` (a list of
    bounds ending in `+`);
  - `r#` is dropped from a raw identifier whose name is not reserved in
    edition 2021 (the printer writes `r#` only on those: `r#Match` comes out
    as `Match`, `r#impl` as `r#impl`);
  - `::` before the `<` of generic arguments is dropped in type position,
    where the printer writes paths without it (`Vec::<u8>` as `Vec<u8>`),
    and kept in expressions (an array length, a block), where it keeps it.
Every `impl` block of the compiler's output is compared with the one at the
same place in the standalone output. Exit status 1 on any difference.
--self-test checks the lexer and these normalizations on small fixtures.
"""
import re
import sys

# Tried before an identifier (`b"…"` and `b'…'` are literals), and after it.
BEFORE_IDENT = re.compile(
    r"""(?P<ws>\s+)
      | (?P<doc>///[^\n]*)
      | (?P<comment>//[^\n]*|/\*.*?\*/)
      | (?P<str>b?"(?:[^"\\]|\\.)*")
      | (?P<char>b?'(?:[^'\\\n]|\\[^\n]+?)')""",
    re.S | re.X,
)
AFTER_IDENT = re.compile(r"(?P<num>\d[\w.]*)|(?P<punct>.)", re.S)

# Names that the printer writes with `r#` when raw: the strict and reserved
# keywords of edition 2021 (the crate of tests/backends/).
RESERVED = set("""as break const continue crate else enum extern false fn for if impl in let loop
    match mod move mut pub ref return self Self static struct super trait true type unsafe use
    where while async await dyn abstract become box do final macro override priv typeof unsized
    virtual yield try""".split())


def xid_start(c):
    return c == "_" or c.isidentifier()


def xid_continue(c):
    return ("_" + c).isidentifier()


def ident_end(text, i):
    """The end of the identifier at i, or i when none starts there."""
    if i >= len(text) or not xid_start(text[i]):
        return i
    j = i + 1
    while j < len(text) and xid_continue(text[j]):
        j += 1
    return j


def lex(text):
    """Tokens (kind, text): an identifier is ("ident", name) or ("raw_ident",
    name without `r#`)."""
    toks = []
    i = 0
    while i < len(text):
        m = BEFORE_IDENT.match(text, i)
        if m:
            if m.lastgroup == "doc":
                toks.append(("doc_comment", m.group()))
            elif m.lastgroup not in ("ws", "comment"):
                toks.append((m.lastgroup, m.group()))
            i = m.end()
            continue
        if text.startswith("r#", i) and ident_end(text, i + 2) > i + 2:
            end = ident_end(text, i + 2)
            toks.append(("raw_ident", text[i + 2 : end]))
            i = end
            continue
        end = ident_end(text, i)
        if end > i:
            toks.append(("ident", text[i:end]))
            i = end
            continue
        m = AFTER_IDENT.match(text, i)
        toks.append((m.lastgroup, m.group()))
        i = m.end()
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
        if t[0] == "raw_ident" and t[1] not in RESERVED:
            t = ("ident", t[1])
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
    # trailing commas, and the trailing `+` of a list of bounds
    res = []
    for k, t in enumerate(out):
        if t == ("punct", "+") and k + 1 < len(out) and out[k + 1] in (("punct", ","), ("punct", ">"), ("punct", "{")):
            continue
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
            blocks.append(type_paths(toks[i : end + 1], j - i))
            i = end + 1
        else:
            i += 1
    return blocks


def type_paths(block, body):
    """`block` (an impl block whose body opens at `body`) with the `::` of
    `::<` dropped in type position: the header, the signatures of the body,
    what they nest, but not an array's length or any other braces."""
    out = []
    stack = [["", True]]  # per open delimiter: the delimiter, whether types are read there
    k = 0
    while k < len(block):
        kind, s = block[k]
        if kind == "punct" and s in "([{":
            stack.append([s, k == body if s == "{" else stack[-1][1]])
        elif kind == "punct" and s in ")]}":
            stack.pop()
        elif (kind, s) == ("punct", ";") and stack[-1][0] == "[":
            stack[-1][1] = False  # [T; LENGTH]
        elif stack[-1][1] and [u[1] for u in block[k : k + 3]] == [":", ":", "<"] \
                and all(u[0] == "punct" for u in block[k : k + 3]):
            k += 2
            continue
        out.append((kind, s))
        k += 1
    return out


def show(toks):
    return " ".join("#[doc = " + s + "]" if k == "doc" else "r#" + s if k == "raw_ident" else s for k, s in toks)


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


def compare(compiler_text, standalone_text, print=print):
    """The number of differences between the impl blocks of the two texts."""
    compiler = impl_blocks(normalize(lex(compiler_text)))
    standalone = impl_blocks(normalize(lex(standalone_text)))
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
    return failures


# (what, compiler's output, standalone output, whether they agree). Each pair
# that disagrees is one the comparison must not normalize away.
SELF_TEST = [
    ("a raw keyword is no impl block, and r# goes only where the printer drops it",
     "enum E { r#impl, Match, } impl E { fn f() -> E { E::r#impl } fn g() -> E { E::Match } }",
     "impl E { fn f() -> E { E::r#impl } fn g() -> E { E::r#Match } }", True),
    ("a raw keyword is not the keyword",
     "impl E { fn f() { r#fn } }", "impl E { fn f() { fn } }", False),
    ("type paths are printed without ::<",
     "impl<T> E<T> where [(); size_of::<u32>()]: Sized { fn f(&self) -> Option<(&Vec<u8>, [Option<T>; 2])> { None } }",
     "impl<T> E::<T> where [(); size_of::<u32>()]: Sized { fn f(&self) -> Option::<(&Vec::<u8>, [Option::<T>; 2])> { None } }",
     True),
    ("an array length is an expression, which keeps ::<",
     "impl E where [(); size_of::<u32>()]: Sized {}", "impl E where [(); size_of<u32>()]: Sized {}", False),
    ("a block is an expression, which keeps ::<",
     "impl E { fn f() { g::<u8>() } }", "impl E { fn f() { g<u8>() } }", False),
    ("a list of bounds may end in +",
     "impl<T: Clone, U: 'static> E<T, U> where T: Copy {}", "impl<T: Clone +, U: 'static +> E<T, U> where T: Copy + {}",
     True),
    ("a combining mark is inside the identifier",
     "impl E { pub fn is_i\u0307stanbul(&self) {} }", "impl E { pub fn is_i \u0307stanbul(&self) {} }", False),
]


def self_test():
    failed = 0
    for what, compiler, standalone, agree in SELF_TEST:
        if (compare(compiler, standalone, print=lambda *_: None) == 0) != agree:
            print(f"self-test FAILED: {what}")
            failed += 1
    for text, want in [("is_i\u0307stanbul", [("ident", "is_i\u0307stanbul")]),
                       ("r#impl r#Match", [("raw_ident", "impl"), ("raw_ident", "Match")]),
                       ("b\"x\" r\u00e9el", [("str", "b\"x\""), ("ident", "r\u00e9el")])]:
        if lex(text) != want:
            print(f"self-test FAILED: lex({text!r}) is {lex(text)}")
            failed += 1
    print(f"self-test: {len(SELF_TEST) + 3 - failed} of {len(SELF_TEST) + 3} cases as expected")
    return failed


def main():
    if sys.argv[1:] == ["--self-test"]:
        return 1 if self_test() else 0
    with open(sys.argv[1], encoding="utf-8") as a, open(sys.argv[2], encoding="utf-8") as b:
        return 1 if compare(a.read(), b.read()) else 0


if __name__ == "__main__":
    sys.exit(main())
