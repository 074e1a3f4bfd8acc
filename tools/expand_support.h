// What quarnel-expand needs besides the derive itself: finding the items of a
// lexed file that derive Quarnel, and printing an expansion as Rust text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "standalone/standalone.h"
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

// A derive attribute listing `Quarnel` that is not expanded, at its
// `Quarnel` path segment.
struct SkippedDerive {
  enum class Why {
    Conditional,  // inside `cfg_attr(...)`: it depends on the configuration
    NotAnItem,    // not on an item at the top level or in an inline module
  };
  Handle derive_path = kNoHandle;
  Why why = Why::NotAnItem;
};

struct DeriveSearch {
  std::vector<DeriveSite> sites;       // source order
  std::vector<SkippedDerive> skipped;  // source order
};

// Every item of `file` that derives Quarnel, top level and inside inline
// modules at any depth, and every other derive of Quarnel in the file
// (conditional ones, those in function bodies, macro definitions, ...).
DeriveSearch find_derive_sites(const InputView& file);

// Rust's strict and reserved keywords of edition 2021, `_` included: words
// that cannot name a method unless written raw.
bool is_reserved_word(std::string_view word);

// The sub-view of `file` holding the sibling trees [begin, end); handles in it
// are relative to `begin`.
InputView window(const InputView& file, Handle begin, Handle end);

// The tokens as Rust source in a plain layout: each attribute, item and
// statement on a line of its own, 4 spaces per level. Lexing the text gives
// back the same tokens; rustfmt does the real layout.
std::string print_rust(const std::vector<ResolvedToken>& tokens);

}  // namespace quarnel::expand
