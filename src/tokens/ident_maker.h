// Identifier creation: the one token-model operation that can refuse.
//
// Inside the compiler the C ABI supplies an `IdentMaker` that asks the
// compiler (which normalizes non-ASCII text to NFC and validates it); the
// standalone backend has one that checks the text itself.
#pragma once

#include "tokens/token.h"

namespace quarnel {

// An identifier with the call-site span whose text is `text` (or the
// backend's normalized form of it), or an abort with the backend's message
// (at the call site: the caller knows the place).
// The text is handed over: a plain identifier keeps it as its own.
// A plain function and its context rather than a virtual class: the core
// carries no RTTI and no C++ runtime.
struct IdentMaker {
  Result<Ident> (*make_fn)(const void* ctx, String text);
  const void* ctx;

  Result<Ident> make(String text) const { return make_fn(ctx, quarnel::move(text)); }
};

// The abort of a method name that is not a valid identifier: "`\"as\"` is
// not a valid identifier", the text in its debug form.
Diag refused_ident(Str text);

// True when `text` is an ASCII letter or "_" followed by ASCII letters, digits
// and "_": such text is a valid identifier for every backend, unchanged.
bool is_plain_ascii_ident(Str text);

}  // namespace quarnel
