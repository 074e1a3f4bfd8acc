// Identifier creation: the one token-model operation that can refuse.
//
// Inside the compiler the bridge supplies an `IdentMaker` that asks the
// compiler (which normalizes non-ASCII text to NFC and validates it); on the
// standalone path `StandaloneIdents` checks the text itself.
#pragma once

#include <string_view>

#include "tokens/token.h"

namespace quarnel {

class IdentMaker {
 public:
  // An identifier with the call-site span whose text is `text` (or the
  // backend's normalized form of it), or an abort with the backend's message.
  virtual OrAbort<Ident> make(std::string_view text) const = 0;

 protected:
  ~IdentMaker() = default;
};

// True when `text` is an ASCII letter or "_" followed by ASCII letters, digits
// and "_": such text is a valid identifier for every backend, unchanged.
bool is_plain_ascii_ident(std::string_view text);

// The identifier checks of the token model without a compiler: refuses empty
// text, text of ASCII digits only, and text that is not XID_Start/"_" followed
// by XID_Continue; nothing is normalized.
class StandaloneIdents final : public IdentMaker {
 public:
  OrAbort<Ident> make(std::string_view text) const override;
};

}  // namespace quarnel
