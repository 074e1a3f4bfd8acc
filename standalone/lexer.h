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

// Where a tree stands in the source: the byte offsets [lo, hi) cover all of
// it. Offsets count from the start of the text given to lex(), a leading BOM
// included (it takes no column). The trees made for a doc comment all carry
// the comment's span. A lifetime's `'` covers the quote and its identifier
// the name after it (`r#` included when raw). Kept to two offsets: a lexed
// file holds one per token; lines and columns are found when asked for.
struct SourceSpan {
  uint32_t lo = 0;
  uint32_t hi = 0;
};

struct LexedSource {
  std::vector<InputToken> tokens;
  std::string text;
  std::vector<SourceSpan> spans;  // one per token
  std::string source;             // the text that was lexed
  std::vector<uint32_t> lines;    // the offset where each line starts

  InputView view() const {
    return InputView{tokens.data(), tokens.size(), text.data(), text.size()};
  }
  // The line and column of a byte offset of the source.
  SourcePos pos_at(uint32_t offset) const;
  // Where tree `h` starts.
  SourcePos pos(Handle h) const { return pos_at(spans[h].lo); }
  // Where the closing delimiter of group `h` is: for the group of a doc
  // comment's attribute, the comment's start.
  SourcePos close_pos(Handle h) const;
};

struct LexResult {
  bool ok = false;
  LexedSource source;   // valid when ok
  std::string message;  // when !ok: what is wrong ...
  SourcePos pos;        // ... and where
};

// Lexes all of `source` by the rules of `edition` (2015, 2018, 2021 or
// later: the prefixes of literals and lifetimes that 2021 reserves are
// ordinary identifiers before it). Fails on an unterminated literal or
// comment, an unbalanced or mismatched delimiter, a malformed literal or
// escape, a character that starts no token, text that is not UTF-8, or text
// too long for 32-bit offsets (about 4 GiB). Reports the first error only; an
// unclosed delimiter is reported at its opening. The source is kept in the
// result: copied, or moved there by lex_owned.
LexResult lex(std::string_view source, int edition = 2021);
LexResult lex_owned(std::string&& source, int edition);

}  // namespace quarnel
