/*
 * Lexes Rust source, runs the derive on it and turns the resulting stream into self-contained
 * tokens or text. Created and input tokens are both first read as TextToken, whose text only views
 * the stream or the input; resolve_tokens then copies that text into strings. expand_source keeps
 * the lexed source beside the expansion, since copied tokens are handles into that input.
 */
#include "standalone/standalone.h"

#include "standalone/token_text.h"
#include "unicode/text.h"

namespace quarnel {

TextToken created_token(const TokenStream& stream, size_t i) {
  const Token& t = stream.tokens()[i];
  const std::string_view text = t.kind == TokenKind::Punct   ? std::string_view(&t.punct, 1)
                                : t.kind == TokenKind::Group ? std::string_view()
                                                             : std::string_view(stream.text_of(t));
  // The same flags are read as spacing and as delimiter; only the reading that fits the kind means
  // anything.
  return TextToken{t.kind,
                   text,
                   t.kind == TokenKind::Ident && t.flags == kIdentRaw,
                   t.kind == TokenKind::Literal && t.flags == kStringLiteral,
                   static_cast<Spacing>(t.flags),
                   static_cast<Delimiter>(t.flags),
                   0};
}

TextToken input_token(const InputView& input, Handle h) {
  const InputToken& t = input.at(h);
  // Input literals are already as written, so escape stays false. A group's extent is final here,
  // as its whole tree is copied along with it.
  return TextToken{t.kind,
                   input.text_of(h),
                   t.kind == TokenKind::Ident && t.flags == kIdentRaw,
                   false,
                   static_cast<Spacing>(t.flags),
                   static_cast<Delimiter>(t.flags),
                   t.kind == TokenKind::Group ? t.extent : 0};
}

std::vector<ResolvedToken> resolve_tokens(const TokenStream& stream, const InputView& input) {
  std::vector<ResolvedToken> out;
  // Only a starting size: one copied group with extent 3 appends four tokens.
  out.reserve(stream.tokens().size());
  resolve_trees(stream, input, 0, stream.tokens().size(), out,
                [&stream](const TextToken& t, TokenOrigin from) {
                  ResolvedToken r;
                  r.kind = t.kind;
                  r.copied = from.copied;
                  // The index is a handle into the input for a copy, but a position in the stream
                  // for a created token.
                  if (from.copied) {
                    r.source = from.index;
                    r.span = Span::of(from.index);
                  } else {
                    r.span = stream.tokens()[from.index].span();
                  }
                  switch (t.kind) {
                    case TokenKind::Ident:
                      r.text = (t.raw ? "r#" : "") + std::string(t.text);
                      break;
                    case TokenKind::Punct:
                      r.text = std::string(t.text);
                      r.spacing = t.spacing;
                      break;
                    case TokenKind::Literal:
                      if (t.escape) {
                        r.text = debug_string(Str(t.text.data(), t.text.size()));
                      } else {
                        r.text = std::string(t.text);
                      }
                      break;
                    case TokenKind::Group:
                      r.delimiter = t.delimiter;
                      // Still 0 for a created group; resolve_trees fills it in once the group's
                      // contents are appended.
                      r.extent = t.extent;
                      break;
                  }
                  return r;
                });
  return out;
}

std::string tokens_to_string(const std::vector<ResolvedToken>& tokens) {
  std::vector<TextToken> text(tokens.size());
  for (size_t i = 0; i < tokens.size(); ++i) {
    const ResolvedToken& r = tokens[i];
    // Raw and escape stay false because the text already holds `r#` and escapes; setting raw would
    // print `r#r#type`.
    text[i] = TextToken{r.kind, r.text, false, false, r.spacing, r.delimiter, r.extent};
  }
  std::string s;
  append_tokens(text, s);
  return s;
}

StandaloneResult expand_source(std::string_view source) {
  StandaloneResult r;
  LexResult lexed = lex(source);
  if (!lexed.ok) {
    r.lex_error = std::move(lexed.message);
    r.pos = lexed.pos;
    return r;
  }
  r.lexed = true;
  r.source = std::move(lexed.source);
  // The view points into the source's own buffers, so it is taken only after the move into the
  // result.
  r.expansion = quarnel(r.source.view(), standalone_idents());
  return r;
}

}  // namespace quarnel
