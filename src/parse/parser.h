// The item parser: reads one derive-input item from token trees.
//
// Reads outer attributes, visibility, `struct` (named, tuple, unit), `enum`
// and `union` with their names, generics, where clauses and bodies. Types,
// bounds, predicates and defaults are taken as the runs of trees written,
// unread: the compiler has checked them before the derive runs. Input of any
// depth is read without recursion. Delimiter::None groups (from macro_rules
// fragments) are accepted as one type, name or visibility where one is
// expected.
#pragma once

#include "parse/ast.h"
#include "tokens/token.h"

namespace quarnel {

// Parses the whole of `input` as one item, up to its first error (a
// compile error). Trees left over after the item fail with "unexpected
// token" at the first of them.
Result<ParsedItem> parse_derive_input(const InputView& input);

}  // namespace quarnel
