// The C ABI's entry points, and the compiler's identifier backend.
#include "abi/quarnel_abi.h"

#include "derive/derive.h"

namespace quarnel {
namespace {

// The core's typed tokens are the ABI's structs, field for field, so that
// the arrays cross the boundary as they are.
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
static_assert(sizeof(Token) == sizeof(quarnel_token), "Token is quarnel_token");
QUARNEL_SAME_FIELD(Token, quarnel_token, kind);
QUARNEL_SAME_FIELD(Token, quarnel_token, flags);
QUARNEL_SAME_FIELD(Token, quarnel_token, copied);
QUARNEL_SAME_FIELD(Token, quarnel_token, punct);
QUARNEL_SAME_FIELD(Token, quarnel_token, ref);
QUARNEL_SAME_FIELD(Token, quarnel_token, text_off);
QUARNEL_SAME_FIELD(Token, quarnel_token, text_len);
QUARNEL_SAME_FIELD(Token, quarnel_token, extent);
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

// What an output owns, made in the core's own allocation: the placement form
// of operator new is the class's own, so the core needs no <new>. The owner's
// address is its expansion's (tests read `quarnel_output::owner` as one).
struct Owner {
  Expansion expansion;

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
  const Str text = e->tokens.text();
  const Str message = e->outcome == Outcome::Abort ? e->diag.message.view() : Str("");
  *out = quarnel_output{static_cast<int32_t>(e->outcome),
                        reinterpret_cast<const quarnel_token*>(e->tokens.tokens().data()),
                        e->tokens.tokens().size(),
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
