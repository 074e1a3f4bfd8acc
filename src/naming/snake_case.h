// The snake-case conversion of method names.
//
// Splits the text into word segments (default word boundaries, Unicode
// 16.0.0), keeps segments holding a letter or number, splits each segment into
// words at case changes and underscores, lowercases every word (full mapping,
// Unicode 17.0.0, with a final capital sigma becoming "ς") and joins the words
// with single underscores.
#pragma once

#include "support/strings.h"

namespace quarnel {

// The converted text; empty when `text` holds no letter or digit. `text` is
// UTF-8; invalid UTF-8 sequences are treated as U+FFFD.
String snake_case_text(Str text);

}  // namespace quarnel
