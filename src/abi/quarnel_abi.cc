// The C ABI's entry points, and the compiler's identifier backend.
#include "abi/quarnel_abi.h"

#include "derive/derive.h"

namespace quarnel {
namespace {

struct CompilerCallback {
  void* ctx;
  quarnel_ident_fn fn;
};

// Identifiers inside the compiler: plain ASCII text is taken as it is; other
// ASCII text is refused; anything else is the compiler's to normalize and judge.
Result<Ident> compiler_ident(const void* ctx, String text) {
  const auto* callback = static_cast<const CompilerCallback*>(ctx);
  bool ascii = true;
  for (char c : text.view()) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  uint32_t handle = kNoHandle;
  if (is_plain_ascii_ident(text) ||
      (!ascii && callback->fn(callback->ctx, text.data(), text.size(), &handle) == 1)) {
    return Ident{quarnel::move(text), false, handle};
  }
  return refused_ident(text);
}

// What an output owns, made in the core's own allocation: the placement form
// of operator new is the class's own, so the core needs no <new>. The owner's
// address is its tokens' (tests read `quarnel_output::owner` as a
// TokenStream).
struct Owner {
  TokenStream tokens;
  String message;

  static void* operator new(size_t, void* where) noexcept { return where; }
  static void operator delete(void*, void*) noexcept {}
};
static_assert(__is_standard_layout(Owner), "an Owner and its first member share one address");

}  // namespace
}  // namespace quarnel

extern "C" void quarnel_expand(const quarnel_input* input, void* ctx, quarnel_ident_fn ident_new,
                               quarnel_output* out) {
  using namespace quarnel;
  const InputView view{input->tokens, input->count, input->text, input->text_len};
  const CompilerCallback callback{ctx, ident_new};
  Result<TokenStream> expansion = quarnel::quarnel(view, IdentMaker{compiler_ident, &callback});
  auto* owner = new (resize_block(nullptr, sizeof(Owner))) Owner{};
  // The compiler shows a compile error as compile_error! at its spans, and
  // an abort as the derive's panic, which has no span.
  int32_t status = QUARNEL_IMPL_BLOCK;
  if (expansion.ok()) {
    owner->tokens = quarnel::move(expansion.value());
  } else if (expansion.diag().kind == DiagKind::CompileError) {
    status = QUARNEL_COMPILE_ERRORS;
    owner->tokens = compile_error_tokens(expansion.diag());
  } else {
    status = QUARNEL_ABORT;
    owner->message = quarnel::move(expansion.diag().message);
  }
  const Str text = owner->tokens.text();
  *out = quarnel_output{
      status,      owner->tokens.tokens().data(), owner->tokens.tokens().size(), text.data(),
      text.size(), owner->message.data(),         owner->message.size(),         owner};
}

extern "C" void quarnel_output_free(quarnel_output* out) {
  auto* owner = static_cast<quarnel::Owner*>(out->owner);
  if (owner != nullptr) {
    owner->~Owner();
    quarnel::release_block(owner);
  }
  out->owner = nullptr;
}
