// The derive's entry and the assembly of its impl block.
//
//   quarnel: tokens -> parse -> (compile errors | impl_all_as_fns) -> tokens
//
// Backends (the compiler bridge, the standalone path) hand in the item's
// trees and their identifier constructor and get back an `Expansion`.
#pragma once

#include "parse/ast.h"
#include "tokens/ident_maker.h"
#include "tokens/token.h"

namespace quarnel {

// What one use of the derive comes to.
enum class Outcome : int32_t {
  ImplBlock = 0,      // `tokens` is the impl block
  CompileErrors = 1,  // `tokens` are compile_error! invocations: the input did not parse
  Abort = 2,          // `message` ends the expansion as an error of the derive
};

struct Expansion {
  Outcome outcome = Outcome::ImplBlock;
  TokenStream tokens;  // ImplBlock, CompileErrors
  String message;      // Abort
};

// The expansion of one use of the derive.
Expansion quarnel(const InputView& input, const IdentMaker& idents);

// The inherent impl block holding the methods of every variant; aborts with
// "{} is not an enum" for a struct or union, when a method name is refused,
// or when the block would be too large for the token model.
OrAbort<TokenStream> impl_all_as_fns(const ParsedItem& item, const InputView& input,
                                     const IdentMaker& idents);

// `compile_error!{ "message" }` at the diagnostic's spans.
TokenStream compile_error_tokens(const Diag& diag);

}  // namespace quarnel
