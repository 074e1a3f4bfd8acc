// The derive's entry and the assembly of its impl block.
//
//   quarnel: tokens -> parse -> (diagnostic | impl_all_as_fns) -> Expansion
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
  CompileErrors = 1,  // `diag` is why the input did not parse
  Abort = 2,          // `diag` ends the expansion as an error of the derive
};

// The diagnostic stays a diagnostic up to the edge, which knows how to show
// it: the C ABI makes compile errors into compile_error! tokens
// (compile_error_tokens) and hands an abort's message to the compiler, which
// has no place for it; quarnel-expand reports either at its place in the file.
struct Expansion {
  Outcome outcome = Outcome::ImplBlock;
  TokenStream tokens;  // ImplBlock
  // CompileErrors: the parser's message from its first to its last place.
  // Abort: the message at the tree it concerns (`start`, also `end`): a
  // refused method name's variant, else the item's name.
  Diag diag;
};

// The expansion of one use of the derive.
Expansion quarnel(const InputView& input, const IdentMaker& idents);

// The inherent impl block holding the methods of every variant; aborts with
// "{} is not an enum" for a struct or union (at its name), when a method name
// is refused (at the variant), or when the block would be too large for the
// token model (at the item's name).
OrAbort<TokenStream> impl_all_as_fns(const ParsedItem& item, const InputView& input,
                                     const IdentMaker& idents);

// `compile_error!{ "message" }` at the diagnostic's spans.
TokenStream compile_error_tokens(const Diag& diag);

}  // namespace quarnel
