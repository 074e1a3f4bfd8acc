/*
 * Converts between UTF-8 and code points, and builds the escaped debug form on top of that. A
 * malformed sequence decodes to U+FFFD and consumes one byte, so a loop over broken text still
 * advances. append_escaped decodes each character, then writes an escape or copies the source
 * bytes; debug_string adds the quotes.
 */
#include "unicode/text.h"

#include "unicode/properties.h"

namespace quarnel {

void append_escaped(Str text, String& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = pos;
    const char32_t c = decode_utf8(text, &pos);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\0': out += "\\0"; continue;
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      default: break;
    }
    const CharFlags flags = char_flags(c);
    if ((flags & kGraphemeExtend) || !(flags & kPrintable)) {
      out += "\\u{";
      // Skips leading zero digits but stops at shift 0, so at least one digit is written: U+200B
      // starts at shift 12 and gives 200b.
      int shift = 20;
      while (shift > 0 && ((c >> shift) & 0xF) == 0) shift -= 4;
      for (; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
      out += '}';
    } else if (c == 0xFFFD && pos - start != 3) {
      // A U+FFFD really present in the text takes three bytes and is copied below; a failed decode
      // consumed only one.
      append_utf8(c, out);  // an invalid sequence stands for U+FFFD
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
}

String debug_string(Str text) {
  String out;
  out.reserve(text.size() + 2);
  out += '"';
  append_escaped(text, out);
  out += '"';
  return out;
}

char32_t decode_utf8_multibyte(Str text, size_t* pos) {
  const size_t i = *pos;
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  size_t len;
  char32_t c;
  char32_t min;
  // C0 and C1 are left out because they could only begin overlong two-byte forms.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    *pos = i + 1;
    return 0xFFFD;
  }
  if (text.size() - i < len) {
    *pos = i + 1;
    return 0xFFFD;
  }
  for (size_t k = 1; k < len; ++k) {
    const unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      *pos = i + 1;
      return 0xFFFD;
    }
    c = (c << 6) | (b & 0x3F);
  }
  // The minimum catches overlong forms: E0 80 80 decodes to 0, below 0x800. ED A0 80 gives the
  // surrogate U+D800.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    *pos = i + 1;
    return 0xFFFD;
  }
  *pos = i + len;
  return c;
}

size_t encode_utf8(char32_t c, char out[4]) {
  // Replaced before the length is chosen, so a surrogate is written as the three bytes of U+FFFD.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

}  // namespace quarnel
