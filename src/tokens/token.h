// Token model: the token trees the derive reads and writes.
//
// Input arrives as an `InputView`: the token trees of one item flattened in
// pre-order, each addressed by its `Handle` (its index). The compiler bridge
// keeps the original trees on the Rust side; the standalone lexer keeps source
// positions instead. Nothing in the core depends on which backend made them.
//
// Output is a `TokenStream`: a flat pre-order vector of tokens plus one text
// buffer. A token is either a copy of an input tree (by handle: it comes back
// as the backend's own tree, span and raw flag included, a group with all its
// contents) or created here (text, spacing, delimiter, and a `Span` that is the
// call site unless an error points elsewhere).
//
// The tokens are the C ABI's own structs, `quarnel_input_token` and
// `quarnel_token` (abi/quarnel_abi.h, which holds their layout and the codes
// of kinds, delimiters, spacing and flags); the core reads their codes
// through the typed names and accessors here.
#pragma once

#include "abi/quarnel_abi.h"
#include "support/strings.h"

namespace quarnel {

enum class TokenKind : uint8_t {
  Ident = QUARNEL_KIND_IDENT,
  Punct = QUARNEL_KIND_PUNCT,
  Literal = QUARNEL_KIND_LITERAL,
  Group = QUARNEL_KIND_GROUP,
};
enum class Delimiter : uint8_t {
  Parenthesis = QUARNEL_DELIM_PARENTHESIS,
  Brace = QUARNEL_DELIM_BRACE,
  Bracket = QUARNEL_DELIM_BRACKET,
  None = QUARNEL_DELIM_NONE,
};
enum class Spacing : uint8_t { Alone = QUARNEL_SPACING_ALONE, Joint = QUARNEL_SPACING_JOINT };
// `flags` of an identifier: written with "r#"; of a created literal: a
// string literal whose value is the text.
constexpr uint8_t kIdentRaw = QUARNEL_IDENT_RAW;
constexpr uint8_t kStringLiteral = QUARNEL_LITERAL_STRING;

// The kind of an input or output token.
QUARNEL_INLINE TokenKind kind_of(const quarnel_input_token& t) {
  return static_cast<TokenKind>(t.kind);
}
QUARNEL_INLINE TokenKind kind_of(const quarnel_token& t) { return static_cast<TokenKind>(t.kind); }

// Index of one token tree of the input, or of a tree the backend made for us
// (an identifier it validated).
using Handle = uint32_t;
constexpr Handle kNoHandle = 0xFFFFFFFFu;

// Where a created token points: the call site, or the span of an input tree
// (for a group, its whole span or only its closing delimiter).
class Span {
 public:
  QUARNEL_INLINE constexpr Span() = default;
  QUARNEL_INLINE static constexpr Span call_site() { return Span(); }
  QUARNEL_INLINE static constexpr Span of(Handle h) { return Span((h + 1) & kIndexMask); }
  static constexpr Span close_of(Handle h) {
    return Span(((h + 1) & kIndexMask) | QUARNEL_SPAN_CLOSE);
  }

  constexpr bool is_call_site() const { return bits_ == 0; }
  // The `ref` of a created output token.
  QUARNEL_INLINE constexpr uint32_t bits() const { return bits_; }
  static constexpr Span from_bits(uint32_t bits) { return Span(bits); }

  friend constexpr bool operator==(Span a, Span b) { return a.bits_ == b.bits_; }

 private:
  static constexpr uint32_t kIndexMask = ~QUARNEL_SPAN_CLOSE;
  QUARNEL_INLINE explicit constexpr Span(uint32_t bits) : bits_(bits) {}
  uint32_t bits_ = 0;
};

// Read-only view of an input: its trees flattened (`quarnel_input_token`:
// `flags` of an Ident kIdentRaw or 0, of a Punct its Spacing, of a Group its
// Delimiter). The arrays belong to the backend for the call.
struct InputView {
  const quarnel_input_token* tokens = nullptr;
  size_t count = 0;
  const char* text = nullptr;
  size_t text_len = 0;

  QUARNEL_INLINE const quarnel_input_token& at(Handle h) const { return tokens[h]; }
  QUARNEL_INLINE TokenKind kind(Handle h) const { return static_cast<TokenKind>(tokens[h].kind); }
  QUARNEL_INLINE Str text_of(Handle h) const {
    return Str(text + tokens[h].text_off, tokens[h].text_len);
  }
  // The handle of the tree that follows tree `h` at the same depth.
  QUARNEL_INLINE Handle next(Handle h) const { return h + 1 + tokens[h].extent; }
  QUARNEL_INLINE Delimiter delimiter(Handle h) const {
    return static_cast<Delimiter>(tokens[h].flags);
  }
  QUARNEL_INLINE Spacing spacing(Handle h) const { return static_cast<Spacing>(tokens[h].flags); }
  QUARNEL_INLINE bool is_punct(Handle h, char c) const {
    return tokens[h].kind == QUARNEL_KIND_PUNCT && text[tokens[h].text_off] == c;
  }
  QUARNEL_INLINE bool is_raw(Handle h) const { return tokens[h].flags == kIdentRaw; }
  QUARNEL_INLINE bool is_ident(Handle h, Str name) const {
    return tokens[h].kind == QUARNEL_KIND_IDENT && !is_raw(h) && text_of(h) == name;
  }
};

// A run of sibling trees [begin, end) at one depth of the input. Empty when
// begin == end.
struct TreeRange {
  Handle begin = 0;
  Handle end = 0;
  bool empty() const { return begin == end; }
};

// An identifier: its name without "r#" (`Text`), whether it is raw, and its
// tree.
template <class Text>
struct BasicIdent {
  Text text;
  bool raw = false;
  Handle handle = kNoHandle;

  // The name as users read it: "r#" in front of a raw identifier.
  QUARNEL_INLINE void append_display(String& out) const {
    if (raw) out.append("r#");
    out.append(text);
  }
  String display() const {
    String out;
    append_display(out);
    return out;
  }
  // The span of its tree (the call site when it has none).
  Span span() const { return handle != kNoHandle ? Span::of(handle) : Span::call_site(); }
};

// An identifier made or kept by the derive: a copy of an input (or
// backend-made) tree when `handle` is set, else created here with the
// call-site span; its text is its own.
using Ident = BasicIdent<String>;

// An identifier of the input: its tree, and its name as a view of the
// input's text. Re-emitted, it is always a copy of its tree.
using InputIdent = BasicIdent<Str>;

// An output stream under construction; the token builder. Its tokens are
// `quarnel_token`s: a copy of input tree `ref` (all of it), or created, with
// `ref` holding the Span bits; `flags` of an Ident kIdentRaw or 0, of a
// Punct its Spacing, of a Group its Delimiter, of a Literal kStringLiteral
// (a string literal whose value is the text, escaped on output). Created
// Ident and Literal text lives in the stream's text buffer (`text_off` means
// nothing for other tokens).
//
// Text offsets and counts are 32-bit, as the bridge reads them. A stream
// whose text would pass 4 GiB, or a group of more than 2^31 tokens, is
// marked `too_large()` instead: from then on no text is added, and the
// stream must not be used as output (the derive aborts).
class TokenStream {
 public:
  // An identifier from text (no validation: the caller made it valid).
  void ident(Str text, bool raw = false, Span span = Span::call_site());
  // An identifier: a copy of its tree when it has one, else created.
  void ident(const Ident& id);
  // A copy of the input identifier's tree.
  void ident(const InputIdent& id) { copy(id.handle, TokenKind::Ident); }
  void punct(char c, Spacing spacing = Spacing::Alone, Span span = Span::call_site());
  // A run of punctuation: every character Joint but the last, which is Alone.
  void op(Str chars, Span span = Span::call_site());
  // A string literal whose value is `value`.
  void string_literal(Str value, Span span = Span::call_site());
  // A copy of input tree `h` (kind `kind`), the whole tree.
  void copy(Handle h, TokenKind kind);
  // Copies of every tree of `range`.
  void copy(const InputView& input, TreeRange range);

  // A group built in place: open(), then its contents, then close(mark).
  size_t open(Delimiter d, Span span = Span::call_site());
  void close(size_t mark);

  // Every token tree of `other`, in order.
  void append(const TokenStream& other);

  bool too_large() const { return too_large_; }
  const Vec<quarnel_token>& tokens() const { return tokens_; }
  Str text() const { return text_; }
  Str text_of(const quarnel_token& t) const { return text().substr(t.text_off, t.text_len); }

 private:
  static constexpr size_t kMaxText = UINT32_MAX;
  static constexpr size_t kMaxGroup = 0x7FFFFFFF;

  // Adds `s` to the text; its offset (0 once the stream is too large).
  uint32_t add_text(Str s);
  Vec<quarnel_token> tokens_;
  String text_;
  bool too_large_ = false;
};

// The builder's small steps, inline but not forced: the emitters call them
// at many sites, and forcing them there adds compile time to every build
// (bench/RESULTS.md has what each saves at run time).
inline void TokenStream::punct(char c, Spacing spacing, Span span) {
  tokens_.push_back(
      quarnel_token{QUARNEL_KIND_PUNCT, static_cast<uint8_t>(spacing), 0, c, span.bits(), 0, 0, 0});
}

inline void TokenStream::op(Str chars, Span span) {
  for (size_t i = 0; i < chars.size(); ++i) {
    punct(chars[i], i + 1 < chars.size() ? Spacing::Joint : Spacing::Alone, span);
  }
}

inline void TokenStream::copy(Handle h, TokenKind kind) {
  tokens_.push_back(quarnel_token{static_cast<uint8_t>(kind), 0, 1, 0, h, 0, 0, 0});
}

inline size_t TokenStream::open(Delimiter d, Span span) {
  tokens_.push_back(
      quarnel_token{QUARNEL_KIND_GROUP, static_cast<uint8_t>(d), 0, 0, span.bits(), 0, 0, 0});
  return tokens_.size() - 1;
}

inline void TokenStream::close(size_t mark) {
  const size_t inside = tokens_.size() - mark - 1;
  if (inside > kMaxGroup) too_large_ = true;
  tokens_[mark].extent = static_cast<uint32_t>(inside);
}

inline uint32_t TokenStream::add_text(Str s) {
  if (too_large_ || s.size() > kMaxText - text_.size()) {
    too_large_ = true;
    return 0;
  }
  const auto off = static_cast<uint32_t>(text_.size());
  text_.append(s);
  return off;
}

inline void TokenStream::ident(Str text, bool raw, Span span) {
  const uint32_t off = add_text(text);
  tokens_.push_back(quarnel_token{QUARNEL_KIND_IDENT, raw ? kIdentRaw : uint8_t{0}, 0, 0,
                                  span.bits(), off, static_cast<uint32_t>(text.size()), 0});
}

// How a diagnostic ends an expansion.
enum class DiagKind : uint8_t {
  CompileError,  // the input does not parse: compile errors at the places
  Abort,         // the derive refuses the input: the message ends the expansion
};

// A message and the first and last place it covers (the call site when it
// concerns no tree).
struct Diag {
  String message;
  Span start;
  Span end;
  DiagKind kind = DiagKind::CompileError;

  // An abort with `message` at the tree `at` stands for.
  static Diag abort(String message, Span at = Span::call_site()) {
    return Diag{quarnel::move(message), at, at, DiagKind::Abort};
  }
};

// A value, or the diagnostic that ends the expansion instead: what every
// step of the derive returns.
template <class T>
class Result {
 public:
  Result(T value) : value_(quarnel::move(value)) {}              // NOLINT: implicit by design
  Result(Diag diag) : diag_(quarnel::move(diag)), ok_(false) {}  // NOLINT: implicit by design
  bool ok() const { return ok_; }
  T& value() { return value_; }
  const T& value() const { return value_; }
  // Valid when !ok().
  Diag& diag() { return diag_; }
  const Diag& diag() const { return diag_; }

 private:
  T value_{};
  Diag diag_;
  bool ok_ = true;
};

}  // namespace quarnel
