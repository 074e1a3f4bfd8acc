// The standalone lexer: Rust source text to token trees with source positions.
//
// Produces what the compiler would hand a procedural macro: identifiers (raw
// ones with their raw flag), lifetimes as `'` (Joint) plus an identifier,
// literals of every form kept as written (including raw, byte and C strings),
// punctuation one character per token with Joint spacing when another
// punctuation character follows at once, and delimited groups. Comments are
// skipped; doc comments become `#[doc = "..."]` (outer) or `#![doc = "..."]`
// (inner) attributes, as the compiler presents them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tokens/token.h"

namespace quarnel {

// A place in the source: byte offset, line and column (both from 1; the
// column counts characters).
struct SourcePos {
  uint32_t offset = 0;
  uint32_t line = 1;
  uint32_t column = 1;
};

// Where a tree stands in the source: [lo, hi) covers all of it; for a group
// `close` is the place of its closing delimiter. Offsets count from the start
// of the text given to lex(), a leading BOM included (it takes no column).
// The trees made for a doc comment all carry the comment's span, their
// bracket group with `close` at the comment's start. A lifetime's `'` covers
// the quote and its identifier the name after it (`r#` included when raw).
struct SourceSpan {
  SourcePos lo;
  SourcePos hi;
  SourcePos close;
};

struct LexedSource {
  std::vector<InputToken> tokens;
  std::string text;
  std::vector<SourceSpan> spans;  // one per token
  InputView view() const {
    return InputView{tokens.data(), tokens.size(), text.data(), text.size()};
  }
};

struct LexResult {
  bool ok = false;
  LexedSource source;   // valid when ok
  std::string message;  // when !ok: what is wrong ...
  SourcePos pos;        // ... and where
};

// Lexes all of `source`. Fails on an unterminated literal or comment, an
// unbalanced or mismatched delimiter, a malformed literal or escape, a
// character that starts no token, text that is not UTF-8, or text too long
// for 32-bit offsets (about 4 GiB). Reports the first error only; an unclosed
// delimiter is reported at its opening.
LexResult lex(std::string_view source);

}  // namespace quarnel
