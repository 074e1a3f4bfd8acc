#include "bridge/ffi.h"

#include <new>
#include <string>

#include "lib/derive.h"
#include "unicode/text.h"

namespace quarnel {
namespace {

// Identifiers inside the compiler: plain ASCII text is taken as it is; other
// ASCII text is refused; anything else is the compiler's to normalize and judge.
class CompilerIdents final : public IdentMaker {
 public:
  CompilerIdents(void* ctx, quarnel_ident_fn fn) : ctx_(ctx), fn_(fn) {}

  OrAbort<Ident> make(std::string_view text) const override {
    Ident id;
    id.text = std::string(text);
    if (is_plain_ascii_ident(text)) return id;
    bool ascii = true;
    for (unsigned char c : text) ascii = ascii && c < 0x80;
    uint32_t handle = kNoHandle;
    if (!ascii && fn_(ctx_, text.data(), text.size(), &handle) == 1) {
      id.handle = handle;
      return id;
    }
    return OrAbort<Ident>::abort("`" + debug_string(text) + "` is not a valid identifier");
  }

 private:
  void* ctx_;
  quarnel_ident_fn fn_;
};

void fill(quarnel_output* out, Expansion* e) {
  out->status = e->aborted ? QUARNEL_ABORT : QUARNEL_TOKENS;
  out->tokens = e->tokens.tokens().data();
  out->count = e->tokens.tokens().size();
  out->text = e->tokens.text().data();
  out->text_len = e->tokens.text().size();
  out->message = e->message.data();
  out->message_len = e->message.size();
  out->owner = e;
}

void internal_failure(quarnel_output* out) {
  static constexpr char kMessage[] = "quarnel: the expansion ran out of memory";
  *out = quarnel_output{QUARNEL_INTERNAL, nullptr, 0, nullptr, 0, kMessage, sizeof(kMessage) - 1,
                        nullptr};
}

}  // namespace
}  // namespace quarnel

extern "C" void quarnel_expand(const quarnel_input* input, void* ctx, quarnel_ident_fn ident_new,
                               quarnel_output* out) {
  using namespace quarnel;
#if defined(__cpp_exceptions)
  try {
#endif
    const InputView view{input->tokens, input->count, input->text, input->text_len};
    const CompilerIdents idents(ctx, ident_new);
    auto* e = new (std::nothrow) Expansion(quarnel::quarnel(view, idents));
    if (e == nullptr) {
      internal_failure(out);
      return;
    }
    fill(out, e);
#if defined(__cpp_exceptions)
  } catch (...) {
    internal_failure(out);
  }
#endif
}

extern "C" void quarnel_output_free(quarnel_output* out) {
  delete static_cast<quarnel::Expansion*>(out->owner);
  out->owner = nullptr;
}
