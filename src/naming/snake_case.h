// The snake-case conversion of method names.
//
// Splits the text into word segments (default word boundaries, Unicode
// 16.0.0), keeps segments holding a letter or number, splits each segment into
// words at case changes and underscores, lowercases every word (full mapping,
// Unicode 17.0.0, with a final capital sigma becoming "ς") and joins the words
// with single underscores.
#pragma once

#include <string>
#include <string_view>

namespace quarnel {

// The converted text; empty when `text` holds no letter or digit. `text` is
// UTF-8; invalid UTF-8 sequences are treated as U+FFFD.
std::string snake_case_text(std::string_view text);

// Same, appending to `out` (no allocation beyond growing `out`).
void append_snake_case(std::string_view text, std::string& out);

}  // namespace quarnel

namespace quarnel {

// The conversion by the general Unicode path only, without the shortcut for
// ASCII text; gives the same result as append_snake_case.
void append_snake_case_general(std::string_view text, std::string& out);

}  // namespace quarnel
