// What quarnel-expand needs besides the derive itself: finding the items of a
// lexed file that derive Quarnel, and printing an expansion as Rust text.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "standalone/standalone.h"
#include "tokens/token.h"

namespace quarnel::expand {

// One item that lists quarnel's derive in a derive attribute: the sibling trees
// [begin, end) of the file (attributes included), and the `Quarnel` path
// segment of its derive attribute (where the expansion is anchored).
struct DeriveSite {
  Handle begin = 0;
  Handle end = 0;
  Handle derive_path = kNoHandle;
};

// A derive path that is not expanded, at its last segment.
struct SkippedDerive {
  enum class Why {
    Conditional,  // quarnel's, inside `cfg_attr(...)`: it depends on the configuration
    NotAnItem,    // quarnel's, not on an item at the top level or in an inline module
    Unknown,      // a path into the quarnel crate, or a name imported from it,
                  // that does not end in `Quarnel` or a name it is imported as
  };
  Handle derive_path = kNoHandle;
  Handle path_begin = kNoHandle;  // the path's first tree
  Why why = Why::NotAnItem;
};

// The paths that inline modules add to the directory where the file of a
// module declared inside them is looked for, shared by modules inside one
// another: each part is one inline module's name, or its `#[path]`, after
// the path of the module around it, so that their memory is linear in the
// depth of nesting.
struct ModuleDirs {
  static constexpr size_t kTop = static_cast<size_t>(-1);  // the top level: nothing added
  struct Part {
    size_t outer;  // the part of the module around it, or kTop
    std::string name;
  };
  std::vector<Part> parts;

  // The path of the part `dir`: "" for kTop, else each name from the
  // outermost on, followed by '/'.
  std::string path(size_t dir) const;
};

// A module declared without a body, `mod NAME;`, whose items are in a file of
// their own. `dir` is the part (in DeriveSearch::dirs) of the inline module
// around it, kTop at the top level; `path` the value of its own
// `#[path = "..."]`, if it has one.
struct ModuleDecl {
  Handle name = kNoHandle;
  size_t dir = ModuleDirs::kTop;
  std::string path;
  bool has_path = false;
};

struct DeriveSearch {
  std::vector<DeriveSite> sites;       // source order
  std::vector<SkippedDerive> skipped;  // source order
  std::vector<ModuleDecl> modules;     // source order
  ModuleDirs dirs;                     // of `modules`
};

// Every item of `file` that derives Quarnel, top level and inside inline
// modules at any depth, every other derive of Quarnel in the file
// (conditional ones, those in function bodies, macro definitions, ...), and
// the modules it declares without a body, at the same places.
//
// A derive path is quarnel's when its last segment is `Quarnel` or a name
// that a `use` of the file imports a `...::Quarnel` as (`use quarnel::Quarnel
// as Q;`, `use quarnel::{Quarnel as Q, ...};`), wherever in the file that
// `use` stands.
DeriveSearch find_derive_sites(const InputView& file);

// The enum `item` (a whole item, attributes included) as the compiler hands
// it to the derive, as far as that is known without the build's
// configuration: generic parameters, variants and fields with a `#[cfg]`
// whose predicate is made of constants and false (`any()`, `not(all())`,
// also inside a `cfg_attr(all(), ...)`) are removed, with their commas.
struct ConfiguredItem {
  std::vector<InputToken> tokens;  // empty when nothing is removed
  std::vector<Handle> original;    // the handle in `item` of each of `tokens`
  // The `cfg` or `cfg_attr` identifiers, in source order, of the attributes
  // on the generic parameters, variants and fields kept whose effect depends
  // on the configuration.
  std::vector<Handle> unknown;

  // The item to expand: `item` itself when nothing is removed.
  InputView view(const InputView& item) const {
    if (tokens.empty()) return item;
    return InputView{tokens.data(), tokens.size(), item.text, item.text_len};
  }
  // The handle in `item` of handle `h` of view(); `item.count` past the end.
  Handle in_item(Handle h, Handle item_count) const {
    if (tokens.empty()) return h < item_count ? h : item_count;
    return h < original.size() ? original[h] : item_count;
  }
};
ConfiguredItem configure(const InputView& item);

// The name of the enum `item` (a whole item, attributes included), or
// kNoHandle when it is not an enum.
Handle enum_name(const InputView& item);

// The sub-view of `file` holding the sibling trees [begin, end); handles in it
// are relative to `begin`.
InputView window(const InputView& file, Handle begin, Handle end);

// The expansion `stream`, made from `input`, written to `out` as Rust source
// in a plain layout: each attribute, item and statement on a line of its own,
// 4 spaces per level. Lexing the text gives back the same tokens; rustfmt
// does the real layout. Write errors are left in `out`'s error indicator.
void print_rust(const TokenStream& stream, const InputView& input, std::FILE* out);

}  // namespace quarnel::expand
