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

// The parser stops at its first error.
struct ParseResult {
  bool ok = false;
  ParsedItem item;  // valid when ok
  Diag error;       // valid when !ok
};

// Parses the whole of `input` as one item. Trees left over after the item
// fail with "unexpected token" at the first of them.
ParseResult parse_derive_input(const InputView& input);

// Where the expression that starts at `begin` (a discriminant, a field's
// default) ends among the sibling trees [begin, end), read as the parser
// reads it: at the `,` that ends it, or at `end`. kNoHandle when the parser
// would report an error there.
Handle expression_end(const InputView& input, Handle begin, Handle end);

}  // namespace quarnel
