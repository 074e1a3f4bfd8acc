/*
 * Looks up character properties and lowercase forms, answering ASCII without a search. Other
 * characters go to sorted tables of packed 32-bit entries. A property run lasts until the next
 * entry; a lowercase run carries its own count and stride, so finding one does not prove
 * membership.
 */
#include "unicode/properties.h"

#include "support/memory.h"

namespace quarnel {
namespace {

#include "unicode/char_tables.inc"
#include "unicode/word_tables.inc"

// The first entry of the sorted [begin, end) greater than `key`.
const uint32_t* first_above(const uint32_t* begin, const uint32_t* end, uint32_t key) {
  return upper_bound(begin, end, key, [](uint32_t k, uint32_t entry) { return k < entry; });
}

// The value of the run holding `c` in a table of start << 8 | value entries.
uint8_t range_value(const uint32_t* begin, const uint32_t* end, char32_t c) {
  // Ones in the value bits keep a run that starts at c itself from counting as above the key: for
  // U+0100 the key is 0x100FF, under U+0101's 0x10100.
  const uint32_t key = (static_cast<uint32_t>(c) << 8) | 0xFF;
  const uint32_t* it = first_above(begin, end, key);
  return static_cast<uint8_t>(it[-1] & 0xFF);  // the first entry starts at U+0000
}

}  // namespace

WordProps word_props(char32_t c) {
  if (c < 0x80) return kWordAscii[c];
  if (c > 0x10FFFF) return 0;
  return range_value(kWordRanges, end_of(kWordRanges), c);
}

CharFlags char_flags(char32_t c) {
  if (c < 0x80) return kCharAscii[c];
  if (c > 0x10FFFF) return 0;
  return range_value(kCharRanges, end_of(kCharRanges), c);
}

size_t to_lowercase(char32_t c, char32_t out[2]) {
  if (c < 0x80) {
    out[0] = (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return 1;
  }
  if (c == kLowerMultiFrom) {
    out[0] = kLowerMultiTo[0];
    out[1] = kLowerMultiTo[1];
    return 2;
  }
  out[0] = c;
  const uint32_t key = (static_cast<uint32_t>(c) << 11) | 0x7FF;
  const uint32_t* it = first_above(kLowerRuns, end_of(kLowerRuns), key);
  // No run starts at or before c, so there is no preceding entry to read.
  if (it == kLowerRuns) return 1;
  const size_t i = static_cast<size_t>(it - kLowerRuns) - 1;
  const uint32_t run = kLowerRuns[i];
  const char32_t start = run >> 11;
  const uint32_t count = (run >> 1) & 0x3FF;
  const uint32_t stride = (run & 1) + 1;
  const uint32_t offset = c - start;
  // With start 0x100, count 3 and stride 2, 0x102 passes, 0x101 fails the remainder and 0x106 the
  // count.
  if (offset % stride == 0 && offset / stride < count) {
    out[0] = static_cast<char32_t>(static_cast<int32_t>(c) + kLowerDeltas[i]);
  }
  return 1;
}

}  // namespace quarnel
