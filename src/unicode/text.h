// Unicode text services used outside the snake-case conversion.
#pragma once

#include "support/strings.h"

namespace quarnel {

// Appends `text` as the body of a Rust string literal, without the quotes:
// `"` and `\` escaped with a backslash; NUL, tab, line feed and carriage
// return as \0 \t \n \r; Grapheme_Extend and non-printable characters
// (Unicode 17.0.0) as \u{hex}, lowercase, no leading zeros; the single quote
// and every other character as itself. This is also the debug form of a text.
void append_escaped(Str text, String& out);

// `text` in debug form: between double quotes, escaped as above.
String debug_string(Str text);

// Decodes one UTF-8 character at `text[*pos]` and advances `*pos`; an invalid
// sequence yields U+FFFD and advances by one byte.
char32_t decode_utf8_multibyte(Str text, size_t* pos);
QUARNEL_INLINE char32_t decode_utf8(Str text, size_t* pos) {
  const auto b = static_cast<unsigned char>(text[*pos]);
  if (b < 0x80) {
    ++*pos;
    return b;
  }
  return decode_utf8_multibyte(text, pos);
}
// Writes the UTF-8 form of `c` (U+FFFD for a surrogate or a value past
// U+10FFFF) to `out` and returns its length.
size_t encode_utf8(char32_t c, char out[4]);
inline void append_utf8(char32_t c, String& out) {
  char bytes[4];
  out.append(Str(bytes, encode_utf8(c, bytes)));
}

}  // namespace quarnel
