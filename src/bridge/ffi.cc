/*
 * Runs one expansion for a C caller. The caller's arrays are wrapped in a view, the core's
 * Expansion is placed in a block of its own, and the output gets pointers into it. Tokens and
 * texts must therefore be read before quarnel_output_free destroys that Expansion.
 */
#include "bridge/ffi.h"

#include "lib/derive.h"
#include "unicode/text.h"

namespace quarnel {
namespace {

static_assert(static_cast<int32_t>(Outcome::ImplBlock) == QUARNEL_IMPL_BLOCK, "status codes");
static_assert(static_cast<int32_t>(Outcome::CompileErrors) == QUARNEL_COMPILE_ERRORS, "status codes");
static_assert(static_cast<int32_t>(Outcome::Abort) == QUARNEL_ABORT, "status codes");

struct CompilerCallback {
  void* ctx;
  quarnel_ident_fn fn;
};

// Identifiers inside the compiler: plain ASCII text is taken as it is; other
// ASCII text is refused; anything else is the compiler's to normalize and judge.
OrAbort<Ident> compiler_ident(const void* ctx, String text) {
  const auto* callback = static_cast<const CompilerCallback*>(ctx);
  bool ascii = true;
  // The cast matters where char is signed: the first byte of é, 0xC3, would otherwise be negative
  // and pass as ASCII.
  for (char c : text.view()) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  // Stays kNoHandle for plain text such as foo, since the test below short-circuits before the
  // callback.
  uint32_t handle = kNoHandle;
  if (is_plain_ascii_ident(text) ||
      (!ascii && callback->fn(callback->ctx, text.data(), text.size(), &handle) == 1)) {
    return OrAbort<Ident>(Ident{quarnel::move(text), false, handle});
  }
  return OrAbort<Ident>::abort(concat("`", debug_string(text), "` is not a valid identifier"));
}

}  // namespace
}  // namespace quarnel

extern "C" void quarnel_expand(const quarnel_input* input, void* ctx, quarnel_ident_fn ident_new,
                               quarnel_output* out) {
  using namespace quarnel;
  const InputView view{input->tokens, input->count, input->text, input->text_len};
  const CompilerCallback callback{ctx, ident_new};
  auto* e = static_cast<Expansion*>(resize_block(nullptr, sizeof(Expansion)));
  new (e) Expansion(quarnel::quarnel(view, IdentMaker{compiler_ident, &callback}));
  const Str text = e->tokens.text();
  const Str message = e->message;
  *out = quarnel_output{static_cast<int32_t>(e->outcome), e->tokens.tokens().data(),
                        e->tokens.tokens().size(), text.data(), text.size(), message.data(),
                        message.size(), e};
}

extern "C" void quarnel_output_free(quarnel_output* out) {
  auto* e = static_cast<quarnel::Expansion*>(out->owner);
  if (e != nullptr) {
    // Placement new built the object in a raw block, so its destructor is run by hand before the
    // block is released.
    e->~Expansion();
    release_block(e);
  }
  // A second call on the same struct then finds null and releases nothing.
  out->owner = nullptr;
}
