// The C ABI's entry points, and the compiler's identifier backend.
#include "abi/quarnel_abi.h"

#include "lib/derive.h"
#include "support/memory.h"

namespace quarnel {
namespace {

// The core's typed input tokens are the ABI's struct, field for field, so
// that the input array is read as the bridge wrote it.
#define QUARNEL_SAME_FIELD(cpp, c, field)                                                   \
  static_assert(                                                                            \
      offsetof(cpp, field) == offsetof(c, field) && sizeof(cpp::field) == sizeof(c::field), \
      #cpp "::" #field " is " #c "::" #field)
static_assert(sizeof(InputToken) == sizeof(quarnel_input_token),
              "InputToken is quarnel_input_token");
QUARNEL_SAME_FIELD(InputToken, quarnel_input_token, kind);
QUARNEL_SAME_FIELD(InputToken, quarnel_input_token, flags);
QUARNEL_SAME_FIELD(InputToken, quarnel_input_token, reserved0);
QUARNEL_SAME_FIELD(InputToken, quarnel_input_token, reserved1);
QUARNEL_SAME_FIELD(InputToken, quarnel_input_token, text_off);
QUARNEL_SAME_FIELD(InputToken, quarnel_input_token, text_len);
QUARNEL_SAME_FIELD(InputToken, quarnel_input_token, extent);
#undef QUARNEL_SAME_FIELD

static_assert(static_cast<int>(TokenKind::Ident) == QUARNEL_KIND_IDENT &&
                  static_cast<int>(TokenKind::Punct) == QUARNEL_KIND_PUNCT &&
                  static_cast<int>(TokenKind::Literal) == QUARNEL_KIND_LITERAL &&
                  static_cast<int>(TokenKind::Group) == QUARNEL_KIND_GROUP,
              "token kinds");
static_assert(static_cast<int>(Delimiter::Parenthesis) == QUARNEL_DELIM_PARENTHESIS &&
                  static_cast<int>(Delimiter::Brace) == QUARNEL_DELIM_BRACE &&
                  static_cast<int>(Delimiter::Bracket) == QUARNEL_DELIM_BRACKET &&
                  static_cast<int>(Delimiter::None) == QUARNEL_DELIM_NONE,
              "delimiters");
static_assert(static_cast<int>(Spacing::Alone) == QUARNEL_SPACING_ALONE &&
                  static_cast<int>(Spacing::Joint) == QUARNEL_SPACING_JOINT,
              "spacing");
static_assert(kIdentRaw == QUARNEL_IDENT_RAW && kStringLiteral == QUARNEL_LITERAL_STRING,
              "identifier and literal flags");
static_assert(Span::call_site().bits() == 0 && Span::of(6).bits() == 7 &&
                  Span::close_of(6).bits() == (QUARNEL_SPAN_CLOSE | 7),
              "span bits");
static_assert(static_cast<int32_t>(Outcome::ImplBlock) == QUARNEL_IMPL_BLOCK &&
                  static_cast<int32_t>(Outcome::CompileErrors) == QUARNEL_COMPILE_ERRORS &&
                  static_cast<int32_t>(Outcome::Abort) == QUARNEL_ABORT,
              "status codes");

struct CompilerCallback {
  void* ctx;
  quarnel_ident_fn fn;
};

// Identifiers inside the compiler: plain ASCII text is taken as it is; other
// ASCII text is refused; anything else is the compiler's to normalize and judge.
OrAbort<Ident> compiler_ident(const void* ctx, String text) {
  const auto* callback = static_cast<const CompilerCallback*>(ctx);
  bool ascii = true;
  for (char c : text.view()) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  uint32_t handle = kNoHandle;
  if (is_plain_ascii_ident(text) ||
      (!ascii && callback->fn(callback->ctx, text.data(), text.size(), &handle) == 1)) {
    return OrAbort<Ident>(Ident{quarnel::move(text), false, handle});
  }
  return refused_ident(text);
}

// A stack over a Vec, which keeps its slots when popped.
template <class T>
class Stack {
 public:
  bool empty() const { return depth_ == 0; }
  const T& top() const { return slots_[depth_ - 1]; }
  T pop() { return slots_[--depth_]; }
  void push(const T& value) {
    if (depth_ == slots_.size()) {
      slots_.push_back(value);
    } else {
      slots_[depth_] = value;
    }
    ++depth_;
  }

 private:
  Vec<T> slots_;
  size_t depth_ = 0;
};

// The output as the bridge reads it (the wire). A token sent through the
// compiler's interface costs about as much as a call of it, and the
// derive's output is mostly the same few stretches of tokens over and over
// (`(&mut self) -> Option<`, `=> { Some((inner)) } _ => None`): each such
// stretch, a run, is written once as text, which the compiler lexes once for
// the whole output (every call of its lexer costs about as much as three
// tokens), and every place it stands takes a copy of the lexed run. What
// differs from place to place goes as tokens: the user's trees (with their
// spans), the names made for the expansion, string literals (the docs),
// tokens with a span of their own, and every created group that holds one
// of them, which the bridge builds around its parts.
//
// A run lexes back to the same tokens with the same spacing: tokens are
// separated by one space, and the characters of a Joint punctuation run
// touch, so each lexes as one punctuation token whose characters but the
// last are Joint. A Joint character that another run character does not
// follow within its group would lex Alone, so it goes as a token; so does a
// group without delimiters, which text cannot write.
class Wire {
 public:
  // Runs of fewer trees than this, without a group, go as tokens: taking a
  // copy of a run costs the bridge calls of the compiler's interface.
  static constexpr size_t kMinRun = 3;

  // False when the text would pass the 32-bit offsets of the wire.
  bool write(const TokenStream& stream) {
    const Vec<Token>& toks = stream.tokens();
    mark_lexable(toks);
    tokens_.reserve(toks.size() / 4);
    Stack<Open> open;
    for (size_t i = 0;; ++i) {
      while (!open.empty() && open.top().end == i) {
        const Open o = open.pop();
        if (o.in_text) {
          run_.push(close_char(o.delimiter));
          run_.push(' ');
        } else {
          end_run();
          tokens_[o.wire].extent = u32(tokens_.size() - o.wire - 1);
        }
      }
      if (i == toks.size()) break;
      const Token& t = toks[i];
      const size_t end = t.kind == TokenKind::Group ? i + 1 + t.extent : i + 1;
      const bool in_text = !open.empty() && open.top().in_text;
      if (in_text || lexable_[i]) {
        if (!in_text && !in_run_) {
          const size_t level_end = open.empty() ? toks.size() : open.top().end;
          if (short_run(toks, i, level_end)) {
            created(stream, t);
            continue;
          }
          in_run_ = true;
          run_.clear();
        }
        write_text(stream, t);
        if (t.kind == TokenKind::Group) open.push(Open{end, 0, true, delimiter(t)});
        continue;
      }
      end_run();
      if (t.copied) {
        tokens_.push_back(quarnel_token{static_cast<uint8_t>(t.kind), 0, 1, 0, t.ref, 0, 0, 0});
      } else {
        if (t.kind == TokenKind::Group) {
          open.push(Open{end, tokens_.size(), false, delimiter(t)});
        }
        created(stream, t);
      }
    }
    end_run();
    return !too_large_;
  }

  const Vec<quarnel_token>& tokens() const { return tokens_; }
  Str text() const { return text_; }

 private:
  struct Open {
    size_t end;   // of the group's trees in the stream
    size_t wire;  // the group's token, unless in_text
    bool in_text;
    Delimiter delimiter;
  };

  // A run written once: where its text is, and its index.
  struct Seen {
    uint64_t hash;
    uint32_t off;
    uint32_t len;
    uint32_t index;
  };

  static Delimiter delimiter(const Token& t) { return static_cast<Delimiter>(t.flags); }
  static char open_char(Delimiter d) {
    return d == Delimiter::Parenthesis ? '(' : d == Delimiter::Brace ? '{' : '[';
  }
  static char close_char(Delimiter d) {
    return d == Delimiter::Parenthesis ? ')' : d == Delimiter::Brace ? '}' : ']';
  }
  uint32_t u32(size_t n) {
    if (n > UINT32_MAX) too_large_ = true;
    return static_cast<uint32_t>(n);
  }

  // lexable_[i]: token i, and all of it if it is a group, can stand in a run.
  void mark_lexable(const Vec<Token>& toks) {
    const size_t n = toks.size();
    // A Joint character is text only if a run character follows it in its
    // group: which tokens have a next one in their group.
    Vec<uint8_t> has_next;
    has_next.reserve(n);
    Stack<size_t> ends;
    for (size_t i = 0; i < n; ++i) {
      while (!ends.empty() && ends.top() == i) ends.pop();
      const size_t level_end = ends.empty() ? n : ends.top();
      has_next.push_back(i + 1 < level_end ? 1 : 0);
      if (toks[i].kind == TokenKind::Group) ends.push(i + 1 + toks[i].extent);
    }
    // Backwards, so that what follows a token is known: not_text[i] counts
    // the tokens of [i, n) that cannot stand in a run.
    Vec<uint32_t> not_text;
    not_text.reserve(n + 1);
    for (size_t i = 0; i <= n; ++i) not_text.push_back(0);
    lexable_.reserve(n);
    for (size_t i = 0; i < n; ++i) lexable_.push_back(0);
    for (size_t i = n; i-- > 0;) {
      const Token& t = toks[i];
      bool ok = !t.copied && t.span().is_call_site();
      switch (t.kind) {
        case TokenKind::Group:
          ok = ok && delimiter(t) != Delimiter::None &&
               not_text[i + 1] == not_text[i + 1 + t.extent];
          break;
        case TokenKind::Punct:
          if (t.flags == QUARNEL_SPACING_JOINT) {
            ok = ok && has_next[i] && toks[i + 1].kind == TokenKind::Punct && lexable_[i + 1];
          }
          break;
        case TokenKind::Ident: ok = ok && (t.flags & kIdentMade) == 0; break;
        case TokenKind::Literal: ok = ok && t.flags != kStringLiteral; break;
      }
      lexable_[i] = ok ? 1 : 0;
      not_text[i] = not_text[i + 1] + (ok ? 0 : 1);
    }
  }

  // Whether the run that would start at `i` is short: fewer than kMinRun
  // lexable tokens before its level ends or something else comes, and no
  // group among them. A raw identifier or a literal counts as long: the
  // wire has only text for them.
  bool short_run(const Vec<Token>& toks, size_t i, size_t level_end) const {
    size_t count = 0;
    for (size_t j = i; j < level_end && lexable_[j]; ++j, ++count) {
      const Token& t = toks[j];
      if (t.kind == TokenKind::Group || t.kind == TokenKind::Literal || count + 1 >= kMinRun) {
        return false;
      }
      if (t.kind == TokenKind::Ident && t.flags == kIdentRaw) return false;
    }
    return true;
  }

  // The run's token: the index of its text, written the first time.
  void end_run() {
    if (!in_run_) return;
    in_run_ = false;
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (char c : run_) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    if (2 * (count_ + 1) > seen_.size()) rehash();
    const size_t mask = seen_.size() - 1;
    size_t at = static_cast<size_t>(hash) & mask;
    for (;; at = (at + 1) & mask) {
      const Seen& s = seen_[at];
      if (s.len == 0) break;
      if (s.hash == hash && text_.view().substr(s.off, s.len) == run_.view()) {
        tokens_.push_back(quarnel_token{QUARNEL_KIND_TEXT, 0, 0, 0, s.index, s.off, s.len, 0});
        return;
      }
    }
    const Seen s{hash, u32(text_.size()), u32(run_.size()), u32(count_++)};
    text_.append(run_);
    seen_[at] = s;
    tokens_.push_back(quarnel_token{QUARNEL_KIND_TEXT, 0, 0, 0, s.index, s.off, s.len, 0});
  }

  void rehash() {
    Vec<Seen> old = quarnel::move(seen_);
    seen_ = Vec<Seen>();
    const size_t size = old.size() < 64 ? 128 : 2 * old.size();
    seen_.reserve(size);
    for (size_t i = 0; i < size; ++i) seen_.push_back(Seen{0, 0, 0, 0});
    for (const Seen& s : old) {
      if (s.len == 0) continue;
      size_t at = static_cast<size_t>(s.hash) & (size - 1);
      while (seen_[at].len != 0) at = (at + 1) & (size - 1);
      seen_[at] = s;
    }
  }

  // A created token as a token of the wire (a group's extent comes later).
  void created(const TokenStream& stream, const Token& t) {
    uint32_t off = 0;
    uint32_t len = 0;
    if (t.kind == TokenKind::Ident || t.kind == TokenKind::Literal) {
      const Str s = stream.text_of(t);
      off = u32(text_.size());
      len = u32(s.size());
      text_.append(s);
    }
    const uint8_t flags = t.kind == TokenKind::Ident ? t.flags & kIdentRaw : t.flags;
    tokens_.push_back(
        quarnel_token{static_cast<uint8_t>(t.kind), flags, 0, t.punct, t.ref, off, len, 0});
  }

  // A created token as text; a group's opening delimiter.
  void write_text(const TokenStream& stream, const Token& t) {
    switch (t.kind) {
      case TokenKind::Ident:
        if (t.flags == kIdentRaw) run_.append("r#");
        run_.append(stream.text_of(t));
        run_.push(' ');
        return;
      case TokenKind::Punct:
        run_.push(t.punct);
        if (t.flags != QUARNEL_SPACING_JOINT) run_.push(' ');
        return;
      case TokenKind::Literal:  // never a string literal: those are tokens
        run_.append(stream.text_of(t));
        run_.push(' ');
        return;
      case TokenKind::Group:
        run_.push(open_char(delimiter(t)));
        run_.push(' ');
        return;
    }
  }

  Vec<quarnel_token> tokens_;
  String text_;
  String run_;  // the run being written
  bool in_run_ = false;
  Vec<uint8_t> lexable_;
  Vec<Seen> seen_;
  size_t count_ = 0;  // runs written
  bool too_large_ = false;
};

// What an output owns, made in the core's own allocation: the placement form
// of operator new is the class's own, so the core needs no <new>. The owner's
// address is its expansion's (tests read `quarnel_output::owner` as one).
struct Owner {
  Expansion expansion;
  Wire wire;

  static void* operator new(size_t, void* where) noexcept { return where; }
  static void operator delete(void*, void*) noexcept {}
};
static_assert(__is_standard_layout(Owner), "an Owner and its first member share one address");

}  // namespace
}  // namespace quarnel

extern "C" void quarnel_expand(const quarnel_input* input, void* ctx, quarnel_ident_fn ident_new,
                               quarnel_output* out) {
  using namespace quarnel;
  const InputView view{reinterpret_cast<const InputToken*>(input->tokens), input->count,
                       input->text, input->text_len};
  const CompilerCallback callback{ctx, ident_new};
  auto* owner = new (resize_block(nullptr, sizeof(Owner)))
      Owner{quarnel::quarnel(view, IdentMaker{compiler_ident, &callback})};
  Expansion* e = &owner->expansion;
  // The compiler shows a parse error as compile_error! at its spans, and an
  // abort as the derive's panic, which has no span.
  if (e->outcome == Outcome::CompileErrors) e->tokens = compile_error_tokens(e->diag);
  if (e->outcome != Outcome::Abort && !owner->wire.write(e->tokens)) {
    e->outcome = Outcome::Abort;
    e->diag.message = too_large_message();
  }
  const Wire& wire = owner->wire;
  const bool aborted = e->outcome == Outcome::Abort;
  const Str text = aborted ? Str("") : wire.text();
  const Str message = aborted ? e->diag.message.view() : Str("");
  *out = quarnel_output{static_cast<int32_t>(e->outcome),
                        aborted ? nullptr : wire.tokens().data(),
                        aborted ? 0 : wire.tokens().size(),
                        text.data(),
                        text.size(),
                        message.data(),
                        message.size(),
                        owner};
}

extern "C" void quarnel_output_free(quarnel_output* out) {
  auto* owner = static_cast<quarnel::Owner*>(out->owner);
  if (owner != nullptr) {
    owner->~Owner();
    quarnel::release_block(owner);
  }
  out->owner = nullptr;
}
