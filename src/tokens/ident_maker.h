// Identifier creation: the one token-model operation that can refuse.
//
// Inside the compiler the bridge supplies an `IdentMaker` that asks the
// compiler (which normalizes non-ASCII text to NFC and validates it); on the
// standalone path `standalone_idents()` checks the text itself.
#pragma once

#include "tokens/token.h"

namespace quarnel {

// An identifier with the call-site span whose text is `text` (or the
// backend's normalized form of it), or an abort with the backend's message.
// The text is handed over: a plain identifier keeps it as its own.
// A plain function and its context rather than a virtual class: the core
// carries no RTTI and no C++ runtime.
struct IdentMaker {
  OrAbort<Ident> (*make_fn)(const void* ctx, String text);
  const void* ctx;

  OrAbort<Ident> make(String text) const { return make_fn(ctx, quarnel::move(text)); }
};

// The abort of a method name that is not a valid identifier: "`\"as\"` is
// not a valid identifier", the text in its debug form.
OrAbort<Ident> refused_ident(Str text);

// True when `text` is an ASCII letter or "_" followed by ASCII letters, digits
// and "_": such text is a valid identifier for every backend, unchanged.
bool is_plain_ascii_ident(Str text);

// The identifier checks of the token model without a compiler: refuses empty
// text, text of ASCII digits only, and text that is not XID_Start/"_" followed
// by XID_Continue; nothing is normalized.
IdentMaker standalone_idents();

}  // namespace quarnel
