// The derive without a compiler: on Rust source text lexed by our own lexer,
// with the identifier checks of the token model itself, and its output with
// the copied tokens resolved. Used by the tests, the fuzzers, the benchmarks
// and the quarnel-expand tool.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "derive/derive.h"
#include "standalone/lexer.h"
#include "standalone/token_text.h"

namespace quarnel {

// Where a resolved token comes from: a token the derive created (`index` in
// the stream), or a token of the input copied with its tree (handle `index`).
struct TokenOrigin {
  bool copied = false;
  uint32_t index = 0;
};

// Token `i` of `stream`, which the derive created, as text (a group's extent
// left 0).
TextToken created_token(const TokenStream& stream, size_t i);
// Token `h` of `input` as text.
TextToken input_token(const InputView& input, Handle h);

// The one resolver of copied tokens: appends to `out` the tokens of the
// stream's trees [b, e) as the compiler holds them after the expansion, each
// copy of an input tree expanded into that tree's tokens and each created
// group's extent counted in the tokens appended. A token is appended as
// `make(text, origin)`, a T with an `extent`; a copy of a tree that `input`
// lacks appends nothing.
template <class T, class Make>
void resolve_trees(const TokenStream& stream, const InputView& input, size_t b, size_t e,
                   std::vector<T>& out, Make make) {
  const Vec<Token>& toks = stream.tokens();
  std::vector<std::pair<size_t, size_t>> open;  // created groups: index in `out`, end in `stream`
  for (size_t i = b; i <= e; ++i) {
    while (!open.empty() && open.back().second == i) {
      out[open.back().first].extent = static_cast<uint32_t>(out.size() - open.back().first - 1);
      open.pop_back();
    }
    if (i == e) break;
    const Token& t = toks[i];
    if (!t.copied) {
      if (t.kind == TokenKind::Group) open.emplace_back(out.size(), i + 1 + t.extent);
      out.push_back(make(created_token(stream, i), TokenOrigin{false, static_cast<uint32_t>(i)}));
    } else if (t.ref < input.count) {
      for (Handle c = t.ref, end = input.next(t.ref); c < end; ++c) {
        out.push_back(make(input_token(input, c), TokenOrigin{true, c}));
      }
    }
  }
}

// One output token with copies resolved against the input: what the compiler
// would hold after the expansion, with its text owned.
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

// Resolves the whole of `stream` against the input it was made from
// (resolve_trees).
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

// Lexes `source` as one item and runs the derive on it.
StandaloneResult expand_source(std::string_view source);

}  // namespace quarnel
