// The derive's entry and the assembly of its impl block.
//
//   quarnel: tokens -> parse -> (compile errors | impl_all_as_fns) -> tokens
//
// Backends (the compiler bridge, the standalone path) hand in the item's
// trees and their identifier constructor and get back an `Expansion`.
#pragma once

#include <string>
#include <vector>

#include "parse/ast.h"
#include "tokens/ident_maker.h"
#include "tokens/token.h"

namespace quarnel {

struct Expansion {
  bool aborted = false;
  TokenStream tokens;   // the impl block or the compile-error invocations
  std::string message;  // when aborted
};

// The expansion of one use of the derive: the impl block for an enum, the
// compile-error invocations for input that does not parse, or an abort.
Expansion quarnel(const InputView& input, const IdentMaker& idents);

// The inherent impl block holding the methods of every variant; aborts with
// "{} is not an enum" for a struct or union, or when a method name is refused.
OrAbort<TokenStream> impl_all_as_fns(const ParsedItem& item, const InputView& input,
                                     const IdentMaker& idents);

// `compile_error!{ "message" }` for each diagnostic, in order, at its spans.
TokenStream compile_error_tokens(const std::vector<Diag>& diags);

}  // namespace quarnel
