// The generics pieces of the impl header:
//   impl {impl_generics} Name {type_generics} {where_clause} { ... }
// Lifetimes come first in both parameter lists; the impl list keeps bounds and
// attributes and drops defaults; the type list keeps names only.
#pragma once

#include "parse/ast.h"
#include "tokens/token.h"

namespace quarnel {

// `<'a: 'b, T: Clone, const N: usize>`, or nothing without parameters.
void impl_generics_tokens(const ItemGenerics& generics, const InputView& input, TokenStream& out);

// `<'a, T, N>`, or nothing without parameters.
void type_generics_tokens(const ItemGenerics& generics, const InputView& input, TokenStream& out);

// `where T: Copy,` as written, or nothing when absent or empty.
void where_clause_tokens(const ItemGenerics& generics, const InputView& input, TokenStream& out);

}  // namespace quarnel
