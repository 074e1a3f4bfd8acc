// Character properties behind the snake-case conversion and the text
// services. Word segmentation uses Unicode 16.0.0; casing and the debug
// form use Unicode 17.0.0 (tools/unicode/gen_tables.py names the
// sources).
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace quarnel {

// Word_Break values (Unicode 16.0.0).
enum class WordBreak : uint8_t {
  Other,
  CR,
  LF,
  Newline,
  Extend,
  ZWJ,
  RegionalIndicator,
  Format,
  Katakana,
  HebrewLetter,
  ALetter,
  SingleQuote,
  DoubleQuote,
  MidNumLet,
  MidLetter,
  MidNum,
  Numeric,
  ExtendNumLet,
  WSegSpace,
};

// The word properties of one character (Unicode 16.0.0), packed:
// Word_Break in the low five bits, then the flags below.
using WordProps = uint8_t;
inline constexpr WordProps kWordBreakMask = 0x1F;
inline constexpr WordProps kExtendedPictographic = 0x20;
// Alphabetic, or General_Category Nd, Nl or No.
inline constexpr WordProps kLetterOrNumber = 0x40;

WordProps word_props(char32_t c);
inline WordBreak word_break_of(WordProps p) { return static_cast<WordBreak>(p & kWordBreakMask); }

// Character flags (Unicode 17.0.0).
using CharFlags = uint8_t;
inline constexpr CharFlags kLowercase = 0x01;
inline constexpr CharFlags kUppercase = 0x02;
inline constexpr CharFlags kGraphemeExtend = 0x04;
// Not of General_Category Cc, Cf, Cs, Co, Cn, Zl, Zp, nor Zs other than U+0020.
inline constexpr CharFlags kPrintable = 0x08;

CharFlags char_flags(char32_t c);

// The full lowercase mapping (Unicode 17.0.0: UnicodeData's simple mappings
// and SpecialCasing's unconditional ones): writes one or two characters to
// `out` and returns how many.
size_t to_lowercase(char32_t c, char32_t out[2]);

}  // namespace quarnel
