#include "standalone/standalone.h"

#include "standalone/token_text.h"
#include "unicode/text.h"

namespace quarnel {

namespace {

void resolve_input(const InputView& input, Handle h, std::vector<ResolvedToken>& out) {
  const Handle end = input.next(h);
  for (Handle i = h; i < end; ++i) {
    const InputToken& t = input.at(i);
    ResolvedToken r;
    r.kind = t.kind;
    r.copied = true;
    r.source = i;
    r.span = Span::of(i);
    switch (t.kind) {
      case TokenKind::Ident:
        r.text = (input.is_raw(i) ? "r#" : "") + std::string(input.text_of(i));
        break;
      case TokenKind::Punct:
        r.text = std::string(input.text_of(i));
        r.spacing = input.spacing(i);
        break;
      case TokenKind::Literal: r.text = std::string(input.text_of(i)); break;
      case TokenKind::Group:
        r.delimiter = input.delimiter(i);
        r.extent = t.extent;
        break;
    }
    out.push_back(std::move(r));
  }
}

}  // namespace

std::vector<ResolvedToken> resolve_tokens(const TokenStream& stream, const InputView& input) {
  std::vector<ResolvedToken> out;
  out.reserve(stream.tokens().size());
  // Open created groups: index in `out` and index in `stream` where they end.
  std::vector<std::pair<size_t, size_t>> open;
  const Vec<Token>& toks = stream.tokens();
  for (size_t i = 0; i <= toks.size(); ++i) {
    while (!open.empty() && open.back().second == i) {
      ResolvedToken& g = out[open.back().first];
      g.extent = static_cast<uint32_t>(out.size() - open.back().first - 1);
      open.pop_back();
    }
    if (i == toks.size()) break;
    const Token& t = toks[i];
    if (t.copied) {
      if (t.ref < input.count) resolve_input(input, t.ref, out);
      continue;
    }
    ResolvedToken r;
    r.kind = t.kind;
    r.span = t.span();
    switch (t.kind) {
      case TokenKind::Ident:
        r.text = (t.flags == kIdentRaw ? "r#" : "") + std::string(stream.text_of(t));
        break;
      case TokenKind::Punct:
        r.text = std::string(1, t.punct);
        r.spacing = static_cast<Spacing>(t.flags);
        break;
      case TokenKind::Literal:
        if (t.flags == kStringLiteral) {
          r.text = debug_string(stream.text_of(t));
        } else {
          r.text = std::string(stream.text_of(t));
        }
        break;
      case TokenKind::Group:
        r.delimiter = static_cast<Delimiter>(t.flags);
        open.emplace_back(out.size(), i + 1 + t.extent);
        break;
    }
    out.push_back(std::move(r));
  }
  return out;
}

std::string tokens_to_string(const std::vector<ResolvedToken>& tokens) {
  std::vector<TextToken> text(tokens.size());
  for (size_t i = 0; i < tokens.size(); ++i) {
    const ResolvedToken& r = tokens[i];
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
  r.expansion = quarnel(r.source.view(), standalone_idents());
  return r;
}

}  // namespace quarnel
