// The item parser: reads one derive-input item from token trees.
//
// Covers outer attributes, visibility, `struct` (named, tuple, unit), `enum`
// and `union` with their names, generics, where clauses and bodies. Types are
// checked against the Rust type grammar and kept as their own trees.
// Delimiter::None groups (from macro_rules fragments) are accepted as one
// type, expression, path or visibility where one is expected.
#pragma once

#include "parse/ast.h"
#include "tokens/token.h"

namespace quarnel {

// Deepest nesting of groups and type constructs the parser follows; deeper
// input is refused with a message instead of exhausting the stack.
inline constexpr int kMaxNesting = 128;

// The parser stops at its first error.
struct ParseResult {
  bool ok = false;
  ParsedItem item;  // valid when ok
  Diag error;       // valid when !ok
};

// Parses the whole of `input` as one item. Trees left over after the item
// fail with "unexpected token" at the first of them.
ParseResult parse_derive_input(const InputView& input);

}  // namespace quarnel
