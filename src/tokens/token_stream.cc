#include <cstring>

#include "tokens/token.h"

namespace quarnel {

uint32_t TokenStream::add_text(std::string_view s) {
  const auto off = static_cast<uint32_t>(text_.size());
  text_.append(s);
  return off;
}

void TokenStream::ident(std::string_view text, bool raw, Span span) {
  const uint32_t off = add_text(text);
  tokens_.push_back(Token{TokenKind::Ident, static_cast<uint8_t>(raw ? 1 : 0), 0, 0, span.bits(),
                          off, static_cast<uint32_t>(text.size()), 0});
}

void TokenStream::ident(const Ident& id) {
  if (id.handle != kNoHandle) {
    copy(id.handle, TokenKind::Ident);
  } else {
    ident(id.text, id.raw);
  }
}

void TokenStream::punct(char c, Spacing spacing, Span span) {
  tokens_.push_back(Token{TokenKind::Punct, static_cast<uint8_t>(spacing), 0, c, span.bits(), 0, 0, 0});
}

void TokenStream::op(std::string_view chars, Span span) {
  for (size_t i = 0; i < chars.size(); ++i) {
    punct(chars[i], i + 1 < chars.size() ? Spacing::Joint : Spacing::Alone, span);
  }
}

void TokenStream::lifetime(std::string_view name) {
  punct('\'', Spacing::Joint);
  ident(name);
}

void TokenStream::string_literal(std::string_view value, Span span) {
  const uint32_t off = add_text(value);
  tokens_.push_back(Token{TokenKind::Literal, 1, 0, 0, span.bits(), off,
                          static_cast<uint32_t>(value.size()), 0});
}

void TokenStream::literal(std::string_view text, Span span) {
  const uint32_t off = add_text(text);
  tokens_.push_back(Token{TokenKind::Literal, 0, 0, 0, span.bits(), off,
                          static_cast<uint32_t>(text.size()), 0});
}

void TokenStream::copy(Handle h, TokenKind kind) {
  tokens_.push_back(Token{kind, 0, 1, 0, h, 0, 0, 0});
}

void TokenStream::copy(const InputView& input, TreeRange range) {
  for (Handle h = range.begin; h < range.end; h = input.next(h)) {
    copy(h, input.at(h).kind);
  }
}

size_t TokenStream::open(Delimiter d, Span span) {
  tokens_.push_back(Token{TokenKind::Group, static_cast<uint8_t>(d), 0, 0, span.bits(), 0, 0, 0});
  return tokens_.size() - 1;
}

void TokenStream::close(size_t mark) {
  tokens_[mark].extent = static_cast<uint32_t>(tokens_.size() - mark - 1);
}

void TokenStream::group(Delimiter d, const TokenStream& inner, Span span) {
  const size_t mark = open(d, span);
  append(inner);
  close(mark);
}

void TokenStream::append(const TokenStream& other) {
  if (other.tokens_.empty()) return;
  const auto base = static_cast<uint32_t>(text_.size());
  text_.append(other.text_);
  const size_t first = tokens_.size();
  tokens_.insert(tokens_.end(), other.tokens_.begin(), other.tokens_.end());
  if (base != 0) {
    for (size_t i = first; i < tokens_.size(); ++i) {
      Token& t = tokens_[i];
      if (!t.copied && (t.kind == TokenKind::Ident || t.kind == TokenKind::Literal)) t.text_off += base;
    }
  }
}

}  // namespace quarnel
