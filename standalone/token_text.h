// Token trees as Rust text: the one printer of everything that shows tokens
// (quarnel-expand's plain layout, the parse dump, the tests' renderings).
//
// A list of tokens is written on one line, spaced by one rule: two
// punctuation characters apart unless the first is Joint, identifiers and
// literals never touching, so that lexing the text gives back the same
// tokens (and the same spacing wherever another punctuation character
// follows); elsewhere as Rust is usually written (`Vec<u8>`, `&'a mut T`,
// `a::b`, `m!(x)`, `f(x, y)`, `{ a }`).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tokens/token.h"

namespace quarnel {

// One token of a flat pre-order list, as the printer reads it.
struct TextToken {
  TokenKind kind = TokenKind::Ident;
  // Ident: the name (without "r#" when `raw`); Punct: its character; Literal:
  // its text as written, or a string's value when `escape`.
  std::string_view text;
  bool raw = false;
  bool escape = false;
  Spacing spacing = Spacing::Alone;       // Punct
  Delimiter delimiter = Delimiter::None;  // Group
  uint32_t extent = 0;                    // Group: the tokens inside it
};

// What an invisible group (Delimiter::None) looks like: its contents only, as
// the compiler prints it, or `$( … )`, to show where it is.
enum class Invisible { Contents, Marked };

// A group's opening delimiter as the printer writes it; nullptr for an
// invisible group shown by its contents only.
const char* opening_delimiter(Delimiter delimiter, Invisible invisible);

// Appends `tokens` on one line.
void append_tokens(const std::vector<TextToken>& tokens, std::string& out,
                   Invisible invisible = Invisible::Contents);

// Appends the input trees [range.begin, range.end) on one line.
void append_input(const InputView& input, TreeRange range, std::string& out,
                  Invisible invisible = Invisible::Contents);

}  // namespace quarnel
