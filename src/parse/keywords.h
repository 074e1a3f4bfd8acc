// Rust's keywords, as the parser and the tools built on it judge words.
#pragma once

#include "support/strings.h"

namespace quarnel {

// A strict or reserved keyword of any edition (`_` is not one).
bool is_keyword(Str word);

// Keywords only since edition 2018, ordinary identifiers in a 2015 crate. The
// derive cannot know the edition: it accepts them as names and path segments,
// and in later editions rustc refuses them itself.
bool is_2015_ident(Str word);

}  // namespace quarnel
