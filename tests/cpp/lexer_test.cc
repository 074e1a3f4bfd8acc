// Lexer tests: sources and the token trees they make, written in a compact
// dump; sources that must fail, with the message and where it points; and the
// positions recorded for each token.
#include "standalone/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quarnel {
namespace {

// Tokens as text: `Ident(x)`, `Ident(r#x)`, `Punct(+,J)` (J Joint, A Alone),
// `Lit(text)`, `Group(( … ))` with the delimiters shown.
std::string dump(const LexedSource& src) {
  InputView v = src.view();
  std::string out;
  std::vector<Handle> ends;  // where each open group stops
  std::vector<char> closers;
  for (Handle h = 0; h < v.count; ++h) {
    while (!ends.empty() && ends.back() == h) {
      out += std::string(" ") + closers.back() + ")";
      ends.pop_back();
      closers.pop_back();
    }
    if (!out.empty()) out += ' ';
    std::string text = str(v.text_of(h));
    switch (v.kind(h)) {
      case TokenKind::Ident:
        out += "Ident(" + std::string(v.is_raw(h) ? "r#" : "") + text + ")";
        break;
      case TokenKind::Punct:
        out += "Punct(" + text + (v.spacing(h) == Spacing::Joint ? ",J)" : ",A)");
        break;
      case TokenKind::Literal: out += "Lit(" + text + ")"; break;
      case TokenKind::Group: {
        Delimiter d = v.delimiter(h);
        out += d == Delimiter::Parenthesis ? "Group(("
               : d == Delimiter::Bracket   ? "Group(["
                                           : "Group({";
        ends.push_back(v.next(h));
        closers.push_back(d == Delimiter::Parenthesis ? ')' : d == Delimiter::Bracket ? ']' : '}');
        break;
      }
    }
  }
  while (!ends.empty()) {
    out += std::string(" ") + closers.back() + ")";
    ends.pop_back();
    closers.pop_back();
  }
  return out;
}

std::string lex_dump(std::string_view source) {
  LexResult r = lex(source);
  if (!r.ok) {
    return "error at " + std::to_string(r.pos.line) + ":" + std::to_string(r.pos.column) + ": " +
           r.message;
  }
  EXPECT_EQ(r.source.tokens.size(), r.source.spans.size());
  return dump(r.source);
}

struct Case {
  const char* source;
  const char* dump;
};

// The expected dumps are what the compiler hands a procedural macro for the
// same text.
const Case kCases[] = {
    // Identifiers, keywords, raw identifiers, non-ASCII names.
    {"fn _ _x r#type r#static é日本 x1",
     "Ident(fn) Ident(_) Ident(_x) Ident(r#type) Ident(r#static) Ident(é日本) Ident(x1)"},
    // A name that starts with a multi-byte character and ends the text.
    {"é", "Ident(é)"},
    {"x 日", "Ident(x) Ident(日)"},
    // Integers.
    {"0 1_000 0xFF_u8 0o17 0b1010i128 7usize 0x1f32 00",
     "Lit(0) Lit(1_000) Lit(0xFF_u8) Lit(0o17) Lit(0b1010i128) Lit(7usize) Lit(0x1f32) Lit(00)"},
    // Floats.
    {"1.0 1e10 2.5E-3 1.0e+3f64 1f32 0.5_f32",
     "Lit(1.0) Lit(1e10) Lit(2.5E-3) Lit(1.0e+3f64) Lit(1f32) Lit(0.5_f32)"},
    {"1.", "Lit(1.)"},
    // Where a dot belongs to the number and where it does not.
    {"1..2 1.foo 1.e5 x.0.1 2.0.0 1.0..",
     "Lit(1) Punct(.,J) Punct(.,A) Lit(2) Lit(1) Punct(.,A) Ident(foo) Lit(1) Punct(.,A) Ident(e5) Ident(x) "
     "Punct(.,A) Lit(0.1) Lit(2.0) Punct(.,A) Lit(0) Lit(1.0) Punct(.,J) Punct(.,A)"},
    // Characters and bytes.
    {R"('a' '\n' '\'' '"' '\\' '\u{1F600}' 'é' '\x7f' b'a' b'\xff' b'\'' 'c'x)",
     R"(Lit('a') Lit('\n') Lit('\'') Lit('"') Lit('\\') Lit('\u{1F600}') Lit('é') Lit('\x7f') Lit(b'a') Lit(b'\xff') Lit(b'\'') Lit('c'x))"},
    // Lifetimes: `'` Joint then the name; a punct before them stays Alone.
    {"'a 'static '_ 'r#a 'r#static &'a T<'b>",
     "Punct(',J) Ident(a) Punct(',J) Ident(static) Punct(',J) Ident(_) Punct(',J) Ident(r#a) Punct(',J) "
     "Ident(r#static) Punct(&,A) Punct(',J) Ident(a) Ident(T) Punct(<,A) Punct(',J) Ident(b) Punct(>,A)"},
    {"&'a' &&'a .'a",
     "Punct(&,A) Lit('a') Punct(&,J) Punct(&,A) Punct(',J) Ident(a) Punct(.,A) Punct(',J) Ident(a)"},
    // Strings, escapes, a line continuation, suffixes.
    {"\"a\\\"b\" \"x\\\n   y\" \"\\u{10FFFF}\\x41\\0\" \"abc\"suffix \"\"",
     "Lit(\"a\\\"b\") Lit(\"x\\\n   y\") Lit(\"\\u{10FFFF}\\x41\\0\") Lit(\"abc\"suffix) Lit(\"\")"},
    // Raw strings with any number of hashes; extra closing hashes are tokens.
    {R"(r"a\b" r#"say "hi""# r##"a"#b"## r#"x"## r"")",
     R"(Lit(r"a\b") Lit(r#"say "hi""#) Lit(r##"a"#b"##) Lit(r#"x"#) Punct(#,A) Lit(r""))"},
    // Byte strings and C strings, plain and raw.
    {R"(b"x\x00\xff" br"\" br##"y"## c"z\u{e9}\xff" cr#"w"# c"")",
     R"(Lit(b"x\x00\xff") Lit(br"\") Lit(br##"y"##) Lit(c"z\u{e9}\xff") Lit(cr#"w"#) Lit(c""))"},
    // Spacing: Joint exactly when another punctuation character follows.
    {"a+=-b; x::y->z => ..= #![x] $v? @ ~!%^*|/,",
     "Ident(a) Punct(+,J) Punct(=,J) Punct(-,A) Ident(b) Punct(;,A) Ident(x) Punct(:,J) Punct(:,A) Ident(y) "
     "Punct(-,J) Punct(>,A) Ident(z) Punct(=,J) Punct(>,A) Punct(.,J) Punct(.,J) Punct(=,A) Punct(#,J) "
     "Punct(!,A) Group([ Ident(x) ]) Punct($,A) Ident(v) Punct(?,A) Punct(@,A) Punct(~,J) Punct(!,J) "
     "Punct(%,J) Punct(^,J) Punct(*,J) Punct(|,J) Punct(/,J) Punct(,,A)"},
    // A comment right after punctuation leaves it Alone.
    {"+/*c*/- +//x\n; =/// d\n",
     "Punct(+,A) Punct(-,A) Punct(+,A) Punct(;,A) Punct(=,A) Punct(#,A) Group([ Ident(doc) Punct(=,A) Lit(\" d\") ])"},
    // Groups, nested and empty.
    {"f(a, [b{}], ())",
     "Ident(f) Group(( Ident(a) Punct(,,A) Group([ Ident(b) Group({ }) ]) Punct(,,A) Group(( )) ))"},
    // Comments, nested block comments, and the forms that are not doc comments.
    {"a // c\nb /* x /* nested */ y */ c //// four\n/***/ /**/ /*** x */ d",
     "Ident(a) Ident(b) Ident(c) Ident(d)"},
    // Doc comments: outer, inner, block, empty.
    {"/// Hi\n//! inner\n/** blk\n * x */\n/*! in */ ///\nx",
     "Punct(#,A) Group([ Ident(doc) Punct(=,A) Lit(\" Hi\") ]) Punct(#,A) Punct(!,A) Group([ Ident(doc) "
     "Punct(=,A) Lit(\" inner\") ]) Punct(#,A) Group([ Ident(doc) Punct(=,A) Lit(\" blk\\n * x \") ]) "
     "Punct(#,A) Punct(!,A) Group([ Ident(doc) Punct(=,A) Lit(\" in \") ]) Punct(#,A) Group([ Ident(doc) "
     "Punct(=,A) Lit(\"\") ]) Ident(x)"},
    {"//!!x\n/**a*/",
     "Punct(#,A) Punct(!,A) Group([ Ident(doc) Punct(=,A) Lit(\"!x\") ]) Punct(#,A) Group([ Ident(doc) Punct(=,A) Lit(\"a\") ])"},
    // Doc text is written escaped, the way the compiler writes it.
    {"/// it's \"q\" \\ é\ttab\x01\n",
     "Punct(#,A) Group([ Ident(doc) Punct(=,A) Lit(\" it\\'s \\\"q\\\" \\\\ é\\ttab\\u{1}\") ])"},
    // ... each character as its own debug escape: Grapheme_Extend (even after
    // a base character) and non-printable characters as \u{…}.
    {"/// a\u0301b \u200b it's \u00ad\n/** \u0300x\u00a0\U000E0001\r\n\u2028 */",
     "Punct(#,A) Group([ Ident(doc) Punct(=,A) Lit(\" a\\u{301}b \\u{200b} it\\'s \\u{ad}\") ]) "
     "Punct(#,A) Group([ Ident(doc) Punct(=,A) Lit(\" \\u{300}x\\u{a0}\\u{e0001}\\n\\u{2028} \") ])"},
    // CRLF line ends: whitespace between tokens, LF inside literals and docs.
    {"/// d\r\n\"a\r\nb\" r\"c\r\nd\" /** e\r\n */",
     "Punct(#,A) Group([ Ident(doc) Punct(=,A) Lit(\" d\") ]) Lit(\"a\nb\") Lit(r\"c\nd\") Punct(#,A) Group([ Ident(doc) Punct(=,A) Lit(\" e\\n \") ])"},
    // Every Pattern_White_Space character separates tokens.
    {"a\u2028b\u200Ec\u200Fd\u2029e\xC2\x85"
     "f\x0B\x0Cg",
     "Ident(a) Ident(b) Ident(c) Ident(d) Ident(e) Ident(f) Ident(g)"},
    // A BOM and a shebang line at the start are skipped; `#![` is an attribute.
    {"\xEF\xBB\xBF#!/usr/bin/env run\nx", "Ident(x)"},
    {"#! // c\n [a]", "Punct(#,J) Punct(!,A) Group([ Ident(a) ])"},
    {"#!/*x*/\n", ""},
    {"", ""},
};

TEST(Lexer, TokenDumps) {
  for (const Case& c : kCases) {
    EXPECT_EQ(lex_dump(c.source), c.dump) << "source: " << c.source;
  }
}

struct BadCase {
  const char* source;
  const char* message;  // a part of the message
  uint32_t line;
  uint32_t column;
};

const BadCase kBadCases[] = {
    // Delimiters.
    {"a)", "unexpected closing delimiter `)`", 1, 2},
    {"(a]", "mismatched closing delimiter `]`", 1, 3},
    {"x {\n  (b)\n", "unclosed delimiter `{`", 1, 3},
    {"[(])", "mismatched closing delimiter `]`: the group opened with `(` at 1:2", 1, 3},
    // Characters that start no token.
    {"a \\ b", "unknown start of token: \\", 1, 3},
    {"é €", "unknown start of token: \\u{20ac}", 1, 3},
    {"x\x01", "unknown start of token: \\u{1}", 1, 2},
    {"ab\xFF", "invalid UTF-8", 1, 3},
    {"\uFEFFab\xFF", "invalid UTF-8", 1, 3},  // the BOM takes no column
    // Unterminated forms point at their opening quote (a raw string, a comment
    // at its start).
    {"x \"abc", "unterminated double quote string", 1, 3},
    {"\n b\"ab\\\"", "unterminated double quote byte string", 2, 3},
    {"c\"x", "unterminated C string", 1, 2},
    {"r#\"abc\"", "unterminated raw string", 1, 1},
    {"br##\"a\"#", "unterminated raw string", 1, 1},
    {"'\\'", "unterminated character literal", 1, 1},
    {"x '  y", "unterminated character literal", 1, 3},
    {"b'", "unterminated byte constant", 1, 2},
    {"a /* x /* y */", "unterminated block comment", 1, 3},
    {"/** doc", "unterminated block doc-comment", 1, 1},
    // Raw identifiers and lifetimes.
    {"r#crate", "`crate` cannot be a raw identifier", 1, 1},
    {"r#self", "`self` cannot be a raw identifier", 1, 1},
    {"r#super", "`super` cannot be a raw identifier", 1, 1},
    {"r#Self", "`Self` cannot be a raw identifier", 1, 1},
    {"r#_", "`_` cannot be a raw identifier", 1, 1},
    {"'r#_", "`_` cannot be a raw lifetime", 1, 1},
    {"x '0a", "lifetimes cannot start with a number", 1, 3},
    {"r#1", "only `#` is allowed in raw string delimitation: 1", 1, 1},
    // Prefixes the language keeps for itself.
    {"foo\"x\"", "prefix `foo` is unknown", 1, 1},
    {"a#", "prefix `a` is unknown", 1, 1},
    {"x'a'", "prefix `x` is unknown", 1, 1},
    {"'a#", "prefix `'a` is unknown", 1, 1},
    // Character literals.
    {"''", "empty character literal", 1, 2},
    {"'''", "character constant must be escaped: `'`", 1, 2},
    {"'\t'", "character constant must be escaped: `\\t`", 1, 2},
    {"'ab'", "character literal may only contain one codepoint", 1, 1},
    {"b'é'", "non-ASCII character in byte literal", 1, 3},
    // Escapes point at their backslash, or at the character that is wrong.
    {"\"ok\\q\"", "unknown character escape: `q`", 1, 5},
    {"\"\\x80\"", "out of range hex escape", 1, 2},
    {"'\\x8'", "numeric character escape is too short", 1, 2},
    {"\"\\u{110000}\"", "invalid unicode character escape", 1, 2},
    {"\"\\u{D800}\"", "must not be a surrogate", 1, 2},
    {"\"\\u{1234567}\"", "overlong unicode escape", 1, 2},
    {"\"\\u{}\"", "empty unicode escape", 1, 2},
    {"\"\\u{_1}\"", "invalid start of unicode escape", 1, 5},
    {"\"\\u{12\"", "unterminated unicode escape", 1, 2},
    {"\"\\u12\"", "incorrect unicode escape sequence", 1, 2},
    {"b\"\\u{41}\"", "unicode escape in byte string", 1, 3},
    {"b\"é\"", "non-ASCII character in byte string literal", 1, 3},
    {"br\"é\"", "non-ASCII character in raw byte string literal", 1, 4},
    {"c\"a\\0\"", "null characters in C string literals are not supported", 1, 4},
    {"c\"\\x00\"", "null characters in C string literals are not supported", 1, 3},
    {"c\"\\u{0}\"", "null characters in C string literals are not supported", 1, 3},
    {"\"a\rb\"", "bare CR not allowed in string", 1, 3},
    {"r\"a\rb\"", "bare CR not allowed in raw string", 1, 4},
    {"/// a\rb\n", "bare CR not allowed in doc-comment", 1, 6},
    // Numbers.
    {"0x", "no valid digits found for number", 1, 1},
    {"0b_u8", "no valid digits found for number", 1, 1},
    {"1e", "expected at least one digit in exponent", 1, 1},
    {"2.5e+f32", "expected at least one digit in exponent", 1, 1},
    {"0b1012", "invalid digit for a base 2 literal", 1, 6},
    {"0o78", "invalid digit for a base 8 literal", 1, 4},
    {"0x1.5", "hexadecimal float literal is not supported", 1, 1},
    {"0b1e5", "binary float literal is not supported", 1, 1},
};

TEST(Lexer, Errors) {
  for (const BadCase& c : kBadCases) {
    LexResult r = lex(c.source);
    ASSERT_FALSE(r.ok) << "source: " << c.source << " lexed as " << dump(r.source);
    EXPECT_NE(r.message.find(c.message), std::string::npos)
        << "source: " << c.source << "\nmessage: " << r.message;
    EXPECT_EQ(r.pos.line, c.line) << "source: " << c.source << " message: " << r.message;
    EXPECT_EQ(r.pos.column, c.column) << "source: " << c.source << " message: " << r.message;
  }
}

TEST(Lexer, RawStringHashLimit) {
  std::string ok = "r" + std::string(255, '#') + "\"x\"" + std::string(255, '#');
  EXPECT_TRUE(lex(ok).ok);
  std::string bad = "r" + std::string(256, '#') + "\"x\"" + std::string(256, '#');
  LexResult r = lex(bad);
  ASSERT_FALSE(r.ok);
  EXPECT_NE(r.message.find("too many `#` symbols"), std::string::npos) << r.message;
}

std::string pos_text(SourcePos p) {
  return std::to_string(p.offset) + "@" + std::to_string(p.line) + ":" + std::to_string(p.column);
}

// The compiler hands a macro every identifier in NFC; the lexer does the
// same. Each decomposed name here compiles under rustc as the composed one.
TEST(Lexer, IdentifiersAreInNfc) {
  const Case cases[] = {
      {"cafe\u0301", "Ident(caf\u00e9)"},         // composed
      {"a\u0302\u0323", "Ident(\u1ead)"},         // marks put in order, then composed
      {"a\u0301\u0301", "Ident(\u00e1\u0301)"},   // the second acute is blocked
      {"\u00c5\u0327", "Ident(\u00c5\u0327)"},    // no A with cedilla: the ring goes on
      {"x\u2126", "Ident(x\u03a9)"},              // a singleton decomposition
      {"\u0958", "Ident(\u0915\u093c)"},          // excluded from composition
      {"\u1100\u1161\u11a8", "Ident(\uac01)"},    // Hangul, by arithmetic
      {"\U000105d2\u0307", "Ident(\U000105c9)"},  // a composite new in 16.0.0
      {"r#cafe\u0301 'cafe\u0301", "Ident(r#caf\u00e9) Punct(',J) Ident(caf\u00e9)"},
      {"\"cafe\u0301\"", "Lit(\"cafe\u0301\")"},  // literals stay as written
  };
  for (const Case& c : cases) EXPECT_EQ(lex_dump(c.source), c.dump) << c.source;
}

// Edition 2021 reserves the prefixes of literals and lifetimes (and brings C
// strings and raw lifetimes); before it, such a prefix is an identifier.
TEST(Lexer, ReservedPrefixesComeWithEdition2021) {
  struct EditionCase {
    const char* source;
    const char* before_2021;
    const char* from_2021;
  };
  const EditionCase cases[] = {
      {"c\"x\"", "Ident(c) Lit(\"x\")", "Lit(c\"x\")"},
      {"cr#\"x\"#", "Ident(cr) Punct(#,A) Lit(\"x\") Punct(#,A)", "Lit(cr#\"x\"#)"},
      {"f\"x\" k#x", "Ident(f) Lit(\"x\") Ident(k) Punct(#,A) Ident(x)",
       "error at 1:1: prefix `f` is unknown"},
      {"'r#a", "Punct(',J) Ident(r) Punct(#,A) Ident(a)", "Punct(',J) Ident(r#a)"},
      {"async dyn", "Ident(async) Ident(dyn)", "Ident(async) Ident(dyn)"},
  };
  for (const EditionCase& c : cases) {
    for (int edition : {2015, 2018, 2021, 2024}) {
      LexResult r = lex(c.source, edition);
      const std::string got = r.ok ? dump(r.source)
                                   : "error at " + std::to_string(r.pos.line) + ":" +
                                         std::to_string(r.pos.column) + ": " + r.message;
      EXPECT_EQ(got, edition < 2021 ? c.before_2021 : c.from_2021) << c.source << " " << edition;
    }
  }
}

// Spans as `lo-hi` per token (and `/close` for groups), over a multi-line
// source whose non-ASCII characters make bytes and columns differ.
TEST(Lexer, Spans) {
  // Bytes: "é" and "ü" are 2 bytes, "日" 3, "😀" 4.
  const std::string_view source =
      "\xEF\xBB\xBF"     // BOM: 3 bytes, no column
      "fn é(x: 'a) {\n"  // line 1
      "  /// dü\n"       // line 2
      "  \"日😀\" }";     // line 3
  LexResult r = lex(source);
  ASSERT_TRUE(r.ok) << r.message;
  const LexedSource& s = r.source;
  ASSERT_EQ(
      dump(s),
      "Ident(fn) Ident(é) Group(( Ident(x) Punct(:,A) Punct(',J) Ident(a) )) Group({ Punct(#,A) "
      "Group([ Ident(doc) Punct(=,A) Lit(\" dü\") ]) Lit(\"日😀\") })");
  std::vector<std::string> got;
  for (size_t i = 0; i < s.spans.size(); ++i) {
    const SourceSpan& sp = s.spans[i];
    std::string t = pos_text(s.pos_at(sp.lo)) + "-" + pos_text(s.pos_at(sp.hi));
    if (kind_of(s.tokens[i]) == TokenKind::Group) t += "/" + pos_text(s.close_pos(i));
    got.push_back(t);
  }
  const std::vector<std::string> want = {
      "3@1:1-5@1:3",            // fn
      "6@1:4-8@1:5",            // é
      "8@1:5-15@1:12/14@1:11",  // ( … )
      "9@1:6-10@1:7",           // x
      "10@1:7-11@1:8",          // :
      "12@1:9-13@1:10",         // '
      "13@1:10-14@1:11",        // a
      "16@1:13-41@3:9/40@3:8",  // { … } across lines
      "20@2:3-27@2:9",          // # of the doc comment: its span
      "20@2:3-27@2:9/20@2:3",   // [ … ]
      "20@2:3-27@2:9",          // doc
      "20@2:3-27@2:9",          // =
      "20@2:3-27@2:9",          // " dü"
      "30@3:3-39@3:7",          // "日😀"
  };
  EXPECT_EQ(got, want);
  // The group extents let a reader skip whole trees.
  EXPECT_EQ(s.view().next(2), 7u);
  EXPECT_EQ(s.view().next(7), s.tokens.size());
}

// Deep nesting costs no call depth, and the extents stay right.
TEST(Lexer, DeepNesting) {
  const size_t depth = 200000;
  std::string source = std::string(depth, '(') + "x" + std::string(depth, ')');
  LexResult r = lex(source);
  ASSERT_TRUE(r.ok) << r.message;
  ASSERT_EQ(r.source.tokens.size(), depth + 1);
  EXPECT_EQ(r.source.tokens[0].extent, depth);
  EXPECT_EQ(r.source.tokens[depth - 1].extent, 1u);
  EXPECT_EQ(r.source.close_pos(0).offset, 2 * depth);

  std::string unclosed = std::string(depth, '[') + std::string(depth - 1, ']');
  LexResult bad = lex(unclosed);
  ASSERT_FALSE(bad.ok);
  EXPECT_EQ(bad.message, "unclosed delimiter `[`");
  EXPECT_EQ(bad.pos.column, 1u);
}

// Every prefix of a source that uses each token form either lexes or fails
// with a position inside the text; what lexes is well-formed: extents stay
// inside their groups, spans are ordered and inside the text.
TEST(Lexer, EveryPrefixLexesOrFailsCleanly) {
  const std::string_view source =
      "/// doc \"q\"\n//! in\n#[a(b = 1.5e3f32)] enum E<'a, T: 'a> {\n"
      "  A(&'a T, [u8; 0x1F]) /* x /* y */ */, B { r#f: r#\"s\"# },\n"
      "  C = b'\\n' as isize + 'c' as isize, D(c\"é\\u{e9}\", br##\"z\"##, \"t\\\n u\"),\n"
      "  /** blk */ F(x.0.1, 1..=2, ::std::日本) }\n";
  ASSERT_TRUE(lex(source).ok);
  for (size_t n = 0; n <= source.size(); ++n) {
    std::string_view prefix = source.substr(0, n);
    LexResult r = lex(prefix);
    if (!r.ok) {
      EXPECT_FALSE(r.message.empty()) << n;
      EXPECT_LE(r.pos.offset, n) << n;
      continue;
    }
    const LexedSource& s = r.source;
    ASSERT_EQ(s.tokens.size(), s.spans.size());
    for (size_t i = 0; i < s.tokens.size(); ++i) {
      const quarnel_input_token& t = s.tokens[i];
      ASSERT_LE(i + 1 + t.extent, s.tokens.size()) << n;
      for (size_t k = i + 1; k <= i + t.extent; ++k)
        ASSERT_LE(k + s.tokens[k].extent, i + t.extent) << n;
      EXPECT_LE(s.spans[i].lo, s.spans[i].hi) << n;
      EXPECT_LE(s.spans[i].hi, n) << n;
      if (i > 0) {
        EXPECT_LE(s.spans[i - 1].lo, s.spans[i].lo) << n;
      }
    }
  }
}

}  // namespace
}  // namespace quarnel
