// What quarnel-expand needs besides the derive itself: finding the items of a
// lexed file that derive Quarnel, and printing an expansion as readable Rust.
#pragma once

#include <string>
#include <vector>

#include "lib/standalone.h"
#include "tokens/token.h"

namespace quarnel::expand {

// One item that lists `Quarnel` in a derive attribute: the sibling trees
// [begin, end) of the file (attributes included), and the `Quarnel` path
// segment of its derive attribute (where the expansion is anchored).
struct DeriveSite {
  Handle begin = 0;
  Handle end = 0;
  Handle derive_path = kNoHandle;
};

// Every such item of `file`, top level and inside inline modules (at any
// depth), in source order.
std::vector<DeriveSite> find_derive_sites(const InputView& file);

// The sub-view of `file` holding the sibling trees [begin, end); handles in it
// are relative to `begin`.
InputView window(const InputView& file, Handle begin, Handle end);

// The tokens as Rust source in rustfmt's layout: 4-space indentation, items
// separated by blank lines, blocks and match arms on their own lines,
// attributes as written. Lexing the result gives back the same tokens
// (see the comment on `space_between` in the .cc for what happens to spacing).
std::string print_rust(const std::vector<ResolvedToken>& tokens);

}  // namespace quarnel::expand
