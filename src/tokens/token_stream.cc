#include "tokens/token.h"

namespace quarnel {

void TokenStream::ident(const Ident& id) {
  if (id.handle != kNoHandle) {
    copy(id.handle, TokenKind::Ident);
  } else {
    ident(id.text, id.raw);
  }
}

void TokenStream::string_literal(Str value, Span span) {
  const uint32_t off = add_text(value);
  tokens_.push_back(quarnel_token{QUARNEL_KIND_LITERAL, kStringLiteral, 0, 0, span.bits(), off,
                                  static_cast<uint32_t>(value.size()), 0});
}

void TokenStream::copy(const InputView& input, TreeRange range) {
  for (Handle h = range.begin; h < range.end; h = input.next(h)) {
    copy(h, input.kind(h));
  }
}

void TokenStream::append(const TokenStream& other) {
  if (other.tokens_.empty()) return;
  too_large_ = too_large_ || other.too_large_;
  const uint32_t base = add_text(other.text_);
  const size_t first = tokens_.size();
  tokens_.append(other.tokens_.begin(), other.tokens_.size());
  // Every text offset moves along with the text; those of tokens without
  // text of their own are never read, so no token needs a test.
  if (base == 0) return;
  for (size_t i = first; i < tokens_.size(); ++i) tokens_[i].text_off += base;
}

}  // namespace quarnel
