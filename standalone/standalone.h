// The derive without a compiler: on Rust source text lexed by our own lexer,
// with the identifier checks of the token model itself. Used by the tests,
// the fuzzers and the quarnel-expand tool.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "lib/derive.h"
#include "standalone/lexer.h"

namespace quarnel {

// One output token with copies resolved against the input: what the compiler
// would hold after the expansion.
struct ResolvedToken {
  TokenKind kind = TokenKind::Ident;
  std::string text;                  // Ident (with "r#" when raw), Punct char, Literal as written
  Spacing spacing = Spacing::Alone;  // Punct
  Delimiter delimiter = Delimiter::None;  // Group
  bool copied = false;                    // a copy of an input token (keeps its span)
  Span span;                  // created tokens: call site, or the input span they point at
  Handle source = kNoHandle;  // copied tokens: the input tree they came from
  uint32_t extent = 0;        // Group: tokens inside it
};

// Resolves `stream` against the input it was made from (copied groups are
// expanded into their contents).
std::vector<ResolvedToken> resolve_tokens(const TokenStream& stream, const InputView& input);

// The resolved tokens as Rust source text on one line (standalone/token_text.h;
// a resolved token's text is already as written, `r#` and escapes included).
std::string tokens_to_string(const std::vector<ResolvedToken>& tokens);

// The source lexed and expanded, or where it failed to lex.
struct StandaloneResult {
  bool lexed = false;
  std::string lex_error;  // when !lexed: what is wrong ...
  SourcePos pos;          // ... and where
  LexedSource source;
  Expansion expansion;  // when lexed
};

// `s` as a std::string.
inline std::string str(Str s) { return std::string(s.data(), s.size()); }
inline std::ostream& operator<<(std::ostream& os, Str s) { return os.write(s.data(), s.size()); }
inline std::ostream& operator<<(std::ostream& os, const String& s) { return os << s.view(); }

// A readable dump of the parsed structure, for the parser tests: every name
// and every kept range shown as its source tokens.
std::string dump_item(const ParsedItem& item, const InputView& input);

// Lexes `source` as one item and runs the derive on it.
StandaloneResult expand_source(std::string_view source);

}  // namespace quarnel
